// Finding names on the host: FindName, PathAttributes, and a file opened
// whatever the case of its name, as on Windows.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/host/files_host.h"

static bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; a++, b++) {
    char lower = (char)(*a | 0x20);
    if (*a != *b && !(lower >= 'a' && lower <= 'z' && (*a ^ 0x20) == *b)) return false;
  }
  return *a == *b;
}

// Opens a file as Windows finds it, whatever the case of its name (FAT and
// NTFS ignore it, and wine does the same on Linux): the program opens its
// volume files as NAME.EXE beside a setup.exe. A name that is not there as
// written is looked for in its folder, the case of ASCII letters ignored;
// names that differ in case alone are not told apart, so neither is taken.
int OpenIgnoringCase(const std::string& host) {
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  size_t slash = host.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : host.substr(0, slash ? slash : 1);
  std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
  DIR* d = opendir(dir.c_str());
  if (!d) return -1;
  std::string found;
  int matches = 0;
  while (struct dirent* e = readdir(d)) {
    if (SameIgnoringCase(e->d_name, name.c_str())) {
      found = e->d_name;
      matches++;
    }
  }
  closedir(d);
  if (matches == 1) return open((dir + "/" + found).c_str(), O_RDONLY | O_CLOEXEC);
  errno = ENOENT;
  return -1;
}

// Finds the first item that matches the last component of path ("*" and "?"
// match as on Windows, without regard to case only for the pattern's letters).
bool PosixFindName(const char* path, WIN32_FIND_DATAA* data) {
  std::vector<std::string> parts;
  if (Writes->hidesRelative && RelativeParts(path, parts)) return false;
  std::string host = HostPath(path);
  while (host.size() > 1 && host.back() == '/') return false;
  size_t slash = host.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : host.substr(0, slash ? slash : 1);
  std::string pattern = slash == std::string::npos ? host : host.substr(slash + 1);
  if (pattern.empty()) return false;
  std::string found;
  if (pattern.find_first_of("*?") == std::string::npos) {
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return false;
    found = pattern;
  } else {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    while (struct dirent* e = readdir(d)) {
      if (fnmatch(pattern.c_str(), e->d_name, FNM_CASEFOLD) == 0) {
        found = e->d_name;
        break;
      }
    }
    closedir(d);
    if (found.empty()) return false;
  }
  struct stat st;
  std::string full = dir + "/" + found;
  // A link whose target is missing is found as what it is: a name in use.
  if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) return false;
  memset(data, 0, sizeof *data);
  data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  data->nFileSizeLow = (DWORD)st.st_size;
  strncpy(data->cFileName, found.c_str(), MAX_PATH - 1);
  return true;
}

DWORD PosixPathAttributes(const char* path) {
  std::vector<std::string> parts;
  if (Writes->hidesRelative && RelativeParts(path, parts)) return INVALID_FILE_ATTRIBUTES;
  // Confined writes never go through a symbolic link, so there a link is
  // taken for what it is, a name in use, as Windows reports a link's own
  // attributes: an existing file under it is replaced, the link and all.
  struct stat st;
  int found = Writes->findsLinksAsNames ? lstat(HostPath(path).c_str(), &st)
                                        : stat(HostPath(path).c_str(), &st);
  if (found != 0) return INVALID_FILE_ATTRIBUTES;
  // A new file carries the archive bit (checked under wine64).
  return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
}
