// The guarded writes (host.h): what the builder's extract and test let the
// program write, and where.
//
// In the guarded write modes (host.h) only relative paths are
// written. A confined write walks the path from the current directory one
// folder at a time with O_NOFOLLOW, so a symbolic link planted in the target
// folder (to /etc, say) ends the walk instead of leading out of it; a file
// is created afresh (O_EXCL) after the name it lands on is removed, so a
// link or a hard link in its place is replaced, never written through.
// The folder a file is made in stays open for the next file in the same
// folder (ParentFolder).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/files_host.h"

namespace {
// The folder of the last file or folder made in a guarded mode, open, and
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

// The components of a path that a guarded write mode accepts: relative,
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

// Runs make (a file or folder creation in an open folder; -1 on failure) in
// the folder that holds the last part. Entries come folder by folder, so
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
    DWORD errorBefore = LastError;
    int result = make(lastParent.fd);
    if (result >= 0) return result;
    LastError = errorBefore;
  }
  ForgetParentFolder();
  int dir = OpenParentFolder(parts);
  if (dir < 0) return -1;
  int result = make(dir);
  if (result < 0) {
    close(dir);
    return -1;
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

HFILE GuardedCreate(LPCSTR path, bool mustBeNew) {
  std::vector<std::string> parts;
  size_t length = path ? strlen(path) : 0;
  if (!RelativeParts(path, parts) || path[length - 1] == '\\' || path[length - 1] == '/')
    return HFILE_ERROR;
  if (WriteMode == HOST_WRITES_DISCARDED) return DiscardedFile();
  const char* name = parts.back().c_str();
  int fd = InParentFolder(parts, [name, mustBeNew](int dir) { return CreateAfresh(dir, name, mustBeNew); });
  return fd < 0 ? HFILE_ERROR : fd;
}

static BOOL GuardedCreateFolder(LPCSTR path) {
  std::vector<std::string> parts;
  if (!RelativeParts(path, parts)) return FALSE;
  if (WriteMode == HOST_WRITES_DISCARDED) return TRUE;
  const char* name = parts.back().c_str();
  return InParentFolder(parts, [name](int dir) {
    int made = mkdirat(dir, name, 0777);
    if (made != 0) LastError = ErrorFromErrno(errno);
    return made;
  }) == 0;
}

// The rename that puts an entry's file in place, and the removal of one the
// program made: in the guarded modes inside the folder that the walk reaches
// without links (the temporary file lies beside the target); discarded,
// nothing was made.
bool PosixFileReplace(const char* temporary, const char* target) {
  if (WriteMode == HOST_WRITES_ANYWHERE)
    return rename(HostPath(temporary).c_str(), HostPath(target).c_str()) == 0;
  std::vector<std::string> from, to;
  if (!RelativeParts(temporary, from) || !RelativeParts(target, to)) return false;
  if (WriteMode == HOST_WRITES_DISCARDED) return true;
  const std::string fromName = from.back(), toName = to.back();
  return InParentFolder(to, [&](int dir) {
    return renameat(dir, fromName.c_str(), dir, toName.c_str());
  }) == 0;
}

void PosixFileDelete(const char* path) {
  if (WriteMode == HOST_WRITES_ANYWHERE) {
    unlink(HostPath(path).c_str());
    return;
  }
  std::vector<std::string> parts;
  if (WriteMode == HOST_WRITES_DISCARDED || !RelativeParts(path, parts)) return;
  const std::string name = parts.back();
  InParentFolder(parts, [&](int dir) { return unlinkat(dir, name.c_str(), 0); });
}

// As on Windows (checked under wine64): an existing folder or file of that
// name fails with ERROR_ALREADY_EXISTS, a missing parent with
// ERROR_PATH_NOT_FOUND.
bool PosixMakeFolder(const char* path, bool* nameTaken) {
  LastError = 0;
  bool made = WriteMode != HOST_WRITES_ANYWHERE ? GuardedCreateFolder(path)
                                                : mkdir(HostPath(path).c_str(), 0755) == 0;
  if (!made && WriteMode == HOST_WRITES_ANYWHERE) LastError = ErrorFromErrno(errno);
  if (!made && nameTaken) *nameTaken = LastError == ERROR_ALREADY_EXISTS;
  return made;
}
