// The entry-name rule, shared by the stub and the builder: names that must
// not be written under the target folder. No program state; the one system
// call is CharNextA (double-byte characters), which the builder takes from
// the host layer, so it compiles names.cpp as it stands.
#pragma once

// Why a name is refused; NAME_FINE when it may be written.
enum NameFault {
  NAME_FINE,
  NAME_EMPTY,            // no bytes at all
  NAME_CONTROL_CHAR,     // a byte below 32, an embedded NUL included
  NAME_ABSOLUTE,         // two leading separators ("\\server"), or a separator alone
  NAME_COLON,            // a drive ("C:x") or a stream ("a.txt:s")
  NAME_RESERVED_CHAR,    // < > " | ? *: wildcards of the system's probes, or not creatable
  NAME_EMPTY_COMPONENT,  // "a//b"
  NAME_CURRENT_FOLDER,   // "." as the last component of a file
  NAME_PARENT_FOLDER,    // "..", and forms like ".. " or "..." that the system trims to ".."
  NAME_TRAILING_DOT,     // a component ending in "." or " ", which the system strips
  NAME_DEVICE,           // CON, NUL, COM1, CONIN$, ... with any extension
};

// The fault of the first length bytes of name (the length stored in the
// record, so a NUL inside the name counts). A name ending with one separator
// is a folder entry and fine as such; one leading separator and "."
// components before a separator are fine too (see CleanEntryName).
int EntryNameFault(const char* name, int length);
// The name as it is written inside the target folder: one leading
// separator dropped and every "." component before a separator removed
// ("./a/./b" gives "a/b", "./" gives ""), in place; returns the new length.
int CleanEntryName(char* name, int length);
// The bytes of the character at name[at] in the system's code page: 2 for a
// double-byte character, else 1.
int NameCharLength(const char* name, int at, int length);
// True when the name's last character is a separator: a folder entry. The
// second byte of a double-byte character is not one.
bool IsFolderName(const char* name, int length);
inline bool IsUnsafeEntryName(const char* name, int length) {
  return EntryNameFault(name, length) != NAME_FINE;
}
