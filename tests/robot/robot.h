// The test robot: drives a Windows program that runs under the same
// wineserver as the test, from outside, the way a person would: it finds the
// program's windows by caption, reads message boxes and dialog controls,
// presses buttons, posts keys and clicks into the program's own queue, waits
// for the program to end and takes screenshots of the X display.
//
// Every wait has a timeout and fails with a message that says what was
// expected and what the program showed instead, so a stuck program makes one
// test fail instead of hanging the run. Operations that can fail return a
// testing::AssertionResult: use them inside ASSERT_TRUE / EXPECT_TRUE.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

// How long a wait lasts unless the caller says otherwise. A dialog appears
// in about half a second under a running wineserver; only a failure waits
// the whole time, so the margin is wide enough for a machine whose cores
// are busy with other work (the 32-bit stub runs under emulation).
constexpr DWORD RobotTimeoutMs = 30000;

// A program the robot started.
struct RobotProcess {
  HANDLE process = nullptr;
  HANDLE thread = nullptr;
  DWORD pid = 0;
  std::string commandLine;
};

// A button of a message box or dialog.
struct RobotButton {
  int id = 0;
  std::string text;
};

// ---- Programs ------------------------------------------------------------

// Starts `commandLine` (program path first, quoted when it holds blanks) with
// `folder` as its current folder (null: the test's own).
testing::AssertionResult StartProgram(const std::string& commandLine, const char* folder,
                                      RobotProcess* out);

// Starts a program with another ANSI code page: wine takes GetACP from the
// Unix locale a process starts with (LC_ALL=ja_JP.UTF-8 gives 932,
// ko_KR.UTF-8 949), not from the Windows environment, so the program is
// started through /bin/sh under the same wineserver. `program` and `folder`
// are Windows paths on drive Z:; `arguments` is shell text (quote a
// backslash path in single quotes). The robot then finds the new process by
// its file name and takes a handle on it, so the rest works as usual.
testing::AssertionResult StartProgramInLocale(const std::string& program,
                                              const std::string& arguments,
                                              const std::string& folder, const char* locale,
                                              RobotProcess* out);

// Waits for a running program of that file name that another program
// started (exeName as "manager.exe") and takes a handle on it, so the rest
// works as for StartProgram.
testing::AssertionResult WaitForProgramNamed(const std::string& exeName, RobotProcess* out);

// Waits until the program ends and stores its exit code. On timeout the
// program is killed and the result is a failure that lists its windows.
testing::AssertionResult WaitForExit(RobotProcess* program, DWORD* exitCode,
                                     DWORD timeoutMs = RobotTimeoutMs);

// Kills the program when it still runs and closes its handles. Safe to call
// twice and on a program that never started.
void EndProgram(RobotProcess* program);

// Ends every program StartProgram started that is still running: the test
// main calls it after each test, so a failed test leaves nothing behind.
void EndStartedPrograms();

// ---- Windows ---------------------------------------------------------------

// Waits for a visible top-level window of the program whose caption is
// exactly `caption` (null: any caption). On timeout the failure lists the
// windows the program has.
testing::AssertionResult WaitForWindow(const RobotProcess& program, const char* caption,
                                       HWND* out, DWORD timeoutMs = RobotTimeoutMs);

// The same for a message box: a "#32770" window with the message static
// (id 0xFFFF). Use it for boxes of a program whose dialog has the same caption.
testing::AssertionResult WaitForMessageBox(const RobotProcess& program, const char* caption,
                                           HWND* out, DWORD timeoutMs = RobotTimeoutMs);

// Waits until `window` is destroyed or hidden.
testing::AssertionResult WaitForWindowGone(HWND window, DWORD timeoutMs = RobotTimeoutMs);

// The visible top-level windows of a process, one line each: handle, class
// and caption in quotes. For failure messages.
std::string DescribeWindows(DWORD pid);

// The text of a window or control (WM_GETTEXT, sent with a timeout).
std::string WindowText(HWND window);

// The class name of a window ("#32770" for dialogs and message boxes).
std::string WindowClass(HWND window);

// ---- Message boxes -----------------------------------------------------------

// The message of a message box: the text of its static with id 0xFFFF.
std::string MessageBoxText(HWND box);

// The buttons of a message box or dialog, in child order.
std::vector<RobotButton> Buttons(HWND window);

