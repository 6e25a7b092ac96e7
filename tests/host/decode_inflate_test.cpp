// Inflate: stream-level facts of the format and of this decoder, each a few
// hand-built bytes with the result and output they must give; round trips
// against zlib's raw deflate; truncated streams; the table builder.
#include "decode_test_support.h"

namespace {

Bytes Hex(const char* hex) {
  Bytes out;
  unsigned v;
  int n;
  while (sscanf(hex, " %2x%n", &v, &n) == 1) {
    out.push_back((BYTE)v);
    hex += n;
  }
  return out;
}

// zlib's view of a stream: its output if it accepts the whole stream.
bool ZlibInflate(const Bytes& packed, Bytes* out) {
  z_stream z = {};
  inflateInit2(&z, -15);
  Bytes buffer(1 << 20);
  z.next_in = const_cast<BYTE*>(packed.data());
  z.avail_in = (uInt)packed.size();
  z.next_out = buffer.data();
  z.avail_out = (uInt)buffer.size();
  int rc = inflate(&z, Z_FINISH);
  buffer.resize(z.total_out);
  inflateEnd(&z);
  *out = buffer;
  return rc == Z_STREAM_END;
}

struct StreamCase {
  const char* name;
  const char* hex;
  int result;
  std::string output;  // checked when the result is INFLATE_OK
  bool zlibAccepts;    // zlib must then give the same output
};

const StreamCase StreamCases[] = {
    {"final stored block with LEN 0", "01 00 00 ff ff", INFLATE_OK, "", true},
    {"stored NLEN not the complement of LEN", "01 01 00 fe fe 41", INFLATE_BAD, "", false},
    {"non-final stored block continues with the next",
     "00 01 00 fe ff 41 01 01 00 fe ff 42", INFLATE_OK, "AB", true},
    {"empty fixed block", "03 00", INFLATE_OK, "", true},
    {"block type 3", "07", INFLATE_BAD_TYPE, "", false},
    {"block type 3 after a non-final block", "00 00 00 ff ff 07", INFLATE_BAD_TYPE, "", false},
    // Fixed block: BFINAL 1, BTYPE 01, then the 8-bit code of 286 / 287.
    {"fixed literal/length symbol 286", "1b 03", INFLATE_BAD, "", false},
    {"fixed literal/length symbol 287", "1b 07", INFLATE_BAD, "", false},
    // 'a', length 3 (symbol 257), then the 5-bit distance code 30 / 31.
    {"fixed distance code 30", "4b 04 3e", INFLATE_BAD, "", false},
    {"fixed distance code 31", "4b 04 7e", INFLATE_BAD, "", false},
    // 'a', symbol 285 (length 258), distance code 0 (distance 1), end.
    {"distance 1 with length 258", "4b 1c 05 00", 0, std::string(259, 'a'), true},
    // Dynamic: literals a, b, end and length 3 in 2 bits each, one distance
    // code of 1 bit. "a b <3, distance 1>" then end; the second stream uses
    // the other 1-bit pattern, which no code owns.
    {"single one-bit distance code",
     "0d c0 01 04 00 00 00 80 20 00 00 00 00 00 00 00 00 00 00 00 00 0f 00 00 00 00 00 00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 3e 5c",
     INFLATE_OK, "abbbb", true},
    {"unused pattern of a single one-bit distance code",
     "0d c0 01 04 00 00 00 80 20 00 00 00 00 00 00 00 00 00 00 00 00 0f 00 00 00 00 00 00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 3e 7c",
     INFLATE_BAD, "", false},
    // Dynamic: one distance length, 0; literals only.
    {"literal-only dynamic block without distance codes",
     "05 c0 01 04 00 00 00 00 10 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 80 08",
     INFLATE_OK, "aa", true},
    {"length symbol in a block without distance codes",
     "0d c0 01 04 00 00 00 80 20 00 00 00 00 00 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 a7 0c",
     INFLATE_BAD, "", false},
    // The very first code length is a repeat (16): it repeats length 0.
    {"repeat code 16 first repeats 0",
     "05 c0 05 04 00 00 00 00 a0 01 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 22",
     INFLATE_OK, "a", false},
    // HLIT / HDIST fields of 29 are the largest the decoder takes.
    {"HLIT 29 and HDIST 29",
     "ed dd 01 04 00 00 00 00 10 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 80 00 00 00 00 00 00 00 10",
     INFLATE_OK, "a", true},
    {"HLIT 30 (287 codes)",
     "f5 c0 01 04 00 00 00 00 10 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 80 00 00 00 00 01",
     INFLATE_BAD, "", false},
    {"HLIT 31 (288 codes)",
     "fd c0 01 04 00 00 00 00 10 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 80 00 00 00 00 02",
     INFLATE_BAD, "", false},
    {"HDIST 30 (31 distance codes)",
     "05 de 01 04 00 00 00 00 10 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 80 00 00 00 00 01",
     INFLATE_BAD, "", false},
    {"HDIST 31 (32 distance codes)",
     "05 df 01 04 00 00 00 00 10 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 80 00 00 00 00 02",
     INFLATE_BAD, "", false},
    // A repeat run may cross from literal/length into distance lengths...
    {"repeat run crossing into the distance lengths", "05 83 05 01 00 00 00 40 b6 f2 ff 83 c4 06", 0,
     "ab\xff", true},
    // ...but not past the last of them: two runs of 138 zeros for 258 lengths.
    {"repeat run past the last length", "05 00 80 e4 ff 1f 00 00", INFLATE_BAD, "", false},
    {"over-subscribed literal/length code",
     "05 c0 01 04 00 00 00 00 10 00 00 00 00 00 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 80 00 00",
     INFLATE_BAD_TYPE, "", false},
    {"incomplete literal/length code",
     "05 c0 01 04 00 00 00 80 20 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 13",
     INFLATE_BAD, "", false},
    {"over-subscribed code-length code", "05 20 02 24 00 00", INFLATE_BAD_TYPE, "", false},
    {"incomplete code-length code", "05 00 00 08 00 00", INFLATE_BAD, "", false},
    {"code-length code without codes", "05 00 00 00 00 00", INFLATE_BAD, "", false},
};

class DecodeInflate : public DecodeTest {
 protected:
  void EntryThroughTheFiles(const Bytes& data, int level);
};

TEST_F(DecodeInflate, StreamCases) {
  for (const StreamCase& c : StreamCases) {
    SCOPED_TRACE(c.name);
    Bytes packed = Hex(c.hex);
    InflateOutcome got = InflateInMemory(packed, 1 << 16);
    EXPECT_EQ(got.result, c.result);
    if (c.result == INFLATE_OK) {
      EXPECT_EQ(std::string(got.output.begin(), got.output.end()), c.output);
    }
    Bytes reference;
    EXPECT_EQ(ZlibInflate(packed, &reference), c.zlibAccepts);
    if (c.zlibAccepts) {
      EXPECT_EQ(got.output, reference);
    }
  }
}

// A match that runs over the end of the window: 32766 stored bytes, two
// literals fill the window, then length 10 at distance 5 continues at 0.
Bytes WrappingStream() {
  BitWriter w;
  w.Stored(false, RandomBytes(32766, 3));
  w.Field(1, 1);
  w.Field(1, 2);
  w.FixedSymbol('x');
  w.FixedSymbol('y');
  w.FixedSymbol(264);  // length 10
  w.Code(4, 5);        // distance code 4: 5..6, one extra bit
  w.Field(0, 1);
  w.FixedSymbol(256);
  return w.bytes;
}

TEST_F(DecodeInflate, CopyAcrossTheWindowEndIsSplit) {
  Bytes packed = WrappingStream();
  Bytes reference;
  ASSERT_TRUE(ZlibInflate(packed, &reference));
  ASSERT_EQ(reference.size(), 32778u);
  InflateOutcome got = InflateInMemory(packed, 1 << 17);
  EXPECT_EQ(got.result, INFLATE_OK);
  EXPECT_EQ(got.output, reference);
  EXPECT_EQ(InflateState.windowPos, 10);
}

// A distance of nearly the whole window: the source index wraps to 3 bytes
// ahead of the destination, so the copy reads bytes it has not yet written.
TEST_F(DecodeInflate, CopyFromJustAheadInTheWindow) {
  BitWriter w;
  w.Stored(false, RandomBytes(32768, 4));
  w.Field(1, 1);
  w.Field(1, 2);
  for (int i = 0; i < 5; i++) w.FixedSymbol('a' + i);
  w.FixedSymbol(269);  // length 19 + 2 extra bits: 20
  w.Field(1, 2);
  w.Code(29, 5);       // distance 24577 + 13 extra bits
  w.Field(32765 - 24577, 13);
  w.FixedSymbol(256);
  Bytes reference;
  ASSERT_TRUE(ZlibInflate(w.bytes, &reference));
  ASSERT_EQ(reference.size(), 32768u + 5 + 20);
  InflateOutcome got = InflateInMemory(w.bytes, 1 << 17);
  EXPECT_EQ(got.result, INFLATE_OK);
  EXPECT_EQ(got.output, reference);
}

// Ends a fixed block with 24 literals (input ahead for the decoder's fast
// loop) and the end code; our decoder must give what zlib gives.
void EndFixedBlockAndCompareWithZlib(BitWriter& w) {
  for (unsigned i = 0; i < 24; i++) w.FixedSymbol('A' + i);
  w.FixedSymbol(256);
  Bytes reference;
  ASSERT_TRUE(ZlibInflate(w.bytes, &reference));
  InflateOutcome got = InflateInMemory(w.bytes, reference.size());
  EXPECT_EQ(got.result, INFLATE_OK);
  EXPECT_EQ(got.output, reference);
}

// Matches of every short distance, where the copy repeats a pattern shorter
// than a word, and of longer ones, at lengths around the word size. Literals
// after the match keep enough input ahead for the decoder's fast loop.
TEST_F(DecodeInflate, MatchesOfShortAndLongDistancesCopyLikeZlib) {
  const unsigned distances[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 100};
  const unsigned lengths[] = {3, 4, 7, 8, 9, 10, 15, 16, 17, 24, 100, 257, 258};
  for (unsigned distance : distances) {
    for (unsigned length : lengths) {
      SCOPED_TRACE("distance " + std::to_string(distance) + " length " + std::to_string(length));
      BitWriter w;
      w.Field(1, 1);
      w.Field(1, 2);
      for (unsigned i = 0; i < 100; i++) w.FixedSymbol('a' + (i * 7) % 26);
      w.FixedMatch(length, distance);
      EndFixedBlockAndCompareWithZlib(w);
    }
  }
}

// The window holds the last 32768 bytes: the ones just behind a match's end
// are still the oldest history, which the next match may reach with a
// distance near 32768 (each pair here reads 0 to 7 bytes past the first
// match's end, and over the window's end for the last pairs).
TEST_F(DecodeInflate, MatchesLeaveTheHistoryBehindThemIntact) {
  for (unsigned start : {0u, 32768u - 200}) {
    SCOPED_TRACE("matches from window position " + std::to_string(start));
    BitWriter w;
    w.Stored(false, RandomBytes(32768 + start, 6));
    w.Field(1, 1);
    w.Field(1, 2);
    for (unsigned i = 0; i < 20; i++) w.FixedSymbol('a' + i);
    for (unsigned k = 0; k < 8; k++) {
      w.FixedMatch(13, 10);
      w.FixedMatch(3 + k, 32768 - k);
    }
    EndFixedBlockAndCompareWithZlib(w);
  }
}

TEST_F(DecodeInflate, OutputOfWholeWindowsEndsWithAnEmptyEmit) {
  BitWriter w;
  Bytes data = RandomBytes(65536, 9);
  w.Stored(false, Bytes(data.begin(), data.begin() + 40000));
  w.Stored(true, Bytes(data.begin() + 40000, data.end()));
  InflateOutcome got = InflateInMemory(w.bytes, 1 << 17);
  EXPECT_EQ(got.result, INFLATE_OK);
  EXPECT_EQ(got.output, data);
  EXPECT_EQ(InflateState.windowPos, 0);
}

// A stream cut anywhere ends with INFLATE_BAD, and what it produced is a prefix
// of the whole output: the filler never becomes output.
TEST_F(DecodeInflate, TruncatedStreamsEndBad) {
  const Bytes streams[] = {Hex("4b 1c 05 00"), RawDeflate(TextBytes(5000, 1), 6),
                           RawDeflate(RandomBytes(3000, 2), 0), WrappingStream(),
                           RawDeflate(TextBytes(4000, 4), 1, Z_FIXED)};
  for (const Bytes& full : streams) {
    Bytes whole;
    ASSERT_TRUE(ZlibInflate(full, &whole));
    // Every cut of a short stream; of a long one, a spread and the last bytes.
    for (size_t cut = 0; cut < full.size(); cut += full.size() > 1000 && cut + 40 < full.size() ? 97 : 1) {
      SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(full.size()));
      InflateOutcome got = InflateInMemory(Bytes(full.begin(), full.begin() + cut), whole.size() + 1);
      ASSERT_EQ(got.result, INFLATE_BAD);
      ASSERT_LE(got.output.size(), whole.size());
      ASSERT_TRUE(std::equal(got.output.begin(), got.output.end(), whole.begin()));
    }
  }
}

