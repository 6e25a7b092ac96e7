// The command line that hands the self-extractor to the Ombrex archive
// manager. Built for both platforms; the registry read and WinExec are in
// launch_win.cpp.
#include "ui/ui.h"
#include "container/container.h"
#include "errors/format.h"
#include "startup/startup.h"

// registered is the manager's open command as the registry holds it, such as
// a program path, a space and an argument placeholder. The program part is
// kept up to and including its first space (unquoted paths with spaces are
// cut there: the registered command decides), the placeholder is dropped, and
// the own path follows in double quotes. A set with .ZIP volumes hands over
// the name those volumes bear: the path's last three characters become "zip".
bool BuildManagerCommand(char* out, int size, const char* registered) {
  int kept = 0;
  while (registered[kept] && registered[kept] != ' ') ++kept;
  int needed = kept + 1 + 1 + TextLength(OwnPath) + 1 + 1;
  if (needed > size) return false;
  CopyText(out, registered, kept + 1);
  AppendText(out, " ", size);
  int length = TextLength(out);
  FormatText(out + length, size - length, "\"%s\"", OwnPath);
  DWORD flags = SfxHeader().flags;
  int pathLength = TextLength(OwnPath);
  if ((flags & SFX_SPANNED) && !(flags & SFX_SPANNED_EXE) && pathLength >= 3) {
    char* closing = out + TextLength(out) - 1;
    CopyText(closing - 3, "zip\"", 5);
  }
  return true;
}
