// What the rooms of the POSIX file layer share (platform/files.h over
// POSIX): files_host.cpp (the write modes, the reset), paths_host.cpp
// (paths, drives, labels), confined_host.cpp (the confined writes),
// io_host.cpp (read-ahead, gathered writes, the handles' calls),
// find_host.cpp (finding names) and dostime_host.cpp (file times). Inside
// platform/host/ only.
#pragma once

#include <string>
#include <vector>

#include "platform/host/host.h"

// What a write mode (host.h) does: the engine's writes go to its calls, and
// its flags say how the reads and look-ups differ. The modes' table is in
// files_host.cpp; HostSetWriteMode chooses one (Writes), and nothing else
// asks which mode is in force.
struct WriteModeCalls {
  HFILE (*create)(const char* path, bool mustBeNew);      // HFILE_ERROR on failure
  bool (*makeFolder)(const char* path, bool& nameTaken);  // nameTaken: set on failure
  bool (*replace)(const char* temporary, const char* target);
  void (*remove)(const char* path);
  bool readsAhead;         // a file opened for reading reads ahead
  bool gathers;            // the file made last gathers what is written to it
  bool hidesRelative;      // a relative name is never found: nothing was made
  bool findsLinksAsNames;  // a symbolic link's attributes are its own, not its target's
};
extern const WriteModeCalls* Writes;

// paths_host.cpp: whether s[i] is a separator of the code page's text
// (next: where the character after it starts); a relative name as the
// host names it (decoded from the code page when HostDecodeNames is on);
// labels and name decoding back to their defaults.
bool IsSeparatorAt(const std::string& s, size_t i, size_t& next);
std::string HostName(const std::string& name);
void ResetPaths();

// confined_host.cpp: the components of a path that the modes confined and
// discarded accept, for a folder and for a file (no separator at its end);
// the folder kept open for the next confined write let go; the confined
// mode's calls.
bool RelativeParts(const char* path, std::vector<std::string>& parts);
bool RelativeFileParts(const char* path, std::vector<std::string>& parts);
void ForgetParentFolder();
HFILE CreateConfined(const char* path, bool mustBeNew);
bool MakeFolderConfined(const char* path, bool& nameTaken);
bool ReplaceConfined(const char* temporary, const char* target);
void RemoveConfined(const char* path);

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
