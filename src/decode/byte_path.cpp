// The byte path: compressed bytes in from ArchiveFile (or from memory), decoded
// bytes out to OutputFile (or to memory), 2048 bytes at a time.
#include "decode/decode.h"
#include "container/container.h"
#include "errors/errors.h"
#include "extract/extract.h"
#include "ui/ui.h"

ByteSourceRecord ByteSource;
OutputSinkRecord OutputSink;
BYTE* SlidingWindow;
int MemoryMode;

int NextByte(WORD* cell) {
  if (ByteSource.available == 0 && RefillInput() == 0) return 0;
  *cell = *ByteSource.readPos++;
  ByteSource.available--;
  return 8;
}

// A read returned fewer bytes than asked. Unspanned, the archive is damaged;
// spanned, the volume has ended and the entry continues on the next disk.
// Returns the bytes this refill delivers.
static UINT FinishShortRead(UINT request, UINT got) {
  if (!SpannedSet || got == (UINT)HFILE_ERROR) ReportReadError(READ_ENTRY_DATA);
  OpenVolume((WORD)(CurrentDisk + 1), SpannedExe);
  if (got == 0) {
    // The old volume ended exactly at a block boundary: take the whole
    // request from the new one now, so this refill is not empty.
    got = FileRead(ArchiveFile, ByteSource.buffer, request);
    if (got == (UINT)HFILE_ERROR) ReportReadError(READ_ENTRY_DATA);
  }
  return got;
}

int RefillInput() {
  // In MemoryMode the caller's block is the whole source: there is nothing
  // to read, whatever count an earlier entry left in the header.
  DWORD remaining = MemoryMode ? 0 : LocalEntryHeader.compressedSize;
  if (remaining == 0) {
    ByteSource.available = 0;
    return 0;
  }
  UINT request = remaining < (DWORD)IO_BLOCK ? remaining : (UINT)IO_BLOCK;
  UINT got = FileRead(ArchiveFile, ByteSource.buffer, request);
  if (got != request) got = FinishShortRead(request, got);
  LocalEntryHeader.compressedSize -= got;
  ByteSource.readPos = ByteSource.buffer;
  if (Encrypted) DecryptInput(ByteSource.buffer, (int)got);
  ByteSource.available = (LONG)got;
  return (int)got;
}

void FlushOutput() {
  if (!MemoryMode) {
    AdvanceProgress((DWORD)OutputSink.fill);
    WriteSinkBlock();
    OutputSink.writePos = OutputSink.buffer;
  }
  // In MemoryMode the write position keeps running through the caller's buffer.
  OutputSink.fill = 0;
}

// Bytes of a chunk that may be stored: all of them, except in a bounded
// MemoryMode unpack that has reached the end of the caller's buffer.
static unsigned RoomFor(unsigned chunk) {
  if (!MemoryMode || !OutputSink.limit) return chunk;
  size_t room = (size_t)(OutputSink.limit - OutputSink.writePos);
  return chunk < room ? chunk : (unsigned)room;
}

void EmitWindow(unsigned n) { SendToSink(SlidingWindow, n); }

void SendToSink(const BYTE* source, unsigned n) {
  while (n > 0) {
    unsigned chunk = (unsigned)(IO_BLOCK - OutputSink.fill);
    if (chunk > n) chunk = n;
    unsigned stored = RoomFor(chunk);
    CopyAscending(OutputSink.writePos, source, stored);
    OutputSink.writePos += stored;
    OutputSink.fill += (LONG)chunk;
    if (OutputSink.fill == IO_BLOCK) FlushOutput();
    n -= chunk;
    source += chunk;
  }
}

// The MemoryMode protocol: the source reads the packed block, the sink writes
// into the caller's buffer, with no CRC, no file and no progress.
static int UnpackWithLimit(const BYTE* packed, DWORD size, BYTE* out, BYTE* limit) {
  ByteSource.readPos = packed;
  ByteSource.available = (LONG)size;
  OutputSink.writePos = out;
  OutputSink.fill = 0;
  OutputSink.limit = limit;
  MemoryMode = 1;
  int result = Inflate();
  MemoryMode = 0;
  // Nothing may point into the caller's memory afterwards.
  ByteSource.readPos = 0;
  ByteSource.available = 0;
  OutputSink.writePos = 0;
  OutputSink.limit = 0;
  return result;
}

int UnpackFromMemory(const BYTE* packed, DWORD size, BYTE* out) {
  return UnpackWithLimit(packed, size, out, 0);
}

int UnpackFromMemoryBounded(const BYTE* packed, DWORD size, BYTE* out, DWORD capacity) {
  return UnpackWithLimit(packed, size, out, out + capacity);
}
