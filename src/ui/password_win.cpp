// The password dialog, shown by the Unzip command of an encrypted
// self-extractor. Its template is unpacked afresh each time.
#include "ui/ui.h"
#include "container/container.h"
#include "decode/decode.h"
#include "errors/errors.h"
#include "errors/format.h"
#include "extract/extract.h"
#include "startup/startup.h"
#include "platform/display.h"

enum { IDC_PASSWORD = 402, TYPED_BUFFER = 256, TYPED_LIMIT = 255 };

// OK keeps what was typed in fixed global memory as Password, replacing an
// earlier one; an empty field keeps the dialog open.
static void AcceptPassword(HWND dialog) {
  char typed[TYPED_BUFFER];
  int length = GetDlgItemTextA(dialog, IDC_PASSWORD, typed, TYPED_LIMIT);
  if (length <= 0) return;
  if (Password) {
    HGLOBAL old = GlobalHandle(Password);
    GlobalUnlock(old);
    GlobalFree(old);
    Password = NULL;
  }
  char* copy = (char*)GlobalLock(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, length + 1));
  if (copy) CopyText(copy, typed, length + 1);
  // The typed text does not stay behind on the stack.
  for (int i = 0; i < TYPED_BUFFER; ++i) ((volatile char*)typed)[i] = 0;
  Password = copy;
  if (copy) EndDialog(dialog, 1);
}

INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      if (EastAsianFont) SendMessageA(dialog, WM_SETFONT, (WPARAM)EastAsianFont, TRUE);
      CentreOnScreen(dialog);
      return TRUE;  // the focus goes to the password field
    case WM_SETFONT: {
      HWND field = GetDlgItem(dialog, IDC_PASSWORD);
      if (EastAsianFont && field) SendMessageA(field, WM_SETFONT, (WPARAM)EastAsianFont, TRUE);
      return FALSE;
    }
    case WM_COMMAND:
      if (wParam == IDOK) AcceptPassword(dialog);
      else if (wParam == IDCANCEL) EndDialog(dialog, 0);
      return TRUE;
  }
  return FALSE;
}

// True unless the user cancels or the template cannot be copied for the
// dialog. A dialog that cannot be created (-1) counts as true: the run then
// starts with whatever Password holds.
int AskPassword(HWND owner) {
  // Nobody to ask: the run goes without one, and an encrypted entry ends it
  // with "No password specified".
  if (!Encrypted || NobodyToAsk) return 1;
  BYTE* buffer = (BYTE*)LocalAlloc(LMEM_ZEROINIT, PASSWORD_TEMPLATE_BUFFER);
  if (!buffer) ReportFatal(NoMemoryForResourcesText);
  UnpackPasswordTemplate(buffer);
  INT_PTR result = 0;
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, PASSWORD_TEMPLATE_BUFFER);
  BYTE* block = (BYTE*)GlobalLock(handle);
  if (block) {
    for (int i = 0; i < PASSWORD_TEMPLATE_BUFFER; ++i) block[i] = buffer[i];
    result = DialogBoxIndirectParamA(Instance, (LPCDLGTEMPLATEA)block, owner, PasswordDialogProc, 0);
    GlobalUnlock(handle);
  }
  if (handle) GlobalFree(handle);
  LocalFree(buffer);
  return result != 0;
}