TEST_F(DecodeInflate, BoundedUnpackStopsAtTheCapacity) {
  Bytes data = TextBytes(10000, 5);
  Bytes packed = RawDeflate(data, 9);
  Bytes out(6000 + 64, 0xEE);
  EXPECT_EQ(UnpackFromMemoryBounded(packed.data(), (DWORD)packed.size(), out.data(), 6000), INFLATE_OK);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 6000, data.begin()));
  for (size_t i = 6000; i < out.size(); i++) ASSERT_EQ(out[i], 0xEE) << "byte " << i;
  EXPECT_EQ(MemoryMode, 0);
  EXPECT_EQ(ByteSource.readPos, nullptr);
}

TEST_F(DecodeInflate, RoundTripsWithZlib) {
  const int levels[] = {0, 1, 6, 9};
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  const size_t sizes[] = {0, 1, 258, 32767, 32768, 32769, 65536, 65537, 100000};
  for (int kind = 0; kind < 2; kind++) {
    for (size_t size : sizes) {
      Bytes data = kind ? TextBytes(size, (unsigned)size) : RandomBytes(size, (unsigned)size);
      for (int level : levels) {
        for (int strategy : strategies) {
          SCOPED_TRACE((kind ? "text " : "random ") + std::to_string(size) + " level " +
                       std::to_string(level) + " strategy " + std::to_string(strategy));
          Bytes packed = RawDeflate(data, level, strategy);
          InflateOutcome got = InflateInMemory(packed, size);
          ASSERT_EQ(got.result, INFLATE_OK);
          ASSERT_EQ(got.output, data);
        }
      }
    }
  }
}

