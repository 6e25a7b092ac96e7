// "Run Ombrex": hands the self-extractor to the archive manager registered
// on this machine.
#include "ui/ui.h"
#include "container/container.h"
#include "errors/errors.h"
#include "startup/startup.h"
#include "platform/display.h"

static const char ManagerCommandKey[] = "ombrex\\shell\\open\\command";

// Holding Shift skips the registry. A value that does not fit 261 bytes
// counts as no manager.
static bool ReadManagerCommand(char* registered) {
  if (GetKeyState(VK_SHIFT) < 0) return false;
  LONG size = PATH_BUFFER;
  if (RegQueryValueA(HKEY_CLASSES_ROOT, ManagerCommandKey, registered, &size) != ERROR_SUCCESS)
    return false;
  registered[PATH_BUFFER] = 0;  // a stored value need not end with a zero
  return true;
}

// True when the manager was started; WinExec's error values (0 to 31) give
// false without a message.
bool LaunchArchiveManager() {
  char registered[PATH_BUFFER + 1];
  if (ReadManagerCommand(registered)) {
    char command[MANAGER_COMMAND_BUFFER];
    if (BuildManagerCommand(command, sizeof command, registered))
      return WinExec(command, SW_SHOWNORMAL) > 31;
  }
  Ask(MSG_MANAGER_NOT_FOUND, MB_OK);
  return false;
}
