// Which queued messages the pump lets through during a run. Built for both
// platforms; the loop itself is in pump_win.cpp.
#include "ui/ui.h"

#ifndef _WIN32
// The host platform has no window messages; these are the system's values.
enum : UINT {
  WM_NCMOUSEMOVE = 0x00A0, WM_NCLBUTTONDOWN = 0x00A1, WM_NCLBUTTONDBLCLK = 0x00A3,
  WM_KEYDOWN = 0x0100, WM_CHAR = 0x0102, WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201, WM_LBUTTONDBLCLK = 0x0203,
};
#endif

// Any key press or left click counts as a wish to stop: the key code is not
// looked at. A WM_CHAR is only passed on as a request when bit 31 of lParam
// (the transition state) is set; otherwise it is dropped, so that the
// character of a key press never reaches a control during a run.
PumpAction ClassifyPumpMessage(UINT message, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
      return PUMP_WAIT_CURSOR;
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      return PUMP_ABORT_REQUEST;
    case WM_CHAR:
      return ((DWORD)lParam & 0x80000000u) ? PUMP_ABORT_REQUEST : PUMP_DROP;
    default:
      return PUMP_DISPATCH;
  }
}
