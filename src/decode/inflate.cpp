// Inflate: one raw deflate stream (RFC 1951) from the ByteSource into the
// SlidingWindow, which goes to the OutputSink 32768 bytes at a time.
//
// Format notes:
// - Bits are read from the lowest bit of each byte up; Huffman codes arrive
//   first bit first, so tables are indexed with bit-reversed codes, while
//   the extra bits and header fields are plain little-endian numbers.
// - A stored block starts at the next byte boundary; LEN is followed by its
//   one's complement NLEN.
// - A dynamic block declares its code lengths with a code of its own; a
//   repeat (16) as the very first length repeats 0, and a run may cross from
//   the literal/length lengths into the distance lengths.
// - Distances are not checked against the bytes produced so far: a distance
//   that reaches before the stream copies what the window held before.
// - Once the source is dry the last byte stands in for the missing ones;
//   the decoder ends the stream with INFLATE_BAD as soon as it would consume
//   a bit of that filler, so a truncated stream cannot run on.
#include "decode/inflate.h"

InflateStateRecord InflateState;

const WORD BitMask[MAX_CODE_LENGTH + 1] = {
    0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
    0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

const BYTE CodeLengthOrder[CODE_LENGTH_CODES] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                 11, 4,  12, 3, 13, 2, 14, 1, 15};

// Literal/length symbols 257..287. 286 and 287 never occur in a valid
// stream; their extra-bit count marks them invalid.
const WORD LengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
                             35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
const BYTE LengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                              3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, KIND_INVALID, KIND_INVALID};
const WORD DistanceBase[DISTANCE_CODES] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const BYTE DistanceExtra[DISTANCE_CODES] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

static inline BitReader LoadReader() {
  BitReader r;
  r.buffer = InflateState.bitBuffer;
  r.count = InflateState.bitCount;
  r.pos = ByteSource.readPos;
  r.available = ByteSource.available;
  r.cell = InflateState.byteCell;
  r.filler = InflateState.fillerBits;
  return r;
}

static inline void StoreReader(const BitReader& r) {
  InflateState.bitBuffer = (DWORD)r.buffer;
  InflateState.bitCount = (WORD)r.count;
  ByteSource.readPos = r.pos;
  ByteSource.available = r.available;
  InflateState.byteCell = (WORD)r.cell;
  InflateState.fillerBits = r.filler;
}

// The source is empty: NextByte refills it, or reports exhaustion, in which
// case the cell keeps the last byte and that byte is filler. Kept out of line
// so the common path stays small.
static __attribute__((noinline)) BitReader FetchFromSource(BitReader r) {
  StoreReader(r);
  if (NextByte(&InflateState.byteCell) == 0) InflateState.fillerBits += 8;
  return LoadReader();
}

// need n bits: fetch whole bytes, each above the valid bits, until n are there.
static inline void Need(BitReader& r, unsigned n) {
  while (r.count < n) {
    if (r.available > 0) {
      r.available--;
      r.cell = *r.pos++;
    } else {
      r = FetchFromSource(r);
    }
    r.buffer |= (BitWord)r.cell << r.count;
    r.count += 8;
  }
}

static inline void Drop(BitReader& r, unsigned n) {
  r.buffer >>= n;
  r.count -= n;
}

// The n-bit field at the front of the buffer (after need n).
static inline unsigned Field(const BitReader& r, unsigned n) { return r.buffer & BitMask[n]; }

// True once a bit that came from the filler has been consumed.
static inline bool RanDry(const BitReader& r) { return r.count < r.filler; }

// need n bits, take the n-bit field and drop it, on InflateState: for the
// block headers, outside the loops.
static unsigned TakeBits(unsigned n) {
  BitReader r = LoadReader();
  Need(r, n);
  unsigned field = Field(r, n);
  Drop(r, n);
  StoreReader(r);
  return field;
}

static bool SourceRanDry() { return InflateState.bitCount < InflateState.fillerBits; }


// Stores one output byte; a full window goes to the sink.
static inline unsigned PutByte(BYTE* window, unsigned pos, BYTE b) {
  window[pos++] = b;
  if (pos == WINDOW_SIZE) {
    EmitWindow(WINDOW_SIZE);
    pos = 0;
  }
  return pos;
}

