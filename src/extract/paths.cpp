// Target paths, folders and the default folder.
#include "extract/extract.h"

char UnzipFolder[261];

bool BuildEntryPath() { return true; }
bool CreateFolders() { return true; }
bool PathExists(const char* path, int* isFolder) { return false; }
bool CreateFolder(const char* path) { return false; }
bool DriveIsValid(const char* path) { return false; }
const char* BaseName(const char* path) { return path; }
void AppendSeparator(char* path) {}
void TrimTrailingSeparator(char* path) {}
bool HasUnsupportedChars(const char* path) { return false; }
void UseLongFileName(char* path) {}
bool ChooseDefaultFolder(char* folder) { return false; }
bool EnvFolder(const char* name, char* folder) { return false; }
bool WindowsTempFolder(char* folder) { return false; }
bool EnsureWindowsTemp(char* folder) { return false; }
