// The password dialog.
#include "ui/ui.h"

int AskPassword(HWND owner) { return 1; }
