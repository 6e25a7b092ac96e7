// Local entries: reading the header and name, folder and file entries, the
// overwrite policy and the password check.
#include "extract/extract.h"
#include "errors/errors.h"
#include "errors/format.h"
#include "container/container.h"
#include "decode/decode.h"
#include "platform/display.h"
#include "startup/startup.h"
#include "ui/ui.h"

int Encrypted;
int HasDataDescriptor;
int OverwriteWithoutPrompt;

void RefuseUnsafeName(const char* name, int length) {
  if (!IsUnsafeEntryName(name, length)) return;
  Report(MSG_UNSAFE_NAME, name);
}

bool ConfirmOverwrite() {
  if (OverwriteWithoutPrompt) return true;
  // Most targets do not exist yet. Making the file where nothing of its name
  // exists answers the question without a probe, which costs as much as the
  // creation on some systems. An encrypted entry's file waits for its
  // password check.
  if (!Encrypted && CreateNewOutputFile()) return true;
  // A folder of the same name leads to the question as well.
  if (!PathExists(EntryPath, 0)) {
    // Folders first, then the password: a folder taken on trust that has
    // gone since is made again before the password is asked for.
    if (Encrypted) ConfirmEntryFolder();
    return true;
  }
  RefreshMeter();
  CopyText(DisplayPath, EntryPath, sizeof DisplayPath);
  int answer = Ask(MSG_OVERWRITE_QUESTION, MB_YESNOCANCEL, DisplayPath);
  if (answer == IDCANCEL) {
    RaiseRunFailure(MSG_OVERWRITE_QUESTION, 0, nullptr);
    AbortToRecoveryPoint(ABORT_CANCELLED);
  }
  // 0: the box could not be shown. Taken as No, the run would skip the file
  // and report success; it ends the run as at the disk questions.
  if (answer == 0) AbortRun();
  if (answer != IDYES) ExitOutcome = EXIT_FILES_KEPT;
  return answer == IDYES;
}

static void ProcessFolderEntry() {
  // "./" names the target folder itself, which the files create.
  if (EntryPath[0]) CreateFolders();
  // An empty deflated stream under a folder name is passed over; a folder
  // entry that claims uncompressed data keeps it in place, and the walker
  // then meets that data as the next signature.
  if (LocalEntryHeader.uncompressedSize == 0) SkipArchiveBytes(LocalEntryHeader.compressedSize);
}

static void ProcessFileEntry() {
  BuildEntryPath();
  // The folders exist before the question, also when the file is declined.
  CreateFolders();
  bool wanted = EntryDataWanted(ConfirmOverwrite(), Encrypted);
  if (!wanted) {
    SkipArchiveBytes(LocalEntryHeader.compressedSize);
    return;
  }
  // Checked before the output file is created, so an existing file is left
  // untouched by a wrong password.
  if (Encrypted && !VerifyEntryPassword()) Report(Password ? MSG_WRONG_PASSWORD : MSG_NO_PASSWORD);
  ExtractEntry();
}

void ProcessLocalEntry() {
  ReadRecordPart(&LocalEntryHeader, sizeof LocalEntryHeader, READ_LOCAL_HEADER_NEXT_DISK,
                 READ_LOCAL_HEADER);
  WORD flags = LocalEntryHeader.flags;
  Encrypted = (flags & ENTRY_FLAG_ENCRYPTED) ? 1 : 0;
  HasDataDescriptor = (flags & ENTRY_FLAG_DESCRIPTOR) ? 1 : 0;
  WORD nameLength = LocalEntryHeader.nameLength;
  if (nameLength > MAX_ENTRY_NAME) Report(MSG_NAME_TOO_LONG);
  ReadEntryName(nameLength, EntryPath);
  SkipArchiveBytes(LocalEntryHeader.extraLength);
  CopyText(DisplayPath, EntryPath, sizeof DisplayPath);
  RaiseEntryRead({&LocalEntryHeader, EntryPath});
  // Before anything is created for the entry; the stored length counts, so
  // a name with a NUL inside is not taken for the part in front of it.
  RefuseUnsafeName(EntryPath, nameLength);
  bool isFolder = IsFolderName(EntryPath, nameLength);
  // Written inside the target folder whatever it is, also when it is empty
  // (the current folder): "/docs/a.txt" as "docs/a.txt", "./a" as "a".
  CleanEntryName(EntryPath, nameLength);
  if (isFolder)
    ProcessFolderEntry();
  else
    ProcessFileEntry();
  if (HasDataDescriptor) SkipArchiveBytes(DATA_DESCRIPTOR_SIZE);
}
