// The headless window side of the host (platform/display.h): no window is
// drawn and no program started. What a window would have received is kept
// for the tests (host.h): the status line's text, the meter's positions.
// The boxes of catalogue texts are boxes_host.cpp's.
#include "platform/display.h"

#include "extract/extract.h"
#include "errors/format.h"
#include "platform/host/host.h"
#include "startup/startup.h"
#include "startup/steps.h"

namespace {
bool encryptedDataPassedOver = false;
}  // namespace

char HostEntryStatus[ENTRY_STATUS_BUFFER];
HostMeterLogRecord HostMeterLog;

void HostSetEncryptedDataPassedOver(bool on) { encryptedDataPassedOver = on; }
bool EntryDataWanted(bool fileWanted, int encrypted) {
  return fileWanted && !(encrypted && encryptedDataPassedOver);
}

void ShowStatusText(const char* text) { CopyText(HostEntryStatus, text, sizeof HostEntryStatus); }

// The main dialog does not run; there is no folder browser, and no program
// is started.
void RunMainDialog() {}
void BrowseForFolder(HWND dialog) {}
bool LaunchArchiveManager() { return false; }
// No password dialog: the Unzip command always goes on with whatever
// Password holds.
int AskPassword(HWND owner) { return 1; }
// No message queue: nothing ever asks to abort.
int PumpMessages() { return 0; }

void RegisterMeterClass(HINSTANCE instance) {}
void SendMeterPosition(WORD position) {
  ++HostMeterLog.positionsSent;
  HostMeterLog.lastPosition = position;
  FormatEntryStatus(HostMeterLog.lastCaption);
}

// No fonts or cursors; a recognisable handle stands for the font so tests
// can see whether it would have been created.
void CreateEastAsianFont() {
  EastAsianFont = IsEastAsianCodePage(GetACP()) ? (HFONT)(uintptr_t)0xEA : nullptr;
}
void LoadCursors() {
  WaitCursor = (HCURSOR)(uintptr_t)1;
  ArrowCursor = (HCURSOR)(uintptr_t)2;
}

// Every x86 Linux kernel saves the SSE registers.
bool SystemKeepsSseRegisters() { return true; }
