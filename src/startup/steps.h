// Start-up steps that reach the display system: the calls themselves are
// platform/display.h's (CreateEastAsianFont, LoadCursors).
#pragma once

bool IsEastAsianCodePage(UINT codePage);
