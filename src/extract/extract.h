// The archive extraction engine: run and record walker, local entries,
// entry output, target paths and spanned sets.
#pragma once

#include "platform/display.h"
#include "platform/events.h"
#include "platform/files.h"
#include "extract/records.h"
#include "extract/names.h"

extern HFILE ArchiveFile;         // own file, or the current volume
extern HFILE OutputFile;          // 0 when no file is open
extern int Extracting;            // 1 while a run is under way
extern LocalHeaderRecord LocalEntryHeader;
extern CentralHeaderRecord CentralEntryHeader;
extern EndRecordRecord EndRecord;
extern char EntryPath[ENTRY_PATH_BUFFER];
extern char DisplayPath[ENTRY_PATH_BUFFER];
extern char UnzipFolder[261];
extern int Encrypted;             // current entry enciphered (SFX_ASK_PASSWORD before the first)
extern int HasDataDescriptor;
extern int OverwriteWithoutPrompt;
extern DWORD EntriesDone;
extern WORD CurrentDisk;

// Run and walker: RunExtraction returns 0, or the abort code (1 or 2).
int RunExtraction();
void WalkRecords();
void ReadEntryName(int count, char* buffer);
void SkipCentralRecord();
void ReadEndRecord();
// Reads one record part of size bytes. A short read is the given read-error
// code; in a spanned set it moves to the next disk first and reads the rest
// of the part there (plainCode outside a spanned set, spannedCode after a
// second short read or a read that failed in a spanned set).
void ReadRecordPart(void* record, UINT size, int spannedCode, int plainCode);
// Passes over count bytes of ArchiveFile (forward only; not checked), in a
// spanned set on the next disks too.
void SkipArchiveBytes(DWORD count);

// Local entries.
void ProcessLocalEntry();
bool ConfirmOverwrite();

// Entry output.
void ExtractEntry();
// Makes OutputFile: the entry's file where nothing of its name exists, else
// a replacement beside it (ReplacingFile set, ReplacementPath its name) that
// takes the name when the entry's data proved right.
void CreateOutputFile();
extern int ReplacingFile;
extern char ReplacementPath[ENTRY_PATH_BUFFER];
// The entry's file, made only where nothing of its name exists; false, and
// nothing made, otherwise or on any failure.
bool CreateNewOutputFile();
void CheckWrite(int written);
// Writes the OutputSink's bytes to OutputFile with their CRC, never past the
// size the entry's header states (EntryBytesWritten counts them).
void WriteSinkBlock();
extern DWORD EntryBytesWritten;
void SetEntryTime();
void FormatEntryStatus(char* text);   // text holds ENTRY_STATUS_BUFFER bytes
void ShowEntryName();

// The failure event of an error box about to be shown (platform/events.h):
// its message (or fixed text) and read site, with the disk in use and the
// entry read last.
inline void RaiseRunFailure(MessageId message, int site, const char* fixedText) {
  RaiseFailure({message, fixedText, site, CurrentDisk, DisplayPath});
}

// Paths.
bool IsSeparator(char c);            // "\\" or "/"
// Ends the run with MSG_UNSAFE_NAME naming the entry when the name's stored
// bytes break the name rule (extract/names.h).
void RefuseUnsafeName(const char* name, int length);
bool BuildEntryPath();
bool CreateFolders();
// CreateFolders takes the folders of the previous entry's chain as present.
// ForgetKnownFolders starts afresh (every run does); RecheckFolders, when
// the current entry's folders were taken on trust, forgets them and creates
// them again with every probe, and returns true (false: nothing to recheck).
// ConfirmEntryFolder probes the entry's own folder when it was taken on
// trust, and rechecks the chain when it has gone: for a file that is made
// only after a question (an encrypted entry's, after its password).
void ForgetKnownFolders();
bool RecheckFolders();
void ConfirmEntryFolder();
bool PathExists(const char* path, int* isFolder);
bool CreateFolder(const char* path);
bool DriveIsValid(const char* path);
const char* BaseName(const char* path);
void AppendSeparator(char* path);    // path has room for one more byte
void TrimTrailingSeparator(char* path);
bool HasUnsupportedChars(const char* path);
void UseLongFileName(char* path);
bool ChooseDefaultFolder(char* folder);
bool EnvFolder(const char* name, char* folder);
bool WindowsTempFolder(char* folder);
bool EnsureWindowsTemp(char* folder);

// Spanned sets. ReadVolumeNumber gives the disk number in the label of the
// drive's volume, or NO_VOLUME_NUMBER. OpenVolume returns only with
// ArchiveFile open at the start of disk's volume file (".EXE" when exe, else
// ".ZIP") and CurrentDisk equal to disk; the user's Abort or Cancel at its
// questions leaves through AbortRun.
enum { NO_VOLUME_NUMBER = 0xFFFF };
WORD ReadVolumeNumber(char drive);
void OpenVolume(WORD disk, int exe);
