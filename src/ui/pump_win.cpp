// The message pump during a run.
#include "ui/ui.h"

int PumpMessages() { return 0; }
