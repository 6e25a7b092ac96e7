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
// - a leading separator (an absolute path, or a UNC path "\\server\share");
// - a ":" anywhere (a drive "C:evil", or a stream "a.txt:s");
// - < > " ? *: wildcards of FindFirstFileA on NT, so the existence probes
//   would match other items; | cannot be created. A | right after a byte of
//   128 or more is left alone: in the double-byte code pages it is the
//   second byte of a character (Shift-JIS 0x83 0x7C), and the system refuses
//   a real one at creation anyway. The other characters are below 0x40 and
//   never second bytes;
// - an empty component ("a//b"), a "." component, and a component ending in
//   a dot or a blank, which the system strips ("a." is written as "a");
//   components made of dots and blanks with two dots or more count as "..";
// - a reserved device name as a component, in any case, with or without an
//   extension or blanks before it: CON, NUL, AUX, PRN, COM1-9, LPT1-9 (also
//   with the superscript digits 1, 2, 3 of code page 1252, which the system
//   takes as devices too), CONIN$, CONOUT$, CLOCK$.
// One separator at the very end marks a folder entry and is fine.
#include "extract/names.h"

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
  if (length == 1 && start[0] == '.') return NAME_CURRENT_FOLDER;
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

int EntryNameFault(const char* name, int length) {
  if (length <= 0) return NAME_EMPTY;
  if (IsNameSeparator(name[0])) return NAME_ABSOLUTE;
  int start = 0;
  for (int at = 0; at <= length; ++at) {
    if (at < length && !IsNameSeparator(name[at])) {
      int fault = CharacterFault(name, at);
      if (fault != NAME_FINE) return fault;
      continue;
    }
    // The end of a component. After a final separator nothing follows.
    if (at == length && start == length) break;
    int fault = ComponentFault(name + start, at - start);
    if (fault != NAME_FINE) return fault;
    start = at + 1;
  }
  return NAME_FINE;
}
