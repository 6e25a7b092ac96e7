// What the headless user interface of the host build records, for host tests.
// Host only.
#pragma once

#include "platform/win32.h"

struct HostMeterLogRecord {
  int positionsSent;    // METER_SETPOS messages the meter would have received
  WORD lastPosition;    // the last of them
  char lastCaption[211];   // the caption the meter painted with the last of them
};
extern HostMeterLogRecord HostMeterLog;
