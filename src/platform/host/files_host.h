// What the rooms of the POSIX file layer share (platform/files.h over
// POSIX): files_host.cpp (the write mode, errors, reset), paths_host.cpp
// (paths, drives, labels), confined_host.cpp (the guarded writes),
// io_host.cpp (read-ahead, gathered writes, the handles' calls),
// find_host.cpp (finding names) and dostime_host.cpp (file times). Inside
// platform/host/ only.
#pragma once

#include <string>
#include <vector>

#include "platform/host/host.h"

// files_host.cpp: the write mode in force (HostSetWriteMode), and the Win32
// error the last failed folder call stands for.
extern HostWriteMode WriteMode;
extern DWORD LastError;
DWORD ErrorFromErrno(int error);

// paths_host.cpp: whether s[i] is a separator of the code page's text
// (next: where the character after it starts); a relative name as the
// host names it (decoded from the code page when HostDecodeNames is on);
// labels and name decoding back to their defaults.
bool IsSeparatorAt(const std::string& s, size_t i, size_t& next);
std::string HostName(const std::string& name);
void ResetPaths();

// confined_host.cpp: the components of a path a guarded mode accepts; a
// file made in a guarded mode; the folder kept open for the next one let go.
bool RelativeParts(const char* path, std::vector<std::string>& parts);
HFILE GuardedCreate(LPCSTR path, bool mustBeNew);
void ForgetParentFolder();

// find_host.cpp: a file opened for reading whatever the case of its name.
int OpenIgnoringCase(const std::string& host);

// io_host.cpp: a handle whose bytes are counted and dropped, and whether a
// handle is one; the bytes a handle gathered written before a call that
// needs them (false when they could not be); gathered bytes, the hooks and
// the count back to their defaults.
HFILE DiscardedFile();
bool IsDiscarded(HFILE file);
bool SettleGathered(int file);
void ResetIo();
