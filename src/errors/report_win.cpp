// The boxes of the catalogue's texts on Windows: a message box owned by the
// main dialog (or by nothing before it exists).
#include "errors/errors.h"
#include "ui/ui.h"
#include "platform/display.h"

int ShowMessage(MessageId id, UINT style, va_list args) {
  ComposeMessage(id, args);
  return ShowBox(MainDialog, MessageBuffer, ProgramCaption, style);
}
