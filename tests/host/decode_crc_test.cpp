// CRC-32: the table and the running value must give the checksum every ZIP
// tool stores, however the data is split into runs.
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

TEST(DecodeCrc, TableIsTheZipTable) {
  BuildCrcTable();
  const z_crc_t* reference = get_crc_table();
  for (int n = 0; n < 256; n++) EXPECT_EQ(Crc32.table[n], reference[n]) << "entry " << n;
  EXPECT_EQ(Crc32.table[128], 0xEDB88320u);
}

TEST(DecodeCrc, NoBytesGiveTheCrcOfAnEmptyFile) {
  BuildCrcTable();
  EXPECT_EQ(OurCrc(Bytes(), {}), 0u);
}

TEST(DecodeCrc, EqualsZlibWhereverTheDataIsSplit) {
  BuildCrcTable();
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
TEST(DecodeCrc, EqualsZlibAtEveryLengthAroundTheSteps) {
  BuildCrcTable();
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

}  // namespace