// The whole path of an entry: 2048-byte refills from the archive file,
// 2048-byte writes to the output file, the CRC over what was written. The
// packed text is Huffman codes; the packed noise is stored blocks.
TEST_F(DecodeInflate, EntryThroughTheFiles) {
  for (int stored = 0; stored < 2; stored++) {
    SCOPED_TRACE(stored ? "stored blocks" : "compressed blocks");
    ResetEntry();
    ProgressState = ProgressStateRecord();
    HostReadRequests.clear();
    EntryThroughTheFiles(stored ? RandomBytes(150000, 12) : TextBytes(200000, 11), stored ? 0 : 6);
  }
}

void DecodeInflate::EntryThroughTheFiles(const Bytes& data, int level) {
  Bytes packed = RawDeflate(data, level);
  Bytes archive = RandomBytes(100, 1);  // bytes before the entry's data
  archive.insert(archive.end(), packed.begin(), packed.end());
  Bytes after = RandomBytes(50, 2);      // and behind it
  archive.insert(archive.end(), after.begin(), after.end());
  WriteFile("C:\\A.ZIP", archive);
  OpenArchive("C:\\A.ZIP", (DWORD)packed.size());
  FileSeek(ArchiveFile, 100, FILE_BEGIN);
  CreateOutput("C:\\OUT.BIN");
  EXPECT_EQ(Inflate(), INFLATE_OK);
  // What the entry output step does with the partial block at the end.
  CrcUpdate(OutputSink.buffer, (DWORD)OutputSink.fill);
  FileWrite(OutputFile, (LPCSTR)OutputSink.buffer, (UINT)OutputSink.fill);
  FileClose(OutputFile);
  OutputFile = 0;
  EXPECT_EQ(ReadFile("C:\\OUT.BIN"), data);
  EXPECT_EQ(~Crc32.value, (DWORD)crc32(0, data.data(), (uInt)data.size()));
  EXPECT_EQ((DWORD)LocalEntryHeader.compressedSize, 0u);
  EXPECT_EQ(ProgressState.bytesDone, data.size() / 2048 * 2048);
  ASSERT_FALSE(HostReadRequests.empty());
  for (size_t i = 0; i + 1 < HostReadRequests.size(); i++) EXPECT_EQ(HostReadRequests[i], 2048u);
  FileClose(ArchiveFile);
  ArchiveFile = 0;
}

