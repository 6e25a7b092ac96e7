// Start-up on the host: the command tail, and the main routine run against
// small containers, good and damaged, observed through the boxes it shows.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "container/container.h"
#include "decode/decode.h"
#include "errors/errors.h"
#include "extract/extract.h"
#include "startup/startup.h"
#include "startup_fixture.h"

using namespace startup_fixture;

namespace {

const char kMessage39[] =
    "Zip file is damaged, truncated, or has been changed since it was created.   If you "
    "downloaded this file, try downloading again.";
const char kMessage0[] =
    "This is an incomplete self-extractor;\nplease re-create the file and try again.";

struct TailCase {
  const char* line;
  const char* tail;
};

TEST(CommandTail, SplitsOffTheProgramName) {
  const TailCase cases[] = {
      {"\"C:\\Prog Files\\setup.exe\" /auto", " /auto"},   // quoted name with blanks, kept blank
      {"C:\\setup.exe /auto", "/auto"},                    // unquoted: the blank is skipped
      {"C:\\setup.exe  two  blanks", " two  blanks"},      // further blanks stay
      {"C:\\setup.exe", ""},                               // name alone
      {"\"C:\\setup.exe\"", ""},                           // quoted name alone
      {"\"C:\\unterminated quote -info", ""},              // ends inside the name
      {"", ""},
      {"\"\"x", "x"},
  };
  for (const TailCase& c : cases) {
    std::string line = c.line;
    EXPECT_STREQ(SkipProgramName(&line[0]), c.tail) << "line: " << c.line;
  }
}

TEST(CommandTail, LongLineIsWalkedWithoutLimit) {
  std::string line = "\"" + std::string(100000, 'x') + "\" -info";
  EXPECT_STREQ(SkipProgramName(&line[0]), " -info");
}

class StartupRun : public ::testing::Test {
 protected:
  // Runs that end before the dialog leave their blocks to the end of the
  // process; release them between runs here. Blocks that other tests put
  // into the process-wide state are theirs: forget them, never free them.
  void TearDown() override {
    Release();
    RemoveRoot();
  }
  void RemoveRoot() {
    // A run moves into its program's folder, below the root: leave it first,
    // so that the tests after this one (in the same process) keep a folder.
    static const std::filesystem::path start = std::filesystem::current_path();
    std::error_code ignored;
    std::filesystem::current_path(start, ignored);
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    root_.clear();
  }
  void Release() {
    if (owned_) Shutdown();
    owned_ = false;
  }
  void SetUp() override {
    Release();
    SlidingWindow = ByteSource.buffer = OutputSink.buffer = nullptr;
    Caption = InfoText = MessageBuffer = StartupPrompt = nullptr;
    MessageCatalogue = nullptr;
    ArchiveFile = OutputFile = 0;
    HostReset();
    // A folder of this test's own (CTest runs tests side by side), made anew
    // for each case of a table.
    RemoveRoot();
    std::string pattern = ::testing::TempDir() + "startup-root-XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    root_ = pattern;
    HostSetRoot(root_);
    strings_.info = "Info for the packager";
  }

  // Runs the main routine with the tail; returns the texts of its boxes.
  std::vector<std::string> Run(const Container& c, const char* tail) {
    Install(c, root_);
    return RunInstalled(tail);
  }
  // The same, over the file as it is installed.
  std::vector<std::string> RunInstalled(const char* tail) {
    std::string t = tail;
    EXPECT_EQ(StubMain(GetModuleHandleA(nullptr), nullptr, &t[0], 0), 0);
    owned_ = true;
    EXPECT_EQ(RecoveryInForce, nullptr) << "the start-up recovery point outlived the routine";
    std::vector<std::string> texts;
    for (const HostBox& b : HostBoxes) {
      EXPECT_EQ(b.caption, "Ombrex Self-Extractor");
      texts.push_back(b.text);
    }
    return texts;
  }

