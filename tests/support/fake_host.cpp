// The host tests' fake (fake_host.h): the engine's file calls are the POSIX
// host's, counted, watched and failed as a test asks; the start-up's view of
// the system (command line, module, environment, version, allocations,
// ExitProcess) and the answers to boxes come from the test's script.
#include "fake_host.h"

#include <setjmp.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "container/container.h"
#include "decode/decode.h"
#include "errors/errors.h"
#include "extract/extract.h"

// Every box HostShowBox is given, in order; a box is appended before it is answered, so
// HostBoxHook already finds it in the list.
std::vector<HostBox> HostBoxes;
// Scripted answers, taken front first; only when this queue is empty does HostShowBox ask
// HostBoxAnswerer, and only without one does it fall back to HostDefaultAnswer for the box's
// style.
std::deque<int> HostAnswers;
std::function<void(const HostBox&)> HostBoxHook;
int (*HostBoxAnswerer)(const HostBox& box);
// Called before a file or folder is created, again with the handle once a create succeeds, and
// after each write with the bytes actually written.
void (*HostFileObserver)(int call, const char* path, HFILE file, UINT bytes);
// The byte count of each FileRead call, recorded even when the call is made to fail.
std::vector<unsigned> HostReadRequests;
HostFileCallCounts HostFileCalls;

namespace {
// Used by HostReset only when no drives folder is set yet, so a root chosen with HostSetRoot
// survives resets.
const char kDefaultRoot[] = "/tmp/ombrex-host-root";
std::string modulePath = "C:\\OMBREX.EXE";
std::string commandLine = "C:\\OMBREX.EXE";
std::string windowsDirectory = "C:\\WINDOWS";
std::map<std::string, std::string> environment;
DWORD version = 0x1DB10106;
// -1 means no limit; 0 fails every allocation; n above 0 lets n more succeed, so
// HostFailAllocationsAfter(2) gives two blocks and then null.
long allocationsLeft = -1;
// -1 means no limit; otherwise each write is cut to what is left: with 100 left, a write of 150
// writes 100 and every later write writes 0 bytes.
long writeBudget = -1;
bool replaceLosesTarget = false;
// With n set, n reads pass, the next one fails and the counter drops to -1, so later reads pass
// again: with 1, the second read alone fails.
long readsBeforeFailure = -1;
std::string hiddenFromFind;  // host folder with a trailing "/", or empty
jmp_buf* exitGuard = nullptr;
UINT exitCodeSeen = 0;
// GetCommandLineA returns a pointer into this buffer, so a longer command line is cut to 4095
// characters.
char commandLineBuffer[4096];

// Copies value the way the Win32 calls do: the length without the terminator
// when it fits, else the size needed including the terminator.
DWORD CopyOut(const std::string& value, LPSTR buffer, DWORD size) {
  // With value "C:\WINDOWS" (10 characters), size 10 copies nothing and returns 11; size 11 copies
  // it and returns 10.
  if (value.size() + 1 > size) return (DWORD)value.size() + 1;
  memcpy(buffer, value.c_str(), value.size() + 1);
  return (DWORD)value.size();
}

void* Allocate(size_t bytes, bool zero) {
  // The limit counts only calls made through LocalAlloc and GlobalAlloc, not HostAllocate itself.
  if (allocationsLeft == 0) return nullptr;
  if (allocationsLeft > 0) allocationsLeft--;
  return HostAllocate(bytes, zero);
}
}  // namespace

// Clears all that a test scripted; run it before each test so boxes, answers, counters and failure
// settings do not leak across tests.
void HostReset() {
  HostBoxes.clear();
  HostAnswers.clear();
  HostBoxHook = nullptr;
  HostBoxAnswerer = nullptr;
  HostReadRequests.clear();
  HostFileCalls = HostFileCallCounts{};
  HostFileObserver = nullptr;
  modulePath = "C:\\OMBREX.EXE";
  commandLine = modulePath;
  windowsDirectory = "C:\\WINDOWS";
  environment.clear();
  version = 0x1DB10106;
  allocationsLeft = -1;
  writeBudget = -1;
  replaceLosesTarget = false;
  readsBeforeFailure = -1;
  hiddenFromFind.clear();
  HostSetCodePage(1252);
  HostResetFiles();
  HostResetEvents();
  HostShownPath = nullptr;
  if (HostDrivesFolder().empty()) HostSetDrivesFolder(kDefaultRoot);
}

