// The entry's name in the main dialog's status line.
#include "extract/extract.h"
#include "ui/ui.h"

void ShowEntryName() {
  char text[ENTRY_STATUS_BUFFER];
  FormatEntryStatus(text);
  // A visible meter paints the same text inside its bar.
  if (ProgressState.meterVisible) {
    ShowMeterEntry();
    return;
  }
  SetDlgItemTextA(MainDialog, IDC_STATUS, text);
  // Repainted at the next pump, without erasing first.
  InvalidateRect(GetDlgItem(MainDialog, IDC_STATUS), 0, FALSE);
}