// Decodes one code: root lookup, then down the links while the entry points
// to a sub-table. Returns the final entry, its bits not yet dropped, or null
// for an invalid code.
static inline const DecodeEntry* DecodeCode(BitReader& r, const DecodeEntry* table, unsigned root) {
  Need(r, root);
  const DecodeEntry* e = table + Field(r, root);
  unsigned kind = e->kind;
  while (kind > KIND_LITERAL) {
    if (kind == KIND_INVALID) return 0;
    Drop(r, e->bits);
    unsigned width = kind - KIND_LITERAL;
    Need(r, width);
    e = (const DecodeEntry*)e->value + Field(r, width);
    kind = e->kind;
  }
  return e;
}

// The symbol loop proper, on the caller's local reader and window position:
// DecodeFast while it can run, one symbol at a time with every check where it
// cannot.
static inline int DecodeSymbolsWith(BitReader& r, unsigned& pos, const DecodeEntry* lengths,
                                    const DecodeEntry* distances, unsigned lengthRoot,
                                    unsigned distanceRoot) {
  BYTE* window = SlidingWindow;
  for (;;) {
    if (CanDecodeFast(r, pos)) {
      int result = DecodeFast(r, pos, lengths, distances, lengthRoot, distanceRoot);
      if (result != FAST_STOPPED) return result;
    }
    const DecodeEntry* e = DecodeCode(r, lengths, lengthRoot);
    if (!e) return INFLATE_BAD;                        // unused pattern or symbol 286/287
    Drop(r, e->bits);
    if (RanDry(r)) return INFLATE_BAD;                 // stream truncated
    unsigned kind = e->kind;
    if (kind == KIND_LITERAL) {
      pos = PutByte(window, pos, (BYTE)e->value);
      continue;
    }
    if (kind == KIND_END_OF_BLOCK) return INFLATE_OK;
    Need(r, kind);
    unsigned length = (unsigned)e->value + Field(r, kind);
    Drop(r, kind);
    if (!distances) return INFLATE_BAD;                // a length in a literal-only block
    e = DecodeCode(r, distances, distanceRoot);
    if (!e) return INFLATE_BAD;                        // distance code 30/31 or unused
    Drop(r, e->bits);
    kind = e->kind;
    Need(r, kind);
    unsigned distance = (unsigned)e->value + Field(r, kind);
    Drop(r, kind);
    if (RanDry(r)) return INFLATE_BAD;                 // stream truncated
    pos = CopyMatch(window, pos, length, distance);
  }
}

// The body of a compressed block: literals, length/distance pairs, end of
// block. Works on local copies of the reading state and the window position.
int DecodeSymbols(const DecodeEntry* lengths, const DecodeEntry* distances, int lengthRoot,
                  int distanceRoot) {
  if (!lengths) return INFLATE_BAD;                    // literal/length code without codes
  BitReader r = LoadReader();
  unsigned pos = InflateState.windowPos;
  int result = DecodeSymbolsWith(r, pos, lengths, distances, (unsigned)lengthRoot,
                                 (unsigned)distanceRoot);
  StoreReader(r);
  InflateState.windowPos = (WORD)pos;
  return result;
}

// A run of stored bytes straight from the source: what its block holds of
// them, up to the window's end.
static unsigned CopyFromSource(BitReader& r, unsigned pos, unsigned& length) {
  unsigned chunk = WINDOW_SIZE - pos;
  if (chunk > length) chunk = length;
  if (chunk > (unsigned)r.available) chunk = (unsigned)r.available;
  CopyAscending(SlidingWindow + pos, r.pos, chunk);
  r.pos += chunk;
  r.available -= (LONG)chunk;
  length -= chunk;
  pos += chunk;
  if (pos == WINDOW_SIZE) {
    EmitWindow(WINDOW_SIZE);
    pos = 0;
  }
  return pos;
}

