// The host build starts no programs.
#include "ui/ui.h"

bool LaunchArchiveManager() { return false; }
