// Host: no fonts or cursors; a recognisable handle stands for the font so
// tests can see whether it would have been created.
#include "startup/startup.h"
#include "startup/steps.h"

void CreateEastAsianFont() {
  EastAsianFont = IsEastAsianCodePage(GetACP()) ? (HFONT)(uintptr_t)0xEA : nullptr;
}

void LoadCursors() {
  WaitCursor = (HCURSOR)(uintptr_t)1;
  ArrowCursor = (HCURSOR)(uintptr_t)2;
}
