// Spanned sets: moving ArchiveFile to the volume file of another disk.
//
// Every disk of a set carries a volume label "PKBACK#", a space or a ".",
// and the disk's number. The set's drive is the drive the self-extractor was
// started from. Before a volume file is opened the user is made to put the
// wanted disk in that drive: a label without a number asks MSG_WRONG_DISK
// (Abort, Retry, Ignore), a label with another number asks MSG_INSERT_DISK
// (OK, Cancel).
// Every turn of these loops shows a box, so no archive, however damaged,
// can make the program go round without the user's say; Abort and Cancel
// leave the run, or the program at start-up, and so does a box that could
// not be shown at all.
#include "extract/extract.h"
#include "errors/errors.h"
#include "errors/format.h"
#include "container/container.h"
#include "startup/startup.h"
#include "ui/ui.h"

WORD CurrentDisk = 1;

enum { LABEL_BUFFER = 32, VOLUME_PREFIX_LENGTH = 7 };
static const char VolumePrefix[] = "PKBACK#";

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

WORD ReadVolumeNumber(char drive) {
  char root[4] = {drive, ':', '\\', 0};
  char label[LABEL_BUFFER] = {};
  if (!ReadVolumeLabel(root, label, sizeof label))
    return NO_VOLUME_NUMBER;
  label[LABEL_BUFFER - 1] = 0;
  // The prefix is compared byte by byte: case matters.
  for (int i = 0; i < VOLUME_PREFIX_LENGTH; ++i)
    if (label[i] != VolumePrefix[i]) return NO_VOLUME_NUMBER;
  // The number must be set off from the prefix by a space or a ".".
  const char* p = label + VOLUME_PREFIX_LENGTH;
  while (*p && *p != ' ' && *p != '.') ++p;
  while (*p && !IsDigit(*p)) ++p;
  if (!*p) return NO_VOLUME_NUMBER;
  WORD number = 0;
  for (; IsDigit(*p); ++p) number = (WORD)(number * 10 + (*p - '0'));
  return number;
}

// The volume file: the own path with its extension replaced. The last "."
// of the whole path is taken (a dot in a folder name counts only when the
// file name has none); a path without any "." gets the extension appended.
static void BuildVolumePath(char* path, int size, int exe) {
  CopyText(path, OwnPath, size);
  int end = TextLength(path);
  for (int i = end - 1; i >= 0; --i) {
    if (path[i] == '.') {
      end = i;
      break;
    }
  }
  path[end] = 0;
  AppendText(path, exe ? ".EXE" : ".ZIP", size);
}

// Asks for a disk until the drive's label carries a number, or the user
// takes the disk in the drive with Ignore. Returns the number to go by.
static WORD WaitForNumberedDisk(char drive, WORD disk) {
  for (;;) {
    WORD number = ReadVolumeNumber(drive);
    if (number != NO_VOLUME_NUMBER) return number;
    int answer = Ask(MSG_WRONG_DISK, MB_ICONQUESTION | MB_ABORTRETRYIGNORE, (int)disk);
    // 0: the box could not be shown. Taken as Retry, it would go round
    // without the user; it counts as Abort.
    if (answer == IDABORT || answer == 0) AbortAfterQuestion(MSG_WRONG_DISK);
    if (answer == IDIGNORE) return disk;
  }
}

void OpenVolume(WORD disk, int exe) {
  // Nothing on the disk is held open while the disk may change.
  if (ArchiveFile) {
    FileClose(ArchiveFile);
    ArchiveFile = 0;
  }
  char drive = OwnPath[0];
  for (;;) {
    CurrentDisk = WaitForNumberedDisk(drive, disk);
    if (CurrentDisk == disk) break;
    char driveName[3] = {drive, ':', 0};
    RaiseDiskWanted({disk, CurrentDisk});
    if (Ask(MSG_INSERT_DISK, MB_OKCANCEL, (int)disk, driveName) != IDOK) AbortAfterQuestion(MSG_INSERT_DISK);
  }
  char path[ENTRY_PATH_BUFFER];
  BuildVolumePath(path, sizeof path, exe);
  HFILE file = FileOpenToRead(path, false);
  if (file == HFILE_ERROR) ReportHeaderCorrupt();
  ArchiveFile = file;
}
