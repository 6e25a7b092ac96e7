// The main dialog: the program's one window of its own and its main loop.
//
// The Unzip command runs a whole extraction inside its handler; while it
// lasts, the pump (pump_win.cpp) dispatches what reaches this procedure.
#include "ui/ui.h"
#include "container/container.h"
#include "errors/errors.h"
#include "errors/format.h"
#include "extract/extract.h"
#include "startup/startup.h"
#include "platform/display.h"

static const int METER_PERIOD_MS = 500;
static const char UnsupportedFolderText[] =
    "The selected folder contains unsupported\ncharacters, please choose a different folder.";

enum { RESULT_TEXT_BUFFER = 80, ABOUT_TEXT_BUFFER = 400 };

void RunMainDialog() {
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, TEMPLATE_COPY);
  BYTE* block = (BYTE*)GlobalLock(handle);
  if (!block) {
    if (handle) GlobalFree(handle);
    return;
  }
  const BYTE* source = (const BYTE*)MessageText(MAIN_TEMPLATE);
  for (int i = 0; i < TEMPLATE_COPY; ++i) block[i] = source[i];
  DialogBoxIndirectParamA(Instance, (LPCDLGTEMPLATEA)block, NULL, MainDialogProc, 0);
  GlobalUnlock(handle);
  GlobalFree(handle);
}

