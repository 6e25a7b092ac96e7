// The engine's files, folders and disks (platform/files.h) over POSIX: the
// Posix* calls, which posix_host.cpp binds to the engine's names for the
// builder, and which the tests' fake calls under its scripting.
//
// Program paths keep their Windows form; HostPath maps them onto the host:
// "X:\a\b" -> <drive X's folder>/a/b, the folder HostMapDrive gave drive X
// or else <drives>/X, "\\server\share\a" -> <drives>/UNC/server/share/a,
// "\a" -> <drives>/C/a, and a relative path stays relative to the current
// directory. Both separators are accepted. Without a drives folder
// (HostSetDrivesFolder), a drive that was not mapped is not there.
//
// In the guarded write modes (host.h) only relative paths are
// written. A confined write walks the path from the current directory one
// folder at a time with O_NOFOLLOW, so a symbolic link planted in the target
// folder (to /etc, say) ends the walk instead of leading out of it; a file
// is created afresh (O_EXCL) after the name it lands on is removed, so a
// link or a hard link in its place is replaced, never written through.
//
// The guarded modes serve the builder's extract and test commands, which
// run whole archives: there the host saves system calls the program's
// 2048-byte blocks and per-entry records would otherwise cost. Handles
// opened for reading read ahead (ReadAhead), a file being written gathers
// the blocks for one write (Gathered), and the folder a file is made in
// stays open for the next file in the same folder (ParentFolder).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>

#include "platform/host/host.h"

unsigned long long HostBytesWritten;

namespace {
std::string root;  // the drives folder, or empty
// Label per drive letter; a missing drive letter has an empty label, "\0"
// alone stands for an unreadable volume.
std::map<char, std::string> volumeLabels;
const std::string kUnreadable(1, '\0');
std::map<char, std::string> driveFolders;
HostWriteMode writeMode = HOST_WRITES_ANYWHERE;
std::set<int> discardedFiles;  // handles whose bytes are dropped

// Whether the byte at s[i] is a separator: a "\\" that is the second byte
// of a double-byte character (Shift-JIS 0x95 0x5C) is not one, as on
// Windows running that code page.
bool IsSeparatorAt(const std::string& s, size_t i, size_t& next) {
  next = i + 1;
  if (IsDBCSLeadByte((BYTE)s[i]) && i + 1 < s.size()) {
    next = i + 2;
    return false;
  }
  return s[i] == '\\' || s[i] == '/';
}

std::string Slashes(std::string s) {
  for (size_t i = 0, next; i < s.size(); i = next)
    if (IsSeparatorAt(s, i, next)) s[i] = '/';
  return s;
}

bool decodeNames = false;

// A relative name's bytes (of the code page GetACP reports) as the host's
// UTF-8, when names are decoded; a byte the page does not define is kept.
std::string HostName(const std::string& name) {
  if (!decodeNames) return name;
  std::string page = "CP" + std::to_string(GetACP());
  iconv_t cd = iconv_open("UTF-8", page.c_str());
  if (cd == (iconv_t)-1) return name;
  std::string out;
  std::string in = name;
  char* from = &in[0];
  size_t left = in.size();
  while (left > 0) {
    char buffer[1024];
    char* to = buffer;
    size_t room = sizeof buffer;
    size_t result = iconv(cd, &from, &left, &to, &room);
    out.append(buffer, (size_t)(to - buffer));
    if (result == (size_t)-1 && errno != E2BIG) {
      out += *from++;
      left--;
    }
  }
  iconv_close(cd);
  return out;
}

// Bytes of a handle read before the program asks for them. The program's
// position is filePos - (end - at): filePos is the handle's own position,
// just past bytes[end - 1].
struct ReadAhead {
  std::vector<char> bytes;
  size_t at = 0, end = 0;
  off_t filePos = 0;
};
const size_t kReadAhead = 128 * 1024;
std::map<int, ReadAhead> readAheads;

// The bytes _lwrite has taken for the file made last in the confined mode
// and not yet written: one handle at a time, as the program writes one
// file at a time. Written when the next block would not fit, and before
// the handle is stamped, seeked, read or closed.
struct Gathered {
  int fd = -1;
  std::vector<char> bytes;
  size_t fill = 0;
};
const size_t kGather = 128 * 1024;
Gathered gathered;

// The folder of the last file or folder made in a guarded mode, open, and
// the path that led to it ("a/b").
struct ParentFolder {
  std::string path;
  int fd = -1;
};
ParentFolder lastParent;
}  // namespace

