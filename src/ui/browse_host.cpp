// The host build has no shell folder browser.
#include "ui/ui.h"

void BrowseForFolder(HWND dialog) {}
