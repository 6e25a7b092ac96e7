// The entry's name in the status line.
#include "extract/extract.h"
#include "platform/display.h"
#include "ui/ui.h"

void ShowEntryName() {
  char text[ENTRY_STATUS_BUFFER];
  FormatEntryStatus(text);
  // A visible meter paints the same text inside its bar.
  if (ProgressState.meterVisible) {
    ShowMeterEntry();
    return;
  }
  ShowStatusText(text);
}
