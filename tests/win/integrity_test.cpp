// The integrity checks of the real stub under wine: patched copies of a
// finished self-extractor are refused with the right box, and exit with 0.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "robot.h"

namespace {

// Compared whole with the text of the stub's boxes, blanks and line breaks included.
const char kCaption[] = "Ombrex Self-Extractor";
const char kCorrupt[] =
    "Ombrex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";
const char kDamaged[] =
    "Zip file is damaged, truncated, or has been changed since it was created.   If you "
    "downloaded this file, try downloading again.";
const char kIncomplete[] =
    "This is an incomplete self-extractor;\nplease re-create the file and try again.";
const char kInfo[] = "Integrity fixture.";
const int kErrorIcon = 32513;  // IDI_HAND

// Offsets of the header fields the tests change.
enum { STUB_CRC = 8, STRINGS_OFFSET = 16, END_RECORD_OFFSET = 20, COMPLETE = 42, ENTRY = 54 };

// Reads four bytes little-endian, lowest first: bytes 78 56 34 12 give 0x12345678. at() throws
// std::out_of_range when the four bytes run past the end.
uint32_t Get32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = (v << 8) | (uint8_t)b.at(at + i);
  return v;
}
void Set32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = (char)(v >> (8 * i));
}
// Position of the 8-byte marker that starts the stub's header, or npos when the file has none; the
// enum's field offsets count from it.
size_t HeaderAt(const std::string& b) { return b.find(std::string("QVR\1sfx\2", 8)); }
size_t Lfanew(const std::string& b) { return Get32(b, 60); }
// The section table follows the optional header, whose size the file header
// gives: 240 bytes in PE32+ (the 64-bit stub), 224 in PE32 (the 32-bit one).
size_t SectionTable(const std::string& b) {
  // Reads the two-byte optional-header size at PE header + 20; the 24 skips the 4-byte signature
  // and the 20-byte file header. With an optional header of 240 bytes the table starts at Lfanew +
  // 264.
  size_t optionalSize = (uint8_t)b.at(Lfanew(b) + 20) | (uint8_t)b.at(Lfanew(b) + 21) << 8;
  return Lfanew(b) + 24 + optionalSize;
}
// The last byte of the first section's raw data (the code): it never runs
// before the check, so changing it cannot crash the program first.
size_t LastCodeByte(const std::string& b) {
  size_t section = SectionTable(b);
  // Raw data offset (+20) plus raw size (+16) minus one: raw data at 0x400 of 0x1000 bytes gives
  // 0x13FF.
  return Get32(b, section + 20) + Get32(b, section + 16) - 1;
}

// `patch` changes the fixture's bytes in memory; `icon` is the resource id that ShowsIcon checks,
// 0 for a box without one.
struct Case {
  const char* name;
  const char* fixture;
  std::function<void(std::string&)> patch;
  const char* expected;
  int icon;
};

void RunCase(const Case& c) {
  SCOPED_TRACE(c.name);
  std::string fixtures = TestFolder("OMBREX_FIXTURES");
  std::string work = TestFolder("OMBREX_WORK");
  ASSERT_FALSE(fixtures.empty());
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(fixtures + "\\" + c.fixture, &bytes));
  ASSERT_NE(HeaderAt(bytes), std::string::npos);
  // Only the in-memory bytes change, so the fixture stays as built; each case writes its own
  // patched copy.
  c.patch(bytes);
  std::string copy = work + "\\patched-" + c.name + ".exe";
  ASSERT_TRUE(WriteTestFile(copy, bytes));

  RobotProcess stub;
  // -info is given in every case, so an accepted file shows the builder's info text (kInfo) and a
  // refused one the error box in its place.
  ASSERT_TRUE(StartProgram("\"" + copy + "\" -info", work.c_str(), &stub));
  HWND box;
  ASSERT_TRUE(WaitForWindow(stub, kCaption, &box));
  EXPECT_EQ(MessageBoxText(box), c.expected);
  EXPECT_TRUE(ShowsIcon(box, c.icon));
  ASSERT_TRUE(PressButton(box, IDOK));
  DWORD code = 1;
  // Starts at 1 so a code left unwritten cannot pass as 0; refused and accepted files alike must
  // exit with 0.
  ASSERT_TRUE(WaitForExit(&stub, &code));
  EXPECT_EQ(code, 0u);
  EndProgram(&stub);
}

