// The test robot (see robot.h). Everything here talks to the other program
// through the window manager and the program's message queue, never through
// shared memory: what the robot sees is what a person would see.
#include "robot.h"

#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Polling interval of every wait.
constexpr DWORD PollMs = 25;

// A message sent to another process returns within this time or counts as
// unanswered: a hung program must not hang the test. 32-bit programs run
// emulated and answer later on a loaded machine.
constexpr UINT SendTimeoutMs = 10000;

// Processes that StartProgram started, with a duplicate handle of each, so
// EndStartedPrograms can end what a failed test left behind.
std::vector<HANDLE> StartedProcesses;

// Id of the static that holds a message box's message, and of its icon.
constexpr int MessageBoxTextId = 0xFFFF;
constexpr int MessageBoxIconId = 0x0440;

// State handed to CollectWindow through EnumWindows' LPARAM: the process to match, an optional
// exact caption, and the windows collected so far.
struct WindowSearch {
  DWORD pid;
  const char* caption;  // null: every visible window
  std::vector<HWND> found;
};

// Always returns TRUE, so the enumeration never stops at the first match and every matching window
// is collected. Hidden windows never count. The caption must match exactly and case-sensitively,
// and it is read into 512 bytes, so a longer caption is cut and cannot match.
BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
  WindowSearch* search = reinterpret_cast<WindowSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != search->pid || !IsWindowVisible(window)) return TRUE;
  if (search->caption) {
    char text[512] = {0};
    GetWindowTextA(window, text, sizeof text);
    if (std::string(text) != search->caption) return TRUE;
  }
  search->found.push_back(window);
  return TRUE;
}

