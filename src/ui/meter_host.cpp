// Headless meter of the host build: records what the window would receive.
#include "extract/extract.h"
#include "ui/ui.h"
#include "ui/ui_host.h"

HostMeterLogRecord HostMeterLog;

void SendMeterPosition(WORD position) {
  ++HostMeterLog.positionsSent;
  HostMeterLog.lastPosition = position;
  static_assert(sizeof HostMeterLog.lastCaption == ENTRY_STATUS_BUFFER, "the caption's buffer");
  FormatEntryStatus(HostMeterLog.lastCaption);
}

void RegisterMeterClass(HINSTANCE instance) {}
