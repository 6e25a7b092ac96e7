// User interface: main dialog, progress meter, message pump, password dialog,
// archive manager launch and folder browsing.
//
// The extraction engine reaches it only through AdvanceProgress, RefreshMeter
// and the window side's calls (platform/display.h), for which the host build
// links one headless implementation; the rules that decide what is drawn
// live in files built for both, so host tests cover them.
#pragma once

#include "platform/win32.h"

// The main dialog once WM_INITDIALOG has run; null before. Owner of every
// message box shown from then on.
extern HWND MainDialog;

struct ProgressStateRecord {
  DWORD bytesDone;      // bytes passed on by full flushes in this run
  DWORD lastReported;   // bytesDone when the meter was last advanced
  int meterVisible;
  UINT_PTR meterTimer;  // timer 69, or 0
  // What the run last sent the meter: its position, and EntriesDone + 1 of
  // the entry whose name it then showed (0: none, or the entry an overwrite
  // question was about). Cleared with the run.
  WORD shownPosition;
  DWORD shownEntry;
};
extern ProgressStateRecord ProgressState;

enum { METER_SETRANGE = 0x400, METER_GETRANGE = 0x401, METER_SETPOS = 0x402,
       METER_GETPOS = 0x403, IDC_METER = 201, IDC_STATUS = 109, METER_TIMER = 69 };

// Control ids of the main dialog's template.
enum { IDC_PROMPT = 101, IDC_OVERWRITE = 102, IDC_EMPTY_STATIC = 103, IDC_HELP_BUTTON = 104,
       IDC_FOLDER_LABEL = 105, IDC_FOLDER = 106, IDC_HIDDEN_CHECK = 111, IDC_ABOUT = 112,
       IDC_RUN_MANAGER = 113, IDC_BROWSE = 115, IDC_UNZIP = 1, IDC_CLOSE = 2 };

// Progress reporting.
WORD MeterPercent();
void AdvanceProgress(DWORD count);
void RefreshMeter();
// ShowEntryName's part while the meter is visible: a caption that an
// overwrite question left naming its entry is made to name this one.
void ShowMeterEntry();
// True when Unzip delays the meter behind timer 69 (a small, single-file set).
bool MeterTimerWanted();
// True when the first handled tick of timer 69 shows the meter.
bool MeterShownOnTick();

// How the pump treats one queued message.
enum PumpAction { PUMP_DISPATCH, PUMP_WAIT_CURSOR, PUMP_DROP, PUMP_ABORT_REQUEST };
PumpAction ClassifyPumpMessage(UINT message, LPARAM lParam);

// Texts of the main dialog, composed from OwnPath, the flags and Caption.
enum { TITLE_BUFFER = 300, PROMPT_TEXT_BUFFER = 300, HELP_TEXT_BUFFER = 640 };
void FormatPromptText(char* out, int size);
void FormatDialogTitle(char* out, int size);
void FormatHelpText(char* out, int size);
// Fills an empty UnzipFolder with the default folder and turns "." into the
// current directory.
void PrepareUnzipFolder();

// Archive manager launch: builds the command line from the registered open
// command; false when it does not fit.
enum { MANAGER_COMMAND_BUFFER = 261 + 1 + 261 + 2 + 1 };
bool BuildManagerCommand(char* out, int size, const char* registered);

// Shell folder browser, loaded at run time by start-up from Shell32.dll; each
// null when missing. The item list is the shell's ITEMIDLIST, the allocator
// its IMalloc interface; the browse record is the ANSI BROWSEINFO.
typedef void* (WINAPI* ShBrowseForFolderProc)(void* browseInfo);
typedef LONG (WINAPI* ShGetMallocProc)(void** malloc);
typedef BOOL (WINAPI* ShGetPathFromIdListProc)(const void* itemList, char* path);
extern ShBrowseForFolderProc SHBrowseForFolder;
extern ShGetMallocProc SHGetMalloc;
extern ShGetPathFromIdListProc SHGetPathFromIDList;

#ifdef _WIN32
INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MeterWndProc(HWND meter, UINT message, WPARAM wParam, LPARAM lParam);
HGDIOBJ SelectMeterFont(HDC dc);
void RestoreMeterFont(HDC dc, HGDIOBJ previous);
void CentreOnScreen(HWND window);
void ShowHelp();
#endif
