// Data decoding: byte source and output sink, CRC-32, inflate, decryption.
#pragma once

#include "platform/files.h"

// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320). The running
// value carries no preset or complement of its own: callers set 0xFFFFFFFF,
// update, and complement the result.
struct Crc32Record {
  DWORD table[256];
  DWORD value;
  // CrcUpdate folds 16-byte blocks with carry-less multiplication. Set by
  // BuildCrcTable where the processor and the system allow it; the tests
  // clear it to run the tables on any processor.
  bool folding;
};
extern Crc32Record Crc32;
enum : DWORD { CRC_POLYNOMIAL = 0xEDB88320 };
void BuildCrcTable();
void CrcUpdate(const BYTE* bytes, DWORD length);
// One CRC step of register k over byte b; the cipher's key schedule uses it too.
inline DWORD CrcStep(DWORD k, BYTE b) { return (k >> 8) ^ Crc32.table[(k ^ b) & 0xFF]; }

enum { IO_BLOCK = 2048, IO_BUFFER = 2068, WINDOW_SIZE = 32768, WINDOW_BUFFER = 32776 };

// The compressed bytes of the current entry, or of a packed resource in
// MemoryMode. The remaining compressed count is LocalEntryHeader.compressedSize.
struct ByteSourceRecord {
  BYTE* buffer;            // IO_BUFFER bytes; a refill stores at most IO_BLOCK
  const BYTE* readPos;
  LONG available;
};
extern ByteSourceRecord ByteSource;

struct OutputSinkRecord {
  BYTE* buffer;            // IO_BUFFER bytes; holds at most IO_BLOCK
  BYTE* writePos;
  LONG fill;
  BYTE* limit;             // MemoryMode: end of the caller's buffer, or null for none
};
extern OutputSinkRecord OutputSink;

extern BYTE* SlidingWindow;   // WINDOW_BUFFER bytes, WINDOW_SIZE used
extern int MemoryMode;

int NextByte(WORD* cell);     // 8 after storing a byte, 0 when exhausted
int RefillInput();
void FlushOutput();
void EmitWindow(unsigned n);
void SendToSink(const BYTE* source, unsigned n);  // n bytes, flushed as each block fills

// Copies n bytes in ascending order, eight at a time while it can. Right for
// blocks that do not overlap, and for a destination at least 8 bytes ahead of
// its source (an overlapping copy then repeats the bytes it has written).
inline void CopyAscending(BYTE* to, const BYTE* from, unsigned n) {
  for (; n >= 8; n -= 8, to += 8, from += 8) __builtin_memcpy(to, from, 8);
  for (; n > 0; n--) *to++ = *from++;
}

// Unpacks a raw deflate stream from memory into out (MemoryMode protocol);
// returns the inflate result. out must hold the whole unpacked output.
int UnpackFromMemory(const BYTE* packed, DWORD size, BYTE* out);
// The same, writing at most capacity bytes: output beyond them is dropped.
int UnpackFromMemoryBounded(const BYTE* packed, DWORD size, BYTE* out, DWORD capacity);

// Inflate result codes.
enum { INFLATE_OK = 0, INFLATE_BAD = 1, INFLATE_BAD_TYPE = 2 };
int Inflate();
// Frees the tables of a block whose decoding a fatal error in the output
// path (a failed write, a size lie, the user's abort) left by a jump; the
// run's recovery calls it. Nothing to do otherwise.
void ReleaseInflateTables();

// Traditional ZIP decryption.
struct CryptKeysRecord { DWORD key0, key1, key2; };
extern CryptKeysRecord CryptKeys;
extern char* Password;        // null until the user enters one
void InitKeys(const char* password);
void UpdateKeys(BYTE plain);
BYTE DecryptByte();
int VerifyEntryPassword();
void DecryptInput(BYTE* bytes, int count);
