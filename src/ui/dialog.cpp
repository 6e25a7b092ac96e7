// The main dialog's state and the texts it composes. Built for both
// platforms; the window procedure itself is in dialog_win.cpp.
#include "ui/ui.h"
#include "container/container.h"
#include "errors/errors.h"
#include "errors/format.h"
#include "extract/extract.h"
#include "startup/startup.h"

HWND MainDialog;

// A base name longer than this does not fit the prompt's two lines; the
// prompt then names "this self-extractor file" instead.
static const int PROMPT_NAME_LIMIT = 24;

void FormatPromptText(char* out, int size) {
  const char* name = BaseName(OwnPath);
  if (TextLength(name) > PROMPT_NAME_LIMIT) name = MessageText(MSG_THIS_FILE);
  FormatText(out, size, MessageText(MSG_PROMPT), name);
}

// The title names the program and the file in full; a builder may replace it
// by its own caption, or by "Setup" when it stored none.
void FormatDialogTitle(char* out, int size) {
  if (SfxHeader().flags & SFX_CAPTION_AS_TITLE) {
    CopyText(out, Caption[0] ? Caption : MessageText(MSG_SETUP), size);
    return;
  }
  FormatText(out, size, "%s - %s", ProgramCaption, BaseName(OwnPath));
}

// Up to 259 characters of message and a 259-character name: the caller's
// buffer (HELP_TEXT_BUFFER) holds both, so nothing is cut.
void FormatHelpText(char* out, int size) {
  FormatText(out, size, MessageText(MSG_HELP), BaseName(OwnPath));
}

// An empty folder gets the proposed temporary folder (or stays empty when
// none qualifies); "." means the executable's own folder, which start-up made
// current. Any other text stays as configured.
void PrepareUnzipFolder() {
  if (UnzipFolder[0] == 0) {
    ChooseDefaultFolder(UnzipFolder);
    return;
  }
  if (TextEqualNoCase(UnzipFolder, ".")) GetCurrentDirectoryA(PATH_BUFFER, UnzipFolder);
}
