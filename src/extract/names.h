// The entry-name rule, shared by the stub and the builder: names that must
// not be written under the target folder. Self-contained (no program state,
// no system calls), so the builder compiles names.cpp as it stands.
#pragma once

// Why a name is refused; NAME_FINE when it may be written.
enum NameFault {
  NAME_FINE,
  NAME_EMPTY,            // no bytes at all
  NAME_CONTROL_CHAR,     // a byte below 32, an embedded NUL included
  NAME_ABSOLUTE,         // a leading separator: the root of a drive, or "\\server"
  NAME_COLON,            // a drive ("C:x") or a stream ("a.txt:s")
  NAME_RESERVED_CHAR,    // < > " | ? *: wildcards of the system's probes, or not creatable
  NAME_EMPTY_COMPONENT,  // "a//b"
  NAME_CURRENT_FOLDER,   // a "." component
  NAME_PARENT_FOLDER,    // "..", and forms like ".. " or "..." that the system trims to ".."
  NAME_TRAILING_DOT,     // a component ending in "." or " ", which the system strips
  NAME_DEVICE,           // CON, NUL, COM1, CONIN$, ... with any extension
};

// The fault of the first length bytes of name (the length stored in the
// record, so a NUL inside the name counts). A name ending with one separator
// is a folder entry and fine as such.
int EntryNameFault(const char* name, int length);
inline bool IsUnsafeEntryName(const char* name, int length) {
  return EntryNameFault(name, length) != NAME_FINE;
}
