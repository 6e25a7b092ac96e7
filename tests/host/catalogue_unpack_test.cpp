// UnpackCatalogue with the program's own decoder: the block it leaves, the
// texts and template it serves through MessageText, and the guard bytes that
// catch a stream which unpacks to more than the catalogue may hold.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "container/container.h"
#include "decode/decode.h"
#include "errors/errors.h"
#include "fake_host.h"

namespace {

// The state start-up prepares before it unpacks the catalogue: the byte
// path's buffers and window, and a recovery point for its failures.
class CatalogueUnpack : public ::testing::Test {
 protected:
  void SetUp() override {
    HostReset();
    savedCatalogue = MessageCatalogue;
    savedWindow = SlidingWindow;
    savedInput = ByteSource.buffer;
    savedOutput = OutputSink.buffer;
    MessageCatalogue = nullptr;
    SlidingWindow = (BYTE*)LocalAlloc(LMEM_ZEROINIT, WINDOW_BUFFER);
    ByteSource.buffer = (BYTE*)LocalAlloc(LMEM_ZEROINIT, IO_BUFFER);
    OutputSink.buffer = (BYTE*)LocalAlloc(LMEM_ZEROINIT, IO_BUFFER);
  }
  void TearDown() override {
    HostFailAllocationsAfter(-1);
    if (MessageCatalogue) GlobalFree(GlobalHandle(MessageCatalogue));
    LocalFree(SlidingWindow);
    LocalFree(ByteSource.buffer);
    LocalFree(OutputSink.buffer);
    MessageCatalogue = savedCatalogue;
    SlidingWindow = savedWindow;
    ByteSource.buffer = savedInput;
    OutputSink.buffer = savedOutput;
    HostReset();
  }

  // Unpacks under a recovery point; returns the abort code, 0 when the
  // catalogue was unpacked without an abort.
  static int Unpack(const BYTE* packed, DWORD size) {
    RecoveryPoint rp;
    int code = ESTABLISH_RECOVERY_POINT(rp);
    if (code == 0) UnpackCatalogueStream(packed, size);
    LeaveRecoveryPoint(&rp);
    return code;
  }

  static void ExpectHeaderCorruptBox() {
    ASSERT_EQ(HostBoxes.size(), 1u);
    EXPECT_EQ(HostBoxes[0].text, HeaderCorruptText);
    EXPECT_EQ(HostBoxes[0].caption, "Ombrex Self-Extractor");
    EXPECT_EQ(HostBoxes[0].style, (unsigned)(MB_OK | MB_ICONERROR));
  }

