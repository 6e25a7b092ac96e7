// Self-extractors built with --exit-codes (scripts/wine-fixtures-exit.sh):
// each exit code once, and unattended runs that end by themselves with the
// code of what stopped them, showing no box. A box would keep the program
// waiting, and WaitForExit would fail at the robot's timeout listing it.
#include "ui_test_support.h"

namespace {

using namespace ui_test;

const char Mine[] = "the user's own readme\r\n";

struct UnattendedCase {
  const char* label;
  const char* fixture;
  bool fileExists;      // readme.txt is in the target folder before the run
  DWORD code;
  bool readmeUnzipped;  // readme.txt holds the archive's text afterwards
};

TEST(ExitCodes, UnattendedRunsEndWithTheirCodeAndNoBox) {
  const UnattendedCase cases[] = {
      {"all written", "exit-small", false, 0, true},
      {"existing file kept", "exit-small", true, 1, false},
      {"incomplete program", "exit-incomplete", false, 2, false},
      {"entry fails its CRC", "exit-crc", false, 3, false},
      {"start-up prompt declined", "exit-prompt", false, 5, false},
      {"no password", "exit-password", false, 6, false},
  };
  for (const UnattendedCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string folder;
    ASSERT_TRUE(TestFolderFor("ExitUnattended", &folder));
    ASSERT_TRUE(PlaceFixture(c.fixture, folder, "setup.exe"));
    std::string target = folder + "\\out";
    ASSERT_TRUE(FreshFolder(target));
    if (c.fileExists) {
      ASSERT_TRUE(WriteTestFile(target + "\\readme.txt", Mine));
    }
    RobotProcess stub;
    ASSERT_TRUE(StartProgram(Quote(folder + "\\setup.exe") + " /AUTO " + Quote(target), folder.c_str(), &stub));
    DWORD code = 99;
    ASSERT_TRUE(WaitForExit(&stub, &code));
    EndProgram(&stub);
    EXPECT_EQ(code, c.code);
    if (c.readmeUnzipped) {
      EXPECT_TRUE(SameFile(target + "\\readme.txt", "content\\readme.txt"));
    }
    if (c.fileExists) {
      std::string kept;
      ASSERT_TRUE(ReadTestFile(target + "\\readme.txt", &kept));
      EXPECT_EQ(kept, Mine) << "an existing file is replaced only with --overwrite";
      EXPECT_TRUE(SameFile(target + "\\data\\random.bin", "content\\data\\random.bin")) << "the run went on";
    }
  }
}

// With a person there: closing the dialog without unzipping is an abort.
TEST(ExitCodes, DialogClosedBeforeUnzippingIsAborted) {
  std::string folder;
  ASSERT_TRUE(TestFolderFor("ExitClosed", &folder));
  ASSERT_TRUE(PlaceFixture("exit-small", folder, "setup.exe"));
  RobotProcess stub;
  ASSERT_TRUE(StartProgram(Quote(folder + "\\setup.exe"), folder.c_str(), &stub));
  HWND dialog;
  ASSERT_TRUE(WaitForWindow(stub, "Ombrex Self-Extractor - setup.exe", &dialog));
  ASSERT_TRUE(PressButton(dialog, IDCANCEL));
  DWORD code = 99;
  ASSERT_TRUE(WaitForExit(&stub, &code));
  EndProgram(&stub);
  EXPECT_EQ(code, 4u);
}

// Disk 1 of a spanned set started from a drive without its label: the disk
// question comes at start-up, before the switches are read, so it is shown
// even with /AUTO; Abort ends the program with the missing disk's code.
TEST(ExitCodes, DiskNotInsertedIsMissing) {
  std::string folder;
  ASSERT_TRUE(TestFolderFor("ExitDisk", &folder));
  ASSERT_TRUE(CopyTestFile(FixtureFile("exit-span\\SETUP.disk1\\SETUP.EXE"), folder + "\\SETUP.EXE"));
  RobotProcess stub;
  ASSERT_TRUE(StartProgram(Quote(folder + "\\SETUP.EXE") + " /AUTO " + Quote(folder + "\\out"), folder.c_str(),
                           &stub));
  AnswerBox(stub,
            "The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number 1.",
            IDABORT);
  DWORD code = 99;
  ASSERT_TRUE(WaitForExit(&stub, &code));
  EndProgram(&stub);
  EXPECT_EQ(code, 7u);
}

}  // namespace
