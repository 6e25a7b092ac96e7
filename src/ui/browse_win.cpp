// Folder browsing with the shell's browser.
#include "ui/ui.h"

void BrowseForFolder(HWND dialog) {}
