// Inside the inflate decoder: decoding tables, the decoder's state and the
// operations behind Inflate. Only the decoder and its tests include this.
#pragma once

#include "decode/decode.h"

// One entry of a decoding table. The 32-bit build keeps the packed 6-byte
// record; a link stores the address of a sub-table in `value`, so the 64-bit
// build widens `value` to a pointer's size. This is the one place that knows.
#if UINTPTR_MAX > 0xFFFFFFFFu
typedef UINT_PTR DecodeValue;
#pragma pack(push, 1)
struct DecodeEntry {
  BYTE kind;          // see the DecodeKind values
  BYTE bits;          // stream bits this entry consumes
  DecodeValue value;  // literal, base value, symbol, or sub-table address
};
#pragma pack(pop)
static_assert(sizeof(DecodeEntry) == 10, "64-bit twin: 2 bytes and an 8-byte value");
#else
typedef DWORD DecodeValue;
#pragma pack(push, 1)
struct DecodeEntry {
  BYTE kind;
  BYTE bits;
  DecodeValue value;
};
#pragma pack(pop)
static_assert(sizeof(DecodeEntry) == 6, "32-bit build: the packed 6-byte record");
#endif

// DecodeEntry.kind: 0..13 are the extra bits of a length or distance base;
// above KIND_LITERAL, a link to a sub-table indexed by (kind - 16) bits.
enum DecodeKind { KIND_END_OF_BLOCK = 15, KIND_LITERAL = 16, KIND_INVALID = 99 };

struct InflateStateRecord {
  DWORD bitBuffer;     // next stream bit lowest
  WORD bitCount;       // valid bits in bitBuffer, at most 23 after a fetch
  WORD windowPos;      // where the next output byte goes in SlidingWindow
  WORD byteCell;       // last byte NextByte delivered; stands in once the source is dry
  // Bits fetched after the source ran dry (always the topmost ones in the
  // buffer). A well-formed stream never consumes them; once the bit count
  // falls below this, the stream is truncated and decoding ends.
  unsigned fillerBits;
  // The block's tables while its symbols are decoded (null otherwise).
  DecodeEntry* heldLiterals;
  DecodeEntry* heldDistances;
};
extern InflateStateRecord InflateState;

// Root lookup widths: the number of bits the first table of a code decodes.
enum {
  ROOT_LITERAL_DYNAMIC = 9,
  ROOT_DISTANCE_DYNAMIC = 6,
  ROOT_LITERAL_FIXED = 7,
  ROOT_DISTANCE_FIXED = 5,
  ROOT_CODE_LENGTHS = 7,
};

// Results of BuildDecodeTable.
enum { TABLE_COMPLETE = 0, TABLE_INCOMPLETE = 1, TABLE_OVERSUBSCRIBED = 2 };

// Format limits (RFC 1951, 3.2.5 and 3.2.7).
enum {
  MAX_CODE_LENGTH = 16,
  LENGTH_CODES = 288,            // literal/length symbols a fixed block knows
  DISTANCE_CODES = 30,
  CODE_LENGTH_CODES = 19,
  MAX_LITERAL_CODES = 286,       // most a dynamic block may declare
  MAX_DYNAMIC_DISTANCES = 30,
};

extern const WORD BitMask[MAX_CODE_LENGTH + 1];
extern const BYTE CodeLengthOrder[CODE_LENGTH_CODES];
extern const WORD LengthBase[31];
extern const BYTE LengthExtra[31];
extern const WORD DistanceBase[DISTANCE_CODES];
extern const BYTE DistanceExtra[DISTANCE_CODES];

// The symbol loop's bit buffer is a machine word: 64 bits in the 64-bit
// build, 32 in the 32-bit one, where 64-bit shifts cost a pair of registers.
// OMBREX_NARROW_BIT_BUFFER gives a 64-bit host the 32-bit build's buffer,
// so that its tests and fuzzers run that variant too.
#if UINTPTR_MAX > 0xFFFFFFFFu && !defined(OMBREX_NARROW_BIT_BUFFER)
typedef unsigned long long BitWord;
#else
typedef DWORD BitWord;
#endif
enum { BIT_WORD_BITS = sizeof(BitWord) * 8 };

// The decoder's reading state in locals. The window is written through a
// byte pointer, which could alias any global, so the hot loops keep the bit
// buffer and the source position here, where the compiler can hold them in
// registers, and write them back when they leave. Bits above `count` are
// zero, except inside DecodeFast.
struct BitReader {
  BitWord buffer;        // InflateState.bitBuffer
  unsigned count;        // InflateState.bitCount
  const BYTE* pos;       // ByteSource.readPos
  LONG available;        // ByteSource.available
  unsigned cell;         // InflateState.byteCell: the last byte delivered
  unsigned filler;       // InflateState.fillerBits
};

// What DecodeFast needs to run a round: input bytes at the read position for
// its word loads, and window room for two literals and the longest match.
enum { FAST_INPUT = 16, FAST_OUTPUT = 260 };
// DecodeFast's result when it stopped for want of input or window room.
enum { FAST_STOPPED = -1 };

inline bool CanDecodeFast(const BitReader& r, unsigned pos) {
  return r.filler == 0 && r.available >= FAST_INPUT && pos < WINDOW_SIZE - FAST_OUTPUT;
}
int DecodeFast(BitReader& r, unsigned& pos, const DecodeEntry* lengths,
               const DecodeEntry* distances, unsigned lengthRoot, unsigned distanceRoot);
unsigned CopyMatch(BYTE* window, unsigned pos, unsigned length, unsigned distance);

int DecodeBlock(int* last);
int CopyStoredBlock();
int DecodeFixedBlock();
int DecodeDynamicBlock();
int DecodeSymbols(const DecodeEntry* lengths, const DecodeEntry* distances,
                  int lengthRoot, int distanceRoot);

// Builds the tables of a canonical code from its code lengths. Symbols below
// s are literals (256: end of block); symbol s + i takes bases[i] and
// extra[i]. root is the wanted root width in, the width used out. *table is
// null when every length is 0.
int BuildDecodeTable(const WORD* lengths, unsigned n, unsigned s, const WORD* bases,
                     const BYTE* extra, DecodeEntry** table, int* root);
void FreeDecodeTables(DecodeEntry* table);