// Stored block: byte-aligned LEN and NLEN, then LEN bytes as they are. Bytes
// already in the bit buffer, and every byte once the source is dry, go
// through the buffer one at a time; the rest are copied from the source in
// runs, up to the end of its block or of the window.
int CopyStoredBlock() {
  BitReader r = LoadReader();
  Drop(r, r.count & 7);
  Need(r, 16);
  unsigned length = Field(r, 16);
  Drop(r, 16);
  Need(r, 16);
  unsigned check = Field(r, 16);
  Drop(r, 16);
  unsigned pos = InflateState.windowPos;
  int result = INFLATE_OK;
  if (length != (~check & 0xFFFF) || RanDry(r)) {      // NLEN is not ~LEN, or cut short
    result = INFLATE_BAD;
  } else {
    while (length > 0) {
      if (r.count == 0 && r.filler == 0 && r.available > 0) {
        pos = CopyFromSource(r, pos, length);
        continue;
      }
      length--;
      Need(r, 8);
      BYTE b = (BYTE)Field(r, 8);
      Drop(r, 8);
      if (RanDry(r)) {                                 // stream truncated
        result = INFLATE_BAD;
        break;
      }
      pos = PutByte(SlidingWindow, pos, b);
    }
  }
  StoreReader(r);
  InflateState.windowPos = (WORD)pos;
  return result;
}

void ReleaseInflateTables() {
  FreeDecodeTables(InflateState.heldLiterals);
  FreeDecodeTables(InflateState.heldDistances);
  InflateState.heldLiterals = 0;
  InflateState.heldDistances = 0;
}

// Decodes a block's symbols with its tables, then frees them. The tables are
// held in InflateState meanwhile: the output path may end the run inside.
static int DecodeWithTables(DecodeEntry* literals, DecodeEntry* distances, int literalRoot,
                            int distanceRoot) {
  InflateState.heldLiterals = literals;
  InflateState.heldDistances = distances;
  int result = DecodeSymbols(literals, distances, literalRoot, distanceRoot);
  ReleaseInflateTables();
  return result ? INFLATE_BAD : INFLATE_OK;
}

// Fixed block: the codes of RFC 1951, 3.2.6, built anew for every block.
int DecodeFixedBlock() {
  WORD lengths[LENGTH_CODES];
  unsigned symbol = 0;
  for (; symbol < 144; symbol++) lengths[symbol] = 8;
  for (; symbol < 256; symbol++) lengths[symbol] = 9;
  for (; symbol < 280; symbol++) lengths[symbol] = 7;
  for (; symbol < LENGTH_CODES; symbol++) lengths[symbol] = 8;
  DecodeEntry* literals;
  int literalRoot = ROOT_LITERAL_FIXED;
  int result = BuildDecodeTable(lengths, LENGTH_CODES, 257, LengthBase, LengthExtra, &literals,
                                &literalRoot);
  if (result != TABLE_COMPLETE) {
    FreeDecodeTables(literals);
    return result;
  }
  // 30 codes of 5 bits leave two of the 32 patterns free: the incomplete
  // result is expected, and those patterns decode as invalid.
  for (symbol = 0; symbol < DISTANCE_CODES; symbol++) lengths[symbol] = 5;
  // Held while the distance table is built: running out of memory ends the run.
  InflateState.heldLiterals = literals;
  DecodeEntry* distances;
  int distanceRoot = ROOT_DISTANCE_FIXED;
  result = BuildDecodeTable(lengths, DISTANCE_CODES, 0, DistanceBase, DistanceExtra, &distances,
                            &distanceRoot);
  if (result > TABLE_INCOMPLETE) {
    ReleaseInflateTables();
    return result;
  }
  return DecodeWithTables(literals, distances, literalRoot, distanceRoot);
}

// Reads the nl + nd code lengths of a dynamic block with the code-length
// code. Returns INFLATE_OK or INFLATE_BAD.
static int ReadCodeLengthsWith(BitReader& r, const DecodeEntry* table, unsigned root,
                               WORD* lengths, unsigned total) {
  unsigned previous = 0;
  unsigned i = 0;
  while (i < total) {
    Need(r, root);
    const DecodeEntry* e = table + Field(r, root);
    if (e->kind == KIND_INVALID) return INFLATE_BAD;   // unused pattern
    Drop(r, e->bits);
    unsigned symbol = (unsigned)e->value;
    if (symbol < 16) {
      lengths[i++] = (WORD)symbol;
      previous = symbol;
      continue;
    }
    // 16: 3..6 copies of the previous length; 17: 3..10 zeros; 18: 11..138 zeros.
    unsigned bits = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
    Need(r, bits);
    unsigned repeat = (symbol == 18 ? 11 : 3) + Field(r, bits);
    Drop(r, bits);
    unsigned value = symbol == 16 ? previous : 0;
    if (repeat > total - i) return INFLATE_BAD;      // run past the last length
    while (repeat--) lengths[i++] = (WORD)value;
    previous = value;
  }
  return INFLATE_OK;
}

