// robot-probe.exe: a small Windows program with known behaviour that the
// robot's own tests drive, so a fault in the robot shows apart from faults in
// the stub.
//
//   robot-probe box TEXT   message box "Robot Probe" with TEXT, OK and Cancel
//                          and the error icon; exit code = the button's id
//   robot-probe ask TEXT   the same with Yes and No and the question icon
//   robot-probe version    the same box with GetVersion in hex (8 digits)
//   robot-probe volume X:  boxes with "type=T label=L" of that drive
//                          (GetDriveTypeA, GetVolumeInformationA), again
//                          after each OK, until Cancel
//   robot-probe acp        the same box with GetACP and the current folder
//   robot-probe cwd        the same box with the current folder as its text
//   robot-probe window     the window "Robot Probe Window" with an edit (100),
//                          a checkbox (101), a hidden static (102), a disabled
//                          button (103) and OK (1). OK shows a box with the
//                          edit's text and the check state and exits 0; a key
//                          exits 100 + virtual key; a click in the client area
//                          at (x, y) exits 10000 + 100 * x + y (x, y < 100).
//   robot-probe (anything else)  the same box with the whole command line
//                          (GetCommandLineA): a program another program
//                          starts, such as the archive manager; exit 0
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

const char ProbeCaption[] = "Robot Probe";
const char WindowCaption[] = "Robot Probe Window";

HWND Edit;
HWND Check;

void ReportControls(HWND window) {
  char text[256] = {0};
  GetWindowTextA(Edit, text, sizeof text);
  char message[320];
  std::snprintf(message, sizeof message, "text=%s check=%d", text,
                static_cast<int>(SendMessageA(Check, BM_GETCHECK, 0, 0)));
  MessageBoxA(window, message, ProbeCaption, MB_OK);
}

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        ReportControls(window);
        ExitProcess(0);
      }
      return 0;
    case WM_KEYDOWN:
      ExitProcess(100 + static_cast<UINT>(wParam));
    case WM_LBUTTONDOWN:
      ExitProcess(10000 + 100 * LOWORD(lParam) + HIWORD(lParam));
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND Child(HWND parent, const char* cls, const char* text, DWORD style, int id, int y) {
  return CreateWindowA(cls, text, WS_CHILD | style, 10, y, 200, 24, parent,
                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

int RunWindow(HINSTANCE instance) {
  WNDCLASSA cls{};
  cls.lpfnWndProc = ProbeProc;
  cls.hInstance = instance;
  cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  cls.lpszClassName = "RobotProbe";
  RegisterClassA(&cls);
  // Shown only when complete, as a dialog is.
  HWND window = CreateWindowA("RobotProbe", WindowCaption, WS_OVERLAPPEDWINDOW, 100,
                              100, 320, 240, nullptr, nullptr, instance, nullptr);
  Edit = Child(window, "Edit", "", WS_VISIBLE | WS_BORDER, 100, 10);
  Check = Child(window, "Button", "Check", WS_VISIBLE | BS_AUTOCHECKBOX, 101, 40);
  Child(window, "Static", "Hidden", 0, 102, 70);
  Child(window, "Button", "Disabled", WS_VISIBLE | WS_DISABLED, 103, 100);
  Child(window, "Button", "OK", WS_VISIBLE | BS_DEFPUSHBUTTON, IDOK, 130);
  ShowWindow(window, SW_SHOW);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}

int ShowVolumes(const char* drive) {
  char root[8];
  std::snprintf(root, sizeof root, "%.2s\\", drive);
  for (;;) {
    char label[64] = {0};
    if (!GetVolumeInformationA(root, label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0)) {
      std::snprintf(label, sizeof label, "(none)");
    }
    char text[128];
    std::snprintf(text, sizeof text, "type=%u label=%s", GetDriveTypeA(root), label);
    if (MessageBoxA(nullptr, text, ProbeCaption, MB_OKCANCEL) != IDOK) return 0;
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR tail, int) {
  if (std::strncmp(tail, "box ", 4) == 0) {
    return MessageBoxA(nullptr, tail + 4, ProbeCaption, MB_OKCANCEL | MB_ICONERROR);
  }
  if (std::strncmp(tail, "ask ", 4) == 0) {
    return MessageBoxA(nullptr, tail + 4, ProbeCaption, MB_YESNO | MB_ICONQUESTION);
  }
  if (std::strcmp(tail, "cwd") == 0) {
    char folder[MAX_PATH] = {0};
    GetCurrentDirectoryA(sizeof folder, folder);
    return MessageBoxA(nullptr, folder, ProbeCaption, MB_OK);
  }
  if (std::strcmp(tail, "acp") == 0) {
    char text[MAX_PATH + 32];
    int length = std::snprintf(text, sizeof text, "acp=%u cwd=", GetACP());
    GetCurrentDirectoryA(sizeof text - length, text + length);
    return MessageBoxA(nullptr, text, ProbeCaption, MB_OK);
  }
  if (std::strcmp(tail, "version") == 0) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(GetVersion()));
    return MessageBoxA(nullptr, text, ProbeCaption, MB_OK);
  }
  if (std::strncmp(tail, "volume ", 7) == 0) return ShowVolumes(tail + 7);
  if (std::strcmp(tail, "window") == 0) return RunWindow(instance);
  MessageBoxA(nullptr, GetCommandLineA(), ProbeCaption, MB_OK);
  return 0;
}
