// Start-up steps that reach the display system (GDI and cursors): real on
// Windows, recorded on the host.
#pragma once

// Creates EastAsianFont when the ANSI code page is East-Asian.
void CreateEastAsianFont();
void LoadCursors();
bool IsEastAsianCodePage(UINT codePage);