// The visible top-level windows of one process, optionally only those whose caption equals caption
// exactly.
std::vector<HWND> TopWindows(DWORD pid, const char* caption) {
  WindowSearch search{pid, caption, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A zero-timeout wait: WAIT_TIMEOUT means the process handle is not yet signalled. A failed wait
// also makes this false, so such a process counts as ended.
bool StillRunning(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

// Gives 0 when GetExitCodeProcess fails, and STILL_ACTIVE for a process that is still running.
DWORD ExitCodeOf(HANDLE process) {
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return code;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Sends a message with a timeout; false when the program did not answer.
bool SendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result) {
  DWORD_PTR answer = 0;
  // With SMTO_ABORTIFHUNG the call returns early for a program the system already considers hung,
  // instead of waiting the full timeout. On failure the stored answer stays 0.
  LRESULT ok = SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG,
                                   SendTimeoutMs, &answer);
  if (result) *result = answer;
  return ok != 0;
}

// Success only means the message was queued. The program handles it later, so callers must wait
// for the effect they expect.
testing::AssertionResult Posted(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (PostMessageA(window, message, wParam, lParam)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "PostMessage " << message << " to window " << window
                                     << " failed, error " << GetLastError();
}

// Names the dialog by its caption so the failure shows which window lacked the control.
testing::AssertionResult MissingControl(HWND dialog, int id) {
  return testing::AssertionFailure() << "no control with id " << id << " in window " << dialog
                                     << " " << Quoted(WindowText(dialog));
}

// Any attributes at all, a folder's included, count as existing.
bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The pixels of a screen area, or, with an icon, of that icon drawn at the
// top left of an area filled with `background`.
std::vector<COLORREF> CapturePixels(int x, int y, int width, int height, HICON icon,
                                    COLORREF background = 0) {
  // Pixels are read row by row, so index i is row * width + column in both kinds of capture. This
  // is what lets ShownIcon compare a screen capture with a drawn icon index by index.
  std::vector<COLORREF> pixels;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // The background is filled before the icon is drawn, so the icon's transparent parts take the
  // colour the caller passes rather than leftover bitmap contents.
  if (icon) {
    HBRUSH brush = CreateSolidBrush(background);
    RECT all = {0, 0, width, height};
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    DrawIcon(memory, 0, 0, icon);
  } else {
    BitBlt(memory, 0, 0, width, height, screen, x, y, SRCCOPY);
  }
  for (int row = 0; row < height; row++) {
    for (int column = 0; column < width; column++) pixels.push_back(GetPixel(memory, column, row));
  }
  // The original bitmap is selected back first, because a bitmap still selected into a DC cannot
  // be deleted.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

}  // namespace

// ---- Programs ------------------------------------------------------------

testing::AssertionResult StartProgram(const std::string& commandLine, const char* folder,
                                      RobotProcess* out) {
  *out = RobotProcess{};
  // The command line is kept only for failure messages.
  out->commandLine = commandLine;
  // CreateProcessA may write into its command-line argument, so it gets a writable,
  // zero-terminated copy.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back(0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // A null folder starts the program in the robot's own current folder.
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &startup,
                      &info)) {
    return testing::AssertionFailure() << "cannot start " << commandLine << " in folder "
                                       << (folder ? folder : "(current)") << ": error "
                                       << GetLastError();
  }
  out->process = info.hProcess;
  out->thread = info.hThread;
  out->pid = info.dwProcessId;
  // The duplicate belongs to StartedProcesses, so EndProgram can close out->process while
  // EndStartedPrograms still holds a valid handle. If the duplication fails, the process is simply
  // not ended after the test.
  HANDLE copy = nullptr;
  if (DuplicateHandle(GetCurrentProcess(), info.hProcess, GetCurrentProcess(), &copy, 0, FALSE,
                      DUPLICATE_SAME_ACCESS)) {
    StartedProcesses.push_back(copy);
  }
  return testing::AssertionSuccess();
}

namespace {

// Ids of the running processes whose file name is `exeName`.
std::vector<DWORD> ProcessesNamed(const std::string& exeName) {
  std::vector<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    // szExeFile holds the file name without its folder; the comparison ignores case.
    if (lstrcmpiA(entry.szExeFile, exeName.c_str()) == 0) ids.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return ids;
}

// Text for /bin/sh -c as one argument of a Windows command line.
std::string QuotedForCommandLine(const std::string& text) {
  // Each double quote gets a backslash in front; other characters, backslashes included, pass
  // unchanged. Example: a"b becomes "a\"b".
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Waits for a process of that file name that is not in before and takes a
// handle on it, ended with the others after the test.
testing::AssertionResult AttachToNewProcess(const std::string& exeName,
                                            const std::vector<DWORD>& before, RobotProcess* out) {
  // Polls every PollMs up to RobotTimeoutMs. The unsigned tick difference stays right when
  // GetTickCount wraps around.
  for (DWORD start = GetTickCount(); GetTickCount() - start < RobotTimeoutMs; Sleep(PollMs)) {
    for (DWORD pid : ProcessesNamed(exeName)) {
      // Any id in before belonged to a process that was already running, so it is skipped.
      bool old = false;
      for (DWORD b : before) old = old || b == pid;
      if (old) continue;
      // Asks only for the rights to wait on, query and end the process. If it cannot be opened,
      // the loop tries the next candidate, or the next poll.
      out->process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE,
                                 FALSE, pid);
      if (!out->process) continue;
      out->pid = pid;
      HANDLE copy = nullptr;
      if (DuplicateHandle(GetCurrentProcess(), out->process, GetCurrentProcess(), &copy, 0,
                          FALSE, DUPLICATE_SAME_ACCESS)) {
        StartedProcesses.push_back(copy);
      }
      return testing::AssertionSuccess();
    }
  }
  return testing::AssertionFailure() << "no new process " << exeName << " after "
                                     << RobotTimeoutMs << " ms of " << out->commandLine;
}

}  // namespace

testing::AssertionResult StartProgramInLocale(const std::string& program,
                                              const std::string& arguments,
                                              const std::string& folder, const char* locale,
                                              RobotProcess* out) {
  *out = RobotProcess{};
  // UnixPath gives an empty string for anything not on Z:, and that empty string is what this
  // check rejects.
  std::string unixProgram = UnixPath(program);
  std::string unixFolder = UnixPath(folder);
  if (unixProgram.empty() || unixFolder.empty()) {
    return testing::AssertionFailure() << "StartProgramInLocale needs paths on drive Z:, not "
                                       << program << " in " << folder;
  }
  // With no backslash, find_last_of returns npos and npos + 1 wraps to 0, so the whole program
  // string becomes the name.
  std::string exeName = program.substr(program.find_last_of('\\') + 1);
  // Taken before the launch so that the new process can be told apart from older ones of the same
  // name.
  std::vector<DWORD> before = ProcessesNamed(exeName);
  // The shell changes to the folder, sets LC_ALL for this program only, and replaces itself with
  // wine running the program. Both paths are single-quoted; arguments are pasted as given, so the
  // caller must quote them. Example: folder Z:\tmp\t and locale C give cd '/tmp/t' && LC_ALL=C
  // exec "$WINE" '/x/a.exe' followed by the arguments.
  std::string shell = "cd '" + unixFolder + "' && LC_ALL=" + locale + " exec \"$WINE\" '" +
                      unixProgram + "' " + arguments;
  out->commandLine = "/bin/sh -c " + QuotedForCommandLine(shell);
  std::vector<char> line(out->commandLine.begin(), out->commandLine.end());
  line.push_back(0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return testing::AssertionFailure() << "cannot run " << out->commandLine << ": error "
                                       << GetLastError();
  }
  // A Unix program gives no handle to wait on: find the new process.
  if (info.hProcess) CloseHandle(info.hProcess);
  if (info.hThread) CloseHandle(info.hThread);
  // The process to wait on is whichever new process of that file name appears.
  return AttachToNewProcess(exeName, before, out);
}

testing::AssertionResult WaitForProgramNamed(const std::string& exeName, RobotProcess* out) {
  *out = RobotProcess{};
  // The command line is set to the name so that failure messages say what was awaited.
  out->commandLine = exeName;
  // With an empty before list, any running process of that name qualifies, including one that was
  // already running.
  return AttachToNewProcess(exeName, {}, out);
}

// A null process handle means StartProgram failed or was never called.
testing::AssertionResult WaitForExit(RobotProcess* program, DWORD* exitCode, DWORD timeoutMs) {
  if (!program->process) return testing::AssertionFailure() << "no program was started";
  if (WaitForSingleObject(program->process, timeoutMs) == WAIT_OBJECT_0) {
    *exitCode = ExitCodeOf(program->process);
    return testing::AssertionSuccess();
  }
  // The windows are described before the kill, because they are gone afterwards.
  std::string windows = DescribeWindows(program->pid);
  TerminateProcess(program->process, 0xDEAD);
  // TerminateProcess does not wait for the process to end, so the robot waits before returning.
  WaitForSingleObject(program->process, RobotTimeoutMs);
  return testing::AssertionFailure() << program->commandLine << " did not end within "
                                     << timeoutMs << " ms and was killed; its windows were:\n"
                                     << windows;
}

// Ends the program if it still runs, closes both handles and resets the record. The duplicate in
// StartedProcesses stays open until EndStartedPrograms.
void EndProgram(RobotProcess* program) {
  if (program->process) {
    if (StillRunning(program->process)) {
      TerminateProcess(program->process, 0xDEAD);
      WaitForSingleObject(program->process, RobotTimeoutMs);
    }
    CloseHandle(program->process);
  }
  if (program->thread) CloseHandle(program->thread);
  *program = RobotProcess{};
}

// Ends every process from StartProgram or AttachToNewProcess that still runs and closes all the
// duplicates. Clearing the list lets the next test start with an empty one.
void EndStartedPrograms() {
  for (HANDLE process : StartedProcesses) {
    if (StillRunning(process)) {
      TerminateProcess(process, 0xDEAD);
      WaitForSingleObject(process, RobotTimeoutMs);
    }
    CloseHandle(process);
  }
  StartedProcesses.clear();
}

// ---- Windows ---------------------------------------------------------------

namespace {

// A message box: a dialog with the message static (a dialog of the program
// may carry the same caption).
bool IsMessageBox(HWND window) {
  // "#32770" is the system dialog class; the static with id 0xFFFF sets a message box apart from
  // the program's own dialogs.
  return WindowClass(window) == "#32770" && GetDlgItem(window, MessageBoxTextId) != nullptr;
}

// Each round looks for the window first, then checks whether the program has ended, then checks
// the timeout. A window shown just before the exit is therefore still found. Without a process
// handle, the exit check is skipped and the full time is waited.
testing::AssertionResult WaitForTopWindow(const RobotProcess& program, const char* caption,
                                          bool messageBox, HWND* out, DWORD timeoutMs) {
  *out = nullptr;
  const char* what = messageBox ? "message box" : "window";
  std::string named = caption ? "captioned " + Quoted(caption) : "of any caption";
  DWORD start = GetTickCount();
  for (;;) {
    for (HWND window : TopWindows(program.pid, caption)) {
      // When a message box is wanted, a dialog with the same caption but no message static is
      // passed over.
      if (!messageBox || IsMessageBox(window)) {
        *out = window;
        return testing::AssertionSuccess();
      }
    }
    if (program.process && !StillRunning(program.process)) {
      return testing::AssertionFailure()
             << program.commandLine << " ended with exit code " << ExitCodeOf(program.process)
             << " without showing a " << what << " " << named;
    }
    if (GetTickCount() - start >= timeoutMs) {
      return testing::AssertionFailure()
             << "no " << what << " " << named << " within " << timeoutMs
             << " ms; the windows of " << program.commandLine << " are:\n"
             << DescribeWindows(program.pid);
    }
    Sleep(PollMs);
  }
}

}  // namespace

testing::AssertionResult WaitForWindow(const RobotProcess& program, const char* caption,
                                       HWND* out, DWORD timeoutMs) {
  return WaitForTopWindow(program, caption, false, out, timeoutMs);
}

testing::AssertionResult WaitForMessageBox(const RobotProcess& program, const char* caption,
                                           HWND* out, DWORD timeoutMs) {
  return WaitForTopWindow(program, caption, true, out, timeoutMs);
}

// The window counts as gone once it is destroyed or hidden.
testing::AssertionResult WaitForWindowGone(HWND window, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  while (IsWindow(window) && IsWindowVisible(window)) {
    if (GetTickCount() - start >= timeoutMs) {
      return testing::AssertionFailure() << "window " << Quoted(WindowText(window))
                                         << " still shown after " << timeoutMs << " ms";
    }
    Sleep(PollMs);
  }
  return testing::AssertionSuccess();
}

// One line per visible top-level window: handle, class, caption, and for message boxes the message
// text. The line "(none)" stands in when the process has no such window.
std::string DescribeWindows(DWORD pid) {
  std::ostringstream text;
  for (HWND window : TopWindows(pid, nullptr)) {
    text << "  " << window << " " << WindowClass(window) << " " << Quoted(WindowText(window));
    std::string message = MessageBoxText(window);
    if (!message.empty()) text << ": " << Quoted(message);
    text << "\n";
  }
  std::string result = text.str();
  return result.empty() ? "  (none)\n" : result;
}

// Messages are used rather than GetWindowTextA, which cannot read the text of a control in another
// process. A null window or an unanswered message gives an empty string.
std::string WindowText(HWND window) {
  DWORD_PTR length = 0;
  if (!window || !SendWithTimeout(window, WM_GETTEXTLENGTH, 0, 0, &length)) return "";
  std::vector<char> text(length + 1, 0);
  DWORD_PTR copied = 0;
  if (!SendWithTimeout(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                       &copied)) {
    return "";
  }
  // The result is cut to the shorter of the copied count and the length asked for first, so text
  // that changed between the two messages cannot run past the buffer.
  return std::string(text.data(), copied < length ? copied : length);
}

std::string WindowClass(HWND window) {
  char name[256] = {0};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// ---- Message boxes -----------------------------------------------------------

std::string MessageBoxText(HWND box) {
  // Windows without the message static give an empty string.
  HWND text = GetDlgItem(box, MessageBoxTextId);
  return text ? WindowText(text) : "";
}

// Walks the direct children in order and keeps the visible push buttons, default or not. The
// BS_TYPEMASK test drops check boxes, radio buttons and group boxes.
std::vector<RobotButton> Buttons(HWND window) {
  std::vector<RobotButton> buttons;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (WindowClass(child) != "Button" || !IsWindowVisible(child)) continue;
    LONG style = GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK;
    if (style != BS_PUSHBUTTON && style != BS_DEFPUSHBUTTON) continue;
    buttons.push_back(RobotButton{GetDlgCtrlID(child), WindowText(child)});
  }
  return buttons;
}

namespace {

// Icon handles are private to each process, so the robot cannot compare the
// box's icon handle with its own. It compares pictures instead: the icon
// control as the screen shows it against each standard icon drawn here on
// the same background, and takes the closest when it is close.
int ShownIcon(HWND iconControl) {
  RECT rect;
  if (!GetWindowRect(iconControl, &rect)) return 0;
  int width = rect.right - rect.left;
  int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return 0;
  std::vector<COLORREF> shown = CapturePixels(rect.left, rect.top, width, height, nullptr);
  if (shown.empty()) return 0;
  const int standard[] = {32513 /*IDI_HAND*/, 32514 /*IDI_QUESTION*/, 32515 /*IDI_EXCLAMATION*/,
                          32516 /*IDI_ASTERISK*/};
  int best = 0;
  // Example: a 32 x 32 icon control gives 1,024 pixels, so the limit starts at 1,024 / 8 + 1 =
  // 129. A standard icon matches only with at most 128 differing pixels, and the strict < below
  // gives a tie to the icon tried first.
  size_t bestDifference = shown.size() / 8 + 1;  // more than 1 in 8 differs: no match
  for (int id : standard) {
    HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(id));
    // Each standard icon is drawn on the colour of the control's top-left pixel, taken to be the
    // box's background.
    std::vector<COLORREF> drawn = CapturePixels(0, 0, width, height, icon, shown.front());
    size_t difference = 0;
    for (size_t i = 0; i < shown.size() && i < drawn.size(); i++) {
      if (shown[i] != drawn[i]) difference++;
    }
    if (difference < bestDifference) {
      best = id;
      bestDifference = difference;
    }
  }
  return best;
}

}  // namespace

