// Archives whose headers lie about their data, and archives the
// self-extractor cannot read for a reason the packager can fix: each is
// refused before anything is written, with a message that names the entry
// and says what to do.
#include <gtest/gtest.h>

#include <zlib.h>

#include "support.h"

// Deflates `data` into a raw stream (window bits -15, so no zlib header or trailer, as ZIP entries
// hold) at level 9. The whole stream is made by one Z_FINISH call, and the buffer is then cut to
// total_out.
static Bytes Deflate(const Bytes& data) {
  z_stream z {};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound plus 16 spare bytes leaves room for the whole stream in one call; if it did not
  // fit, deflate would not return Z_STREAM_END and the EXPECT would fail.
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// `count` zero bytes deflated piece by piece, so a gigabyte needs no
// gigabyte of memory; level 1 packs zeros fastest.
static Bytes DeflatedZeros(uint64_t count) {
  z_stream z {};
  EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes zeros(1 << 20), out, chunk(1 << 16);
  // The 1 MiB block of zeros is fed again on each pass, so for 2^30 bytes there are 1024 passes
  // and only the last uses Z_FINISH. With a count of 0, the first pass already has done == count
  // and writes just an empty final block.
  for (uint64_t done = 0; done < count || z.avail_in > 0;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(zeros.size(), count - done));
    done += n;
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(n);
    int flush = done == count ? Z_FINISH : Z_NO_FLUSH;
    // Drains the output in 64 KiB pieces, keeping only the part deflate filled. A piece that comes
    // back full may mean more output is pending, so the loop goes on until one is left partly
    // empty.
    do {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      deflate(&z, flush);
      out.insert(out.end(), chunk.begin(), chunk.end() - z.avail_out);
    } while (z.avail_out == 0);
    if (flush == Z_FINISH) break;
  }
  deflateEnd(&z);
  return out;
}

// A one-entry archive whose local header and central directory agree on
// every field, true or not.
struct Entry {
  std::string name = "data.bin";
  // Method 8 is deflate and 0 is stored; the flags are the general purpose bit flags.
  uint16_t method = 8, flags = 0;
  uint32_t crc = 0, packedSize = 0, size = 0;
  Bytes data;
};

// Writes either the local header or the central directory header from the same Entry, so the two
// can never disagree. The central form adds a version-made-by field and, after the name length and
// extra length, the comment length, disk number, internal and external attributes, and the local
// header's offset.
static void AppendHeader(Bytes& out, const Entry& e, bool central, uint32_t localOffset) {
  auto put16 = [&out](uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  // The low half goes first, so every field is little-endian as ZIP requires.
  auto put32 = [&](uint32_t v) { put16(uint16_t(v)), put16(uint16_t(v >> 16)); };
  put32(central ? 0x02014b50 : 0x04034b50);
  if (central) put16(20);
  put16(20);
  put16(e.flags);
  put16(e.method);
  put16(0);       // time
  put16(0x21);    // date: 1980-01-01
  put32(e.crc);
  put32(e.packedSize);
  put32(e.size);
  put16(static_cast<uint16_t>(e.name.size()));
  put16(0);
  if (central) {
    put16(0);
    put16(0);
    put16(0);
    put32(0);
    put32(localOffset);
  }
  out.insert(out.end(), e.name.begin(), e.name.end());
}

// Lays out the local header at offset 0, then the data, then the central header, then a 22-byte
// end record with an empty comment. With the name "data.bin", the central directory starts at 38 +
// data.size().
static Bytes OneEntryZip(const Entry& e) {
  Bytes zip;
  AppendHeader(zip, e, false, 0);
  zip.insert(zip.end(), e.data.begin(), e.data.end());
  size_t central = zip.size();
  AppendHeader(zip, e, true, 0);
  size_t centralSize = zip.size() - central;
  Bytes end(22, 0);
  SetLe32(end, 0, 0x06054b50);
  // Both entry counts are 1: the entries on this disk and the total.
  SetLe16(end, 8, 1);
  SetLe16(end, 10, 1);
  SetLe32(end, 12, static_cast<uint32_t>(centralSize));
  SetLe32(end, 16, static_cast<uint32_t>(central));
  zip.insert(zip.end(), end.begin(), end.end());
  return zip;
}

// An honest entry: the sizes and CRC its data give.
static Entry Honest(const Bytes& content) {
  Entry e;
  e.data = Deflate(content);
  e.crc = Crc(content.data(), content.size());
  e.packedSize = static_cast<uint32_t>(e.data.size());
  e.size = static_cast<uint32_t>(content.size());
  return e;
}

struct LieCase {
  const char* label;
  // A plain function pointer, so each lambda in LIES must capture nothing.
  Entry (*make)();
  const char* message;
};

static const LieCase LIES[] = {
    {"declares_10_yields_100000",
     [] {
       Entry e = Honest(Bytes(100000, 'a'));
       // 100000 bytes go into the stream while the header declares only 10.
       e.size = 10;
       return e;
     },
     "unpacks to more than the 10 bytes its header declares"},
    {"declares_100000_yields_5",
     [] {
       Entry e = Honest(Bytes(5, 'a'));
       e.size = 100000;
       return e;
     },
     "unpacks to 5 bytes but its header declares 100000 bytes"},
    {"gigabyte_of_zeros_declared_1000",
     [] {
       Entry e;
       // 2^30 zeros deflate to a stream small enough for packedSize, while the header declares
       // 1000 bytes; the CRC is left at 0.
       e.data = DeflatedZeros(1ull << 30);
       e.packedSize = static_cast<uint32_t>(e.data.size());
       e.size = 1000;
       return e;
     },
     "unpacks to more than the 1000 bytes its header declares"},
    {"fixed_huffman_symbol_286",
     [] {
       // Final block, fixed codes, then the 8-bit code 11000110 of symbol
       // 286, which no stream may use.
       Entry e;
       e.data = {0x1B, 0x03, 0x00, 0x00};
       e.packedSize = 4;
       e.size = 10;
       return e;
     },
     "damaged deflate data (invalid literal/length code)"},
    {"crc_mismatch",
     [] {
       Entry e = Honest(Bytes(1000, 'x'));
       // Flipping the lowest bit makes the CRC wrong while everything else stays honest.
       e.crc ^= 1;
       return e;
     },
     "CRC mismatch"},
    {"bytes_after_the_stream",
     [] {
       Entry e = Honest(Bytes(1000, 'x'));
       // Five zero bytes follow the complete stream and are counted in packedSize, so the stream
       // ends early inside its declared size.
       e.data.insert(e.data.end(), 5, 0);
       e.packedSize += 5;
       return e;
     },
     "the deflate stream ends 5 bytes before its declared compressed size"},
    {"stream_cut_short",
     [] {
       Entry e = Honest(Bytes(100000, 'x'));
       // Halving the data and setting packedSize to match leaves the sizes consistent, so only the
       // stream itself is cut.
       e.data.resize(e.data.size() / 2);
       e.packedSize = static_cast<uint32_t>(e.data.size());
       return e;
     },
     "the deflate stream is cut short"},
    {"stored_sizes_differ",
     [] {
       Entry e;
       e.method = 0;
       e.data = Bytes(10, 'x');
       e.crc = Crc(e.data.data(), 10);
       e.packedSize = 10;
       e.size = 12;
       return e;
     },
     "stored with 10 bytes of data but declares 12 bytes uncompressed"},
    {"stored_crc_mismatch",
     [] {
       Entry e;
       e.method = 0;
       e.data = Bytes(10, 'x');
       e.crc = 12345;
       e.packedSize = e.size = 10;
       return e;
     },
     "CRC mismatch"},
};

class SizeLieTest : public testing::TestWithParam<LieCase> {};

// Besides the exit status and the message, the test requires that the folder still holds only
// in.zip afterward: no output and no temporary file.
TEST_P(SizeLieTest, IsRefusedBeforeWriting) {
  TempDir dir;
  WriteBytes(dir / "in.zip", OneEntryZip(GetParam().make()));
  RunResult r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "out.exe", dir / "in.zip"});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("entry \"data.bin\": "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(GetParam().message), std::string::npos) << r.output;
  EXPECT_EQ(FolderNames(dir.path), std::vector<std::string>{"in.zip"});
}

