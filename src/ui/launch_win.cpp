// Starting the Ombrex archive manager.
#include "ui/ui.h"

bool LaunchArchiveManager() { return false; }