// Builder: the code lengths alone decide the result.
struct TableCase {
  const char* name;
  std::vector<WORD> lengths;
  int root;          // asked for
  int result;
  int rootUsed;      // after clamping
};

const TableCase TableCases[] = {
    {"no codes at all", {0, 0, 0}, 9, TABLE_COMPLETE, 0},
    {"complete code", {2, 1, 3, 3}, 9, TABLE_COMPLETE, 3},
    {"single code of length 1", {0, 1}, 6, TABLE_COMPLETE, 1},
    {"single code of length 2", {0, 2}, 6, TABLE_INCOMPLETE, 2},
    {"incomplete code", {1, 2, 0, 3}, 7, TABLE_INCOMPLETE, 3},
    {"over-subscribed code", {1, 1, 1}, 7, TABLE_OVERSUBSCRIBED, 1},
    {"over-subscribed at the longest length", {1, 2, 2, 2}, 7, TABLE_OVERSUBSCRIBED, 2},
    {"root raised to the shortest length", {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 2,
     TABLE_COMPLETE, 4},
};

TEST_F(DecodeInflate, TableBuilderResults) {
  for (const TableCase& c : TableCases) {
    SCOPED_TRACE(c.name);
    DecodeEntry* table = (DecodeEntry*)1;
    int root = c.root;
    // Nothing may be allocated for an over-subscribed code.
    if (c.result == TABLE_OVERSUBSCRIBED) HostFailAllocationsAfter(0);
    int result = BuildDecodeTable(c.lengths.data(), (unsigned)c.lengths.size(), 300, 0, 0, &table,
                                  &root);
    HostFailAllocationsAfter(-1);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(root, c.rootUsed);
    EXPECT_EQ(table == nullptr, c.result == TABLE_OVERSUBSCRIBED || c.rootUsed == 0);
    FreeDecodeTables(table);
  }
}

// Decodes a bit pattern (first bit lowest) through a table chain.
const DecodeEntry* Lookup(const DecodeEntry* table, int root, DWORD bits, unsigned* used) {
  const DecodeEntry* e = table + (bits & ((1u << root) - 1));
  *used = 0;
  while (e->kind > KIND_LITERAL && e->kind != KIND_INVALID) {
    *used += e->bits;
    bits >>= e->bits;
    unsigned width = e->kind - KIND_LITERAL;
    e = (const DecodeEntry*)e->value + (bits & ((1u << width) - 1));
  }
  *used += e->bits;
  return e;
}

// Every symbol of a code with lengths up to 15 decodes through root and
// sub-tables to itself with its own length; codes are canonical (RFC 1951,
// 3.2.2), so the expected bits are computed here independently.
TEST_F(DecodeInflate, DeepCodesDecodeThroughSubTables) {
  std::vector<WORD> lengths = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15};
  DecodeEntry* table;
  int root = ROOT_DISTANCE_DYNAMIC;
  ASSERT_EQ(BuildDecodeTable(lengths.data(), 16, 16, 0, 0, &table, &root), TABLE_COMPLETE);
  ASSERT_EQ(root, 6);
  unsigned code = 0, previous = 0;
  for (unsigned symbol = 0; symbol < 16; symbol++) {
    unsigned len = lengths[symbol];
    if (symbol > 0) code = (code + 1) << (len - previous);
    previous = len;
    DWORD reversed = 0;
    for (unsigned i = 0; i < len; i++) reversed |= ((code >> i) & 1) << (len - 1 - i);
    unsigned used;
    const DecodeEntry* e = Lookup(table, root, reversed, &used);
    EXPECT_EQ(e->kind, KIND_LITERAL) << "symbol " << symbol;
    EXPECT_EQ((DecodeValue)e->value, symbol);
    EXPECT_EQ(used, len) << "symbol " << symbol;
  }
  FreeDecodeTables(table);
}

