// The command line that hands the self-extractor to the Ombrex archive
// manager. Built for both platforms; the registry read and WinExec are in
// launch_win.cpp.
#include "ui/ui.h"
#include "container/container.h"
#include "errors/format.h"
#include "startup/startup.h"

// registered is the manager's open command as the registry holds it: a
// program path (quoted, or unquoted up to the blank where the system finds
// the program), the arguments and a "%1" placeholder for the file. The whole
// command is kept, so WinExec takes the program part as the shell does; the
// own path stands where "%1" stood, in the quotes the command gives it, or
// follows after a blank in double quotes when the command has no
// placeholder. A set with .ZIP volumes hands over the name those volumes
// bear: the path's last three characters become "zip".
bool BuildManagerCommand(char* out, int size, const char* registered) {
  char path[sizeof OwnPath];
  CopyText(path, OwnPath, sizeof path);
  int pathLength = TextLength(path);
  DWORD flags = SfxHeader().flags;
  if ((flags & SFX_SPANNED) && !(flags & SFX_SPANNED_EXE) && pathLength >= 3)
    CopyText(path + pathLength - 3, "zip", 4);
  int length = 0;
  bool placed = false;
  for (const char* p = registered; *p; ++p) {
    const char* piece = p;
    int n = 1;
    if (p[0] == '%' && p[1] == '1') {
      piece = path;
      n = pathLength;
      placed = true;
      ++p;
    }
    if (length + n >= size) return false;
    for (int i = 0; i < n; ++i) out[length++] = piece[i];
  }
  out[length] = 0;
  if (placed) return true;
  // A blank, the path and its two quotes, the terminator.
  if (length + pathLength + 4 > size) return false;
  FormatText(out + length, size - length, " \"%s\"", path);
  return true;
}
