// The engine's files, folders and disks (platform/files.h) over POSIX: the
// Posix* calls, which posix_host.cpp binds to the engine's names for the
// builder, and which the tests' fake calls under its scripting.
//
// In rooms, what they share in files_host.h: paths and drives
// (paths_host.cpp), the guarded writes (confined_host.cpp), the handles'
// calls with read-ahead and gathered writes (io_host.cpp), finding names
// (find_host.cpp) and file times (dostime_host.cpp). Here: the write mode
// and the reset.
#include <errno.h>

#include "platform/host/files_host.h"

HostWriteMode WriteMode = HOST_WRITES_ANYWHERE;
DWORD LastError;

// The Win32 error a failed POSIX call stands for.
DWORD ErrorFromErrno(int error) {
  switch (error) {
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOENT: return ERROR_PATH_NOT_FOUND;
    default: return ERROR_PATH_NOT_FOUND;
  }
}

void HostResetFiles() {
  WriteMode = HOST_WRITES_ANYWHERE;
  LastError = 0;
  ResetPaths();
  ForgetParentFolder();
  ResetIo();
}

void HostSetWriteMode(HostWriteMode mode) {
  WriteMode = mode;
  ForgetParentFolder();
}