TEST(Integrity, ChangedOrCutFilesAreRefusedAndIntactOnesPass) {
  // pe-checksum-skipped and section-name-skipped use integrity-skip.exe: there a changed PE
  // checksum passes, yet a changed section name is still refused. Appended bytes pass, while a
  // file cut inside the end record is reported as damaged.
  const Case cases[] = {
      {"intact", "integrity.exe", [](std::string&) {}, kInfo, 0},
      {"code-section-byte", "integrity.exe", [](std::string& b) { b[LastCodeByte(b)] ^= 0x01; },
       kCorrupt, kErrorIcon},
      {"strings-byte", "integrity.exe",
       [](std::string& b) { b[Get32(b, HeaderAt(b) + STRINGS_OFFSET) + 2] ^= 0x20; }, kCorrupt,
       kErrorIcon},
      {"strings-past-end", "integrity.exe",
       [](std::string& b) {
         Set32(b, HeaderAt(b) + STUB_CRC, 0);
         // Points the strings 4096 bytes past the end: for a 100000-byte file, at 104096.
         Set32(b, HeaderAt(b) + STRINGS_OFFSET, (uint32_t)b.size() + 4096);
       },
       kCorrupt, kErrorIcon},
      {"pe-checksum", "integrity.exe", [](std::string& b) { b[Lfanew(b) + 88] ^= 0x5A; },
       kCorrupt, kErrorIcon},
      {"pe-checksum-skipped", "integrity-skip.exe",
       [](std::string& b) { b[Lfanew(b) + 88] ^= 0x5A; }, kInfo, 0},
      {"section-name-skipped", "integrity-skip.exe",
       [](std::string& b) { b[SectionTable(b) + 1] ^= 0x01; }, kCorrupt, kErrorIcon},
      {"cut-before-end-record", "integrity.exe",
       [](std::string& b) { b.resize(Get32(b, HeaderAt(b) + END_RECORD_OFFSET) + 3); },
       kDamaged, kErrorIcon},
      {"bytes-appended", "integrity.exe", [](std::string& b) { b.append(3000, '\x7f'); }, kInfo,
       0},
      {"entry-point", "integrity.exe",
       [](std::string& b) {
         Set32(b, HeaderAt(b) + STUB_CRC, 0);
         // Moving the expected entry point by 0x10 gives the damaged-file text, not the
         // corrupt-header one.
         Set32(b, HeaderAt(b) + ENTRY, Get32(b, HeaderAt(b) + ENTRY) + 0x10);
       },
       kDamaged, kErrorIcon},
      {"incomplete-with-info", "integrity.exe",
       [](std::string& b) {
         Set32(b, HeaderAt(b) + STUB_CRC, 0);
         // Zeroes both bytes at COMPLETE; with -info the info text still shows, while the next
         // test, started without -info, gets kIncomplete.
         b[HeaderAt(b) + COMPLETE] = b[HeaderAt(b) + COMPLETE + 1] = 0;
       },
       kInfo, 0},
  };
  // An ASSERT inside RunCase only returns from RunCase, so a failing case does not stop the cases
  // after it.
  for (const Case& c : cases) RunCase(c);
}

TEST(Integrity, IncompleteFileShowsMessageZero) {
  std::string fixtures = TestFolder("OMBREX_FIXTURES");
  std::string work = TestFolder("OMBREX_WORK");
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(fixtures + "\\integrity.exe", &bytes));
  Set32(bytes, HeaderAt(bytes) + STUB_CRC, 0);
  bytes[HeaderAt(bytes) + COMPLETE] = bytes[HeaderAt(bytes) + COMPLETE + 1] = 0;
  std::string copy = work + "\\patched-incomplete.exe";
  ASSERT_TRUE(WriteTestFile(copy, bytes));
  RobotProcess stub;
  ASSERT_TRUE(StartProgram("\"" + copy + "\"", work.c_str(), &stub));
  HWND box;
  ASSERT_TRUE(WaitForWindow(stub, kCaption, &box));
  EXPECT_EQ(MessageBoxText(box), kIncomplete);
  EXPECT_TRUE(TakeScreenshot(box, "integrity-incomplete"));
  ASSERT_TRUE(PressButton(box, IDOK));
  DWORD code = 1;
  ASSERT_TRUE(WaitForExit(&stub, &code));
  EXPECT_EQ(code, 0u);
  EndProgram(&stub);
}

}  // namespace