// Test names come from the labels, so each label must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Lies, SizeLieTest, testing::ValuesIn(LIES),
                         [](const testing::TestParamInfo<LieCase>& info) { return std::string(info.param.label); });

// The honest entry the lies are made from passes, so each refusal above is
// about its lie alone.
TEST(SizeLie, TheHonestEntryIsAccepted) {
  TempDir dir;
  WriteBytes(dir / "in.zip", OneEntryZip(Honest(Bytes(100000, 'a'))));
  RunResult r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "out.exe", dir / "in.zip"});
  EXPECT_EQ(r.status, 0) << r.output;
}

struct HintCase {
  const char* label;
  const char* zipCommand;  // shell line run in the test folder, makes in.zip
  uint16_t method;         // patched into both headers when not 0
  const char* hint;
};

static const HintCase HINTS[] = {
    {"aes", "printf data > a.txt && zip -q0 in.zip a.txt", 99, "re-create the archive with traditional ZIP encryption"},
    {"deflate64", "printf data > a.txt && zip -q0 in.zip a.txt", 9,
     "compression method 9 (Deflate64), which the self-extractor cannot read (it reads stored and deflated entries); "
     "re-create the archive with ordinary deflate"},
    // Method 12 on stored data: decoding it as bzip2 fails, naming the entry.
    {"bzip2", "printf data > a.txt && zip -q0 in.zip a.txt", 12, "entry \"a.txt\": cannot be read as bzip2"},
};

class RefusalHintTest : public testing::TestWithParam<HintCase> {};

TEST_P(RefusalHintTest, SaysHowToRecreateTheArchive) {
  TempDir dir;
  // The folder is wrapped in single quotes, so a temporary path that contains a quote would break
  // this shell line.
  ASSERT_EQ(Shell("cd '" + dir.path + "' && " + GetParam().zipCommand).status, 0);
  if (GetParam().method) {
    Bytes zip = ReadBytes(dir / "in.zip");
    // zip writes its first local header at offset 0, and the method field sits at offset 8 of that
    // header.
    SetLe16(zip, 8, GetParam().method);
    // Assumes the end record is the last 22 bytes, that is, that it has no comment. Its field at
    // offset 16 gives the start of the central directory, whose method field is at offset 10.
    size_t central = Le32(zip, zip.size() - 22 + 16);
    SetLe16(zip, central + 10, GetParam().method);
    WriteBytes(dir / "in.zip", zip);
  }
  RunResult r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "out.exe", dir / "in.zip"});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(GetParam().hint), std::string::npos) << r.output;
  EXPECT_FALSE(Exists(dir / "out.exe"));
}

INSTANTIATE_TEST_SUITE_P(Hints, RefusalHintTest, testing::ValuesIn(HINTS),
                         [](const testing::TestParamInfo<HintCase>& info) { return std::string(info.param.label); });