// Failures of mkdir, such as a folder that already exists, are not checked.
void HostSetRoot(const std::string& root) {
  HostSetDrivesFolder(root);
  mkdir(root.c_str(), 0755);
  mkdir((root + "/C").c_str(), 0755);
}
const std::string& HostRoot() { return HostDrivesFolder(); }

void HostSetModulePath(const std::string& p) { modulePath = p; }
void HostSetCommandLine(const std::string& line) { commandLine = line; }
void HostSetEnv(const std::string& n, const std::string& v) { environment[n] = v; }
void HostUnsetEnv(const std::string& n) { environment.erase(n); }
void HostSetWindowsDirectory(const std::string& p) { windowsDirectory = p; }
void HostSetVersion(DWORD v) { version = v; }
void HostFailAllocationsAfter(long n) { allocationsLeft = n; }
void HostLimitWrites(long bytes) { writeBudget = bytes; }
void HostFailReplaceAfterDelete() { replaceLosesTarget = true; }
void HostFailReadAfter(long n) { readsBeforeFailure = n; }
void HostHideFromFind(const std::string& windowsFolder) {
  // The trailing "/" keeps the prefix test in FindName from also hiding a sibling whose name
  // starts the same, such as "/r/ab" for "/r/a".
  hiddenFromFind = windowsFolder.empty() ? "" : HostPath(windowsFolder.c_str()) + "/";
}

int HostShowBox(const HostBox& box) {
  HostBoxes.push_back(box);
  if (HostBoxHook) HostBoxHook(HostBoxes.back());
  if (HostAnswers.empty())
    return HostBoxAnswerer ? HostBoxAnswerer(HostBoxes.back()) : HostDefaultAnswer(box.style);
  int answer = HostAnswers.front();
  HostAnswers.pop_front();
  return answer;
}

// Returns true when fn returns and false when it calls ExitProcess; only then is exitCode written.
// The outer guard is saved and put back, so guarded runs can nest.
bool HostRunGuarded(void (*fn)(), UINT* exitCode) {
  jmp_buf guard;
  jmp_buf* outer = exitGuard;
  exitGuard = &guard;
  bool returned = true;
  if (setjmp(guard) == 0) {
    fn();
  } else {
    returned = false;
    if (exitCode) *exitCode = exitCodeSeen;
  }
  exitGuard = outer;
  return returned;
}

// The buffers are static, so every call hands the engine the same memory; call it before the
// engine reads, writes or decodes.
void HostPrepareEngine() {
  static char messages[MESSAGE_BUFFER_SIZE];
  static BYTE input[IO_BUFFER], output[IO_BUFFER], window[WINDOW_BUFFER];
  MessageBuffer = messages;
  ByteSource.buffer = input;
  OutputSink.buffer = output;
  SlidingWindow = window;
  BuildCrcTable();
  AssembleSignatures();
}

// The engine's file calls.

HFILE FileOpenToRead(const char* path, bool othersMayWrite) {
  return PosixFileOpenToRead(path, othersMayWrite);
}

UINT FileRead(HFILE file, void* buffer, UINT count) {
  HostReadRequests.push_back(count);
  // The post-decrement makes exactly one read fail: the counter is tested at 0 and left at -1.
  if (readsBeforeFailure >= 0 && readsBeforeFailure-- == 0) return (UINT)HFILE_ERROR;
  return PosixFileRead(file, buffer, count);
}

LONG FileSeek(HFILE file, LONG offset, int origin) { return PosixFileSeek(file, offset, origin); }

HFILE FileCreate(const char* path, bool mustBeNew) {
  // Counts a must-be-new create apart from a plain create.
  ++(mustBeNew ? HostFileCalls.createNew : HostFileCalls.lcreat);
  if (HostFileObserver) HostFileObserver(HOST_CREATE_FILE, path, 0, 0);
  HFILE file = PosixFileCreate(path, mustBeNew);
  if (file != HFILE_ERROR && HostFileObserver) HostFileObserver(HOST_FILE_CREATED, path, file, 0);
  return file;
}

UINT FileWrite(HFILE file, const void* bytes, UINT count) {
  // A short count goes on to the POSIX write, and a failed write leaves the budget as it was.
  if (writeBudget >= 0 && (long)count > writeBudget) count = (UINT)writeBudget;
  UINT done = PosixFileWrite(file, bytes, count);
  if (done == (UINT)HFILE_ERROR) return done;
  if (writeBudget >= 0) writeBudget -= done;
  if (HostFileObserver) HostFileObserver(HOST_WRITE, 0, file, done);
  return done;
}

