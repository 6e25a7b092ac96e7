// The main dialog.
#include "ui/ui.h"

void RunMainDialog() {}
