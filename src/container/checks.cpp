// Integrity checks of the self-extractor's own file: the stub CRC, the end
// record probe, the entry point and the completeness mark.
#include "container/container.h"
#include "decode/decode.h"
#include "errors/errors.h"
#include "extract/extract.h"
#include "startup/startup.h"

enum {
  DOS_LFANEW = 60,          // e_lfanew in the 64-byte DOS header
  DOS_HEADER = 64,
  NT_HEADERS = 248,         // signature, file header, 32-bit optional header
  NT_ENTRY_POINT = 40,      // AddressOfEntryPoint within the NT headers
  STUB_CRC_FIELD = 8,       // stubCrc within the header
};

static DWORD ReadLE32(const BYTE* p) {
  return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

// Index of the first copy of the header's magic in buf, or -1.
static long FindMagic(const BYTE* buf, DWORD size) {
  const BYTE* magic = SfxHeader().magic;
  for (DWORD p = 0; size >= 8 && p <= size - 8; p++) {
    int i = 0;
    while (i < 8 && buf[p + i] == magic[i]) i++;
    if (i == 8) return (long)p;
  }
  return -1;
}

// CRC of the stub region in buf (zipOffset bytes): the copy of stubCrc
// counts as zero, and with SFX_CRC_SKIPS_HEADERS the region starts after
// the image headers. False when the region cannot be located inside buf.
static bool StubRegionCrc(BYTE* buf, DWORD size, DWORD* crc) {
  long magic = FindMagic(buf, size);
  if (magic < 0) return false;
  for (DWORD i = 0; i < 4 && (DWORD)magic + STUB_CRC_FIELD + i < size; i++)
    buf[magic + STUB_CRC_FIELD + i] = 0;
  DWORD start = 0;
  if (SfxHeader().flags & SFX_CRC_SKIPS_HEADERS) {
    if (size < DOS_HEADER) return false;
    DWORD lfanew = ReadLE32(buf + DOS_LFANEW);
    if (size < NT_HEADERS || lfanew > size - NT_HEADERS) return false;
    start = lfanew + NT_HEADERS;
  }
  Crc32.value = 0xFFFFFFFF;
  CrcUpdate(buf + start, size - start);
  *crc = ~Crc32.value;
  return true;
}

void CheckStubCrc() {
  DWORD size = SfxHeader().zipOffset;
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size ? size : 1);
  BYTE* buf = handle ? (BYTE*)GlobalLock(handle) : nullptr;
  DWORD crc = 0;
  bool intact = buf && size != 0 && FileSeek(ArchiveFile, 0, FILE_BEGIN) == 0 &&
                FileRead(ArchiveFile, buf, size) == size && StubRegionCrc(buf, size, &crc) &&
                crc == SfxHeader().stubCrc;
  if (buf) GlobalUnlock(handle);
  if (handle) GlobalFree(handle);
  if (!intact) ReportHeaderCorrupt();
}

void ProbeEndRecord() {
  DWORD offset = SfxHeader().endRecordOffset;
  BYTE signature[4];
  // Offsets count to 4 GiB, but a seek takes a signed distance: an end
  // record past 2 GiB (a large stored archive) is reached in two steps.
  // The position comes back as the low 32 bits, negative as a LONG. The
  // offset 0xFFFFFFFF would need a step that is negative as a LONG, and its
  // position reads as the -1 of a failed seek: no end record starts there.
  DWORD first = offset > 0x7FFFFFFF ? 0x7FFFFFFF : offset;
  if (offset == 0xFFFFFFFF || (DWORD)FileSeek(ArchiveFile, (LONG)first, FILE_BEGIN) != first ||
      (offset != first && (DWORD)FileSeek(ArchiveFile, (LONG)(offset - first), FILE_CURRENT) != offset) ||
      FileRead(ArchiveFile, signature, 4) != 4 || !SignatureIs(signature, SIG_END))
    Report(MSG_DAMAGED);
}

// Compares the AddressOfEntryPoint of the file on disk with the one the
// builder recorded, through a second handle of its own.
bool CheckEntryPoint() {
  BYTE* headers = (BYTE*)LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, NT_HEADERS);
  if (!headers) return false;
  bool match = false;
  HFILE file = FileOpenToRead(OwnPath, true);
  if (file != HFILE_ERROR) {
    BYTE dos[DOS_HEADER];
    if (FileRead(file, dos, DOS_HEADER) == DOS_HEADER) {
      LONG lfanew = (LONG)ReadLE32(dos + DOS_LFANEW);
      match = FileSeek(file, lfanew, FILE_BEGIN) == lfanew && lfanew >= 0 &&
              FileRead(file, headers, NT_HEADERS) == NT_HEADERS &&
              ReadLE32(headers + NT_ENTRY_POINT) == SfxHeader().expectedEntryPoint;
    }
    FileClose(file);
  }
  LocalFree(headers);
  return match;
}

bool IsComplete() { return SfxHeader().completeMarker != 0; }
