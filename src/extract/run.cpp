// Extraction run and record walker.
//
// The walker reads the appended archive strictly front to back, driven by
// the 4-byte signature in front of each record; it never consults the
// central directory to find entries. Records are read with one _lread per
// fixed-size part straight into the process-wide structures, and whatever is
// not needed is passed over with relative seeks. The file position of
// ArchiveFile is the only cursor. In a spanned set every read and skip that
// meets the end of a volume file goes on at the start of the next disk's.
#include "extract/extract.h"
#include "decode/decode.h"
#include "errors/errors.h"
#include "errors/format.h"
#include "container/container.h"
#include "startup/startup.h"

HFILE ArchiveFile;
HFILE OutputFile;
int Extracting;
LocalHeaderRecord LocalEntryHeader;
CentralHeaderRecord CentralEntryHeader;
EndRecordRecord EndRecord;
char EntryPath[ENTRY_PATH_BUFFER];
char DisplayPath[ENTRY_PATH_BUFFER];

// The run's recovery point; runs never overlap, so one instance serves all.
static RecoveryPoint RunRecovery;

// What the walker does with a record signature.
enum WalkAction {
  WALK_LOCAL,        // a local entry: process it
  WALK_CENTRAL,      // skip one central directory record
  WALK_END_RECORD,   // read the end record; the walk ends
  WALK_STOP,         // the walk ends here, nothing more is read
  WALK_IGNORE,       // pass over these 4 bytes
  WALK_INVALID,      // MSG_INVALID_HEADER
};

// One row per known signature: the action outside and inside a spanned set.
// A spanned set stops at the first central header, so the disks that hold
// only the central directory are never asked for; it also tolerates the
// spanning marker and stray bytes between records.
struct SignatureAction {
  int signature;
  BYTE unspanned;
  BYTE spanned;
};
static const SignatureAction SignatureActions[] = {
  {SIG_LOCAL, WALK_LOCAL, WALK_LOCAL},
  {SIG_DESCRIPTOR, WALK_INVALID, WALK_IGNORE},
  {SIG_CENTRAL, WALK_CENTRAL, WALK_STOP},
  {SIG_END, WALK_END_RECORD, WALK_END_RECORD},
  {SIG_SPANNED_ONE, WALK_IGNORE, WALK_IGNORE},
};
// Anything else: invalid outside a spanned set, passed over in 4-byte steps
// inside one (the walker never searches byte by byte).
static const SignatureAction UnknownSignature = {-1, WALK_INVALID, WALK_IGNORE};

static int ActionFor(const BYTE* signature) {
  const SignatureAction* row = &UnknownSignature;
  for (unsigned i = 0; i < sizeof SignatureActions / sizeof SignatureActions[0]; ++i) {
    if (SignatureIs(signature, SignatureActions[i].signature)) {
      row = &SignatureActions[i];
      break;
    }
  }
  return SpannedSet ? row->spanned : row->unspanned;
}

void SkipArchiveBytes(DWORD count) {
  // Sizes are unsigned 32-bit; a relative seek takes a signed offset. Skip
  // in steps that stay positive, so that a size above 2 GiB in a damaged
  // header moves forward (and ends at a short read) instead of back into
  // records already read, which would walk them again without end.
  while (count > 0x7FFFFFFF) {
    FileSeek(ArchiveFile, 0x7FFFFFFF, FILE_CURRENT);
    count -= 0x7FFFFFFF;
  }
  if (count == 0) return;
  LONG at = FileSeek(ArchiveFile, (LONG)count, FILE_CURRENT);
  if (!SpannedSet) return;
  // A seek runs past the end of a volume file without notice. In a spanned
  // set the bytes beyond it are passed over on the next disk, as entry data
  // continue there.
  LONG end = FileSeek(ArchiveFile, 0, FILE_END);
  if (at <= end) {
    FileSeek(ArchiveFile, at, FILE_BEGIN);
    return;
  }
  OpenVolume((WORD)(CurrentDisk + 1), SpannedExe);
  SkipArchiveBytes((DWORD)(at - end));
}

