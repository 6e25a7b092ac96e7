// Host stand-ins for process, environment, memory, text and message boxes.
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>

#include "platform/host/host_control.h"
#include "container/container.h"
#include "decode/decode.h"
#include "errors/errors.h"
#include "extract/extract.h"

// Answers the Win32 process, environment, memory, text and message-box calls from state kept in
// this file, so a test can set the module path, command line, environment, version, code page and
// allocation budget with the HostSet* calls, and restore them all with HostReset. Each message box
// is recorded in HostBoxes and answered first from HostAnswers in order, then by HostBoxAnswerer,
// then by a default for its button style. ExitProcess jumps back to the innermost HostRunGuarded
// when one is active, and otherwise ends the process. HostPrepareEngine points the engine's
// buffers at static storage and builds its tables before the engine runs.
std::vector<HostBox> HostBoxes;
std::deque<int> HostAnswers;
std::function<void(const HostBox&)> HostBoxHook;
int (*HostBoxAnswerer)(const HostBox& box);

namespace {
std::string modulePath = "C:\\OMBREX.EXE";
std::string commandLine = "C:\\OMBREX.EXE";
std::string windowsDirectory = "C:\\WINDOWS";
std::map<std::string, std::string> environment;
DWORD version = 0x1DB10106;
UINT codePage = 1252;
// -1 means no limit. A positive count drops by one per allocation, and once it reaches 0 every
// later Allocate returns null.
long allocationsLeft = -1;
// The jump target of the innermost HostRunGuarded, or null when none is running. Nested guards
// chain through the pointer each one saves.
jmp_buf* exitGuard = nullptr;
UINT exitCodeSeen = 0;
// GetCommandLineA returns this copy, so the pointer stays valid after HostSetCommandLine changes
// the string, until the next GetCommandLineA call overwrites it.
char commandLineBuffer[4096];
}  // namespace

void HostResetFiles();

void HostReset() {
  HostBoxes.clear();
  HostAnswers.clear();
  HostBoxHook = nullptr;
  HostReadRequests.clear();
  modulePath = "C:\\OMBREX.EXE";
  // After a reset, the command line is the bare module path.
  commandLine = modulePath;
  windowsDirectory = "C:\\WINDOWS";
  environment.clear();
  version = 0x1DB10106;
  codePage = 1252;
  allocationsLeft = -1;
  HostBoxAnswerer = nullptr;
  HostResetFiles();
}

void HostSetModulePath(const std::string& p) { modulePath = p; }
void HostSetCommandLine(const std::string& line) { commandLine = line; }
void HostSetEnv(const std::string& n, const std::string& v) { environment[n] = v; }
void HostUnsetEnv(const std::string& n) { environment.erase(n); }
void HostSetWindowsDirectory(const std::string& p) { windowsDirectory = p; }
void HostSetVersion(DWORD v) { version = v; }
void HostSetCodePage(UINT cp) { codePage = cp; }
void HostFailAllocationsAfter(long n) { allocationsLeft = n; }

// Returns true when fn returns, and false when fn called ExitProcess, in which case the exit code
// goes to *exitCode if one is given. Either way the outer guard is restored, so guarded runs can
// nest.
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

// Copies value the way the Win32 calls do: the length without the terminator
// when it fits, else the size needed including the terminator.
static DWORD CopyOut(const std::string& value, LPSTR buffer, DWORD size) {
  // For example, "C:\\WINDOWS" is 10 bytes: size 10 writes nothing and returns 11, while size 11
  // copies it and returns 10.
  if (value.size() + 1 > size) return (DWORD)value.size() + 1;
  memcpy(buffer, value.c_str(), value.size() + 1);
  return (DWORD)value.size();
}

extern "C" {

LPSTR GetCommandLineA(void) {
  // A line longer than 4095 bytes is cut so that the terminator still fits.
  size_t n = commandLine.size() < sizeof commandLineBuffer - 1 ? commandLine.size()
                                                                : sizeof commandLineBuffer - 1;
  memcpy(commandLineBuffer, commandLine.data(), n);
  commandLineBuffer[n] = 0;
  return commandLineBuffer;
}

HMODULE GetModuleHandleA(LPCSTR) { return (HMODULE)(uintptr_t)0x400000; }

DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
  if (size == 0) return 0;
  // Like current Windows: cut to size - 1 characters and terminate.
  DWORD n = modulePath.size() < size ? (DWORD)modulePath.size() : size - 1;
  memcpy(buffer, modulePath.data(), n);
  buffer[n] = 0;
  // For a 12-byte path, size 8 copies 7 bytes plus the terminator and returns 8, the size itself,
  // which signals the cut; size 13 returns 12.
  return modulePath.size() < size ? n : size;
}

