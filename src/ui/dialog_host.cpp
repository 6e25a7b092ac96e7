// The host build has no windows: the main dialog does not run there.
#include "ui/ui.h"

void RunMainDialog() {}
