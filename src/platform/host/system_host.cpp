// Host stand-ins for the Win32 calls that the POSIX host and the tests'
// fake answer alike: text of the code page, memory blocks, libraries (none
// load), the cursor, and message boxes handed to HostShowBox. The calls
// whose answers the tests script (process, environment, allocation) are in
// posix_host.cpp, and in the fake.
#include <stdlib.h>
#include <string.h>

#include "container/container.h"
#include "platform/host/host.h"

namespace {
UINT codePage = 1252;

// Double-byte lead bytes of the East-Asian code pages.
bool IsLeadByte(unsigned char c) {
  switch (codePage) {
    case 932: return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936: case 949: case 950: return c >= 0x81 && c <= 0xFE;
    default: return false;
  }
}
}  // namespace

void HostSetCodePage(UINT cp) { codePage = cp; }

// The record the program reads its header from (container/header.cpp).
extern "C" SfxHeaderRecord OmbrexSfxHeader;
void HostLoadSfxHeader(const SfxHeaderRecord& header) { OmbrexSfxHeader = header; }

void* HostAllocate(size_t bytes, bool zero) {
  return zero ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
}

int HostDefaultAnswer(unsigned style) {
  switch (style & 0xF) {
    case MB_YESNO: case MB_YESNOCANCEL: return IDYES;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
  }
}

extern "C" {

UINT GetACP(void) { return codePage; }
BOOL IsDBCSLeadByte(BYTE c) { return IsLeadByte(c); }

LPSTR CharNextA(LPCSTR p) {
  if (!*p) return (LPSTR)p;
  if (IsLeadByte((unsigned char)*p) && p[1]) return (LPSTR)(p + 2);
  return (LPSTR)(p + 1);
}

BOOL OemToCharBuffA(LPCSTR src, LPSTR dst, DWORD length) {
  if (src != dst) memmove(dst, src, length);
  return TRUE;
}

HMODULE GetModuleHandleA(LPCSTR) { return (HMODULE)(uintptr_t)0x400000; }
UINT SetErrorMode(UINT) { return 0; }
HMODULE LoadLibraryA(LPCSTR) { return nullptr; }
FARPROC GetProcAddress(HMODULE, LPCSTR) { return nullptr; }
BOOL FreeLibrary(HMODULE) { return TRUE; }

HLOCAL LocalFree(HLOCAL mem) { free(mem); return nullptr; }
LPVOID GlobalLock(HGLOBAL mem) { return mem; }
BOOL GlobalUnlock(HGLOBAL) { return FALSE; }
HGLOBAL GlobalFree(HGLOBAL mem) { free(mem); return nullptr; }
HGLOBAL GlobalHandle(const void* p) { return (HGLOBAL)p; }

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  HostBox box;
  box.text = text ? text : "";
  box.caption = caption ? caption : "";
  box.style = style;
  box.owner = owner;
  return HostShowBox(box);
}

HCURSOR SetCursor(HCURSOR cursor) {
  static HCURSOR current;
  HCURSOR previous = current;
  current = cursor;
  return previous;
}

}  // extern "C"
