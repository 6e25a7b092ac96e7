// Headless meter of the host build: records what the window would receive.
#include "ui/ui.h"
#include "ui/ui_host.h"

HostMeterLogRecord HostMeterLog;

void SendMeterPosition(WORD position) {
  ++HostMeterLog.positionsSent;
  HostMeterLog.lastPosition = position;
}

void RegisterMeterClass(HINSTANCE instance) {}