void ExitProcess(UINT code) {
  exitCodeSeen = code;
  if (exitGuard) longjmp(*exitGuard, 1);
  // With no guard active, _exit ends the process at once and skips atexit handlers.
  _exit((int)code);
}

DWORD GetVersion(void) { return version; }
UINT GetACP(void) { return codePage; }
UINT SetErrorMode(UINT) { return 0; }
HMODULE LoadLibraryA(LPCSTR) { return nullptr; }
FARPROC GetProcAddress(HMODULE, LPCSTR) { return nullptr; }
BOOL FreeLibrary(HMODULE) { return TRUE; }

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  auto it = environment.find(name);
  if (it == environment.end()) return 0;
  return CopyOut(it->second, buffer, size);
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  return CopyOut(windowsDirectory, buffer, size);
}

// Memory: a handle is the block's address, for fixed and movable blocks alike.
static void* Allocate(size_t bytes, bool zero) {
  if (allocationsLeft == 0) return nullptr;
  if (allocationsLeft > 0) allocationsLeft--;
  // A request for zero bytes gets one byte, so success is never reported as null.
  return zero ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
}

HLOCAL LocalAlloc(UINT flags, size_t bytes) { return Allocate(bytes, flags & LMEM_ZEROINIT); }
HLOCAL LocalFree(HLOCAL mem) { free(mem); return nullptr; }
HGLOBAL GlobalAlloc(UINT flags, size_t bytes) { return Allocate(bytes, flags & GMEM_ZEROINIT); }
// A handle is the block's own address, so locking just hands it back.
LPVOID GlobalLock(HGLOBAL mem) { return mem; }
BOOL GlobalUnlock(HGLOBAL) { return FALSE; }
HGLOBAL GlobalFree(HGLOBAL mem) { free(mem); return nullptr; }
HGLOBAL GlobalHandle(const void* p) { return (HGLOBAL)p; }

// Double-byte lead bytes of the East-Asian code pages the tests use.
static bool IsLeadByte(unsigned char c) {
  switch (codePage) {
    case 932: return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936: case 949: case 950: return c >= 0x81 && c <= 0xFE;
    default: return false;
  }
}

BOOL IsDBCSLeadByte(BYTE c) { return IsLeadByte(c); }

LPSTR CharNextA(LPCSTR p) {
  if (!*p) return (LPSTR)p;
  // A lead byte followed by the terminator advances only one byte, so the walk never passes the
  // end of the string.
  if (IsLeadByte((unsigned char)*p) && p[1]) return (LPSTR)(p + 2);
  return (LPSTR)(p + 1);
}

BOOL OemToCharBuffA(LPCSTR src, LPSTR dst, DWORD length) {
  // The bytes are copied unchanged, so OEM and ANSI text are treated as the same.
  if (src != dst) memmove(dst, src, length);
  return TRUE;
}

static int DefaultAnswer(UINT style) {
  // The low four bits select the button set. For example, MB_YESNOCANCEL (3) gets IDYES and
  // MB_OKCANCEL (1) gets IDOK.
  switch (style & 0xF) {
    case MB_YESNO: case MB_YESNOCANCEL: return IDYES;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
  }
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  return HostShowBox(HostBox{text ? text : "", caption ? caption : "", style, owner});
}

HCURSOR SetCursor(HCURSOR cursor) {
  // Starts out null, so the first call returns null.
  static HCURSOR current;
  HCURSOR previous = current;
  current = cursor;
  return previous;
}

}  // extern "C"

int HostShowBox(const HostBox& box) {
  HostBoxes.push_back(box);
  // The hook sees the box once it is recorded, before any answer is chosen.
  if (HostBoxHook) HostBoxHook(HostBoxes.back());
  // Queued answers take priority; the answerer is asked only when the queue is empty.
  if (HostAnswers.empty()) return HostBoxAnswerer ? HostBoxAnswerer(HostBoxes.back()) : DefaultAnswer(box.style);
  int answer = HostAnswers.front();
  HostAnswers.pop_front();
  return answer;
}

void HostPrepareEngine() {
  // These are static so the buffers outlive the call; calling again points the engine at the same
  // storage.
  static char messages[MESSAGE_BUFFER_SIZE];
  static BYTE input[IO_BUFFER], output[IO_BUFFER], window[WINDOW_BUFFER];
  MessageBuffer = messages;
  ByteSource.buffer = input;
  OutputSink.buffer = output;
  SlidingWindow = window;
  BuildCrcTable();
  AssembleSignatures();
}
