// The meter control: window class "Meter", a horizontal bar with a centred
// caption whose colours are inverted over the filled part.
//
// The range and position live in the window's 4 extra bytes as two 16-bit
// words, so several meters could coexist without any state of ours.
#include "ui/ui.h"
#include "errors/format.h"
#include "extract/extract.h"
#include "platform/display.h"

enum { RANGE_WORD = 0, POSITION_WORD = 2, METER_EXTRA_BYTES = 4 };

static const char MeterClassName[] = "Meter";

void RegisterMeterClass(HINSTANCE instance) {
  WNDCLASSA meterClass;
  meterClass.style = CS_HREDRAW | CS_VREDRAW;
  meterClass.lpfnWndProc = MeterWndProc;
  meterClass.cbClsExtra = 0;
  meterClass.cbWndExtra = METER_EXTRA_BYTES;
  meterClass.hInstance = instance;
  meterClass.hIcon = NULL;
  meterClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
  meterClass.hbrBackground = NULL;  // WM_PAINT covers the whole client area
  meterClass.lpszMenuName = NULL;
  meterClass.lpszClassName = MeterClassName;
  RegisterClassA(&meterClass);
}

static const char MeterFaceName[] = "MS Sans Serif";

static HFONT CreateMeterFont(HDC dc, BYTE charSet) {
  LOGFONTA font;
  BYTE* bytes = (BYTE*)&font;
  for (unsigned i = 0; i < sizeof font; ++i) bytes[i] = 0;
  font.lfHeight = (GetDeviceCaps(dc, LOGPIXELSY) * -6) / 72;
  font.lfCharSet = charSet;
  CopyText(font.lfFaceName, MeterFaceName, LF_FACESIZE);
  return CreateFontIndirectA(&font);
}

// True when dc holds the face the meter asked for.
static bool MeterFaceRealised(HDC dc) {
  char face[LF_FACESIZE];
  return GetTextFaceA(dc, LF_FACESIZE, face) > 0 && TextEqualNoCase(face, MeterFaceName);
}

// The meter font: 6 points of "MS Sans Serif" in the Shift-JIS character
// set at the display's resolution, made and destroyed on every paint. The
// paint DC is a display DC and tells that resolution: a display DC of its
// own for the purpose costs more than the rest of the paint on some systems,
// and the meter repaints for every file on archives of small files.
// Where a Shift-JIS font of another face stands in for it (a CJK fallback
// font without Latin letters draws the caption as empty boxes), the font is
// made again in the system's default character set, which keeps the caption
// legible. Returns the font it replaced in dc, or null when none could be
// made (dc then keeps its own).
HGDIOBJ SelectMeterFont(HDC dc) {
  HFONT created = CreateMeterFont(dc, SHIFTJIS_CHARSET);
  HGDIOBJ previous = created ? SelectObject(dc, created) : NULL;
  if (created && !MeterFaceRealised(dc)) {
    HFONT fallback = CreateMeterFont(dc, DEFAULT_CHARSET);
    if (fallback) {
      SelectObject(dc, fallback);
      DeleteObject(created);
    }
  }
  return previous;
}

void RestoreMeterFont(HDC dc, HGDIOBJ previous) {
  HGDIOBJ font = SelectObject(dc, previous);
  if (font) DeleteObject(font);
}

static void SwapColours(HDC dc) {
  COLORREF background = GetBkColor(dc);
  COLORREF text = SetTextColor(dc, background);
  SetBkColor(dc, text);
}

// Both halves are drawn with the same text at the same place; each fills its
// own rectangle and clips the text to it, so the caption over the filled
// part comes out inverted.
static void PaintMeter(HWND meter) {
  int range = (WORD)SendMessageA(meter, METER_GETRANGE, 0, 0);
  int position = (WORD)SendMessageA(meter, METER_GETPOS, 0, 0);
  if (range == 0) {
    range = 1;
    position = 0;
  }
  char text[ENTRY_STATUS_BUFFER];
  FormatEntryStatus(text);
  UINT length = (UINT)TextLength(text);

  PAINTSTRUCT paint;
  HDC dc = BeginPaint(meter, &paint);
  HGDIOBJ previous = SelectMeterFont(dc);
  SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHT));
  SetTextAlign(dc, TA_CENTER | TA_TOP);
  SwapColours(dc);

  RECT client;
  GetClientRect(meter, &client);
  // A position above the range gives a filled part wider than the control,
  // which the clipping limits.
  int split = client.right * position / range;
  int x = client.right / 2;
  // The text's top sits a quarter of the spare height below the top edge.
  // Where the height cannot be measured, the text goes to the top.
  SIZE extent;
  int y = 0;
  if (GetTextExtentPoint32A(dc, "X", 1, &extent)) y = (client.bottom - extent.cy) >> 2;

  RECT filled = {0, 0, split, client.bottom};
  ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &filled, text, length, NULL);
  RECT empty = {split, 0, client.right, client.bottom};
  SwapColours(dc);
  ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &empty, text, length, NULL);

  RestoreMeterFont(dc, previous);
  EndPaint(meter, &paint);
}

static void StoreWordAndRepaint(HWND meter, int index, WPARAM value) {
  SetWindowWord(meter, index, (WORD)value);
  InvalidateRect(meter, NULL, FALSE);
  UpdateWindow(meter);
}

LRESULT CALLBACK MeterWndProc(HWND meter, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      SendMessageA(meter, METER_SETRANGE, 100, 0);
      SendMessageA(meter, METER_SETPOS, 50, 0);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case METER_SETRANGE:
      StoreWordAndRepaint(meter, RANGE_WORD, wParam);
      return 0;
    case METER_GETRANGE:
      return (WORD)GetWindowWord(meter, RANGE_WORD);
    case METER_SETPOS:
      StoreWordAndRepaint(meter, POSITION_WORD, wParam);
      return 0;
    case METER_GETPOS:
      return (WORD)GetWindowWord(meter, POSITION_WORD);
    case WM_PAINT:
      PaintMeter(meter);
      return 0;
  }
  return DefWindowProcA(meter, message, wParam, lParam);
}

// The engine's side: the meter of the main dialog, when it exists.
void SendMeterPosition(WORD position) {
  HWND meter = GetDlgItem(MainDialog, IDC_METER);
  if (meter) SendMessageA(meter, METER_SETPOS, position, 0);
}