// A box that has just appeared may not be painted yet: look again for a
// moment before concluding that its icon is none of the standard ones.
int MessageBoxIcon(HWND box) {
  // A missing or hidden icon control means no icon, and 0 is returned at once.
  HWND iconControl = GetDlgItem(box, MessageBoxIconId);
  if (!iconControl || !IsWindowVisible(iconControl)) return 0;
  // Tries again every 4 x PollMs for up to 2 seconds, until a standard icon is recognized.
  for (DWORD start = GetTickCount();; Sleep(PollMs * 4)) {
    int icon = ShownIcon(iconControl);
    if (icon || GetTickCount() - start >= 2000) return icon;
  }
}

// Repeats MessageBoxIcon until it reports the expected icon or RobotTimeoutMs has passed. The last
// value seen goes into the failure message.
testing::AssertionResult ShowsIcon(HWND box, int icon) {
  int shown = 0;
  for (DWORD start = GetTickCount();; Sleep(PollMs)) {
    shown = MessageBoxIcon(box);
    if (shown == icon) return testing::AssertionSuccess();
    if (GetTickCount() - start >= RobotTimeoutMs) break;
  }
  return testing::AssertionFailure() << "the box shows icon " << shown << ", not " << icon << " (0: none)";
}

// The whole window, frame included, in screen coordinates. A window that is gone or has no size
// gives no pixels.
std::vector<COLORREF> ShownPixels(HWND window) {
  RECT rect;
  if (!GetWindowRect(window, &rect) || rect.right <= rect.left || rect.bottom <= rect.top) return {};
  return CapturePixels(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, nullptr);
}