static int ReadCodeLengths(const DecodeEntry* table, unsigned root, WORD* lengths,
                           unsigned total) {
  BitReader r = LoadReader();
  int result = ReadCodeLengthsWith(r, table, root, lengths, total);
  StoreReader(r);
  return result;
}

// Dynamic block: the header declares the code-length code, which declares
// the literal/length and distance codes.
int DecodeDynamicBlock() {
  unsigned nl = 257 + TakeBits(5);
  unsigned nd = 1 + TakeBits(5);
  unsigned nb = 4 + TakeBits(4);
  if (nl > MAX_LITERAL_CODES || nd > MAX_DYNAMIC_DISTANCES) return INFLATE_BAD;

  WORD lengths[MAX_LITERAL_CODES + MAX_DYNAMIC_DISTANCES];
  unsigned i = 0;
  for (; i < nb; i++) lengths[CodeLengthOrder[i]] = (WORD)TakeBits(3);
  for (; i < CODE_LENGTH_CODES; i++) lengths[CodeLengthOrder[i]] = 0;
  if (SourceRanDry()) return INFLATE_BAD;  // header cut short
  DecodeEntry* table;
  int root = ROOT_CODE_LENGTHS;
  int result = BuildDecodeTable(lengths, CODE_LENGTH_CODES, CODE_LENGTH_CODES, 0, 0, &table, &root);
  if (result != TABLE_COMPLETE) {
    FreeDecodeTables(table);
    return result;
  }
  if (!table) return INFLATE_BAD;                      // no code-length codes at all
  // Held while the lengths are read: a refill of the input may end the run.
  InflateState.heldLiterals = table;
  result = ReadCodeLengths(table, (unsigned)root, lengths, nl + nd);
  ReleaseInflateTables();
  if (result != INFLATE_OK || SourceRanDry()) return INFLATE_BAD;

  DecodeEntry* literals;
  int literalRoot = ROOT_LITERAL_DYNAMIC;
  result = BuildDecodeTable(lengths, nl, 257, LengthBase, LengthExtra, &literals, &literalRoot);
  if (result != TABLE_COMPLETE) {
    FreeDecodeTables(literals);
    return result;
  }
  // Held while the distance table is built: running out of memory ends the run.
  InflateState.heldLiterals = literals;
  DecodeEntry* distances;
  int distanceRoot = ROOT_DISTANCE_DYNAMIC;
  result = BuildDecodeTable(lengths + nl, nd, 0, DistanceBase, DistanceExtra, &distances,
                            &distanceRoot);
  if (result != TABLE_COMPLETE) {
    FreeDecodeTables(distances);
    ReleaseInflateTables();
    return result;
  }
  return DecodeWithTables(literals, distances, literalRoot, distanceRoot);
}

int DecodeBlock(int* last) {
  *last = (int)TakeBits(1);
  unsigned type = TakeBits(2);
  if (SourceRanDry()) return INFLATE_BAD;  // no block header left
  switch (type) {
    case 0: return CopyStoredBlock();
    case 1: return DecodeFixedBlock();
    case 2: return DecodeDynamicBlock();
    default: return INFLATE_BAD_TYPE;                      // block type 3
  }
}

int Inflate() {
  InflateState.windowPos = 0;
  InflateState.bitCount = 0;
  InflateState.bitBuffer = 0;
  InflateState.fillerBits = 0;
  int last;
  do {
    int result = DecodeBlock(&last);
    if (result != INFLATE_OK) return result;
  } while (!last);
  EmitWindow(InflateState.windowPos);
  return INFLATE_OK;
}
