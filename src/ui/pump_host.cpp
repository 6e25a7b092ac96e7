// The host build has no message queue: nothing ever asks to abort.
#include "ui/ui.h"

int PumpMessages() { return 0; }
