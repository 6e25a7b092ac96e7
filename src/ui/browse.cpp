// Shell entry points of the folder browser. Start-up fills them from
// Shell32.dll when it can; the Browse button exists only when all three are
// there.
#include "ui/ui.h"
#include "platform/display.h"

ShBrowseForFolderProc SHBrowseForFolder;
ShGetMallocProc SHGetMalloc;
ShGetPathFromIdListProc SHGetPathFromIDList;