void CentreOnScreen(HWND window) {
  RECT frame;
  GetWindowRect(window, &frame);
  int x = (GetSystemMetrics(SM_CXSCREEN) + frame.left - frame.right) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) + frame.top - frame.bottom) / 2;
  SetWindowPos(window, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

static void ShowIfPresent(HWND dialog, int id, int show) {
  HWND control = GetDlgItem(dialog, id);
  if (control) ShowWindow(control, show);
}

static bool BrowseAvailable() {
  return SHBrowseForFolder && SHGetMalloc && SHGetPathFromIDList && VersionAtLeast4;
}

static INT_PTR InitMainDialog(HWND dialog) {
  if (EastAsianFont) SendMessageA(dialog, WM_SETFONT, (WPARAM)EastAsianFont, TRUE);
  // The dialog class has no icon of its own: the caption and the task bar
  // show the program's (icon group 1, the packager's when the builder
  // replaced it) only when it is set on the window.
  SendMessageA(dialog, WM_SETICON, ICON_BIG, (LPARAM)LoadIconA(Instance, MAKEINTRESOURCEA(1)));
  CentreOnScreen(dialog);
  if (!BrowseAvailable()) DestroyWindow(GetDlgItem(dialog, IDC_BROWSE));
  SendDlgItemMessageA(dialog, IDC_OVERWRITE, BM_SETCHECK, OverwriteWithoutPrompt, 0);
  ShowIfPresent(dialog, IDC_METER, SW_HIDE);
  Extracting = 0;

  char text[TITLE_BUFFER];
  FormatPromptText(text, sizeof text);
  SetDlgItemTextA(dialog, IDC_PROMPT, text);
  FormatDialogTitle(text, sizeof text);
  SetWindowTextA(dialog, text);

  SendDlgItemMessageA(dialog, IDC_FOLDER, EM_LIMITTEXT, PATH_BUFFER - 1, 0);
  PrepareUnzipFolder();
  SetDlgItemTextA(dialog, IDC_FOLDER, UnzipFolder);
  MainDialog = dialog;
  ShowIfPresent(dialog, IDC_HIDDEN_CHECK, SW_HIDE);
  SetDlgItemTextA(dialog, IDC_STATUS, "");
  if (UnattendedMode) PostMessageA(dialog, WM_COMMAND, IDC_UNZIP, 0);
  SetForegroundWindow(dialog);
  SetActiveWindow(dialog);
  return TRUE;  // the focus goes to the first tab stop, the folder field
}

// The dialog manager's own WM_SETFONT comes before the controls exist; the
// one WM_INITDIALOG sends gives the prompt and the status line the
// East-Asian font.
static void ApplyEastAsianFont(HWND dialog) {
  if (!EastAsianFont) return;
  const int ids[] = {IDC_PROMPT, IDC_STATUS};
  for (int id : ids) {
    HWND control = GetDlgItem(dialog, id);
    if (control) SendMessageA(control, WM_SETFONT, (WPARAM)EastAsianFont, TRUE);
  }
}

static void ShowMeterInsteadOfStatus(HWND dialog, HWND meter) {
  ShowIfPresent(dialog, IDC_STATUS, SW_HIDE);
  ProgressState.meterVisible = 1;
  ShowWindow(meter, SW_SHOW);
}

// A small single-file set waits for the first tick of timer 69 before it
// shows the meter; a large or spanned one shows it at once.
static void PrepareMeter(HWND dialog) {
  ProgressState.meterVisible = 0;
  HWND meter = GetDlgItem(dialog, IDC_METER);
  if (!meter) return;
  SendMessageA(meter, METER_SETPOS, 0, 0);
  SendMessageA(meter, METER_SETRANGE, 100, 0);
  ProgressState.meterTimer = 0;
  if (MeterTimerWanted())
    ProgressState.meterTimer = SetTimer(dialog, METER_TIMER, METER_PERIOD_MS, NULL);
  if (!ProgressState.meterTimer) ShowMeterInsteadOfStatus(dialog, meter);
}

static void Repaint(HWND dialog) {
  InvalidateRect(dialog, NULL, FALSE);
  UpdateWindow(dialog);
}

// The meter reaches 100 %, then gives the foot back to the status line.
static void EndMeter(HWND dialog) {
  if (ProgressState.meterTimer) KillTimer(dialog, METER_TIMER);
  ProgressState.meterTimer = 0;
  HWND meter = GetDlgItem(dialog, IDC_METER);
  if (meter) SendMessageA(meter, METER_SETPOS, 100, 0);
  Repaint(dialog);
  if (meter && ProgressState.meterVisible) {
    ShowWindow(meter, SW_HIDE);
    ShowIfPresent(dialog, IDC_STATUS, SW_SHOW);
  }
  Repaint(dialog);
  SetDlgItemTextA(dialog, IDC_STATUS, "");
}

static void ReportRunResult(HWND dialog, int result) {
  if (result != 0) {
    SetDlgItemTextA(dialog, IDC_STATUS, MessageText(MSG_UNZIP_ABORTED));
    EndDialog(dialog, 1);
    return;
  }
  char text[RESULT_TEXT_BUFFER];
  FormatText(text, sizeof text, MessageText(MSG_UNZIPPED), (int)EntriesDone);
  SetDlgItemTextA(dialog, IDC_STATUS, text);
  if (UnattendedMode)
    PostMessageA(dialog, WM_COMMAND, IDC_CLOSE, 0);
  else
    MessageBoxA(MainDialog, text, ProgramCaption, MB_OK);
}

// The folder must be given and must use only characters a file name may hold.
static bool FolderAccepted(HWND dialog) {
  GetDlgItemTextA(dialog, IDC_FOLDER, UnzipFolder, PATH_BUFFER);
  const char* problem = NULL;
  if (UnzipFolder[0] == 0)
    problem = MessageText(MSG_NO_FOLDER);
  else if (HasUnsupportedChars(UnzipFolder))
    problem = UnsupportedFolderText;
  if (!problem) return true;
  ShowBox(dialog, problem, ProgramCaption, MB_ICONERROR);
  // Unattended with exit codes, nobody will type another folder.
  if (NobodyToAsk) {
    ExitOutcome = EXIT_ENTRY_FAILED;
    EndDialog(dialog, 1);
  }
  return false;
}

static void UnzipCommand(HWND dialog) {
  // Close becomes the default button for the rest of the dialog's life, so
  // Enter after a run closes the dialog instead of unzipping again.
  SendMessageA(dialog, DM_SETDEFID, IDC_CLOSE, 0);
  SendDlgItemMessageA(dialog, IDC_UNZIP, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  SendDlgItemMessageA(dialog, IDC_CLOSE, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  HWND unzipButton = GetDlgItem(dialog, IDC_UNZIP);
  EnableWindow(unzipButton, FALSE);
  OverwriteWithoutPrompt = (int)SendDlgItemMessageA(dialog, IDC_OVERWRITE, BM_GETCHECK, 0, 0);

  if (FolderAccepted(dialog)) {
    SetDlgItemTextA(dialog, IDC_STATUS, "");
    if (AskPassword(dialog)) {
      PrepareMeter(dialog);
      ProgressState.bytesDone = 0;
      ProgressState.lastReported = 0;
      ProgressState.shownPosition = 0;   // where PrepareMeter put the meter
      ProgressState.shownEntry = 0;
      EntriesDone = 0;
      ExitOutcome = EXIT_ABORTED;  // unless a failure event or a kept file says more
      int result = RunExtraction();
      if (result == 0 && ExitOutcome != EXIT_FILES_KEPT) ExitOutcome = EXIT_ALL_WRITTEN;
      EndMeter(dialog);
      ReportRunResult(dialog, result);
    }
  }
  EnableWindow(unzipButton, TRUE);
}

void ShowHelp() {
  char text[HELP_TEXT_BUFFER];
  FormatHelpText(text, sizeof text);
  MessageBoxA(MainDialog, text, ProgramCaption, MB_OK);
}

// The About text: the four About entries of the catalogue, one line each.
static void ShowAbout() {
  char text[ABOUT_TEXT_BUFFER];
  FormatText(text, sizeof text, "%s\n%s\n%s\n%s", MessageText(MSG_ABOUT_NAME),
             MessageText(MSG_ABOUT_EDITION), MessageText(MSG_ABOUT_VERSION),
             MessageText(MSG_ABOUT_COPYRIGHT));
  MessageBoxA(MainDialog, text, ProgramCaption, MB_OK);
}

// Commands carry the control id in wParam with notification code 0; other
// notifications (the folder field's, the checkbox's) do nothing.
static void Command(HWND dialog, WPARAM command) {
  switch (command) {
    case IDC_UNZIP: UnzipCommand(dialog); break;
    case IDC_CLOSE: EndDialog(dialog, 1); break;
    case IDC_HELP_BUTTON: ShowHelp(); break;
    case IDC_ABOUT: ShowAbout(); break;
    case IDC_RUN_MANAGER:
      if (LaunchArchiveManager()) EndDialog(dialog, 1);
      break;
    case IDC_BROWSE: BrowseForFolder(dialog); break;
  }
}

// Timer 69 fires once per run at most: while a message box or the password
// dialog is open over the dialog its ticks are ignored and it keeps running.
static void MeterTick(HWND dialog, WPARAM timer) {
  if (timer != METER_TIMER || GetLastActivePopup(dialog) != dialog) return;
  if (ProgressState.meterTimer) KillTimer(dialog, METER_TIMER);
  ProgressState.meterTimer = 0;
  HWND meter = GetDlgItem(dialog, IDC_METER);
  if (!meter || !MeterShownOnTick()) return;
  ShowMeterInsteadOfStatus(dialog, meter);
  InvalidateRect(meter, NULL, FALSE);
}

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return InitMainDialog(dialog);
    case WM_SETFONT:
      ApplyEastAsianFont(dialog);
      return FALSE;
    case WM_COMMAND:
      Command(dialog, wParam);
      return TRUE;
    case WM_TIMER:
      MeterTick(dialog, wParam);
      return TRUE;
  }
  return FALSE;
}
