// Entry output: creating the file, moving the entry's data through the
// byte source and output sink, the last partial block, the time stamp and
// the CRC comparison.
#include "extract/extract.h"
#include "errors/errors.h"
#include "errors/format.h"
#include "container/container.h"
#include "decode/decode.h"
#include "ui/ui.h"
#include "platform/display.h"

DWORD EntriesDone;
DWORD EntryBytesWritten;
int ReplacingFile;
char ReplacementPath[ENTRY_PATH_BUFFER];

// Every file of the engine is made where nothing of its name exists; the one
// call site keeps the stub to the one system call.
static HFILE CreateNewFile(const char* path) { return FileCreate(path, true); }

// An existing file is replaced only by data that proved right: the entry is
// written to a new file beside it, under the first free name of "~ox0.tmp"
// to "~ox9.tmp", which takes the file's name once CRC and size agree (a
// wrong password that passes the one-byte check, a damaged entry or an
// abort leave the old file as it was).
static HFILE CreateReplacement() {
  CopyText(ReplacementPath, DisplayPath, sizeof ReplacementPath);
  char* name = (char*)BaseName(ReplacementPath);
  int room = (int)(ReplacementPath + sizeof ReplacementPath - name);
  for (int n = 0; n < 10; ++n) {
    FormatText(name, room, "~ox%d.tmp", n);
    HFILE file = CreateNewFile(ReplacementPath);
    if (file != HFILE_ERROR) {
      ReplacingFile = 1;
      return file;
    }
  }
  return HFILE_ERROR;
}

// The entry's file where nothing of its name exists, else the replacement
// of a file there. A folder or a write-protected file of the name cannot be
// replaced, and a missing folder above the file fails both ways.
static HFILE OpenEntryFile() {
  HFILE file = CreateNewFile(DisplayPath);
  if (file != HFILE_ERROR) return file;
  DWORD attributes = PathAttributes(DisplayPath);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
    return HFILE_ERROR;
  return CreateReplacement();
}

void CreateOutputFile() {
  CopyText(DisplayPath, EntryPath, sizeof DisplayPath);
  HFILE file = OpenEntryFile();
  // A folder taken as present from an earlier entry may have been removed
  // since: it is made again, and the file tried once more.
  if (file == HFILE_ERROR && RecheckFolders()) file = OpenEntryFile();
  if (file == HFILE_ERROR) Report(MSG_CANNOT_CREATE_FILE, DisplayPath);
  OutputFile = file;
}

// The replacement proved right and takes the old file's name. A name that
// cannot be taken (a folder, a write-protected file) is a file that cannot
// be created; the run's recovery removes the replacement. Where the rename
// is a delete and then a move (Windows 95 has no MoveFileEx), the old file
// may be gone when the move fails: the replacement then holds the only copy
// and stays under its temporary name.
static void PutReplacementInPlace() {
  if (!FileReplace(ReplacementPath, DisplayPath)) {
    if (PathAttributes(DisplayPath) == INVALID_FILE_ATTRIBUTES) ReplacingFile = 0;
    Report(MSG_CANNOT_CREATE_FILE, DisplayPath);
  }
  ReplacingFile = 0;
}

bool CreateNewOutputFile() {
  CopyText(DisplayPath, EntryPath, sizeof DisplayPath);
  HFILE file = CreateNewFile(DisplayPath);
  if (file == HFILE_ERROR) return false;
  OutputFile = file;
  return true;
}

void CheckWrite(int written) {
  if (written == HFILE_ERROR || written != OutputSink.fill) Report(MSG_WRITE_ERROR, DisplayPath);
  // Between two writes, never inside one, the user may abort the run.
  if (PumpMessages()) AbortAfterQuestion(MSG_ABORT_QUESTION);
}

// A stored entry: each block read goes to the sink whole, until the entry's
// compressed size is used up. The reads, writes and progress steps are those
// of a byte at a time.
static void CopyStored() {
  while (ByteSource.available > 0 || RefillInput() > 0) {
    SendToSink(ByteSource.readPos, (unsigned)ByteSource.available);
    ByteSource.readPos += ByteSource.available;
    ByteSource.available = 0;
  }
}

// The size the entry's header states, when it states one: with a data
// descriptor (flag bit 3) the local header's sizes may be placeholders.
static bool EntrySizeKnown() { return !HasDataDescriptor; }

static void ReportBadSize() { Report(MSG_BAD_SIZE, DisplayPath, LocalEntryHeader.uncompressedSize); }

