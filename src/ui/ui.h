// User interface: main dialog, progress meter, message pump, password dialog.
// The extraction engine reaches it only through the calls below; the host
// build links headless stand-ins for the parts that draw.
#pragma once

#include "platform/win32.h"

extern HWND MainDialog;

struct ProgressStateRecord {
  DWORD bytesDone;      // bytes passed on by full flushes in this run
  DWORD lastReported;   // bytesDone when the meter was last advanced
  int meterVisible;
  UINT_PTR meterTimer;  // timer 69, or 0
};
extern ProgressStateRecord ProgressState;

enum { METER_SETRANGE = 0x400, METER_GETRANGE = 0x401, METER_SETPOS = 0x402,
       METER_GETPOS = 0x403, IDC_METER = 201, IDC_STATUS = 109, METER_TIMER = 69 };

WORD MeterPercent();
void AdvanceProgress(DWORD count);
void RefreshMeter();
int PumpMessages();          // true: the user confirmed an abort
int AskPassword(HWND owner); // false: the Unzip command stops
void RegisterMeterClass(HINSTANCE instance);
// Runs the main dialog from the catalogue's template until it ends.
void RunMainDialog();