void ReadRecordPart(void* record, UINT size, int spannedCode, int plainCode) {
  UINT got = FileRead(ArchiveFile, record, size);
  if (got == size) return;
  if (!SpannedSet) ReportReadError(plainCode);
  // Only a clean end of the volume file moves to the next disk. A read that
  // failed (a bad sector, a disk pulled out) is an error: taken for the end
  // of the disk, it would drop the rest of the disk's entries and still end
  // with success. It shows the code of a spanned set's read.
  if (got == (UINT)HFILE_ERROR) ReportReadError(spannedCode);
  // The volume ended inside the record, where another tool may cut a set:
  // the rest follows from the start of the next volume, as entry data do.
  OpenVolume((WORD)(CurrentDisk + 1), SpannedExe);
  UINT rest = size - got;
  if (FileRead(ArchiveFile, (BYTE*)record + got, rest) != rest) ReportReadError(spannedCode);
}

void ReadEntryName(int count, char* buffer) {
  ReadRecordPart(buffer, (UINT)count, READ_ENTRY_NAME, READ_ENTRY_NAME);
  buffer[count] = 0;
}

void SkipCentralRecord() {
  ReadRecordPart(&CentralEntryHeader, sizeof CentralEntryHeader, READ_CENTRAL_HEADER,
                 READ_CENTRAL_HEADER);
  // The name is only skipped, but a long one is refused all the same.
  if (CentralEntryHeader.nameLength > MAX_ENTRY_NAME) Report(MSG_NAME_TOO_LONG);
  ReadEntryName(CentralEntryHeader.nameLength, EntryPath);
  SkipArchiveBytes(CentralEntryHeader.extraLength);
  SkipArchiveBytes(CentralEntryHeader.commentLength);
}

void ReadEndRecord() {
  ReadRecordPart(&EndRecord, sizeof EndRecord, READ_END_RECORD, READ_END_RECORD);
  SkipArchiveBytes(EndRecord.commentLength);
}

void WalkRecords() {
  for (;;) {
    BYTE signature[4];
    ReadRecordPart(signature, sizeof signature, READ_SIGNATURE_NEXT_DISK, READ_SIGNATURE);
    switch (ActionFor(signature)) {
      case WALK_LOCAL:
        ProcessLocalEntry();
        break;
      case WALK_CENTRAL:
        SkipCentralRecord();
        break;
      case WALK_END_RECORD:
        ReadEndRecord();
        return;
      case WALK_STOP:
        return;
      case WALK_IGNORE:
        break;
      default:
        Report(MSG_INVALID_HEADER);
    }
  }
}

// Positions ArchiveFile at the first record of the archive.
static void PositionAtArchive() {
  if (SpannedSet) OpenVolume(1, SpannedExe);
  // ".ZIP" volumes hold archive data from their first byte; the archive
  // inside the own file (".EXE" volumes or no spanning) starts at zipOffset.
  if (SpannedSet && !SpannedExe) return;
  DWORD zipOffset = SfxHeader().zipOffset;
  if ((DWORD)FileSeek(ArchiveFile, (LONG)zipOffset, FILE_BEGIN) != zipOffset)
    Report(MSG_IO_ERROR);
}

int RunExtraction() {
  Extracting = 1;
  int code = ESTABLISH_RECOVERY_POINT(RunRecovery);
  if (code != 0) {
    // Back from an abort: the partly written file stays on disk as far as it
    // got, without its time stamp. A replacement that did not prove right
    // goes, and the file it was to replace stays as it was.
    if (OutputFile) {
      FileClose(OutputFile);
      OutputFile = 0;
    }
    if (ReplacingFile) {
      FileDelete(ReplacementPath);
      ReplacingFile = 0;
    }
    ReleaseInflateTables();
    SetCursor(ArrowCursor);
    Extracting = 0;
    LeaveRecoveryPoint(&RunRecovery);
    return code;
  }
  SetCursor(WaitCursor);
  ForgetKnownFolders();
  PositionAtArchive();
  WalkRecords();
  SetCursor(ArrowCursor);
  Extracting = 0;
  LeaveRecoveryPoint(&RunRecovery);
  return 0;
}
