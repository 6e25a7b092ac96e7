// The handles' calls on the host: open, create, read, write, seek, close.
//
// The modes confined and discarded serve the builder's extract and test
// commands, which run whole archives: there the host saves system calls the
// program's 2048-byte blocks and per-entry records would otherwise cost.
// Handles opened for reading read ahead (ReadAhead), a file being written
// gathers the blocks for one write (Gathered), and the folder a file is made
// in stays open for the next file in the same folder (ParentFolder,
// confined_host.cpp). Which of these a mode does, its WriteModeCalls say.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <set>

#include "platform/host/files_host.h"

unsigned long long HostBytesWritten;

namespace {
std::set<int> discardedFiles;  // handles whose bytes are dropped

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

// The bytes FileWrite has taken for the file made last in the confined
// mode and not yet written: one handle at a time, as the program writes one
// file at a time. Written when the next block would not fit, and before
// the handle is stamped, seeked, read or closed.
struct Gathered {
  int fd = -1;
  std::vector<char> bytes;
  size_t fill = 0;
};
const size_t kGather = 128 * 1024;
Gathered gathered;
}  // namespace

void (*HostGatheredWriteFailed)(HFILE file);

// Drops what a handle gathered, when its number is seen anew (closed
// behind the layer's back) or the layer is reset: those bytes can no
// longer go to their file.
static void DropGathered(int fd) {
  if (gathered.fd == fd || fd < 0) gathered.fd = -1;
}

void ResetIo() {
  DropGathered(-1);
  HostGatheredWriteFailed = 0;
  HostOpenFailed = 0;
  HostBytesWritten = 0;
}

HFILE DiscardedFile() {
  int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return HFILE_ERROR;
  discardedFiles.insert(fd);
  return fd;
}

bool IsDiscarded(HFILE file) {
  return !discardedFiles.empty() && discardedFiles.count(file) != 0;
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
// the program has written it. When that fails, every FileWrite of those
// bytes has already answered: the layer's user learns of it through
// HostGatheredWriteFailed, which may end the run; false if it returns.
bool SettleGathered(int file) {
  if (gathered.fd != file) return true;
  bool written = WriteGathered(file);
  gathered.fd = -1;
  if (!written && HostGatheredWriteFailed) HostGatheredWriteFailed(file);
  return written;
}

// Bytes for the gathering handle join the others; a write to the file
// that fails is answered by the FileWrite whose bytes did not fit, so a full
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

HFILE PosixFileOpenToRead(const char* path, bool) {
  int fd = OpenIgnoringCase(HostPath(path));
  if (fd < 0) {
    if (HostOpenFailed) HostOpenFailed(path, errno);
    return HFILE_ERROR;
  }
  readAheads.erase(fd);
  DropGathered(fd);
  if (Writes->readsAhead) readAheads[fd].bytes.resize(kReadAhead);
  return fd;
}

// A file made where the write mode makes it (mustBeNew: fails where anything
// of the name exists); in a mode that gathers, it gathers its bytes unless
// another file does.
HFILE PosixFileCreate(const char* path, bool mustBeNew) {
  HFILE file = Writes->create(path, mustBeNew);
  if (file == HFILE_ERROR) return file;
  readAheads.erase(file);
  DropGathered(file);
  if (Writes->gathers && gathered.fd < 0) {
    gathered.fd = file;
    gathered.fill = 0;
    gathered.bytes.resize(kGather);
  }
  return file;
}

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

// A position as FileSeek reports it, 32 bits as on Windows: one that fits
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
