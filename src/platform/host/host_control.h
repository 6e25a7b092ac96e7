// Test controls of the host platform: what a host test sets up before it
// calls the program's code, and what it inspects afterwards. Host only.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"

// One message box the program showed. A box of a catalogue text (Ask,
// Report) carries its name and its arguments as its conversions render
// them, in order (a read error's site last); a box of a fixed text has
// message -1 and no arguments.
struct HostBox {
  std::string text;
  std::string caption;
  unsigned style;
  HWND owner;
  int message = -1;
  std::vector<std::string> args;
};

// Shows a box: logs it in HostBoxes, calls HostBoxHook, and answers it.
// MessageBoxA and the boxes of catalogue texts come here.
int HostShowBox(const HostBox& box);
// The text of a catalogue box composed again from its arguments, which a
// caller may have replaced (a path in the form its user knows it).
std::string HostMessageText(int message, const std::vector<std::string>& args);

// Every box shown since the last HostReset, in order.
extern std::vector<HostBox> HostBoxes;
// Answers for the next boxes (IDOK, IDYES, ...). With none left, a box is
// answered IDOK for MB_OK/MB_OKCANCEL, IDYES for MB_YESNO/MB_YESNOCANCEL,
// IDABORT for MB_ABORTRETRYIGNORE.
extern std::deque<int> HostAnswers;

// Called with each box as it is shown, before its answer is taken: the
// moment a user changes disks while a disk prompt waits.
extern std::function<void(const HostBox&)> HostBoxHook;

// Clears boxes, answers and every setting below except the root.
void HostReset();

// Folder that holds the drives: "C:\x" is <root>/C/x. The folder C is
// created when missing; other drives exist when their folder exists.
void HostSetRoot(const std::string& root);
const std::string& HostRoot();
// Host path of a program path, as the file calls see it.
std::string HostPath(const char* path);

// What GetModuleFileNameA and GetCommandLineA report.
void HostSetModulePath(const std::string& windowsPath);
void HostSetCommandLine(const std::string& line);

// Environment as GetEnvironmentVariableA sees it (unset by default).
void HostSetEnv(const std::string& name, const std::string& value);
void HostUnsetEnv(const std::string& name);
// GetWindowsDirectoryA ("C:\WINDOWS" by default).
void HostSetWindowsDirectory(const std::string& windowsPath);
// GetVersion and GetACP.
void HostSetVersion(DWORD version);
void HostSetCodePage(UINT codePage);
// Relative paths (an extraction's entries) are bytes of that code page:
// when on, they are decoded to UTF-8 for the host's file system, so names
// come out as a Windows of that code page shows them. Off by default.
void HostDecodeNames(bool on);

// Volume labels as GetVolumeInformationA reports them. A drive whose folder
// exists has an empty label until one is set; a null label makes the call
// fail (no disk in the drive). GetDriveTypeA: A and B removable, else fixed.
void HostSetVolumeLabel(char drive, const char* label);

// Failure injection: the next n allocations succeed, then every one fails
// (-1: never fail). _lwrite writes at most this many bytes in total (-1: no
// limit), so a test can fill the disk. The next n _lread calls act, the one
// after fails with HFILE_ERROR without reading, as on a bad sector, and the
// later ones act again (-1: none fails).
void HostFailAllocationsAfter(long n);
void HostLimitWrites(long bytes);
void HostFailReadAfter(long n);

// Watcher of the file layer, for fuzzing: called before _lcreat and
// CreateDirectoryA act, with the path as the program gave it; after an
// _lcreat that succeeded, with the path and the new handle; and after every
// _lwrite with the handle and the bytes written (path null then).
// Null (the default, and after HostReset): nothing is called.
enum HostFileCall { HOST_CREATE_FILE, HOST_CREATE_FOLDER, HOST_WRITE, HOST_FILE_CREATED };
extern void (*HostFileObserver)(int call, const char* path, HFILE file, UINT bytes);

// FindFirstFileA finds nothing inside this folder or below it, as for a
// parent the user may not list (wine below Z:\dev); other calls still see
// its items. Empty (the default): no such folder.
void HostHideFromFind(const std::string& windowsFolder);

// Sizes of every _lread request, in order (reset by HostReset), while
// HostRecordReads is set (the default; the builder clears it).
extern std::vector<unsigned> HostReadRequests;
extern bool HostRecordReads;

// What the program's start-up makes before any run: the message buffer, the
// byte source's and sink's buffers and the sliding window (static blocks
// here), the CRC table and the record signatures. For tests and tools that
// drive the engine without start-up; the catalogue is theirs to load.
void HostPrepareEngine();

// Drive X maps onto this folder instead of <root>/X (not reset by HostReset).
void HostMapDrive(char letter, const std::string& folder);

// Where the program's writes (_lcreat, CreateDirectoryA, _lopen for writing)
// may land. The builder's extract and test commands choose one of the last
// two; a path that is not relative (a drive, a leading separator) is then
// refused, and so is a ".." component.
enum HostWriteMode {
  HOST_WRITES_ANYWHERE,   // every path as HostPath maps it (the default)
  HOST_WRITES_CONFINED,   // below the current directory only, never through a
                          // symbolic link; a file replaces the name it lands on
  HOST_WRITES_DISCARDED,  // nothing is created or found; written bytes are
                          // counted and dropped
};
void HostSetWriteMode(HostWriteMode mode);
// In the confined mode the file made last gathers what _lwrite takes into
// 128 KiB before it writes, and writes the rest before SetFileTime,
// _llseek, _lread or _lclose on it. A write that fails while _lwrite runs
// fails that _lwrite; one that fails after the last _lwrite of the bytes
// calls this (null: the call that wrote them fails). Reset to null by
// HostReset.
extern void (*HostGatheredWriteFailed)(HFILE file);
// Bytes that _lwrite accepted since the last HostReset.
extern unsigned long long HostBytesWritten;

// Answers the boxes that HostAnswers has no answer for (null: the default
// answers above). The box is logged in HostBoxes before it is asked.
extern int (*HostBoxAnswerer)(const HostBox& box);

// Calls of the file-system probes the engine makes per entry, counted since
// the last HostReset: what each costs on a slow system.
struct HostFileCallCounts {
  int findFirstFile;
  int createDirectory;
  int getDriveType;
  int lcreat;
  int createNew;   // CreateFileA with CREATE_NEW
};
extern HostFileCallCounts HostFileCalls;

// ExitProcess on the host records the code and leaves through a jump back
// to HostRunGuarded, so a test can run code that may end the process.
// Returns true when fn returned normally, false when it called ExitProcess.
bool HostRunGuarded(void (*fn)(), UINT* exitCode);
