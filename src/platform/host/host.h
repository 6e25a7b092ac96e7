// The POSIX host under the engine (the builder's test and extract): its
// settings, and the boxes the engine shows. The engine's files, folders and
// disks are platform/files.h; the Posix* calls below are their POSIX
// implementation, which posix_host.cpp binds to the engine's names and the
// tests' fake (tests/support/) wraps in its scripting. Host only.
#pragma once

#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/files.h"

struct SfxHeaderRecord;

// One message box the engine showed. A box of a catalogue text (Ask,
// Report) carries its name and its arguments as its conversions render
// them, in order (a read error's site last); a box of a fixed text has
// message -1 and no arguments.
struct HostBox {
  std::string text;
  std::string caption;
  unsigned style = 0;
  HWND owner = nullptr;
  int message = -1;
  std::vector<std::string> args;
};

// Shows a box: MessageBoxA and the boxes of catalogue texts come here. The
// POSIX host asks HostBoxAnswerer (null: IDOK for MB_OK and MB_OKCANCEL,
// IDYES for MB_YESNO and MB_YESNOCANCEL, IDABORT for MB_ABORTRETRYIGNORE).
int HostShowBox(const HostBox& box);
int HostDefaultAnswer(unsigned style);
extern int (*HostBoxAnswerer)(const HostBox& box);
// The text of a catalogue box composed again from its arguments.
std::string HostMessageText(int message, const std::vector<std::string>& args);
// The form a user knows a path of the program's by (the builder: the file
// it was given for the own path, a path below the folder it extracts into
// for an output path). Set, a catalogue box whose first argument is such a
// path shows that form in its text; null (the default): the program's path.
extern std::string (*HostShownPath)(const char* programPath);

// The engine's events (platform/events.h). The host keeps the last failure
// raised since HostResetEvents, and hands each event to its listener (null:
// none).
struct HostFailure {
  bool raised = false;
  MessageId message = MessageId();  // means nothing when fixedText
  bool fixedText = false;           // a box of a fixed text, not of the catalogue
  int site = 0;                     // a read error's site
  WORD disk = 0;
  std::string entry;                // the entry the walker read last
};
extern HostFailure HostLastFailure;
struct HostEventListeners {
  void (*failure)(const FailureEvent& event) = nullptr;
  void (*entryRead)(const EntryReadEvent& event) = nullptr;
  void (*diskWanted)(const DiskWantedEvent& event) = nullptr;
};
extern HostEventListeners HostEvents;
// No failure kept, no listener.
void HostResetEvents();

// Folder that holds the drives that HostMapDrive did not map: "C:\x" is
// <folder>/C/x, "\\server\share" <folder>/UNC/server/share. Empty (the
// default): such drives are not there.
void HostSetDrivesFolder(const std::string& folder);
const std::string& HostDrivesFolder();
// Drive X is this folder.
void HostMapDrive(char letter, const std::string& folder);
// Host path of a program path, as the file calls see it ("" for a drive
// that is not there).
std::string HostPath(const char* path);

// The code page GetACP reports (1252 by default): the double-byte lead
// bytes of CharNextA and of the path separators follow it.
void HostSetCodePage(UINT codePage);
// Relative paths (an extraction's entries) are bytes of that code page:
// when on, they are decoded to UTF-8 for the host's file system, so names
// come out as a Windows of that code page shows them. Off by default.
void HostDecodeNames(bool on);

// Volume labels as ReadVolumeLabel reports them. A drive whose folder
// exists has an empty label until one is set; a null label makes the call
// fail (no disk in the drive).
void HostSetVolumeLabel(char drive, const char* label);

// Where the engine's writes (FileCreate, MakeFolder) may land. The
// builder's extract and test commands choose one of the last two; a path
// that is not relative (a drive, a leading separator) is then refused, and
// so is a ".." component.
enum HostWriteMode {
  HOST_WRITES_ANYWHERE,   // every path as HostPath maps it (the default)
  HOST_WRITES_CONFINED,   // below the current directory only, never through a
                          // symbolic link; a file replaces the name it lands on
  HOST_WRITES_DISCARDED,  // nothing is created or found; written bytes are
                          // counted and dropped
};
void HostSetWriteMode(HostWriteMode mode);
// In the last two modes a file opened for reading reads ahead 128 KiB. In
// the confined mode the file made last gathers what FileWrite takes into
// 128 KiB before it writes, and writes the rest before FileStamp, FileSeek,
// FileRead or FileClose on it. A write that fails while FileWrite runs
// fails that FileWrite; one that fails after the last FileWrite of the
// bytes calls this (null: the call that wrote them fails).
extern void (*HostGatheredWriteFailed)(HFILE file);
// Called with the program's path and errno when FileOpenToRead fails
// (null: nothing). A name is found whatever the case of its ASCII letters,
// as on Windows.
extern void (*HostOpenFailed)(const char* path, int error);
// Bytes that FileWrite accepted since the last HostResetFiles.
extern unsigned long long HostBytesWritten;

// The headless window side (platform/host/display_host.cpp).
// Passes encrypted file entries' data over undecoded (EntryDataWanted): for
// a check without a password. Off by default.
void HostSetEncryptedDataPassedOver(bool on);
// The status line's text as ShowStatusText last set it.
extern char HostEntryStatus[ENTRY_STATUS_BUFFER];
// What the meter would have received.
struct HostMeterLogRecord {
  int positionsSent;    // METER_SETPOS messages the meter would have received
  WORD lastPosition;    // the last of them
  char lastCaption[ENTRY_STATUS_BUFFER];  // the caption the meter painted with the last of them
};
extern HostMeterLogRecord HostMeterLog;

// Loads a configuration header where the program reads it (SfxHeader), as
// Windows' loader would with the image: the builder's test, extract and
// inspect load a finished file's.
void HostLoadSfxHeader(const SfxHeaderRecord& header);

// Labels, write mode, name decoding, gathered bytes and the counters above
// back to their defaults (the drives folder and mapped drives stay).
void HostResetFiles();

// The engine's file calls over POSIX, as platform/files.h describes them.
HFILE PosixFileOpenToRead(const char* path, bool othersMayWrite);
UINT PosixFileRead(HFILE file, void* buffer, UINT count);
LONG PosixFileSeek(HFILE file, LONG offset, int origin);
HFILE PosixFileCreate(const char* path, bool mustBeNew);
UINT PosixFileWrite(HFILE file, const void* bytes, UINT count);
void PosixFileStamp(HFILE file, WORD dosDate, WORD dosTime);
void PosixFileClose(HFILE file);
bool PosixFileReplace(const char* temporary, const char* target);
void PosixFileDelete(const char* path);
bool PosixFindName(const char* path, WIN32_FIND_DATAA* found);
bool PosixMakeFolder(const char* path, bool* nameTaken);
DWORD PosixPathAttributes(const char* path);
bool PosixDriveExists(const char* root);
bool PosixReadVolumeLabel(const char* root, char* label, DWORD size);

// Memory blocks of LocalAlloc and GlobalAlloc: a handle is the block's
// address, for fixed and movable blocks alike.
void* HostAllocate(size_t bytes, bool zero);
