// Entry names that must not be written.
//
// The stub joins UnzipFolder and the raw name, and the system then resolves
// what the name says; the builder refuses the same names before it packs
// them. A name is refused when the joined path could leave the target
// folder, reach something that is not a file, or be written under another
// name than the one stored:
// - no bytes at all: the joined path would be the target folder itself;
// - a byte below 32, a NUL included: the stored length counts, so a name cut
//   short at a NUL ("safe.txt\0/../x") is not taken for its first part;
// - two leading separators (a UNC path "\\server\share"), or a name that is
//   a separator alone. One leading separator is dropped before the name is
//   joined ("/docs/a.txt" is written as "docs/a.txt"), so it stays inside;
// - a ":" anywhere (a drive "C:evil", or a stream "a.txt:s");
// - < > " ? *: wildcards of FindFirstFileA on NT, so the existence probes
//   would match other items; | cannot be created. A | right after a byte of
//   128 or more is left alone: in the double-byte code pages it is the
//   second byte of a character (Shift-JIS 0x83 0x7C), and the system refuses
//   a real one at creation anyway. The other characters are below 0x40 and
//   never second bytes;
// - an empty component ("a//b"), a "." as the last component of a file (the
//   file would be its folder), and a component ending in a dot or a blank,
//   which the system strips ("a." is written as "a"). A "." component
//   before a separator ("./a", "a/./b") names the folder it stands in, which
//   the system resolves inside the target;
//   components made of dots and blanks with two dots or more count as "..";
// - a reserved device name as a component, in any case, with or without an
//   extension or blanks before it: CON, NUL, AUX, PRN, COM1-9, LPT1-9 (also
//   with the superscript digits 1, 2, 3 of code page 1252, which the system
//   takes as devices too), CONIN$, CONOUT$, CLOCK$.
// One separator at the very end marks a folder entry and is fine.
//
// Names are bytes of the system's code page. In the double-byte pages (932,
// 936, 949, 950) the second byte of a character may be "\" or "|" (Shift-JIS
// 0x95 0x5C is one character); it belongs to its character, as it does for
// the system, and is never taken for a separator. CharNextA tells the
// characters apart; the builder gets it from the host layer, set to the
// packager's code page.
#include "extract/names.h"
#include "platform/win32.h"

static bool IsNameSeparator(char c) { return c == '\\' || c == '/'; }

static char UpperByte(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

// True when the stem's bytes equal word, ignoring the case of letters.
static bool StemIs(const char* stem, int length, const char* word) {
  int i = 0;
  for (; i < length && word[i]; ++i)
    if (UpperByte(stem[i]) != word[i]) return false;
  return i == length && word[i] == 0;
}

static bool IsDeviceDigit(char c) {
  unsigned char b = (unsigned char)c;
  return (b >= '1' && b <= '9') || b == 0xB9 || b == 0xB2 || b == 0xB3;
}

static bool IsDeviceName(const char* start, int length) {
  // The system looks at the part before the first dot, blanks trimmed.
  int stem = 0;
  while (stem < length && start[stem] != '.') ++stem;
  while (stem > 0 && start[stem - 1] == ' ') --stem;
  static const char* const devices[] = {"CON", "NUL", "AUX", "PRN", "CONIN$", "CONOUT$", "CLOCK$"};
  for (const char* device : devices)
    if (StemIs(start, stem, device)) return true;
  return stem == 4 && (StemIs(start, 3, "COM") || StemIs(start, 3, "LPT")) &&
         IsDeviceDigit(start[3]);
}

static int ComponentFault(const char* start, int length) {
  if (length == 0) return NAME_EMPTY_COMPONENT;
  int dots = 0;
  bool dotsAndBlanks = true;
  for (int i = 0; i < length; ++i) {
    if (start[i] == '.')
      ++dots;
    else if (start[i] != ' ')
      dotsAndBlanks = false;
  }
  if (dotsAndBlanks && dots >= 2) return NAME_PARENT_FOLDER;
  char last = start[length - 1];
  if (last == '.' || last == ' ') return NAME_TRAILING_DOT;
  if (IsDeviceName(start, length)) return NAME_DEVICE;
  return NAME_FINE;
}

static int CharacterFault(const char* name, int at) {
  unsigned char c = (unsigned char)name[at];
  if (c < 32) return NAME_CONTROL_CHAR;
  if (c == ':') return NAME_COLON;
  if (c == '<' || c == '>' || c == '"' || c == '?' || c == '*') return NAME_RESERVED_CHAR;
  if (c == '|' && (at == 0 || (unsigned char)name[at - 1] < 0x80)) return NAME_RESERVED_CHAR;
  return NAME_FINE;
}

int NameCharLength(const char* name, int at, int length) {
  if (at + 1 >= length) return 1;
  return CharNextA(name + at) == name + at + 2 ? 2 : 1;
}

bool IsFolderName(const char* name, int length) {
  int last = -1;
  for (int at = 0; at < length; at += NameCharLength(name, at, length)) last = at;
  return last >= 0 && last == length - 1 && IsNameSeparator(name[last]);
}

int EntryNameFault(const char* name, int length) {
  if (length <= 0) return NAME_EMPTY;
  int start = IsNameSeparator(name[0]) ? 1 : 0;
  if (start == length || IsNameSeparator(name[start])) return NAME_ABSOLUTE;
  for (int at = start; at <= length;) {
    if (at < length && !IsNameSeparator(name[at])) {
      int fault = CharacterFault(name, at);
      if (fault != NAME_FINE) return fault;
      at += NameCharLength(name, at, length);
      continue;
    }
    // The end of a component. After a final separator nothing follows.
    if (at == length && start == length) break;
    // "." names the folder it stands in; as the last component of a file
    // it would name that folder instead of a file.
    bool dot = at - start == 1 && name[start] == '.';
    if (dot && at == length) return NAME_CURRENT_FOLDER;
    int fault = dot ? NAME_FINE : ComponentFault(name + start, at - start);
    if (fault != NAME_FINE) return fault;
    start = ++at;
  }
  return NAME_FINE;
}

int CleanEntryName(char* name, int length) {
  int from = (length > 0 && IsNameSeparator(name[0])) ? 1 : 0;
  int to = 0;
  bool componentStart = true;
  while (from < length) {
    if (componentStart && name[from] == '.' && from + 1 < length && IsNameSeparator(name[from + 1])) {
      from += 2;
      continue;
    }
    int n = NameCharLength(name, from, length);
    componentStart = n == 1 && IsNameSeparator(name[from]);
    for (int i = 0; i < n; ++i) name[to++] = name[from++];
  }
  name[to] = 0;
  return to;
}
