// Folder browsing with the shell's folder browser, reached through the
// entry points start-up loaded from Shell32.dll.
#include "ui/ui.h"
#include "container/container.h"
#include "extract/extract.h"
#include "platform/display.h"

// The shell's records as Shell32 expects them (the ANSI BROWSEINFO and the
// IMalloc interface). Declared here because <shlobj.h> would rename the
// entry-point variables to the functions' own names.
struct BrowseInfoRecord {
  HWND hwndOwner;
  const void* pidlRoot;
  char* pszDisplayName;
  const char* lpszTitle;
  UINT ulFlags;
  void* lpfn;
  LPARAM lParam;
  int iImage;
};
struct MallocInterface;
struct MallocMethods {  // in slot order
  void* QueryInterface;
  void* AddRef;
  ULONG(WINAPI* Release)(MallocInterface* self);
  void* Alloc;
  void* Realloc;
  void(WINAPI* Free)(MallocInterface* self, void* block);
  void* GetSize;
  void* DidAlloc;
  void* HeapMinimize;
};
struct MallocInterface {
  const MallocMethods* methods;
};

enum { BROWSE_ONLY_FILE_FOLDERS = 0x0001, BROWSE_FILE_ANCESTORS = 0x0008 };

// The browser starts at the desktop with nothing preselected. A chosen item
// without a file-system path leaves the folder field as it is.
void BrowseForFolder(HWND dialog) {
  MallocInterface* allocator = NULL;
  if (SHGetMalloc((void**)&allocator) != S_OK || !allocator) return;
  char displayName[MAX_PATH];
  BrowseInfoRecord info;
  info.hwndOwner = dialog;
  info.pidlRoot = NULL;
  info.pszDisplayName = displayName;
  info.lpszTitle = MessageText(MSG_BROWSE_TITLE);
  info.ulFlags = BROWSE_ONLY_FILE_FOLDERS | BROWSE_FILE_ANCESTORS;
  info.lpfn = NULL;
  info.lParam = 0;
  info.iImage = 0;
  void* items = SHBrowseForFolder(&info);
  if (items) {
    if (SHGetPathFromIDList(items, UnzipFolder)) SetDlgItemTextA(dialog, IDC_FOLDER, UnzipFolder);
    allocator->methods->Free(allocator, items);
  }
  allocator->methods->Release(allocator);
}