// ---- Dialog controls ---------------------------------------------------------

HWND Control(HWND dialog, int id) { return GetDlgItem(dialog, id); }

// Finds the control by its dialog id among the dialog's direct children only.
bool ControlExists(HWND dialog, int id) { return Control(dialog, id) != nullptr; }

bool ControlVisible(HWND dialog, int id) {
  HWND control = Control(dialog, id);
  return control && IsWindowVisible(control);
}

bool ControlEnabled(HWND dialog, int id) {
  HWND control = Control(dialog, id);
  return control && IsWindowEnabled(control);
}

std::string ControlText(HWND dialog, int id) { return WindowText(Control(dialog, id)); }

// WM_SETTEXT answers FALSE when the control refuses the text, for example an edit control whose
// limit is too small. A zero answer and no answer both count as failures.
testing::AssertionResult SetControlText(HWND dialog, int id, const std::string& text) {
  HWND control = Control(dialog, id);
  if (!control) return MissingControl(dialog, id);
  DWORD_PTR ok = 0;
  if (!SendWithTimeout(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), &ok) ||
      !ok) {
    return testing::AssertionFailure() << "control " << id << " refused the text "
                                       << Quoted(text);
  }
  return testing::AssertionSuccess();
}

// -1 when the control is missing or does not answer; otherwise the BM_GETCHECK state, 0 unchecked,
// 1 checked, 2 indeterminate.
int CheckState(HWND dialog, int id) {
  HWND control = Control(dialog, id);
  DWORD_PTR state = 0;
  if (!control || !SendWithTimeout(control, BM_GETCHECK, 0, 0, &state)) return -1;
  return static_cast<int>(state);
}

