// Command line, start-up prompt and run modes: what this run of the program
// does, decided once between the integrity checks and the main dialog.
#include "startup/startup.h"
#include "container/container.h"
#include "errors/errors.h"
#include "errors/format.h"
#include "extract/extract.h"

// True when text begins with every byte of prefix.
static bool StartsWith(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (*text != *prefix) return false;
  return true;
}

// "-info" anywhere in the tail, exactly and with case: glued to other text or
// inside a quoted folder name as well.
bool TailHasInfoSwitch(const char* tail) {
  for (; *tail; ++tail)
    if (StartsWith(tail, "-info")) return true;
  return false;
}

void ShowInfoText() { MessageBoxA(NULL, InfoText, ProgramCaption, MB_OK); }

// The major version is the lowest byte of GetVersion's value. Bit 31 marks
// the Windows 95 family and Win32s: below 4 that is Win32s on Windows 3.x,
// which is refused. Windows NT below 4 runs, without the Browse button.
bool ApplyVersionRule(DWORD version) {
  VersionAtLeast4 = 0;
  bool atLeast4 = (version & 0xFF) >= 4;
  if ((version & 0x80000000u) && !atLeast4) {
    MessageBoxA(NULL, MessageText(MSG_NEEDS_WIN32), ProgramCaption, MB_OK);
    return false;
  }
  VersionAtLeast4 = atLeast4;
  return true;
}

static UINT PromptButtons() {
  DWORD flags = SfxHeader().flags;
  if (!(flags & SFX_PROMPT_CHOICE)) return MB_OK;
  return (flags & SFX_PROMPT_OKCANCEL) ? MB_OKCANCEL : MB_YESNO;
}

// Asked before the run mode is decided, so unattended runs ask it too;
// with exit codes an unattended run takes the safe answer (ShowBox): OK
// goes on, a choice is declined.
bool AskStartupPrompt() {
  if (StartupPrompt && StartupPrompt[0]) {
    bool custom = (SfxHeader().flags & SFX_CUSTOM_CAPTION) && Caption[0];
    int answer = ShowBox(NULL, StartupPrompt, custom ? Caption : ProgramCaption,
                         PromptButtons() | MB_TASKMODAL);
    if (answer == IDNO || answer == IDCANCEL) {
      RaiseRunFailure(MessageId(), 0, StartupPrompt);
      return false;
    }
  }
  if (StartupPrompt) {
    LocalFree(StartupPrompt);
    StartupPrompt = nullptr;
  }
  return true;
}

// The AUTO folder: quoted (up to the closing quote, or the rest of the tail
// without one) or plain (the rest of the tail as it stands, blanks and
// further words included). A folder that does not fit UnzipFolder is refused
// with MSG_BAD_FOLDER instead of being cut: a cut path would unzip elsewhere.
static bool TakeAutoFolder(const char* p) {
  while (*p == ' ') ++p;
  if (*p == 0) return true;
  char end = 0;
  if (*p == '"') {
    ++p;
    end = '"';
  }
  int length = 0;
  while (p[length] && p[length] != end) ++length;
  if (length >= PATH_BUFFER) {
    RaiseRunFailure(MSG_BAD_FOLDER, 0, nullptr);
    ShowBox(NULL, MessageText(MSG_BAD_FOLDER), ProgramCaption, MB_OK | MB_ICONERROR);
    return false;
  }
  CopyText(UnzipFolder, p, length + 1);
  return true;
}

// Only the first "-" or "/" of the tail is looked at. The keyword's word is
// upper-cased in place up to the first blank, so a folder glued to AUTO is
// taken in capitals (its letters a to z; other characters stay).
bool ParseSwitches(char* tail) {
  char* w = tail;
  while (*w && *w != '-' && *w != '/') ++w;
  if (*w == 0) return true;
  ++w;
  if (TextLength(w) < 4) return true;
  // Character by character, so that the second byte of a double-byte
  // character in a glued folder (Shift-JIS 0x83 0x74) is left alone.
  for (char* c = w; *c && *c != ' '; c = CharNextA(c))
    if (*c >= 'a' && *c <= 'z') *c = (char)(*c - 'a' + 'A');
  if (StartsWith(w, MessageText(MSG_NOAUTO))) {
    UnattendedMode = 0;
    return true;
  }
  if (!StartsWith(w, MessageText(MSG_AUTO))) return true;
  UnattendedMode = 1;
  return TakeAutoFolder(w + TextLength(MessageText(MSG_AUTO)));
}