TEST_F(DecodeInflate, SingleOneBitCodeLeavesItsOtherPatternInvalid) {
  WORD lengths[] = {0, 1};
  DecodeEntry* table;
  int root = ROOT_DISTANCE_DYNAMIC;
  ASSERT_EQ(BuildDecodeTable(lengths, 2, 0, DistanceBase, DistanceExtra, &table, &root), 0);
  EXPECT_EQ(table[0].kind, DistanceExtra[1]);
  EXPECT_EQ((DecodeValue)table[0].value, DistanceBase[1]);
  EXPECT_EQ(table[1].kind, KIND_INVALID);
  FreeDecodeTables(table);
}

// The fixed literal/length code under a 7-bit root: 76 one-bit sub-tables
// for the 8-bit codes and 28 two-bit ones for the 9-bit codes, all chained.
TEST_F(DecodeInflate, FixedCodeTablesChainRootAnd104SubTables) {
  WORD lengths[LENGTH_CODES];
  for (int s = 0; s < LENGTH_CODES; s++) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  DecodeEntry* table;
  int root = ROOT_LITERAL_FIXED;
  ASSERT_EQ(BuildDecodeTable(lengths, LENGTH_CODES, 257, LengthBase, LengthExtra, &table, &root), 0);
  int blocks = 0;
  for (DecodeEntry* t = table; t; t = (DecodeEntry*)t[-1].value) blocks++;
  EXPECT_EQ(blocks, 105);
  FreeDecodeTables(table);
}

