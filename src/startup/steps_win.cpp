/*
 * Windows start-up steps for the display: an East-Asian dialog font, created only when the ANSI
 * code page is one that IsEastAsianCodePage accepts, and the system wait and arrow cursors.
 */
#include "startup/startup.h"
#include "startup/steps.h"
#include "platform/display.h"

void CreateEastAsianFont() {
  if (!IsEastAsianCodePage(GetACP())) return;
  LOGFONTA font;
  BYTE* p = (BYTE*)&font;
  for (unsigned i = 0; i < sizeof font; i++) p[i] = 0;
  font.lfHeight = 14;
  font.lfCharSet = SHIFTJIS_CHARSET;  // for all five code pages
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_STROKE_PRECIS | CLIP_LH_ANGLES;
  font.lfQuality = PROOF_QUALITY;
  font.lfPitchAndFamily = VARIABLE_PITCH | FF_DONTCARE;
  const char face[] = "Helv";
  // sizeof face counts the terminating zero, so the copied face name is terminated.
  for (unsigned i = 0; i < sizeof face; i++) font.lfFaceName[i] = face[i];
  EastAsianFont = CreateFontIndirectA(&font);
}

void LoadCursors() {
  WaitCursor = LoadCursorA(nullptr, IDC_WAIT);
  ArrowCursor = LoadCursorA(nullptr, IDC_ARROW);
}
