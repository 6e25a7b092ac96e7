// The message pump during a run: the engine calls it after every write, so
// the windows stay painted, timer 69 is served and the user can stop the run.
#include "ui/ui.h"
#include "container/container.h"
#include "errors/errors.h"
#include "startup/startup.h"
#include "platform/display.h"

// A key press or click counts only on the main dialog, its controls, or its
// caption and frame.
static bool OnMainDialog(HWND window) {
  return window && (window == MainDialog || GetParent(window) == MainDialog);
}

// Empties the queue. The message that asks to abort is consumed whatever the
// answer; messages behind it wait for the next call.
int PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
    switch (ClassifyPumpMessage(message.message, message.lParam)) {
      case PUMP_WAIT_CURSOR:
        SetCursor(WaitCursor);
        continue;
      case PUMP_DROP:
        continue;
      case PUMP_DISPATCH:
        TranslateMessage(&message);
        DispatchMessageA(&message);
        continue;
      case PUMP_ABORT_REQUEST:
        break;
    }
    if (!OnMainDialog(message.hwnd)) continue;
    return Ask(MSG_ABORT_QUESTION, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
  }
  return 0;
}