TEST_F(DecodeInflate, TableMemoryRunningOutIsFatal) {
  WORD lengths[LENGTH_CODES];
  for (int s = 0; s < LENGTH_CODES; s++) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  for (long allowed : {0L, 1L, 50L}) {
    HostReset();
    HostFailAllocationsAfter(allowed);
    int code = RunWithRecovery([&] {
      DecodeEntry* table;
      int root = ROOT_LITERAL_FIXED;
      BuildDecodeTable(lengths, LENGTH_CODES, 257, LengthBase, LengthExtra, &table, &root);
    });
    HostFailAllocationsAfter(-1);
    EXPECT_EQ(code, ABORT_FATAL);
    ASSERT_EQ(HostBoxes.size(), 1u);
    EXPECT_EQ(HostBoxes[0].text, "not enough memory");
  }
}

}  // namespace

namespace {

// The stub's own packed streams are read exactly to their last byte: no
// filler is fetched, and the output is zlib's.
TEST_F(DecodeInflate, OwnPackedStreamsNeedNoByteBeyondTheirEnd) {
  struct Packed {
    const BYTE* bytes;
    DWORD size;
  };
  for (Packed p : {Packed{PackedCatalogue, PackedCatalogueSize},
                   Packed{PackedPasswordTemplate, PackedPasswordTemplateSize}}) {
    Bytes packed(p.bytes, p.bytes + p.size);
    Bytes reference;
    ASSERT_TRUE(ZlibInflate(packed, &reference));
    InflateOutcome got = InflateInMemory(packed, reference.size());
    EXPECT_EQ(got.result, INFLATE_OK);
    EXPECT_EQ(got.output, reference);
    EXPECT_EQ(InflateState.fillerBits, 0u);
    EXPECT_EQ(ByteSource.available, 0);
  }
}

}  // namespace
