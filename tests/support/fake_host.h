// The host tests' fake of the engine's platform: the POSIX host
// (platform/host/host.h) under a script. A test sets up drives, answers,
// failures and the start-up's view of the system before it calls the
// program's code, and inspects boxes, calls and reads afterwards. The fake
// implements platform/files.h by calling the POSIX host's Posix* calls,
// counting, watching and failing them as the test asks.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/host.h"

// Every box shown since the last HostReset, in order.
extern std::vector<HostBox> HostBoxes;
// Answers for the next boxes (IDOK, IDYES, ...). With none left, a box is
// answered by HostBoxAnswerer, or by HostDefaultAnswer when that is null.
extern std::deque<int> HostAnswers;

// Called with each box as it is shown, before its answer is taken: the
// moment a user changes disks while a disk prompt waits.
extern std::function<void(const HostBox&)> HostBoxHook;

// Clears boxes, answers and every setting below and in host.h except the
// root and the mapped drives.
void HostReset();

// Folder that holds the drives: "C:\x" is <root>/C/x. The folder C is
// created when missing; other drives exist when their folder exists.
// /tmp/ombrex-host-root until a test sets one.
void HostSetRoot(const std::string& root);
const std::string& HostRoot();

// What GetModuleFileNameA and GetCommandLineA report.
void HostSetModulePath(const std::string& windowsPath);
void HostSetCommandLine(const std::string& line);

// Environment as GetEnvironmentVariableA sees it (unset by default).
void HostSetEnv(const std::string& name, const std::string& value);
void HostUnsetEnv(const std::string& name);
// GetWindowsDirectoryA ("C:\WINDOWS" by default).
void HostSetWindowsDirectory(const std::string& windowsPath);
// GetVersion.
void HostSetVersion(DWORD version);

// Failure injection: the next n allocations succeed, then every one fails
// (-1: never fail). FileWrite writes at most this many bytes in total (-1:
// no limit), so a test can fill the disk. The next n FileRead calls act,
// the one after fails with HFILE_ERROR without reading, as on a bad sector,
// and the later ones act again (-1: none fails).
void HostFailAllocationsAfter(long n);
void HostLimitWrites(long bytes);
void HostFailReadAfter(long n);
// FileReplace removes the target and then fails, as a delete and a move
// can on Windows when the move is refused (until HostReset).
void HostFailReplaceAfterDelete();

// Watcher of the file calls, for fuzzing: called before FileCreate and
// MakeFolder act, with the path as the program gave it; after a FileCreate
// that succeeded, with the path and the new handle; and after every
// FileWrite with the handle and the bytes written (path null then).
// Null (the default, and after HostReset): nothing is called.
enum HostFileCall { HOST_CREATE_FILE, HOST_CREATE_FOLDER, HOST_WRITE, HOST_FILE_CREATED };
extern void (*HostFileObserver)(int call, const char* path, HFILE file, UINT bytes);

// FindName finds nothing inside this folder or below it, as for a parent
// the user may not list (wine below Z:\dev); other calls still see its
// items. Empty (the default): no such folder.
void HostHideFromFind(const std::string& windowsFolder);

// Sizes of every FileRead request, in order (reset by HostReset).
extern std::vector<unsigned> HostReadRequests;

// Calls of the file-system probes the engine makes per entry, counted since
// the last HostReset: what each costs on a slow system (on Windows:
// FindFirstFileA, CreateDirectoryA, GetDriveTypeA, _lcreat, CreateFileA
// with CREATE_NEW).
struct HostFileCallCounts {
  int findFirstFile;
  int createDirectory;
  int getDriveType;
  int lcreat;
  int createNew;
};
extern HostFileCallCounts HostFileCalls;

// What the program's start-up makes before any run: the message buffer, the
// byte source's and sink's buffers and the sliding window (static blocks
// here), the CRC table and the record signatures. For tests and tools that
// drive the engine without start-up; the catalogue is theirs to load.
void HostPrepareEngine();

// ExitProcess on the host records the code and leaves through a jump back
// to HostRunGuarded, so a test can run code that may end the process.
// Returns true when fn returned normally, false when it called ExitProcess.
bool HostRunGuarded(void (*fn)(), UINT* exitCode);