// The standard icon a message box shows: IDI_HAND (error), IDI_QUESTION,
// IDI_EXCLAMATION or IDI_ASTERISK as a number, 0 when it shows none or
// another one. It compares what the screen shows, so the box must be in view.
int MessageBoxIcon(HWND box);

// Whether the box shows `icon` (as MessageBoxIcon gives it), waiting for it
// up to the robot's timeout: on a loaded machine a box may paint its icon
// late. A box without an icon answers 0 after MessageBoxIcon's moment.
testing::AssertionResult ShowsIcon(HWND box, int icon);

// What the screen shows of a window, row by row: the picture the program
// painted last, as long as nothing covers the window. Empty when the window
// has no area.
std::vector<COLORREF> ShownPixels(HWND window);

// ---- Dialog controls ---------------------------------------------------------

// The control with this id, or null.
HWND Control(HWND dialog, int id);

bool ControlExists(HWND dialog, int id);
bool ControlVisible(HWND dialog, int id);
bool ControlEnabled(HWND dialog, int id);

std::string ControlText(HWND dialog, int id);
testing::AssertionResult SetControlText(HWND dialog, int id, const std::string& text);

// BST_CHECKED, BST_UNCHECKED or BST_INDETERMINATE; -1 when the control is missing.
int CheckState(HWND dialog, int id);
testing::AssertionResult SetCheckState(HWND dialog, int id, int state);

// Presses a button through the program's queue (BM_CLICK), as a click would.
testing::AssertionResult PressButton(HWND dialog, int id);

// ---- Input through the program's queue ---------------------------------------

// A key press (WM_KEYDOWN, WM_KEYUP) with a virtual-key code.
testing::AssertionResult PostKey(HWND window, UINT virtualKey);

// A left click (WM_LBUTTONDOWN, WM_LBUTTONUP) at client coordinates.
testing::AssertionResult PostClick(HWND window, int x, int y);

// ---- Files and folders of the test run -----------------------------------------

// A folder the wine test run was given through an environment variable
// (OMBREX_FIXTURES, OMBREX_WORK, ...), in its Windows form ("Z:\..."), with
// no trailing backslash. Empty when the variable is not set.
std::string TestFolder(const char* variable);

// The Windows form of a Unix path: "/a/b" -> "Z:\a\b".
std::string WindowsPath(const std::string& unixPath);

// The Unix form of a path on drive Z: ("Z:\a\b" -> "/a/b"); empty for
// other drives.
std::string UnixPath(const std::string& windowsPath);

// Copies a file (overwriting), creating nothing else.
testing::AssertionResult CopyTestFile(const std::string& from, const std::string& to);

// Reads and writes whole files, for patched copies of fixtures.
testing::AssertionResult ReadTestFile(const std::string& path, std::string* bytes);
testing::AssertionResult WriteTestFile(const std::string& path, const std::string& bytes);

// Makes an empty folder: removes what is there first (files and folders).
testing::AssertionResult FreshFolder(const std::string& path);

// ---- Wine settings -----------------------------------------------------------

// The Windows version that wine reports to programs of this file name
// ("ombrex.exe", no folder) from their next start: "win31", "win95", "win98",
// "nt40", "winxp", ...; null restores wine's default. The setting lives in the
// prefix (HKCU\Software\Wine\AppDefaults), so a test that sets it clears it.
testing::AssertionResult SetWindowsVersionFor(const std::string& exeName, const char* version);

// Makes `letter` (A to Z) a removable drive whose root is `unixFolder`
// (a Unix path), or removes the drive when `unixFolder` is empty. Works while
// programs run: their next GetVolumeInformationA sees the new folder, which is
// how a test swaps the disks of a spanned set. The volume label is the first
// line of `.windows-label` in the folder. A and B are floppies, other letters
// removable disks. The mapping stays in the prefix: remove it at the end.
testing::AssertionResult MapRemovableDrive(char letter, const std::string& unixFolder);

// ---- Screenshots ----------------------------------------------------------------

// Draws `window` as active (WM_NCACTIVATE), waits for the repaint and saves
// the X screen as <screenshots folder>/<name>.png (OMBREX_SCREENSHOTS).
testing::AssertionResult TakeScreenshot(HWND window, const char* name);
