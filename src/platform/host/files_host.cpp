// The engine's files, folders and disks (platform/files.h) over POSIX: the
// Posix* calls, which posix_host.cpp binds to the engine's names for the
// builder, and which the tests' fake calls under its scripting.
//
// In rooms, what they share in files_host.h: paths and drives
// (paths_host.cpp), the confined writes (confined_host.cpp), the handles'
// calls with read-ahead and gathered writes (io_host.cpp), finding names
// (find_host.cpp) and file times (dostime_host.cpp). Here: the write modes,
// the calls that write through the mode in force, and the reset.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/files_host.h"

// HOST_WRITES_ANYWHERE: every path as HostPath maps it.
static HFILE CreateAnywhere(const char* path, bool mustBeNew) {
  std::string host = HostPath(path);
  struct stat st;
  if (stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return HFILE_ERROR;
  int fd = open(host.c_str(), O_RDWR | O_CREAT | (mustBeNew ? O_EXCL : O_TRUNC), 0644);
  return fd < 0 ? HFILE_ERROR : fd;
}

static bool MakeFolderAnywhere(const char* path, bool& nameTaken) {
  if (mkdir(HostPath(path).c_str(), 0755) == 0) return true;
  nameTaken = errno == EEXIST;
  return false;
}

static bool ReplaceAnywhere(const char* temporary, const char* target) {
  return rename(HostPath(temporary).c_str(), HostPath(target).c_str()) == 0;
}

static void RemoveAnywhere(const char* path) { unlink(HostPath(path).c_str()); }

// HOST_WRITES_DISCARDED: the paths a confined write accepts succeed and
// nothing is made; a file's bytes are counted and dropped (DiscardedFile).
static HFILE CreateDiscarded(const char* path, bool) {
  std::vector<std::string> parts;
  return RelativeFileParts(path, parts) ? DiscardedFile() : HFILE_ERROR;
}

static bool MakeFolderDiscarded(const char* path, bool&) {
  std::vector<std::string> parts;
  return RelativeParts(path, parts);
}

static bool ReplaceDiscarded(const char* temporary, const char* target) {
  std::vector<std::string> from, to;
  return RelativeParts(temporary, from) && RelativeParts(target, to);
}

static void RemoveDiscarded(const char*) {}

// The modes, in HostWriteMode's order. The confined mode (confined_host.cpp)
// finds a symbolic link as itself, because its writes never go through one.
static const WriteModeCalls Modes[] = {
    // create, makeFolder, replace, remove; readsAhead, gathers, hidesRelative, findsLinksAsNames
    {CreateAnywhere, MakeFolderAnywhere, ReplaceAnywhere, RemoveAnywhere, false, false, false, false},
    {CreateConfined, MakeFolderConfined, ReplaceConfined, RemoveConfined, true, true, false, true},
    {CreateDiscarded, MakeFolderDiscarded, ReplaceDiscarded, RemoveDiscarded, true, false, true, false},
};
static_assert(HOST_WRITES_ANYWHERE == 0 && HOST_WRITES_CONFINED == 1 && HOST_WRITES_DISCARDED == 2,
              "Modes follows HostWriteMode");

const WriteModeCalls* Writes = &Modes[HOST_WRITES_ANYWHERE];

void HostSetWriteMode(HostWriteMode mode) {
  Writes = &Modes[mode];
  ForgetParentFolder();
}

void HostResetFiles() {
  Writes = &Modes[HOST_WRITES_ANYWHERE];
  ResetPaths();
  ForgetParentFolder();
  ResetIo();
}

bool PosixFileReplace(const char* temporary, const char* target) {
  return Writes->replace(temporary, target);
}

void PosixFileDelete(const char* path) { Writes->remove(path); }

// As on Windows (checked under wine64): the name is taken where a folder or
// a file of that name exists, not where the parent folder is missing.
bool PosixMakeFolder(const char* path, bool* nameTaken) {
  bool taken = false;
  bool made = Writes->makeFolder(path, taken);
  if (!made && nameTaken) *nameTaken = taken;
  return made;
}
