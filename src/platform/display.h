// The window side: every call the engine makes to show something or to let
// the user act, beyond files (platform/files.h) and events
// (platform/events.h). What is shown is decided in shared code (the texts of
// the dialog, the meter's position, the status line's name), so the host
// tests reach the rules; only the drawing is the platform's.
//
// Windows: the ui/ and the *_win.cpp files draw, and the few calls below
// that are inline keep the stub's code as it always was. Host: one headless
// implementation, platform/host/display_host.cpp, which records what a
// window would have received (platform/host/host.h).
#pragma once

#include <stdarg.h>

#include "container/messages.h"
#include "platform/win32.h"

enum { ENTRY_STATUS_BUFFER = 211 };  // "Unzipping " and a 200-byte name

// A box of a catalogue text: composed with ComposeMessage and shown; its
// answer (IDOK, IDYES, ...). The half of Ask and Report (errors/errors.h)
// that shows; report_win.cpp on Windows.
int ShowMessage(MessageId id, UINT style, va_list args);

// The main dialog: runs it from the catalogue's template until it ends
// (dialog_win.cpp); the shell's folder browser over it (browse_win.cpp);
// the archive manager started on the own file (launch_win.cpp).
void RunMainDialog();
void BrowseForFolder(HWND dialog);
bool LaunchArchiveManager();
// The password dialog (password_win.cpp); false: the Unzip command stops.
int AskPassword(HWND owner);
// The message pump while a run goes on (pump_win.cpp); true: the user
// confirmed an abort.
int PumpMessages();
// The meter (meter_win.cpp): its window class, and METER_SETPOS sent to
// control 201 of the main dialog (the meter repaints itself at once).
void RegisterMeterClass(HINSTANCE instance);
void SendMeterPosition(WORD position);

// Start-up's system resources (steps_win.cpp): EastAsianFont when the ANSI
// code page is East-Asian; the wait and arrow cursors.
void CreateEastAsianFont();
void LoadCursors();
// Whether the system saves the SSE registers of a thread and lets it run
// SSE instructions, for the CRC (crc32_win.cpp).
bool SystemKeepsSseRegisters();

#ifdef _WIN32
#include "ui/ui.h"

// The main dialog's status line shows text (ShowEntryName decides which),
// repainted at the next pump without erasing first.
inline void ShowStatusText(const char* text) {
  SetDlgItemTextA(MainDialog, IDC_STATUS, text);
  InvalidateRect(GetDlgItem(MainDialog, IDC_STATUS), 0, FALSE);
}
// Whether an entry's data are read once the overwrite rule has answered
// for its file (fileWanted): on Windows exactly then, an encrypted entry's
// with the password the dialog asks for.
inline bool EntryDataWanted(bool fileWanted, int encrypted) { return fileWanted; }
#else
void ShowStatusText(const char* text);
// On the host, also not for an encrypted entry while
// HostSetEncryptedDataPassedOver is on: the builder checks a finished file
// without a password, and passes such an entry's data over once its name,
// folders and header have been taken as for any entry.
bool EntryDataWanted(bool fileWanted, int encrypted);
#endif