// BM_SETCHECK only changes the shown state; it is not a click.
testing::AssertionResult SetCheckState(HWND dialog, int id, int state) {
  HWND control = Control(dialog, id);
  if (!control) return MissingControl(dialog, id);
  if (!SendWithTimeout(control, BM_SETCHECK, state, 0, nullptr)) {
    return testing::AssertionFailure() << "control " << id << " did not answer BM_SETCHECK";
  }
  return testing::AssertionSuccess();
}

// A hidden or disabled button is refused, as a person could not press it either. BM_CLICK is
// posted, so this returns before the program has acted on the click.
testing::AssertionResult PressButton(HWND dialog, int id) {
  HWND button = Control(dialog, id);
  if (!button) return MissingControl(dialog, id);
  if (!IsWindowVisible(button) || !IsWindowEnabled(button)) {
    return testing::AssertionFailure() << "button " << id << " " << Quoted(WindowText(button))
                                       << " is hidden or disabled";
  }
  return Posted(button, BM_CLICK, 0, 0);
}

// ---- Input through the program's queue ---------------------------------------

namespace {

// Posts a press and its release. The press may end the window (a program
// that closes on any key) before the release is posted: that is no failure.
testing::AssertionResult PostPress(HWND window, UINT down, WPARAM downParam, UINT up,
                                   WPARAM upParam, LPARAM lParam, LPARAM upBits) {
  testing::AssertionResult pressed = Posted(window, down, downParam, lParam);
  if (!pressed) return pressed;
  testing::AssertionResult released = Posted(window, up, upParam, lParam | upBits);
  // A failed release counts as success only when the press has already destroyed the window.
  if (released || !IsWindow(window)) return testing::AssertionSuccess();
  return released;
}

}  // namespace

