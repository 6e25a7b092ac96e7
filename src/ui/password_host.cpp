// The host build shows no password dialog: the Unzip command always goes on
// with whatever Password holds.
#include "ui/ui.h"

int AskPassword(HWND owner) { return 1; }