  BYTE* savedCatalogue;
  BYTE* savedWindow;
  BYTE* savedInput;
  BYTE* savedOutput;
};

TEST_F(CatalogueUnpack, BlockHoldsTheCatalogueThenZeros) {
  RecoveryPoint rp;
  if (ESTABLISH_RECOVERY_POINT(rp)) FAIL() << "aborted";
  UnpackCatalogue();
  LeaveRecoveryPoint(&rp);
  EXPECT_TRUE(HostBoxes.empty());
  ASSERT_NE(MessageCatalogue, nullptr);
  std::vector<BYTE> expected = ZlibInflate(PackedCatalogue, PackedCatalogueSize);
  ASSERT_LE(expected.size(), (size_t)CATALOGUE_BLOCK - 2);
  expected.resize(CATALOGUE_BLOCK, 0);
  // The whole unpacking buffer is copied, its two guard bytes included.
  expected[CATALOGUE_BLOCK - 2] = 0xDE;
  expected[CATALOGUE_BLOCK - 1] = 0xAD;
  EXPECT_EQ(std::vector<BYTE>(MessageCatalogue, MessageCatalogue + CATALOGUE_BLOCK), expected);
}

TEST_F(CatalogueUnpack, MessageTextServesEntriesInPlace) {
  ASSERT_EQ(Unpack(PackedCatalogue, PackedCatalogueSize), 0);
  // Entries lie back to back: each text ends right before the next entry.
  for (int n = 0; n < MAIN_TEMPLATE; n++) {
    SCOPED_TRACE(n);
    char* text = MessageText(MessageId(n));
    EXPECT_EQ(text, (char*)MessageCatalogue + CatalogueOffsets[n]);
    EXPECT_EQ(text + std::string(text).size() + 1, MessageText(MessageId(n + 1)));
  }
  EXPECT_EQ(CatalogueOffsets[0], 0u);
  EXPECT_STREQ(MessageText(MSG_THIS_FILE), "this self-extractor file");
  EXPECT_STREQ(MessageText(MSG_UNZIPPING), "Unzipping %s");
  EXPECT_STREQ(MessageText(MSG_UNZIP_ABORTED), "Unzip Aborted");
  // Entry 52 is the main template: a DLGTEMPLATE starting with its style
  // 0x90C800C4 and 14 controls.
  const BYTE* t = (const BYTE*)MessageText(MAIN_TEMPLATE);
  EXPECT_EQ(t[0] | t[1] << 8 | t[2] << 16 | (DWORD)t[3] << 24, 0x90C800C4u);
  EXPECT_EQ(t[8] | t[9] << 8, 14);
}

TEST_F(CatalogueUnpack, DialogCopyStaysInsideTheBlock) {
  ASSERT_EQ(Unpack(PackedCatalogue, PackedCatalogueSize), 0);
  size_t start = CatalogueOffsets[MAIN_TEMPLATE];
  std::vector<BYTE> expected = ZlibInflate(PackedCatalogue, PackedCatalogueSize);
  expected.erase(expected.begin(), expected.begin() + start);
  ASSERT_LE(expected.size(), (size_t)TEMPLATE_COPY);
  ASSERT_LE(start + TEMPLATE_COPY, (size_t)CATALOGUE_BLOCK);
  // The 1024 bytes start-up copies: the template, then zeros (ASan checks
  // that every byte read lies inside the block).
  expected.resize(TEMPLATE_COPY, 0);
  EXPECT_EQ(std::vector<BYTE>(MessageCatalogue + start, MessageCatalogue + start + TEMPLATE_COPY), expected);
}

// Streams that unpack to n bytes of 'A': up to the guards is fine, into
// either guard is a damaged catalogue, and a stream far too long must not
// write past the buffer (ASan watches the host's allocation).
TEST_F(CatalogueUnpack, GuardBytesCatchOversizedOutput) {
  struct Case {
    size_t unpacked;
    bool corrupt;
  } cases[] = {{4295, false}, {CATALOGUE_BLOCK - 2, false}, {CATALOGUE_BLOCK - 1, true},
               {CATALOGUE_BLOCK, true},  {40000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unpacked);
    HostReset();
    if (MessageCatalogue) GlobalFree(GlobalHandle(MessageCatalogue));
    MessageCatalogue = nullptr;
    std::vector<BYTE> packed = RawDeflate(std::vector<BYTE>(c.unpacked, 'A'), 9);
    int code = Unpack(packed.data(), (DWORD)packed.size());
    if (c.corrupt) {
      EXPECT_EQ(code, ABORT_FATAL);
      ExpectHeaderCorruptBox();
      EXPECT_EQ(MessageCatalogue, nullptr);
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_TRUE(HostBoxes.empty());
      ASSERT_NE(MessageCatalogue, nullptr);
      EXPECT_EQ(MessageCatalogue[c.unpacked - 1], 'A');
      EXPECT_EQ(MessageCatalogue[CATALOGUE_BLOCK - 2], 0xDE);
    }
  }
}

// A stream that stops early is not caught: what it did not reach stays zero.
TEST_F(CatalogueUnpack, TruncatedStreamLeavesZeros) {
  ASSERT_EQ(Unpack(PackedCatalogue, PackedCatalogueSize / 2), 0);
  EXPECT_TRUE(HostBoxes.empty());
  ASSERT_NE(MessageCatalogue, nullptr);
  const BYTE* t = (const BYTE*)MessageText(MAIN_TEMPLATE);
  EXPECT_EQ(std::vector<BYTE>(t, t + 64), std::vector<BYTE>(64, 0));
}

// The unpacking buffer is the first allocation and the catalogue block the
// last (the decoder allocates in between): either failing ends start-up
// with the header-corrupt text, since no catalogue text exists yet.
TEST_F(CatalogueUnpack, FailedAllocationsEndWithHeaderCorrupt) {
  HostFailAllocationsAfter(0);
  EXPECT_EQ(Unpack(PackedCatalogue, PackedCatalogueSize), ABORT_FATAL);
  HostFailAllocationsAfter(-1);
  ExpectHeaderCorruptBox();
  EXPECT_EQ(MessageCatalogue, nullptr);

  // Lower the number of allocations that succeed until the unpacking fails:
  // the first to fail is the block's.
  long succeeding = 64;
  for (;; succeeding--) {
    ASSERT_GT(succeeding, 0);
    HostReset();
    if (MessageCatalogue) GlobalFree(GlobalHandle(MessageCatalogue));
    MessageCatalogue = nullptr;
    HostFailAllocationsAfter(succeeding);
    int code = Unpack(PackedCatalogue, PackedCatalogueSize);
    HostFailAllocationsAfter(-1);
    if (code != 0) break;
    ASSERT_TRUE(HostBoxes.empty());
  }
  EXPECT_EQ(AbortCode, ABORT_FATAL);
  ExpectHeaderCorruptBox();
  EXPECT_EQ(MessageCatalogue, nullptr);
}

TEST_F(CatalogueUnpack, PasswordTemplateUnpacksIntoItsBuffer) {
  std::vector<BYTE> expected = ZlibInflate(PackedPasswordTemplate, PackedPasswordTemplateSize);
  expected.resize(PASSWORD_TEMPLATE_BUFFER, 0);
  BYTE* buffer = (BYTE*)LocalAlloc(LMEM_ZEROINIT, PASSWORD_TEMPLATE_BUFFER);
  UnpackPasswordTemplate(buffer);
  EXPECT_EQ(std::vector<BYTE>(buffer, buffer + PASSWORD_TEMPLATE_BUFFER), expected);
  EXPECT_EQ(MemoryMode, 0);
  EXPECT_EQ(OutputSink.writePos, nullptr);
  LocalFree(buffer);
}

}  // namespace