testing::AssertionResult PostKey(HWND window, UINT virtualKey) {
  // The key-down lParam carries the scan code in bits 16 to 23 and a repeat count of 1. For the
  // release, bits 30 and 31 (0xC0000000) are added, which mark the key as previously down and now
  // released.
  LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC)) << 16;
  return PostPress(window, WM_KEYDOWN, virtualKey, WM_KEYUP, virtualKey, scan | 1,
                   static_cast<LPARAM>(3u) << 30);
}

testing::AssertionResult PostClick(HWND window, int x, int y) {
  // x and y are client coordinates of window. MAKELPARAM puts x in the low word and y in the high
  // word. The press carries MK_LBUTTON; the release carries no button flags.
  return PostPress(window, WM_LBUTTONDOWN, MK_LBUTTON, WM_LBUTTONUP, 0, MAKELPARAM(x, y), 0);
}

// ---- Files and folders of the test run -----------------------------------------

std::string WindowsPath(const std::string& unixPath) {
  std::string path = unixPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  if (!path.empty() && path[0] == '\\') path = "Z:" + path;
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

// Only paths on Z: (either case) convert; anything else gives an empty string. Dropping the two
// drive characters keeps the leading separator, so Z:\tmp\a becomes /tmp/a.
std::string UnixPath(const std::string& windowsPath) {
  if (windowsPath.size() < 3 || (windowsPath[0] != 'Z' && windowsPath[0] != 'z') ||
      windowsPath[1] != ':' || windowsPath[2] != '\\') {
    return "";
  }
  std::string path = windowsPath.substr(2);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// An unset or empty variable gives an empty string.
std::string TestFolder(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value ? WindowsPath(value) : "";
}

testing::AssertionResult CopyTestFile(const std::string& from, const std::string& to) {
  // FALSE lets the copy overwrite an existing destination.
  if (CopyFileA(from.c_str(), to.c_str(), FALSE)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "cannot copy " << from << " to " << to << ": error "
                                     << GetLastError();
}

testing::AssertionResult ReadTestFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return testing::AssertionFailure() << "cannot open " << path;
  std::ostringstream all;
  all << in.rdbuf();
  *bytes = all.str();
  return testing::AssertionSuccess();
}

// The stream is checked after close, so both a failed write and a failed final flush are reported.
testing::AssertionResult WriteTestFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (out) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "cannot write " << path;
}

// Removing a folder that does not exist is no error. Any old contents are removed before the
// folder is created again.
testing::AssertionResult FreshFolder(const std::string& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  if (error) return testing::AssertionFailure() << "cannot remove " << path << ": "
                                                << error.message();
  std::filesystem::create_directories(path, error);
  if (error) return testing::AssertionFailure() << "cannot create " << path << ": "
                                                << error.message();
  return testing::AssertionSuccess();
}

// ---- Wine settings -----------------------------------------------------------

testing::AssertionResult SetWindowsVersionFor(const std::string& exeName, const char* version) {
  // A per-program key under Wine's AppDefaults. A null version deletes the value, and a value that
  // was never there counts as success. The written size includes the terminating zero.
  std::string key = "Software\\Wine\\AppDefaults\\" + exeName;
  HKEY handle = nullptr;
  LONG status = RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                nullptr, &handle, nullptr);
  if (status == ERROR_SUCCESS) {
    if (version) {
      status = RegSetValueExA(handle, "Version", 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(version), std::strlen(version) + 1);
    } else {
      status = RegDeleteValueA(handle, "Version");
      if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
    }
    RegCloseKey(handle);
  }
  if (status == ERROR_SUCCESS) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "cannot set the Windows version of " << exeName
                                     << " (HKCU\\" << key << "): error " << status;
}

