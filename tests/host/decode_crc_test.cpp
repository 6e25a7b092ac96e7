// CRC-32: the table and the running value must give the checksum every ZIP
// tool stores, however the data is split into runs, on both ways through
// CrcUpdate: carry-less multiplication where the processor has it, and the
// tables.
#include <cpuid.h>

#include "decode_test_support.h"

namespace {

DWORD OurCrc(const Bytes& data, const std::vector<size_t>& cuts) {
  Crc32.value = 0xFFFFFFFF;
  size_t start = 0;
  for (size_t cut : cuts) {
    CrcUpdate(data.data() + start, (DWORD)(cut - start));
    start = cut;
  }
  CrcUpdate(data.data() + start, (DWORD)(data.size() - start));
  return ~Crc32.value;
}

// The definition, one byte at a time, from any register.
DWORD BytewiseCrc(DWORD value, const BYTE* bytes, size_t length) {
  for (size_t i = 0; i < length; i++) value = CrcStep(value, bytes[i]);
  return value;
}

TEST(DecodeCrc, TableIsTheZipTable) {
  BuildCrcTable();
  const z_crc_t* reference = get_crc_table();
  for (int n = 0; n < 256; n++) EXPECT_EQ(Crc32.table[n], reference[n]) << "entry " << n;
  EXPECT_EQ(Crc32.table[128], 0xEDB88320u);
}

// The start-up check agrees with what the processor reports (this machine's
// and qemu-i386's have the instructions, so the folding tests below run).
TEST(DecodeCrc, FoldsWhereTheProcessorHasCarryLessMultiplication) {
  BuildCrcTable();
  unsigned a, b, c, d;
  bool has = __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL) && (d & bit_SSE2);
  EXPECT_EQ(Crc32.folding, has);
}

// Every test below runs once folding (skipped where the processor cannot)
// and once on the tables alone.
class DecodeCrcPath : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    BuildCrcTable();
    if (GetParam() && !Crc32.folding) GTEST_SKIP() << "no carry-less multiplication here";
    Crc32.folding = GetParam();
  }
  void TearDown() override { BuildCrcTable(); }
};

INSTANTIATE_TEST_SUITE_P(Paths, DecodeCrcPath, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Folding" : "Tables");
                         });

TEST_P(DecodeCrcPath, NoBytesGiveTheCrcOfAnEmptyFile) {
  EXPECT_EQ(OurCrc(Bytes(), {}), 0u);
}

TEST_P(DecodeCrcPath, EqualsZlibWhereverTheDataIsSplit) {
  unsigned x = 12345;
  for (int round = 0; round < 50; round++) {
    x = x * 1103515245u + 12345u;
    size_t size = (x >> 8) % 10000;
    Bytes data = RandomBytes(size, (unsigned)round);
    std::vector<size_t> cuts;
    size_t at = 0;
    while (size > 0) {
      x = x * 1103515245u + 12345u;
      at += (x >> 8) % (size / 3 + 2);
      if (at > size) break;
      cuts.push_back(at);  // zero-length runs included
    }
    uLong expected = crc32(0, data.data(), (uInt)size);
    EXPECT_EQ(OurCrc(data, cuts), (DWORD)expected) << "size " << size;
  }
}

// Every length around the ways through CrcUpdate (byte steps, eight-byte
// steps, the registers that run side by side, 5 words per run, and their
// join), as one run and as the sink's 2048-byte runs.
TEST_P(DecodeCrcPath, EqualsZlibAtEveryLengthAroundTheSteps) {
  Bytes data = RandomBytes(5000, 7);
  for (size_t size = 0; size < 5000; size += size < 300 ? 1 : 997) {
    SCOPED_TRACE("size " + std::to_string(size));
    Bytes part(data.begin(), data.begin() + size);
    DWORD expected = (DWORD)crc32(0, part.data(), (uInt)size);
    EXPECT_EQ(OurCrc(part, {}), expected);
    std::vector<size_t> blocks;
    for (size_t at = 2048; at < size; at += 2048) blocks.push_back(at);
    EXPECT_EQ(OurCrc(part, blocks), expected);
  }
}

// The lengths around the folding's 16-byte blocks, its 64-byte steps and
// the bytes left to the tables, from every start modulo 16 and from
// registers other than the preset (a run in the middle of an entry): one
// call must give what the definition gives byte by byte.
TEST_P(DecodeCrcPath, OneCallEqualsTheBytewiseStepsAtAnyLengthAndStart) {
  const size_t lengths[] = {0,  1,   15,  16,  17,  31,  32,  48,   63,   64,   65,   79,
                            80, 127, 128, 129, 191, 192, 255, 256, 1000, 2047, 2048, 2049,
                            2063, 2064, 4099, 65536 + 13};
  const DWORD registers[] = {0xFFFFFFFF, 0, 0x12345678, 0x80000001};
  Bytes data = RandomBytes(65536 + 13 + 16, 11);
  for (size_t length : lengths)
    for (size_t start = 0; start < 16; start++)
      for (DWORD value : registers) {
        SCOPED_TRACE("length " + std::to_string(length) + " start " + std::to_string(start) +
                     " register " + std::to_string(value));
        Crc32.value = value;
        CrcUpdate(data.data() + start, (DWORD)length);
        EXPECT_EQ(Crc32.value, BytewiseCrc(value, data.data() + start, length));
      }
}

// Long runs of one byte value: zeros leave the data part of every product
// empty, ones fill it.
TEST_P(DecodeCrcPath, EqualsTheBytewiseStepsOnUniformData) {
  for (BYTE fill : {0x00, 0xFF, 0x80, 0x01}) {
    Bytes data(4099, fill);
    for (size_t length : {64, 2048, 4099}) {
      SCOPED_TRACE("fill " + std::to_string(fill) + " length " + std::to_string(length));
      Crc32.value = 0xFFFFFFFF;
      CrcUpdate(data.data(), (DWORD)length);
      EXPECT_EQ(Crc32.value, BytewiseCrc(0xFFFFFFFF, data.data(), length));
    }
  }
}

}  // namespace