static DWORD lastError;

// The Win32 error a failed POSIX call stands for.
static DWORD ErrorFromErrno(int error) {
  switch (error) {
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOENT: return ERROR_PATH_NOT_FOUND;
    default: return ERROR_PATH_NOT_FOUND;
  }
}

void (*HostGatheredWriteFailed)(HFILE file);

// Drops what a handle gathered, when its number is seen anew (closed
// behind the layer's back) or the layer is reset: those bytes can no
// longer go to their file.
static void DropGathered(int fd) {
  if (gathered.fd == fd || fd < 0) gathered.fd = -1;
}

static void ForgetParentFolder() {
  if (lastParent.fd >= 0) close(lastParent.fd);
  lastParent = ParentFolder{};
}

void HostResetFiles() {
  volumeLabels.clear();
  writeMode = HOST_WRITES_ANYWHERE;
  ForgetParentFolder();
  DropGathered(-1);
  HostGatheredWriteFailed = 0;
  HostOpenFailed = 0;
  HostBytesWritten = 0;
  lastError = 0;
  decodeNames = false;
}

void HostDecodeNames(bool on) { decodeNames = on; }

void HostSetVolumeLabel(char drive, const char* label) {
  volumeLabels[(char)toupper((unsigned char)drive)] = label ? label : kUnreadable;
}
void HostSetWriteMode(HostWriteMode mode) {
  writeMode = mode;
  ForgetParentFolder();
}
void HostMapDrive(char letter, const std::string& folder) {
  driveFolders[(char)toupper((unsigned char)letter)] = folder;
}

// The host folder of drive letter X.
static std::string DriveFolder(char letter) {
  char drive = (char)toupper((unsigned char)letter);
  auto mapped = driveFolders.find(drive);
  if (mapped != driveFolders.end()) return mapped->second;
  return root.empty() ? "" : root + "/" + drive;
}

