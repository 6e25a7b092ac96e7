// Spanned sets: moving ArchiveFile to the volume file of another disk.
//
// For now the disk in the drive is taken as the wanted one: there is no
// label check and no prompt to change disks yet.
#include "extract/extract.h"
#include "errors/errors.h"
#include "errors/format.h"
#include "startup/startup.h"

WORD CurrentDisk = 1;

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

void OpenVolume(WORD disk, int exe) {
  // Nothing on the disk is held open while the disk may change.
  if (ArchiveFile) {
    _lclose(ArchiveFile);
    ArchiveFile = 0;
  }
  char path[ENTRY_PATH_BUFFER];
  BuildVolumePath(path, sizeof path, exe);
  HFILE file = _lopen(path, OF_READ | OF_SHARE_DENY_WRITE);
  if (file == HFILE_ERROR) ReportHeaderCorrupt();
  ArchiveFile = file;
  CurrentDisk = disk;
}