// The file has all the bytes it will get: time stamp, then close.
static void FinishOutputFile() {
  SetEntryTime();
  FileClose(OutputFile);
  OutputFile = 0;
}

void WriteSinkBlock() {
  // More output than the header states: the data is damaged or lies about
  // its size. Only the stated bytes are written, so a small entry cannot
  // fill the disk; the file, which holds every byte its header states, is
  // stamped and closed, and the run then ends as for a bad CRC.
  bool tooLong = EntrySizeKnown() &&
                 (DWORD)OutputSink.fill > LocalEntryHeader.uncompressedSize - EntryBytesWritten;
  if (tooLong) OutputSink.fill = (LONG)(LocalEntryHeader.uncompressedSize - EntryBytesWritten);
  if (OutputSink.fill > 0) {
    CrcUpdate(OutputSink.buffer, (DWORD)OutputSink.fill);
    // CheckWrite compares the result with the fill, so the fill stays until then.
    CheckWrite((int)FileWrite(OutputFile, OutputSink.buffer, (UINT)OutputSink.fill));
    EntryBytesWritten += (DWORD)OutputSink.fill;
  }
  if (tooLong) {
    FinishOutputFile();
    ReportBadSize();
  }
}

// The bytes left in the sink after the data: CRC and write, but no progress
// step (only full flushes count towards the meter).
static void WriteLastBlock() {
  if (OutputSink.fill > 0) WriteSinkBlock();
}

// DOS time: bits 0-4 seconds/2, 5-10 minutes, 11-15 hours.
// DOS date: bits 0-4 day, 5-8 month, 9-15 years since 1980.
// Out-of-range fields are brought into range one by one, so that the
// system's conversion does not refuse the whole stamp; the day is not
// checked against the length of its month.
static WORD Clamp(WORD value, WORD low, WORD high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

static WORD RepairDosTime(WORD time) {
  WORD halfSeconds = Clamp(time & 0x1F, 0, 29);
  WORD minutes = Clamp((time >> 5) & 0x3F, 0, 59);
  WORD hours = Clamp(time >> 11, 0, 23);
  return (WORD)((hours << 11) | (minutes << 5) | halfSeconds);
}

static WORD RepairDosDate(WORD date) {
  WORD day = Clamp(date & 0x1F, 1, 31);
  WORD month = Clamp((date >> 5) & 0x0F, 1, 12);
  return (WORD)((date & 0xFE00) | (month << 5) | day);
}

void SetEntryTime() {
  FileStamp(OutputFile, RepairDosDate(LocalEntryHeader.date),
               RepairDosTime(LocalEntryHeader.time));
}

void FormatEntryStatus(char* text) {
  FormatText(text, ENTRY_STATUS_BUFFER, MessageText(MSG_UNZIPPING), BaseName(DisplayPath));
}

static void CheckCrc() {
  DWORD computed = ~Crc32.value;
  if (computed == LocalEntryHeader.crc) return;
  Report(MSG_BAD_CRC, DisplayPath, computed, LocalEntryHeader.crc);
}

// Less output than the header states, with a CRC that agrees: the header
// lies about the size (a wrong CRC has been reported already).
static void CheckSize() {
  if (EntrySizeKnown() && EntryBytesWritten != LocalEntryHeader.uncompressedSize) ReportBadSize();
}

void ExtractEntry() {
  Crc32.value = 0xFFFFFFFF;
  ByteSource.available = 0;
  OutputSink.fill = 0;
  OutputSink.writePos = OutputSink.buffer;
  EntryBytesWritten = 0;
  // The overwrite policy may have made the file already.
  if (!OutputFile) CreateOutputFile();
  // An encrypted entry's 12-byte header has already been read and taken off
  // the compressed size by the password check.
  if (LocalEntryHeader.compressedSize > 0) {
    switch (LocalEntryHeader.method) {
      case 0:
        ShowEntryName();
        CopyStored();
        break;
      case 8:
        ShowEntryName();
        // A damaged stream shows up as a CRC mismatch below.
        Inflate();
        break;
      default:
        // The empty output file stays behind.
        Report(MSG_UNSUPPORTED_METHOD);
    }
  }
  ++EntriesDone;
  WriteLastBlock();
  FinishOutputFile();
  // A damaged new file has been written whole, stamped and closed by now,
  // and stays on disk; a damaged replacement goes at the run's end.
  CheckCrc();
  CheckSize();
  if (ReplacingFile) PutReplacementInPlace();
}