namespace {

// Wine's mount manager defines drives at run time. Its request, from wine's
// mountmgr.h: the record below, then the Unix path at mount_point_offset.
struct UnixDriveRequest {
  // The layout must match the mount manager's request byte for byte. Fields not set here stay zero
  // because the request vector is zero-filled.
  ULONG size;
  ULONG type;  // DRIVE_REMOVABLE, ...; DRIVE_NO_ROOT_DIR removes the drive
  ULONG fsType;
  DWORD serial;
  ULONGLONG unixDevice;
  WCHAR letter;
  USHORT mountPointOffset;
  USHORT deviceOffset;
  USHORT labelOffset;
};
constexpr DWORD DefineUnixDrive =
    CTL_CODE('m', 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

}  // namespace

testing::AssertionResult MapRemovableDrive(char letter, const std::string& unixFolder) {
  // The record, then the Unix path and a terminating zero from the zero-filled tail.
  std::vector<char> request(sizeof(UnixDriveRequest) + unixFolder.size() + 1, 0);
  UnixDriveRequest* record = reinterpret_cast<UnixDriveRequest*>(request.data());
  record->size = static_cast<ULONG>(request.size());
  // An empty folder removes the drive. The mount point offset then stays 0 and no path is sent.
  record->type = unixFolder.empty() ? DRIVE_NO_ROOT_DIR : DRIVE_REMOVABLE;
  record->letter = static_cast<WCHAR>(letter);
  if (!unixFolder.empty()) {
    record->mountPointOffset = sizeof(UnixDriveRequest);
    std::memcpy(request.data() + sizeof(UnixDriveRequest), unixFolder.c_str(), unixFolder.size());
  }
  HANDLE manager = CreateFileA("\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
  if (manager == INVALID_HANDLE_VALUE) {
    return testing::AssertionFailure() << "cannot open wine's mount manager: error "
                                       << GetLastError();
  }
  DWORD returned = 0;
  BOOL ok = DeviceIoControl(manager, DefineUnixDrive, request.data(),
                            static_cast<DWORD>(request.size()), nullptr, 0, &returned, nullptr);
  // GetLastError is read before CloseHandle, which could change it.
  DWORD error = GetLastError();
  CloseHandle(manager);
  if (ok) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "cannot " << (unixFolder.empty() ? "remove" : "map")
                                     << " drive " << letter << ": " << unixFolder << ": error "
                                     << error;
}

// ---- Screenshots ----------------------------------------------------------------

// The robot runs inside wine and cannot read the X screen itself. Wine starts
// a Unix program when CreateProcess is given one (but hands back no handle to
// wait on), so the robot runs scripts/wine-screenshot.sh, which writes the
// PNG under a temporary name and renames it when complete, and polls for the
// finished file.
testing::AssertionResult TakeScreenshot(HWND window, const char* name) {
  // Both variables are needed: one names the output folder, the other the script folder.
  const char* folder = std::getenv("OMBREX_SCREENSHOTS");
  const char* scripts = std::getenv("OMBREX_SCRIPTS");
  if (!folder || !scripts) {
    return testing::AssertionFailure() << "OMBREX_SCREENSHOTS or OMBREX_SCRIPTS is not set";
  }
  std::string unixFile = std::string(folder) + "/" + name + ".png";
  std::string file = WindowsPath(unixFile);
  // Any old file of that name is deleted first, so the poll below sees only the new screenshot.
  DeleteFileA(file.c_str());

  // An inactive window keeps a grey caption; make it look active first.
  SendWithTimeout(window, WM_NCACTIVATE, TRUE, 0, nullptr);
  // A fixed pause gives the window time to repaint with an active caption before the capture.
  Sleep(1000);

  std::string command = "/bin/sh " + std::string(scripts) + "/wine-screenshot.sh " + unixFile;
  std::vector<char> line(command.begin(), command.end());
  line.push_back(0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return testing::AssertionFailure() << "cannot run " << command << ": error "
                                       << GetLastError();
  }
  // Wine returns no usable process handle for a Unix program, so both handles are closed at once.
  if (info.hProcess) CloseHandle(info.hProcess);
  if (info.hThread) CloseHandle(info.hThread);

  DWORD start = GetTickCount();
  // The file appearing is the only sign that the script has finished.
  while (!FileExists(file)) {
    if (GetTickCount() - start >= RobotTimeoutMs) {
      return testing::AssertionFailure() << "no screenshot " << unixFile << " after "
                                         << RobotTimeoutMs << " ms";
    }
    Sleep(PollMs);
  }
  return testing::AssertionSuccess();
}