void FileStamp(HFILE file, WORD dosDate, WORD dosTime) { PosixFileStamp(file, dosDate, dosTime); }
void FileClose(HFILE file) { PosixFileClose(file); }
bool FileReplace(const char* temporary, const char* target) {
  // Deletes the target and reports failure, leaving the caller with the temporary file and no
  // target.
  if (replaceLosesTarget) {
    PosixFileDelete(target);
    return false;
  }
  return PosixFileReplace(temporary, target);
}
void FileDelete(const char* path) { PosixFileDelete(path); }

bool FindName(const char* path, WIN32_FIND_DATAA* found) {
  ++HostFileCalls.findFirstFile;
  // The call is counted even when the folder is hidden.
  if (!hiddenFromFind.empty() && HostPath(path).compare(0, hiddenFromFind.size(), hiddenFromFind) == 0)
    return false;
  return PosixFindName(path, found);
}

bool MakeFolder(const char* path, bool* nameTaken) {
  ++HostFileCalls.createDirectory;
  if (HostFileObserver) HostFileObserver(HOST_CREATE_FOLDER, path, 0, 0);
  return PosixMakeFolder(path, nameTaken);
}

DWORD PathAttributes(const char* path) { return PosixPathAttributes(path); }

bool DriveExists(const char* root) {
  ++HostFileCalls.getDriveType;
  return PosixDriveExists(root);
}

bool ReadVolumeLabel(const char* root, char* label, DWORD size) {
  return PosixReadVolumeLabel(root, label, size);
}

// The start-up's view of the system.
extern "C" {

LPSTR GetCommandLineA(void) {
  size_t n = commandLine.size() < sizeof commandLineBuffer - 1 ? commandLine.size()
                                                                : sizeof commandLineBuffer - 1;
  memcpy(commandLineBuffer, commandLine.data(), n);
  commandLineBuffer[n] = 0;
  return commandLineBuffer;
}

DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
  if (size == 0) return 0;
  // Like current Windows: cut to size - 1 characters and terminate.
  DWORD n = modulePath.size() < size ? (DWORD)modulePath.size() : size - 1;
  memcpy(buffer, modulePath.data(), n);
  buffer[n] = 0;
  return modulePath.size() < size ? n : size;
}

void ExitProcess(UINT code) {
  exitCodeSeen = code;
  // Jumps back to the innermost HostRunGuarded; with no guard, the whole test process ends with
  // the code.
  if (exitGuard) longjmp(*exitGuard, 1);
  _exit((int)code);
}

DWORD GetVersion(void) { return version; }

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  auto it = environment.find(name);
  if (it == environment.end()) return 0;
  return CopyOut(it->second, buffer, size);
}

// As Windows does: %NAME% of a set variable becomes its value; %NAME% of an
// unknown one and a lone "%" stay as they are. Returns the size needed, the
// terminator included, and copies only when that fits.
DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR buffer, DWORD size) {
  // With A set to "x", "%A%-%B%" becomes "x-%B%" and returns 6; in "50%" the lone "%" finds no
  // closing "%", the loop stops and the text is kept whole.
  std::string out, rest = source;
  for (size_t open; (open = rest.find('%')) != std::string::npos;) {
    size_t close = rest.find('%', open + 1);
    if (close == std::string::npos) break;
    auto it = environment.find(rest.substr(open + 1, close - open - 1));
    out += rest.substr(0, it == environment.end() ? close + 1 : open);
    if (it != environment.end()) out += it->second;
    rest = rest.substr(close + 1);
  }
  out += rest;
  if (out.size() + 1 <= size) memcpy(buffer, out.c_str(), out.size() + 1);
  return (DWORD)out.size() + 1;
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) { return CopyOut(windowsDirectory, buffer, size); }

// The flag test turns into the bool Allocate takes, asking HostAllocate for zeroed memory.
HLOCAL LocalAlloc(UINT flags, size_t bytes) { return Allocate(bytes, flags & LMEM_ZEROINIT); }
HGLOBAL GlobalAlloc(UINT flags, size_t bytes) { return Allocate(bytes, flags & GMEM_ZEROINIT); }

}  // extern "C"
