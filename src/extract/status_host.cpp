// Headless status line: the text is kept where tests can read it.
#include "extract/extract.h"
#include "errors/format.h"
#include "platform/host/host.h"
#include "ui/ui.h"

char HostEntryStatus[ENTRY_STATUS_BUFFER];

void ShowEntryName() {
  char text[ENTRY_STATUS_BUFFER];
  FormatEntryStatus(text);
  if (ProgressState.meterVisible) {
    ShowMeterEntry();
    return;
  }
  CopyText(HostEntryStatus, text, sizeof HostEntryStatus);
}
