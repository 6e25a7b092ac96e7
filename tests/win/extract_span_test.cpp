// Spanned sets under wine: the disks of scripts/wine-fixtures-span.sh are
// folders that the robot maps as removable drive A:, each with its label,
// and swaps while the program waits at a prompt. A set extracts exactly as
// Info-ZIP unzip extracts the archive it was made from; the wrong disk, an
// unlabelled disk and Abort behave as the prompts say.
#include "extract_support.h"
#include "ui_test_support.h"

namespace {

using namespace ui_test;
using extract_test::ExpectSameTree;

const char kDrive = 'A';

std::string InsertDisk(int disk) {
  return "Please insert disk " + std::to_string(disk) + " in drive A:.";
}
std::string DiskMissing(int disk) {
  return "The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number " +
         std::to_string(disk) + ".";
}

// A disk of a fixture set ("span-exe", ...): "SETUP.disk2", "unlabelled1",
// ... ("": no disk).
std::string DiskFolder(const char* set, const std::string& disk) {
  if (disk.empty()) return "";
  return UnixPath(TestFolder("OMBREX_FIXTURES")) + "/" + set + "/" + disk;
}

// Removes drive A: when a test ends, however it ends.
struct DriveA {
  ~DriveA() { MapRemovableDrive(kDrive, ""); }
};

// One prompt of a run: its text, the disk put in while it waits, the answer.
struct Prompt {
  std::string text;
  std::string disk;
  int answer;
  const char* screenshot;   // null: none
};

// Waits for each prompt in turn, checks its text, buttons and icon, swaps
// the disk and answers.
void AnswerPrompts(const RobotProcess& program, const char* set, const std::vector<Prompt>& prompts) {
  for (const Prompt& p : prompts) {
    SCOPED_TRACE(p.text);
    HWND box;
    ASSERT_TRUE(WaitForMessageBox(program, ProgramCaption, &box));
    EXPECT_EQ(MessageBoxText(box), p.text);
    bool missing = p.text.find("missing") != std::string::npos;
    std::vector<RobotButton> buttons = Buttons(box);
    std::vector<int> ids;
    for (const RobotButton& b : buttons) ids.push_back(b.id);
    std::vector<int> expected = {IDOK, IDCANCEL};
    if (missing) expected = {IDABORT, IDRETRY, IDIGNORE};
    EXPECT_EQ(ids, expected);
    EXPECT_TRUE(ShowsIcon(box, missing ? 32514 : 0));   // the question mark, or none
    if (p.screenshot) {
      EXPECT_TRUE(TakeScreenshot(box, p.screenshot));
    }
    if (!p.disk.empty()) {
      ASSERT_TRUE(MapRemovableDrive(kDrive, DiskFolder(set, p.disk)));
    }
    ASSERT_TRUE(PressButton(box, p.answer));
    ASSERT_TRUE(WaitForWindowGone(box));
  }
}

struct SetCase {
  const char* name;
  const char* set;         // the fixture set: "span-exe", "span-zip", "span-big"
  bool unattended;         // /AUTO, else the Unzip button
  std::vector<Prompt> prompts;
};

// The archive each set was made from, as unzip extracts it, and the
// program's name on disk 1 (its folder is NAME.disk1).
struct Reference {
  const char* set;
  const char* unzipped;
  size_t items;           // files and folders
  const char* result;
  const char* program;
};
const Reference References[] = {
    // big.bin, mid.bin, last.txt, small\ and its 60 files
    {"span-exe", "span-unzip", 64, "63 file(s) unzipped successfully", "SETUP.EXE"},
    {"span-zip", "span-unzip", 64, "63 file(s) unzipped successfully", "SETUP.EXE"},
    {"span-big", "span-big-unzip", 7, "7 file(s) unzipped successfully", "SETUP.EXE"},
    // Volume files named as the program: setup.exe, App-1.0.zip.
    {"span-lower", "span-unzip", 64, "63 file(s) unzipped successfully", "setup.exe"},
    {"span-dotted", "span-unzip", 64, "63 file(s) unzipped successfully", "App-1.0.exe"},
};
const Reference& ReferenceFor(const char* set) {
  for (const Reference& r : References)
    if (std::string(r.set) == set) return r;
  return References[0];
}

const SetCase SetCases[] = {
    {"exe-interactive", "span-exe", false,
     {{InsertDisk(2), "SETUP.disk2", IDOK, "span-insert-disk"}, {InsertDisk(3), "SETUP.disk3", IDOK, nullptr}}},
    {"exe-auto-wrong-disk-first", "span-exe", true,
     {{InsertDisk(2), "SETUP.disk3", IDOK, nullptr},
      {InsertDisk(2), "SETUP.disk2", IDOK, nullptr},
      {InsertDisk(3), "SETUP.disk3", IDOK, nullptr}}},
    {"zip-auto-unlabelled-ignored", "span-zip", true,
     {{InsertDisk(2), "unlabelled2", IDOK, nullptr},
      {DiskMissing(2), "", IDIGNORE, "span-disk-missing"},
      // The unlabelled disk is still in the drive when disk 3 is wanted.
      {DiskMissing(3), "SETUP.disk3", IDRETRY, nullptr}}},
    {"zip-interactive", "span-zip", false,
     {{InsertDisk(2), "SETUP.disk2", IDOK, nullptr}, {InsertDisk(3), "SETUP.disk3", IDOK, nullptr}}},
    // About 5 MB on 1440k disks.
    {"big-auto", "span-big", true,
     {{InsertDisk(2), "SETUP.disk2", IDOK, nullptr},
      {InsertDisk(3), "SETUP.disk3", IDOK, nullptr},
      {InsertDisk(4), "SETUP.disk4", IDOK, nullptr}}},
    // The program opens setup.EXE and App-1.0.ZIP on each disk.
    {"lower-case-auto", "span-lower", true,
     {{InsertDisk(2), "setup.disk2", IDOK, nullptr}, {InsertDisk(3), "setup.disk3", IDOK, nullptr}}},
    {"dotted-name-interactive", "span-dotted", false,
     {{InsertDisk(2), "App-1.0.disk2", IDOK, nullptr}, {InsertDisk(3), "App-1.0.disk3", IDOK, nullptr}}},
};

TEST(ExtractSpan, SetsExtractLikeUnzipAcrossDiskSwaps) {
  for (const SetCase& c : SetCases) {
    SCOPED_TRACE(c.name);
    DriveA drive;
    std::string target;
    ASSERT_TRUE(TestFolderFor((std::string("span-") + c.name).c_str(), &target));
    const Reference& reference = ReferenceFor(c.set);
    std::string program = reference.program;
    ASSERT_TRUE(MapRemovableDrive(kDrive, DiskFolder(c.set, program.substr(0, program.rfind('.')) + ".disk1")));
    RobotProcess stub;
    std::string work = TestFolder("OMBREX_WORK");
    HWND dialog = nullptr;
    if (c.unattended) {
      ASSERT_TRUE(StartProgram("A:\\" + program + " /AUTO " + Quote(target), work.c_str(), &stub));
    } else {
      ASSERT_TRUE(StartProgram("A:\\" + program, work.c_str(), &stub));
      ASSERT_TRUE(WaitForWindow(stub, ("Ombrex Self-Extractor - " + program).c_str(), &dialog));
      ASSERT_TRUE(SetControlText(dialog, 106, target));
      ASSERT_TRUE(PressButton(dialog, IDOK));
    }
    AnswerPrompts(stub, c.set, c.prompts);
    if (!c.unattended) {
      AnswerBox(stub, reference.result, IDOK);
      ASSERT_TRUE(PressButton(dialog, IDCANCEL));
    }
    ExpectExitZero(&stub);
    ExpectSameTree(FixtureFile(reference.unzipped), target, reference.items);
  }
}

// Started from disk 1 without its label: message 4 for disk 1 before the
// dialog; Abort ends the program, with no further box and exit code 0.
TEST(ExtractSpan, AbortAtTheDisk1PromptEndsTheProgram) {
  DriveA drive;
  ASSERT_TRUE(MapRemovableDrive(kDrive, DiskFolder("span-exe", "unlabelled1")));
  RobotProcess stub;
  std::string work = TestFolder("OMBREX_WORK");
  ASSERT_TRUE(StartProgram("A:\\SETUP.EXE", work.c_str(), &stub));
  AnswerPrompts(stub, "span-exe", {{DiskMissing(1), "", IDABORT, nullptr}});
  ExpectExitZero(&stub);
}

// A header made spanned by hand, on a fixed disk with no such label: each
// opening of disk 1 asks message 4 (start-up, the strings, the run); Ignore
// lets start-up go on, Abort ends the run before anything is written.
TEST(ExtractSpan, SpannedHeaderOnAFixedDiskAsksAndAbortEndsTheRun) {
  std::string folder, target;
  ASSERT_TRUE(TestFolderFor("span-fixed", &folder));
  ASSERT_TRUE(PlaceFixture("span-fixed", folder, "span-fixed.exe"));
  target = folder + "\\out";
  RobotProcess stub;
  ASSERT_TRUE(StartProgram(Quote(folder + "\\span-fixed.exe") + " /AUTO " + Quote(target), folder.c_str(), &stub));
  AnswerPrompts(stub, "span-exe",
                {{DiskMissing(1), "", IDIGNORE, nullptr},
                 {DiskMissing(1), "", IDIGNORE, nullptr},
                 {DiskMissing(1), "", IDABORT, nullptr}});
  ExpectExitZero(&stub);
  EXPECT_FALSE(FileExists(target + "\\big.bin"));
}

}  // namespace
