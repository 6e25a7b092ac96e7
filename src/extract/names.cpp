// Entry names that must not be written.
//
// BuildEntryPath joins UnzipFolder and the raw name, and the system then
// resolves what the name says. A name is refused when the joined path could
// leave the target folder or reach something that is not a file:
// - a leading separator (an absolute path, or a UNC path "\\server\share");
// - a ":" anywhere (a drive "C:evil", or a stream "a.txt:s");
// - a component made of dots and blanks with two dots or more: "..", and
//   forms like ".. " or "..." that the system trims down to "..";
// - a reserved device name as a component, in any case, with or without an
//   extension or blanks before it: CON, NUL, AUX, PRN, COM1-9, LPT1-9.
#include "extract/extract.h"
#include "errors/errors.h"
#include "errors/format.h"
#include "container/container.h"

static bool IsParentReference(const char* start, int length) {
  int dots = 0;
  for (int i = 0; i < length; ++i) {
    if (start[i] == '.')
      ++dots;
    else if (start[i] != ' ')
      return false;
  }
  return dots >= 2;
}

static char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

static bool IsDeviceName(const char* start, int length) {
  // The system looks at the part before the first dot, blanks trimmed.
  int stem = 0;
  while (stem < length && start[stem] != '.') ++stem;
  while (stem > 0 && start[stem - 1] == ' ') --stem;
  if (stem != 3 && stem != 4) return false;
  char name[5];
  for (int i = 0; i < stem; ++i) name[i] = UpperAscii(start[i]);
  name[stem] = 0;
  if (stem == 4) {
    if (name[3] < '1' || name[3] > '9') return false;
    name[3] = 0;
    return TextEqual(name, "COM") || TextEqual(name, "LPT");
  }
  return TextEqual(name, "CON") || TextEqual(name, "NUL") || TextEqual(name, "AUX") ||
         TextEqual(name, "PRN");
}

bool IsUnsafeEntryName(const char* name) {
  if (IsSeparator(name[0])) return true;
  const char* start = name;
  for (const char* p = name;; ++p) {
    if (*p == ':') return true;
    if (*p && !IsSeparator(*p)) continue;
    int length = (int)(p - start);
    if (IsParentReference(start, length) || IsDeviceName(start, length)) return true;
    if (!*p) return false;
    start = p + 1;
  }
}

void RefuseUnsafeName(const char* name) {
  if (!IsUnsafeEntryName(name)) return;
  FormatText(MessageBuffer, MESSAGE_BUFFER_SIZE, MessageText(26), name);
  ReportFatal(MessageBuffer);
}