// The components of a path that a guarded write mode accepts: relative,
// without a drive or "..", "." and empty components dropped. False for any
// other path.
static bool RelativeParts(const char* path, std::vector<std::string>& parts) {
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
    DWORD errorBefore = lastError;
    int result = make(lastParent.fd);
    if (result >= 0) return result;
    lastError = errorBefore;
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

static HFILE GuardedCreate(LPCSTR path, bool mustBeNew) {
  std::vector<std::string> parts;
  size_t length = path ? strlen(path) : 0;
  if (!RelativeParts(path, parts) || path[length - 1] == '\\' || path[length - 1] == '/')
    return HFILE_ERROR;
  if (writeMode == HOST_WRITES_DISCARDED) {
    int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return HFILE_ERROR;
    discardedFiles.insert(fd);
    return fd;
  }
  const char* name = parts.back().c_str();
  int fd = InParentFolder(parts, [name, mustBeNew](int dir) { return CreateAfresh(dir, name, mustBeNew); });
  return fd < 0 ? HFILE_ERROR : fd;
}

static BOOL GuardedCreateFolder(LPCSTR path) {
  std::vector<std::string> parts;
  if (!RelativeParts(path, parts)) return FALSE;
  if (writeMode == HOST_WRITES_DISCARDED) return TRUE;
  const char* name = parts.back().c_str();
  return InParentFolder(parts, [name](int dir) {
    int made = mkdirat(dir, name, 0777);
    if (made != 0) lastError = ErrorFromErrno(errno);
    return made;
  }) == 0;
}

// The rename that puts an entry's file in place, and the removal of one the
// program made: in the guarded modes inside the folder that the walk reaches
// without links (the temporary file lies beside the target); discarded,
// nothing was made.
bool PosixFileReplace(const char* temporary, const char* target) {
  if (writeMode == HOST_WRITES_ANYWHERE)
    return rename(HostPath(temporary).c_str(), HostPath(target).c_str()) == 0;
  std::vector<std::string> from, to;
  if (!RelativeParts(temporary, from) || !RelativeParts(target, to)) return false;
  if (writeMode == HOST_WRITES_DISCARDED) return true;
  const std::string fromName = from.back(), toName = to.back();
  return InParentFolder(to, [&](int dir) {
    return renameat(dir, fromName.c_str(), dir, toName.c_str());
  }) == 0;
}

void PosixFileDelete(const char* path) {
  if (writeMode == HOST_WRITES_ANYWHERE) {
    unlink(HostPath(path).c_str());
    return;
  }
  std::vector<std::string> parts;
  if (writeMode == HOST_WRITES_DISCARDED || !RelativeParts(path, parts)) return;
  const std::string name = parts.back();
  InParentFolder(parts, [&](int dir) { return unlinkat(dir, name.c_str(), 0); });
}

static bool IsDiscarded(HFILE file) {
  return !discardedFiles.empty() && discardedFiles.count(file) != 0;
}

void HostSetDrivesFolder(const std::string& folder) { root = folder; }
const std::string& HostDrivesFolder() { return root; }

std::string HostPath(const char* path) {
  std::string p = path ? path : "";
  if (p.size() >= 2 && p[1] == ':') {
    std::string drive = DriveFolder(p[0]);
    if (drive.empty()) return "";
    return drive + Slashes(p.size() > 2 && p[2] != '\\' && p[2] != '/'
                                            ? "/" + p.substr(2) : p.substr(2));
  }
  if (p.size() >= 2 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/'))
    return root.empty() ? "" : root + "/UNC/" + Slashes(p.substr(2));
  if (!p.empty() && (p[0] == '\\' || p[0] == '/')) return root.empty() ? "" : root + "/C" + Slashes(p);
  return HostName(Slashes(p));
}

// Writes all count bytes; the bytes written, or HFILE_ERROR.
static UINT WriteFully(int file, const char* buffer, UINT count) {
  UINT done = 0;
  while (done < count) {
    ssize_t n = write(file, buffer + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return (UINT)HFILE_ERROR;
    }
    done += (UINT)n;
  }
  return done;
}

// Writes what the handle gathered; false when the file did not take it
// all. The bytes are dropped either way.
static bool WriteGathered(int file) {
  if (gathered.fd != file || gathered.fill == 0) return true;
  size_t fill = gathered.fill;
  gathered.fill = 0;
  return WriteFully(file, gathered.bytes.data(), (UINT)fill) == fill;
}

// Writes what the handle gathered before a call that needs the file as
// the program has written it. When that fails, every _lwrite of those
// bytes has already answered: the layer's user learns of it through
// HostGatheredWriteFailed, which may end the run; false if it returns.
static bool SettleGathered(int file) {
  if (gathered.fd != file) return true;
  bool written = WriteGathered(file);
  gathered.fd = -1;
  if (!written && HostGatheredWriteFailed) HostGatheredWriteFailed(file);
  return written;
}

// Bytes for the gathering handle join the others; a write to the file
// that fails is answered by the _lwrite whose bytes did not fit, so a full
// disk stops the run at a block of the same file, as without gathering.
static UINT Gather(int file, const char* buffer, UINT count) {
  if (gathered.fill + count > kGather && !WriteGathered(file)) {
    gathered.fd = -1;
    return (UINT)HFILE_ERROR;
  }
  if (count >= kGather) return WriteFully(file, buffer, count);
  memcpy(gathered.bytes.data() + gathered.fill, buffer, count);
  gathered.fill += count;
  return count;
}

void (*HostOpenFailed)(const char* path, int error);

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
static int OpenIgnoringCase(const std::string& host) {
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

HFILE PosixFileOpenToRead(const char* path, bool) {
  int fd = OpenIgnoringCase(HostPath(path));
  if (fd < 0) {
    if (HostOpenFailed) HostOpenFailed(path, errno);
    return HFILE_ERROR;
  }
  readAheads.erase(fd);
  DropGathered(fd);
  if (writeMode != HOST_WRITES_ANYWHERE) readAheads[fd].bytes.resize(kReadAhead);
  return fd;
}

static HFILE CreateAnywhere(LPCSTR path, bool mustBeNew) {
  std::string host = HostPath(path);
  struct stat st;
  if (stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return HFILE_ERROR;
  int fd = open(host.c_str(), O_RDWR | O_CREAT | (mustBeNew ? O_EXCL : O_TRUNC), 0644);
  return fd < 0 ? HFILE_ERROR : fd;
}

// _lcreat, and CreateFileA with CREATE_NEW (mustBeNew: fails where anything
// of the name exists).
static HFILE CreateForProgram(LPCSTR path, bool mustBeNew) {
  HFILE file = writeMode != HOST_WRITES_ANYWHERE ? GuardedCreate(path, mustBeNew)
                                                 : CreateAnywhere(path, mustBeNew);
  if (file == HFILE_ERROR) return file;
  readAheads.erase(file);
  DropGathered(file);
  if (writeMode == HOST_WRITES_CONFINED && gathered.fd < 0) {
    gathered.fd = file;
    gathered.fill = 0;
    gathered.bytes.resize(kGather);
  }
  return file;
}

HFILE PosixFileCreate(const char* path, bool mustBeNew) { return CreateForProgram(path, mustBeNew); }

// Reads until count bytes or the end of the file.
static UINT ReadFully(int file, char* buffer, UINT count) {
  UINT done = 0;
  while (done < count) {
    ssize_t n = read(file, buffer + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return (UINT)HFILE_ERROR;
    }
    if (n == 0) break;
    done += (UINT)n;
  }
  return done;
}

// Takes the next kReadAhead bytes or fewer; false at the end of the file or
// on an error.
static bool FillReadAhead(int file, ReadAhead& ahead) {
  ssize_t n;
  do n = read(file, ahead.bytes.data(), kReadAhead);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  ahead.at = 0;
  ahead.end = (size_t)n;
  ahead.filePos += n;
  return true;
}

// A read served from the read-ahead. A request that the read-ahead cannot
// serve whole, because of an error past its end, is read directly, so it
// fails or succeeds as it would without the read-ahead.
static UINT ReadThroughAhead(int file, ReadAhead& ahead, char* buffer, UINT count) {
  UINT done = 0;
  while (done < count) {
    if (ahead.at == ahead.end && (count - done >= kReadAhead || !FillReadAhead(file, ahead))) {
      UINT n = ReadFully(file, buffer + done, count - done);
      if (n == (UINT)HFILE_ERROR) return n;
      ahead.filePos += n;
      return done + n;
    }
    size_t take = ahead.end - ahead.at < count - done ? ahead.end - ahead.at : count - done;
    memcpy(buffer + done, ahead.bytes.data() + ahead.at, take);
    ahead.at += take;
    done += (UINT)take;
  }
  return done;
}

UINT PosixFileRead(HFILE file, void* buffer, UINT count) {
  if (!SettleGathered(file)) return (UINT)HFILE_ERROR;
  if (!readAheads.empty()) {
    auto ahead = readAheads.find(file);
    if (ahead != readAheads.end()) return ReadThroughAhead(file, ahead->second, (char*)buffer, count);
  }
  return ReadFully(file, (char*)buffer, count);
}

UINT PosixFileWrite(HFILE file, const void* bytes, UINT count) {
  const char* buffer = (const char*)bytes;
  if (IsDiscarded(file)) {
    HostBytesWritten += count;
    return count;
  }
  UINT done = file == gathered.fd ? Gather(file, buffer, count) : WriteFully(file, buffer, count);
  if (done == (UINT)HFILE_ERROR) return done;
  HostBytesWritten += done;
  return done;
}

// As SetFilePointer without a high part: a position that fits in 32 bits
// comes back as its low 32 bits (past 2 GiB a negative LONG); 0xFFFFFFFF is
// the error value.
static LONG SeekResult(off_t pos) { return pos < 0 || pos >= 0xFFFFFFFF ? -1 : (LONG)(DWORD)pos; }

// A seek on a handle that reads ahead: within the bytes read ahead only the
// read position moves; elsewhere the handle seeks and the bytes are dropped.
static LONG SeekReadAhead(HFILE file, ReadAhead& ahead, LONG offset, int whence) {
  off_t bufferStart = ahead.filePos - (off_t)ahead.end;
  off_t target = whence == SEEK_SET ? offset : bufferStart + (off_t)ahead.at + offset;
  if (whence != SEEK_END && target >= bufferStart && target <= ahead.filePos) {
    ahead.at = (size_t)(target - bufferStart);
    return SeekResult(target);
  }
  if (whence != SEEK_END && target < 0) return -1;
  off_t pos = whence == SEEK_END ? lseek(file, offset, SEEK_END) : lseek(file, target, SEEK_SET);
  if (pos < 0) return -1;
  ahead.at = ahead.end = 0;
  ahead.filePos = pos;
  return SeekResult(pos);
}

LONG PosixFileSeek(HFILE file, LONG offset, int origin) {
  int whence = origin == FILE_CURRENT ? SEEK_CUR : origin == FILE_END ? SEEK_END : SEEK_SET;
  if (!SettleGathered(file)) return -1;
  if (!readAheads.empty()) {
    auto ahead = readAheads.find(file);
    if (ahead != readAheads.end()) return SeekReadAhead(file, ahead->second, offset, whence);
  }
  return SeekResult(lseek(file, offset, whence));
}

void PosixFileClose(HFILE file) {
  if (!discardedFiles.empty()) discardedFiles.erase(file);
  readAheads.erase(file);
  SettleGathered(file);
  close(file);
}

// Finds the first item that matches the last component of path ("*" and "?"
// match as on Windows, without regard to case only for the pattern's letters).
bool PosixFindName(const char* path, WIN32_FIND_DATAA* data) {
  std::vector<std::string> parts;
  if (writeMode == HOST_WRITES_DISCARDED && RelativeParts(path, parts)) return false;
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

// As on Windows (checked under wine64): an existing folder or file of that
// name fails with ERROR_ALREADY_EXISTS, a missing parent with
// ERROR_PATH_NOT_FOUND.
bool PosixMakeFolder(const char* path, bool* nameTaken) {
  lastError = 0;
  bool made = writeMode != HOST_WRITES_ANYWHERE ? GuardedCreateFolder(path)
                                                : mkdir(HostPath(path).c_str(), 0755) == 0;
  if (!made && writeMode == HOST_WRITES_ANYWHERE) lastError = ErrorFromErrno(errno);
  if (!made && nameTaken) *nameTaken = lastError == ERROR_ALREADY_EXISTS;
  return made;
}

DWORD PosixPathAttributes(const char* path) {
  std::vector<std::string> parts;
  if (writeMode == HOST_WRITES_DISCARDED && RelativeParts(path, parts)) {
    lastError = ERROR_FILE_NOT_FOUND;
    return INVALID_FILE_ATTRIBUTES;
  }
  // Confined writes never go through a symbolic link, so there a link is
  // taken for what it is, a name in use, as Windows reports a link's own
  // attributes: an existing file under it is replaced, the link and all.
  struct stat st;
  int found = writeMode == HOST_WRITES_CONFINED ? lstat(HostPath(path).c_str(), &st)
                                                : stat(HostPath(path).c_str(), &st);
  if (found != 0) {
    lastError = errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno);
    return INVALID_FILE_ATTRIBUTES;
  }
  // A new file carries the archive bit (checked under wine64).
  return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
  ForgetParentFolder();  // its path is relative to the current directory
  return chdir(HostPath(path).c_str()) == 0;
}

// Reports the current directory in its Windows form when it lies on a drive.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return 0;
  std::string s = cwd;
  if (!root.empty() && s.compare(0, root.size() + 1, root + "/") == 0 && s.size() >= root.size() + 2) {
    std::string rest = s.substr(root.size() + 1);  // "C/..." or "C"
    std::string win = std::string(1, rest[0]) + ":\\" + (rest.size() > 2 ? rest.substr(2) : "");
    for (char& c : win)
      if (c == '/') c = '\\';
    s = win;
  }
  if (s.size() + 1 > size) return (DWORD)s.size() + 1;
  memcpy(buffer, s.c_str(), s.size() + 1);
  return (DWORD)s.size();
}

// A drive exists when its folder does.
static bool DriveFolderExists(const char* rootPath) {
  if (!rootPath || !rootPath[0] || rootPath[1] != ':') return false;
  struct stat st;
  return stat(DriveFolder(rootPath[0]).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixDriveExists(const char* rootPath) { return DriveFolderExists(rootPath); }

bool PosixReadVolumeLabel(const char* rootPath, char* label, DWORD labelSize) {
  if (!DriveFolderExists(rootPath)) return false;
  auto it = volumeLabels.find((char)toupper((unsigned char)rootPath[0]));
  std::string line = it == volumeLabels.end() ? "" : it->second;
  if (line == kUnreadable) return false;
  if (label && labelSize) {
    strncpy(label, line.c_str(), labelSize - 1);
    label[labelSize - 1] = 0;
  }
  return true;
}

// FILETIME counts 100 ns since 1601-01-01.
static const int64_t kUnixEpochAsFileTime = 116444736000000000LL;

static void ToFileTime(int64_t unixSeconds, FILETIME* ft) {
  uint64_t v = (uint64_t)(unixSeconds * 10000000LL + kUnixEpochAsFileTime);
  ft->dwLowDateTime = (DWORD)v;
  ft->dwHighDateTime = (DWORD)(v >> 32);
}

static int64_t FromFileTime(const FILETIME* ft) {
  uint64_t v = ((uint64_t)ft->dwHighDateTime << 32) | ft->dwLowDateTime;
  return ((int64_t)v - kUnixEpochAsFileTime) / 10000000LL;
}

static int DaysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// Windows refuses a day the month does not have rather than rolling it into
// the next month (checked under wine64: 31 February and 31 April give FALSE).
// Wine takes 29 February of a common year for 1 March; the month lengths
// here count leap years, as Windows' own check of the fields does.
static bool DosDateTimeToFileTime(WORD date, WORD time, FILETIME* ft) {
  int day = date & 31, month = (date >> 5) & 15, year = 1980 + (date >> 9);
  int sec = (time & 31) * 2, min = (time >> 5) & 63, hour = time >> 11;
  if (day < 1 || month < 1 || month > 12 || hour > 23 || min > 59 || sec > 59) return false;
  if (day > DaysInMonth(year, month)) return false;
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = min;
  tm.tm_sec = sec;
  ToFileTime((int64_t)timegm(&tm), ft);  // a "local" file time, as on Windows
  return true;
}

static void LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
  time_t t = (time_t)FromFileTime(local);
  struct tm tm;
  gmtime_r(&t, &tm);
  tm.tm_isdst = -1;
  ToFileTime((int64_t)mktime(&tm), utc);
}

void PosixFileStamp(HFILE file, WORD dosDate, WORD dosTime) {
  FILETIME local, utc;
  if (IsDiscarded(file) || !DosDateTimeToFileTime(dosDate, dosTime, &local)) return;
  // Written first: a later write would set the file's time again.
  if (!SettleGathered(file)) return;
  LocalFileTimeToFileTime(&local, &utc);
  struct timespec times[2] = {};
  times[0].tv_sec = times[1].tv_sec = (time_t)FromFileTime(&utc);
  futimens(file, times);
}