  std::string root_;
  Strings strings_;
  bool owned_ = false;
};

using Texts = std::vector<std::string>;

TEST_F(StartupRun, IntactFileReachesTheInfoSwitch) {
  EXPECT_EQ(Run(Make(strings_), " -info"), Texts{"Info for the packager"});
  EXPECT_EQ(HostBoxes[0].style, (unsigned)MB_OK);
}

TEST_F(StartupRun, DamagedContainersAreRefusedBeforeAnythingElse) {
  struct Damage {
    const char* what;
    void (*apply)(Container&);
    const char* expected;
  };
  const Damage cases[] = {
      {"a changed byte in the strings",
       [](Container& c) { c.bytes[kStringsAt + 1] ^= 1; }, HeaderCorruptText},
      {"a changed byte in the code",
       [](Container& c) { c.bytes[300] ^= 0x80; }, HeaderCorruptText},
      {"a changed byte in the NT headers",
       [](Container& c) { c.bytes[kLfanew + 88] ^= 1; }, HeaderCorruptText},
      {"strings offset past the end of the file",
       [](Container& c) { c.header.stringsOffset = 1u << 20; c.header.stubCrc = 0; },
       HeaderCorruptText},
      {"strings offset beyond the archive",
       [](Container& c) { c.header.stringsOffset = c.header.zipOffset + 1; c.header.stubCrc = 0; },
       HeaderCorruptText},
      {"file cut before its end record",
       [](Container& c) { c.bytes.resize(c.header.endRecordOffset + 2); }, kMessage39},
      {"end record offset past the end",
       [](Container& c) { c.header.endRecordOffset = 1u << 24; }, kMessage39},
      {"a different entry point, even with -info",
       [](Container& c) { c.header.expectedEntryPoint = 0x2000; }, kMessage39},
      {"an unfinished file",
       [](Container& c) { c.header.completeMarker = 0; c.header.stubCrc = 0; }, nullptr},
      {"zip offset zero",
       [](Container& c) { c.header.zipOffset = 0; }, HeaderCorruptText},
  };
  for (const Damage& d : cases) {
    SetUp();
    Container c = Make(strings_);
    d.apply(c);
    Texts shown = Run(c, " -info");
    if (d.expected == nullptr) {
      // -info comes before the completeness test.
      EXPECT_EQ(shown, Texts{"Info for the packager"}) << d.what;
      SetUp();
      EXPECT_EQ(Run(c, ""), Texts{kMessage0}) << d.what;
    } else {
      EXPECT_EQ(shown, Texts{d.expected}) << d.what;
    }
  }
}

TEST_F(StartupRun, ZeroStubCrcSkipsOnlyTheCrcCheck) {
  Container c = Make(strings_);
  c.header.stubCrc = 0;
  c.bytes[300] ^= 0x80;
  EXPECT_EQ(Run(c, " -info"), Texts{"Info for the packager"});
  SetUp();
  c.bytes.resize(c.header.endRecordOffset);
  EXPECT_EQ(Run(c, " -info"), Texts{kMessage39}) << "the end record is still probed";
}

TEST_F(StartupRun, CrcSkippingHeadersIgnoresThemButNotWhatFollows) {
  Container c = Make(strings_, SFX_CRC_SKIPS_HEADERS);
  c.bytes[kLfanew + 88] ^= 1;  // the PE checksum field
  EXPECT_EQ(Run(c, " -info"), Texts{"Info for the packager"});
  SetUp();
  c.bytes[kLfanew + 248] ^= 1;  // first byte of the section table
  EXPECT_EQ(Run(c, " -info"), Texts{HeaderCorruptText});
}

TEST_F(StartupRun, HeadersPointingOutsideTheRegionAreRefusedNotRead) {
  Container c = Make(strings_, SFX_CRC_SKIPS_HEADERS);
  Put32(c.bytes, 60, 0xFFFFFF00);  // e_lfanew far outside
  c.header.stubCrc = RegionCrc(c.bytes, c.header.zipOffset, false);
  EXPECT_EQ(Run(c, " -info"), Texts{HeaderCorruptText});
}

TEST_F(StartupRun, BytesAfterTheEndRecordPass) {
  Container c = Make(strings_);
  c.bytes.insert(c.bytes.end(), 1000, 0x55);
  EXPECT_EQ(Run(c, " -info"), Texts{"Info for the packager"});
}

// A stored archive of 2.5 GB puts its end record past 2 GiB, where a seek
// from the start, which takes a signed distance, cannot go at once. The file
// here is sparse: the container, then an end record far out. Past the end of
// the file the record is missing, as before. The offset 0xFFFFFFFF cannot be
// reached (its second step is negative as a signed distance) and is refused,
// though an end record lies where the first step ends.
TEST_F(StartupRun, AnEndRecordPastTwoGiBIsFound) {
  struct Case {
    uint32_t offset;   // endRecordOffset
    uint32_t placed;   // where the end record is written, 0: nowhere
    uint32_t stubCrc;
    Texts shown;
  };
  Container c = Make(strings_);
  const Case cases[] = {
      {0x90000000u, 0x90000000u, c.header.stubCrc, Texts{"Info for the packager"}},
      {0xFFFFFF00u, 0, c.header.stubCrc, Texts{kMessage39}},
      {0xFFFFFFFFu, 0x7FFFFFFFu, 0, Texts{kMessage39}},
  };
  std::vector<char> end(c.bytes.begin() + c.header.endRecordOffset, c.bytes.begin() + c.header.endRecordOffset + 22);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.offset);
    SetUp();
    c.header.endRecordOffset = k.offset;
    c.header.stubCrc = k.stubCrc;
    Install(c, root_);
    if (k.placed) {
      std::fstream f(root_ + "/C/SFX.EXE", std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(k.placed);
      f.write(end.data(), (std::streamsize)end.size());
      ASSERT_TRUE(f.good());
    }
    EXPECT_EQ(RunInstalled(" -info"), k.shown);
  }
}

