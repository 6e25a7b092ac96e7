// Traditional ZIP decryption: the keys, the 12-byte header and its check
// byte, and the byte source deciphering every byte it reads. The encoder here
// is written from the published algorithm on zlib's CRC table, independently
// of the program's code.
#include "decode_test_support.h"

#include <cstdlib>

namespace {

struct ReferenceKeys {
  uint32_t k[3] = {0x12345678, 0x23456789, 0x34567890};
  static uint32_t Crc(uint32_t c, uint8_t b) { return get_crc_table()[(c ^ b) & 0xFF] ^ (c >> 8); }
  void Update(uint8_t plain) {
    k[0] = Crc(k[0], plain);
    k[1] = (k[1] + (k[0] & 0xFF)) * 134775813u + 1;
    k[2] = Crc(k[2], (uint8_t)(k[1] >> 24));
  }
  uint8_t Stream() const {
    uint32_t t = (k[2] & 0xFFFF) | 2;
    return (uint8_t)(((t * (t ^ 1)) & 0xFFFF) >> 8);
  }
  explicit ReferenceKeys(const std::string& password) {
    for (char c : password) Update((uint8_t)c);
  }
};

// The 12-byte header (11 random bytes and the check byte) and the data,
// enciphered.
Bytes Encrypt(const std::string& password, BYTE check, const Bytes& plain) {
  Bytes header = RandomBytes(12, 77);
  header[11] = check;
  header.insert(header.end(), plain.begin(), plain.end());
  ReferenceKeys keys(password);
  for (BYTE& b : header) {
    BYTE p = b;
    b = (BYTE)(p ^ keys.Stream());
    keys.Update(p);
  }
  return header;
}

class DecodeDecrypt : public DecodeTest {
 protected:
  // An encrypted entry at the start of C:\E.ZIP, its header fields staged.
  void StageEntry(const Bytes& cipher, DWORD crc, WORD time, int descriptor) {
    WriteFile("C:\\E.ZIP", cipher);
    OpenArchive("C:\\E.ZIP", (DWORD)cipher.size());
    LocalEntryHeader.crc = crc;
    LocalEntryHeader.time = time;
    HasDataDescriptor = descriptor;
    Encrypted = 1;
  }
  Bytes Drain() {
    Bytes out;
    WORD cell;
    while (NextByte(&cell)) out.push_back((BYTE)cell);
    return out;
  }
};

TEST_F(DecodeDecrypt, EntryDeciphersToItsPlainBytes) {
  static char password[] = "secret";
  Password = password;
  Bytes plain = TextBytes(5000, 1);
  StageEntry(Encrypt("secret", 0xAB, plain), 0xAB001122, 0x5000, 0);
  EXPECT_EQ(VerifyEntryPassword(), 1);
  EXPECT_EQ((DWORD)LocalEntryHeader.compressedSize, 5000u);
  EXPECT_EQ(Drain(), plain);
}

// The check byte: the CRC's high byte, or the time's high byte when the CRC
// follows the data in a descriptor (and the header's CRC field may be 0).
struct CheckCase {
  const char* name;
  const char* password;  // the user's; the entry was made with "zebra"
  int descriptor;
  DWORD crc;
  WORD time;
  BYTE check;            // last header byte the encoder wrote
  int verified;
};

const CheckCase CheckCases[] = {
    {"CRC high byte matches", "zebra", 0, 0x5A123456, 0x1100, 0x5A, 1},
    {"CRC high byte differs", "zebra", 0, 0x5B123456, 0x5A00, 0x5A, 0},
    {"descriptor: time high byte matches, CRC 0", "zebra", 1, 0, 0x7C21, 0x7C, 1},
    {"descriptor: CRC high byte is not the check", "zebra", 1, 0x7C000000, 0x0021, 0x7C, 0},
    {"wrong password", "zebrA", 0, 0x5A123456, 0, 0x5A, 0},
};

TEST_F(DecodeDecrypt, CheckByteDecidesTheVerification) {
  for (const CheckCase& c : CheckCases) {
    SCOPED_TRACE(c.name);
    char password[16];
    CopyText(password, c.password, sizeof password);
    Password = password;
    StageEntry(Encrypt("zebra", c.check, TextBytes(100, 2)), c.crc, c.time, c.descriptor);
    EXPECT_EQ(VerifyEntryPassword(), c.verified);
    FileClose(ArchiveFile);
    ArchiveFile = 0;
  }
}

TEST_F(DecodeDecrypt, NoPasswordReadsNothing) {
  StageEntry(Encrypt("x", 0, Bytes(10)), 0, 0, 0);
  EXPECT_EQ(VerifyEntryPassword(), 0);
  EXPECT_TRUE(HostReadRequests.empty());
  EXPECT_EQ((DWORD)LocalEntryHeader.compressedSize, 22u);
}

TEST_F(DecodeDecrypt, ShortHeaderIsAReadError) {
  static char password[] = "x";
  Password = password;
  StageEntry(Bytes(7, 1), 0, 0, 0);
  int code = RunWithRecovery([] { VerifyEntryPassword(); });
  EXPECT_EQ(code, ABORT_FATAL);
  ASSERT_EQ(HostBoxes.size(), 1u);
  EXPECT_NE(HostBoxes[0].text.find("<14>"), std::string::npos) << HostBoxes[0].text;
}

TEST_F(DecodeDecrypt, EmptyFileIsJustTheHeader) {
  static char password[] = "pw";
  Password = password;
  StageEntry(Encrypt("pw", 0, Bytes()), 0, 0, 0);
  EXPECT_EQ(VerifyEntryPassword(), 1);
  EXPECT_EQ((DWORD)LocalEntryHeader.compressedSize, 0u);
  WORD cell = 0;
  EXPECT_EQ(NextByte(&cell), 0);
  EXPECT_EQ(HostReadRequests, (std::vector<unsigned>{12}));
}

// A compressed size below the header's own is damage: the count stops at 0
// instead of wrapping, so the source does not read on into the next records.
TEST_F(DecodeDecrypt, SizeBelowTheHeaderCountsDownToZero) {
  static char password[] = "pw";
  Password = password;
  Bytes cipher = Encrypt("pw", 0, RandomBytes(100, 3));
  StageEntry(cipher, 0, 0, 0);
  LocalEntryHeader.compressedSize = 5;
  VerifyEntryPassword();
  EXPECT_EQ((DWORD)LocalEntryHeader.compressedSize, 0u);
  WORD cell;
  EXPECT_EQ(NextByte(&cell), 0);
  EXPECT_EQ(HostReadRequests, (std::vector<unsigned>{12}));
}

// The keys move over every byte a refill reads, consumed or not, and the next
// entry starts from the password again.
TEST_F(DecodeDecrypt, KeysAdvanceOverEveryByteRead) {
  static char password[] = "again";
  Password = password;
  Bytes plain = RandomBytes(3000, 5);
  Bytes cipher = Encrypt("again", 0x11, plain);
  StageEntry(cipher, 0x11000000, 0, 0);
  ASSERT_EQ(VerifyEntryPassword(), 1);
  WORD cell;
  ASSERT_EQ(NextByte(&cell), 8);  // one byte taken, a whole block read
  ReferenceKeys keys("again");
  Bytes read(Bytes(cipher.begin(), cipher.begin() + 12 + 2048));
  for (BYTE b : read) keys.Update((BYTE)(b ^ keys.Stream()));
  EXPECT_EQ(CryptKeys.key0, keys.k[0]);
  EXPECT_EQ(CryptKeys.key1, keys.k[1]);
  EXPECT_EQ(CryptKeys.key2, keys.k[2]);

  FileClose(ArchiveFile);
  StageEntry(cipher, 0x11000000, 0, 0);
  ResetEntry();
  ASSERT_EQ(VerifyEntryPassword(), 1);
  EXPECT_EQ(Drain(), plain);
}

// An entry made by Info-ZIP's zip -P deciphers to the file it was made from.
TEST_F(DecodeDecrypt, InfoZipEntryDeciphers) {
  if (system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "zip is not installed";
  Bytes plain = TextBytes(3000, 9);
  WriteFile("C:\\PLAIN.TXT", plain);
  std::string command = "cd '" + root + "/C' && zip -q -0 -P 'open sesame' E.ZIP PLAIN.TXT";
  ASSERT_EQ(system(command.c_str()), 0);
  Bytes zip = ReadFile("C:\\E.ZIP");
  ASSERT_GT(zip.size(), 30u);
  LocalHeaderRecord header;
  std::copy(zip.begin() + 4, zip.begin() + 30, (BYTE*)&header);
  ASSERT_EQ(header.flags & ENTRY_FLAG_ENCRYPTED, ENTRY_FLAG_ENCRYPTED);
  ArchiveFile = FileOpenToRead("C:\\E.ZIP", false);
  FileSeek(ArchiveFile, 30 + header.nameLength + header.extraLength, FILE_BEGIN);
  LocalEntryHeader = header;
  Encrypted = 1;
  HasDataDescriptor = (header.flags & ENTRY_FLAG_DESCRIPTOR) != 0;
  static char password[] = "open sesame";
  Password = password;
  ASSERT_EQ(VerifyEntryPassword(), 1);
  EXPECT_EQ(Drain(), plain);
}

}  // namespace
