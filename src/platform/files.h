// The engine's files, folders and disks: every call the start-up checks, the
// walker, the decoder and the entry output make to reach the file system.
// Boxes go through Report and Ask (errors/errors.h), the rest of the
// program's system calls (memory, text, start-up) keep their Win32 names.
//
// Windows: inline over the Win32 calls (files_win.h), so the stub makes the
// calls it always made and no function of this layer exists in it.
// Host: src/platform/host/ implements them over POSIX for the builder's test
// and extract; the unit tests link a scriptable fake instead
// (tests/support/). Paths keep their Windows form on both.
#pragma once

#include "platform/win32.h"

#ifdef _WIN32
#include "platform/files_win.h"
#else

// A file opened for reading (its own .EXE, a volume): HFILE_ERROR when it
// cannot be opened. Others may write to it while open only when asked.
HFILE FileOpenToRead(const char* path, bool othersMayWrite);
// Up to count bytes; fewer at the end of the file, HFILE_ERROR on failure.
UINT FileRead(HFILE file, void* buffer, UINT count);
// The new position from FILE_BEGIN, FILE_CURRENT or FILE_END; -1 on failure.
LONG FileSeek(HFILE file, LONG offset, int origin);
// A file made for an entry, for reading and writing: an existing file of
// the name is emptied, unless mustBeNew, which fails wherever the name is
// in use. HFILE_ERROR on failure.
HFILE FileCreate(const char* path, bool mustBeNew);
// The bytes written: count, fewer when the disk is full, or HFILE_ERROR.
UINT FileWrite(HFILE file, const void* bytes, UINT count);
// Stamps every time of the file with a DOS date and time of local time;
// a stamp the system cannot convert leaves the file's times as they are.
void FileStamp(HFILE file, WORD dosDate, WORD dosTime);
void FileClose(HFILE file);
// Gives the closed file temporary, which lies in target's folder, the name
// target: a file of that name is removed first (not every system has a
// rename that replaces). False when the name cannot be taken; temporary
// then stays.
bool FileReplace(const char* temporary, const char* target);
// Removes a file the program made.
void FileDelete(const char* path);

// Whether an item matches path ("*" and "?" are wildcards, as the system
// takes them), and what the first match is.
bool FindName(const char* path, WIN32_FIND_DATAA* found);
// Makes one folder; on failure nameTaken (when not null) says whether the
// name was in use.
bool MakeFolder(const char* path, bool* nameTaken);
// FILE_ATTRIBUTE_* of an item, INVALID_FILE_ATTRIBUTES when it is missing.
DWORD PathAttributes(const char* path);
// Whether the drive of root ("X:\") exists.
bool DriveExists(const char* root);
// The label of the disk in the drive of root; false with no readable disk.
bool ReadVolumeLabel(const char* root, char* label, DWORD size);

#endif