TEST_F(StartupRun, MissingOwnFileShowsHeaderCorrupt) {
  Container c = Make(strings_);
  Install(c, root_);
  HostSetModulePath("C:\\GONE.EXE");
  std::string tail = " -info";
  EXPECT_EQ(StubMain(GetModuleHandleA(nullptr), nullptr, &tail[0], 0), 0);
  owned_ = true;
  ASSERT_EQ(HostBoxes.size(), 1u);
  EXPECT_EQ(HostBoxes[0].text, HeaderCorruptText);
  EXPECT_EQ(HostBoxes[0].style, (unsigned)(MB_OK | MB_ICONERROR));
}

TEST_F(StartupRun, StringsAreCutToTheirRoomAndBlocksWithoutTerminatorsAreSafe) {
  // Strings longer than their buffers, as a foreign builder might write them.
  strings_.defaultFolder = std::string(300, 'd');
  strings_.caption = std::string(100, 'c');
  strings_.info = std::string(600, 'i');
  Container c = Make(strings_, SFX_CUSTOM_CAPTION);
  Texts shown = Run(c, " -info");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], std::string(511, 'i'));
  EXPECT_EQ(std::string(Caption), std::string(64, 'c'));
}

TEST_F(StartupRun, FiveEmptyStringsAreValid) {
  Strings empty;
  EXPECT_EQ(Run(Make(empty), " -info"), Texts{""});
}

TEST_F(StartupRun, EastAsianCodePageSelectsTheDialogFont) {
  for (UINT cp : {874u, 932u, 936u, 949u, 950u, 1252u, 437u}) {
    SetUp();
    HostSetCodePage(cp);
    Run(Make(strings_), " -info");
    bool eastAsian = cp != 1252 && cp != 437;
    EXPECT_EQ(EastAsianFont != nullptr, eastAsian) << cp;
  }
}

// The program's folder becomes the current one, cut at the last separator
// character by character: in D:\dl\ソフト.exe (Shift-JIS) the second byte of
// ソ is 0x5C, and a byte-wise cut there would leave the folder "D:\dl\ソ"'s
// first byte, so "." would mean whatever folder was current before.
TEST_F(StartupRun, OwnFolderIsCutAtTheLastSeparatorCharacter) {
  struct Case {
    UINT codePage;
    std::string folder;  // below C:, in the code page's bytes
    std::string name;
  };
  const Case cases[] = {
      {932, "dl", "\x83\x5c\x83\x74\x83\x67.exe"},
      {1252, "dl", "setup.exe"},
  };
  for (const Case& c : cases) {
    SetUp();
    HostSetCodePage(c.codePage);
    std::filesystem::create_directories(root_ + "/C/" + c.folder);
    HostSetModulePath("C:\\" + c.folder + "\\" + c.name);
    std::string tail;
    StubMain(GetModuleHandleA(nullptr), nullptr, &tail[0], 0);
    owned_ = true;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), std::filesystem::canonical(root_ + "/C/" + c.folder).string())
        << c.codePage << " " << c.name;
  }
}

// The default folder's %NAME% is the user's environment only when the
// builder set the flag; without it a "%" is part of the folder's name.
TEST_F(StartupRun, DefaultFolderVariablesAreExpandedOnlyWithTheFlag) {
  struct Case {
    std::string stored;
    DWORD flags;
    std::string folder;
  };
  const std::string longValue(250, 'v');
  const Case cases[] = {
      {"%TEMP%\\X", SFX_EXPAND_FOLDER, "C:\\Users\\me\\Temp\\X"},
      {"%TEMP%\\X", 0, "%TEMP%\\X"},
      {"%ProgramFiles%\\%NOSUCH%\\100% sure", SFX_EXPAND_FOLDER, "C:\\Program Files\\%NOSUCH%\\100% sure"},
      // Expanded beyond the folder's room: kept as stored, never cut.
      {"%LONG%\\more\\than\\fits", SFX_EXPAND_FOLDER, "%LONG%\\more\\than\\fits"},
  };
  for (const Case& c : cases) {
    SetUp();
    HostSetEnv("TEMP", "C:\\Users\\me\\Temp");
    HostSetEnv("ProgramFiles", "C:\\Program Files");
    HostSetEnv("LONG", longValue);
    strings_.defaultFolder = c.stored;
    Run(Make(strings_, c.flags), " -info");
    EXPECT_EQ(std::string(UnzipFolder), c.folder) << c.stored << " flags " << c.flags;
  }
}

}  // namespace
