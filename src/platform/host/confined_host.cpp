// The confined writes (HOST_WRITES_CONFINED, host.h): where the builder's
// extract lets the program write, and how.
//
// Only relative paths are written (RelativeParts; the discarded mode takes
// the same paths). A confined write walks the path from the current
// directory one folder at a time with O_NOFOLLOW, so a symbolic link planted
// in the target folder (to /etc, say) ends the walk instead of leading out of
// it; a file is created afresh (O_EXCL) after the name it lands on is
// removed, so a link or a hard link in its place is replaced, never written
// through. The folder a file is made in stays open for the next file in the
// same folder (ParentFolder). files_host.cpp's table of write modes holds
// these calls, and the reads that differ in this mode (read-ahead, gathered
// writes, a link found as itself) are flagged there.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/files_host.h"

namespace {
// The folder of the last file or folder made, open, and
// the path that led to it ("a/b").
struct ParentFolder {
  std::string path;
  int fd = -1;
};
ParentFolder lastParent;
}  // namespace

void ForgetParentFolder() {
  if (lastParent.fd >= 0) close(lastParent.fd);
  lastParent = ParentFolder{};
}

// The components of a path that a confined or discarded write accepts: relative,
// without a drive or "..", "." and empty components dropped. False for any
// other path.
bool RelativeParts(const char* path, std::vector<std::string>& parts) {
  std::string p = path ? path : "";
  if (p.empty() || p[0] == '\\' || p[0] == '/' || p.find(':') != std::string::npos) return false;
  size_t start = 0;
  for (size_t i = 0, next = 0; i <= p.size(); i = next) {
    if (i < p.size() && !IsSeparatorAt(p, i, next)) continue;
    std::string part = p.substr(start, i - start);
    start = next = i + 1;
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts.push_back(HostName(part));
  }
  return !parts.empty();
}

// Opens the folder that holds the last part, from the current directory one
// component at a time, never through a symbolic link; -1 on failure.
static int OpenParentFolder(const std::vector<std::string>& parts) {
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (size_t i = 0; fd >= 0 && i + 1 < parts.size(); i++) {
    int next = openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  return fd;
}

// Runs make (a file or folder creation in an open folder; negative on
// failure) in the folder that holds the last part, and returns its result
// (-1 when the folder cannot be reached). Entries come folder by folder, so
// the folder of the last call is tried first when the path leads through
// the same names: it was reached without links, and stays that folder
// whatever is renamed later. When that fails (the folder was removed, say),
// or the path leads elsewhere, the folder is walked to afresh, so a failure
// is the fresh walk's.
template <class Make>
static int InParentFolder(const std::vector<std::string>& parts, Make make) {
  std::string path;
  for (size_t i = 0; i + 1 < parts.size(); i++) path += parts[i] + "/";
  if (lastParent.fd >= 0 && lastParent.path == path) {
    int result = make(lastParent.fd);
    if (result >= 0) return result;
  }
  ForgetParentFolder();
  int dir = OpenParentFolder(parts);
  if (dir < 0) return -1;
  int result = make(dir);
  if (result < 0) {
    close(dir);
    return result;
  }
  lastParent = ParentFolder{path, dir};
  return result;
}

// A new file in place of the name: a file or link there is removed first
// (unless the file must be new), a folder makes it fail.
static int CreateAfresh(int dir, const char* name, bool mustBeNew) {
  const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(dir, name, flags, 0666);
  if (fd >= 0 || errno != EEXIST || mustBeNew) return fd;
  struct stat st;
  bool free = fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
              (!S_ISDIR(st.st_mode) && unlinkat(dir, name, 0) == 0);
  return free ? openat(dir, name, flags, 0666) : -1;
}

// The name's components, where a file of the name may be made: a folder's
// components, the path not ending in a separator.
bool RelativeFileParts(const char* path, std::vector<std::string>& parts) {
  size_t length = path ? strlen(path) : 0;
  return RelativeParts(path, parts) && path[length - 1] != '\\' && path[length - 1] != '/';
}

HFILE CreateConfined(const char* path, bool mustBeNew) {
  std::vector<std::string> parts;
  if (!RelativeFileParts(path, parts)) return HFILE_ERROR;
  const char* name = parts.back().c_str();
  int fd = InParentFolder(parts, [name, mustBeNew](int dir) { return CreateAfresh(dir, name, mustBeNew); });
  return fd < 0 ? HFILE_ERROR : fd;
}

// mkdirat's failure where the name is in use (a folder, a file or a link),
// told apart from the others (a missing parent, say), as on Windows.
const int kNameTaken = -2;

bool MakeFolderConfined(const char* path, bool& nameTaken) {
  std::vector<std::string> parts;
  if (!RelativeParts(path, parts)) return false;
  const char* name = parts.back().c_str();
  int made = InParentFolder(parts, [name](int dir) {
    if (mkdirat(dir, name, 0777) == 0) return 0;
    return errno == EEXIST ? kNameTaken : -1;
  });
  nameTaken = made == kNameTaken;
  return made == 0;
}

// The rename that puts an entry's file in place, and the removal of one the
// program made, inside the folder that the walk reaches without links (the
// temporary file lies beside the target).
bool ReplaceConfined(const char* temporary, const char* target) {
  std::vector<std::string> from, to;
  if (!RelativeParts(temporary, from) || !RelativeParts(target, to)) return false;
  const std::string fromName = from.back(), toName = to.back();
  return InParentFolder(to, [&](int dir) {
    return renameat(dir, fromName.c_str(), dir, toName.c_str());
  }) == 0;
}

void RemoveConfined(const char* path) {
  std::vector<std::string> parts;
  if (!RelativeParts(path, parts)) return;
  const std::string name = parts.back();
  InParentFolder(parts, [&](int dir) { return unlinkat(dir, name.c_str(), 0); });
}
