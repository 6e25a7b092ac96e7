// The POSIX host as the builder's test and extract link it: the engine's
// file calls (platform/files.h) are the Posix* calls (files_host.h), the
// boxes go to HostBoxAnswerer, and the start-up's questions to the system
// get the answers of a program started without arguments or environment.
// The unit tests link their scriptable fake (tests/support/) instead.
#include <unistd.h>

#include "platform/host/host.h"

int (*HostBoxAnswerer)(const HostBox& box);

int HostShowBox(const HostBox& box) {
  return HostBoxAnswerer ? HostBoxAnswerer(box) : HostDefaultAnswer(box.style);
}

HFILE FileOpenToRead(const char* path, bool othersMayWrite) {
  return PosixFileOpenToRead(path, othersMayWrite);
}
UINT FileRead(HFILE file, void* buffer, UINT count) { return PosixFileRead(file, buffer, count); }
LONG FileSeek(HFILE file, LONG offset, int origin) { return PosixFileSeek(file, offset, origin); }
HFILE FileCreate(const char* path, bool mustBeNew) { return PosixFileCreate(path, mustBeNew); }
UINT FileWrite(HFILE file, const void* bytes, UINT count) { return PosixFileWrite(file, bytes, count); }
void FileStamp(HFILE file, WORD dosDate, WORD dosTime) { PosixFileStamp(file, dosDate, dosTime); }
void FileClose(HFILE file) { PosixFileClose(file); }
bool FileReplace(const char* temporary, const char* target) {
  return PosixFileReplace(temporary, target);
}
void FileDelete(const char* path) { PosixFileDelete(path); }
bool FindName(const char* path, WIN32_FIND_DATAA* found) { return PosixFindName(path, found); }
bool MakeFolder(const char* path, bool* nameTaken) { return PosixMakeFolder(path, nameTaken); }
DWORD PathAttributes(const char* path) { return PosixPathAttributes(path); }
bool DriveExists(const char* root) { return PosixDriveExists(root); }
bool ReadVolumeLabel(const char* root, char* label, DWORD size) {
  return PosixReadVolumeLabel(root, label, size);
}

extern "C" {

LPSTR GetCommandLineA(void) {
  static char none[] = "";
  return none;
}
DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
  if (size) buffer[0] = 0;
  return 0;
}
void ExitProcess(UINT code) { _exit((int)code); }
DWORD GetVersion(void) { return 0x1DB10106; }  // Windows 7 (NT 6.1)
DWORD GetEnvironmentVariableA(LPCSTR, LPSTR, DWORD) { return 0; }
DWORD ExpandEnvironmentStringsA(LPCSTR, LPSTR, DWORD) { return 0; }
UINT GetWindowsDirectoryA(LPSTR, UINT) { return 0; }
HLOCAL LocalAlloc(UINT flags, size_t bytes) { return HostAllocate(bytes, flags & LMEM_ZEROINIT); }
HGLOBAL GlobalAlloc(UINT flags, size_t bytes) { return HostAllocate(bytes, flags & GMEM_ZEROINIT); }

}  // extern "C"
