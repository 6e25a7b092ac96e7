// Spanned sets on the host: the disk number in a volume label, and the disk
// prompts of OpenVolume with scripted answers and disk swaps.
#include "extract_fixture.h"

namespace extract_test {
namespace {

struct LabelCase {
  const char* label;   // null: no readable disk in the drive
  WORD number;
};

const LabelCase LabelCases[] = {
    {"PKBACK# 001", 1},
    {"PKBACK#.001", 1},
    {"PKBACK# 3", 3},
    {"PKBACK# 002 OF 3", 2},          // the digits end at the first other byte
    {"PKBACK# DISK 12", 12},          // skipped to the first digit after the separator
    {"PKBACK#X.7", 7},                // the separator need not follow the prefix at once
    {"PKBACK# 65537", 1},             // a 16-bit number
    {"PKBACK# 65535", NO_VOLUME_NUMBER},
    {"PKBACK#001", NO_VOLUME_NUMBER},   // no space or "." before the digits
    {"PKBACK# ", NO_VOLUME_NUMBER},
    {"PKBACK# DISK", NO_VOLUME_NUMBER},
    {"PKBACK#", NO_VOLUME_NUMBER},
    {"pkback# 001", NO_VOLUME_NUMBER},  // the prefix's case matters
    {" PKBACK# 001", NO_VOLUME_NUMBER},
    {"PKBACK", NO_VOLUME_NUMBER},
    {"", NO_VOLUME_NUMBER},
    {nullptr, NO_VOLUME_NUMBER},
};

class VolumeTest : public ExtractTest {};

TEST_F(VolumeTest, ReadVolumeNumberFromLabels) {
  for (const LabelCase& c : LabelCases) {
    SCOPED_TRACE(c.label ? c.label : "(unreadable)");
    HostSetVolumeLabel('C', c.label);
    EXPECT_EQ(ReadVolumeNumber('C'), c.number);
  }
  // A drive that does not exist has no number either.
  EXPECT_EQ(ReadVolumeNumber('Q'), NO_VOLUME_NUMBER);
}

// The boxes OpenVolume shows, as the user sees them.
const char kMissingDisk2[] =
    "The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number 2.";
const char kInsertDisk2[] = "Please insert disk 2 in drive C:.";
const UINT kMissingStyle = MB_ICONQUESTION | MB_ABORTRETRYIGNORE;
const UINT kInsertStyle = MB_OKCANCEL;

struct PromptCase {
  const char* name;
  const char* labelAtStart;          // the disk in the drive when disk 2 is wanted
  std::vector<int> answers;          // the user's answers, in order
  std::vector<const char*> swaps;    // the label put in while each box waits
  std::vector<std::string> boxes;    // texts of the boxes shown
  int abortCode;                     // 0: OpenVolume returned
  WORD currentDisk;
};

const PromptCase PromptCases[] = {
    {"disk 2 in place: no question", "PKBACK# 002", {}, {}, {}, 0, 2},
    {"Retry after putting in disk 2", "", {IDRETRY}, {"PKBACK# 002"}, {kMissingDisk2}, 0, 2},
    {"Retry with no disk, then Ignore", nullptr, {IDRETRY, IDIGNORE}, {nullptr, ""},
     {kMissingDisk2, kMissingDisk2}, 0, 2},
    {"Ignore takes an unlabelled disk as disk 2", "", {IDIGNORE}, {}, {kMissingDisk2}, 0, 2},
    {"wrong disk, then OK with disk 2", "PKBACK# 001", {IDOK}, {"PKBACK# 002"}, {kInsertDisk2}, 0, 2},
    {"wrong disk, then an unlabelled one", "PKBACK# 003", {IDOK, IDIGNORE}, {""},
     {kInsertDisk2, kMissingDisk2}, 0, 2},
    {"Abort at message 4", "", {IDABORT}, {}, {kMissingDisk2}, ABORT_FATAL, 1},
    {"Cancel at message 1 keeps the number found", "PKBACK# 003", {IDCANCEL}, {},
     {kInsertDisk2}, ABORT_FATAL, 3},
    {"OK without changing disks asks again", "PKBACK# 001", {IDOK, IDCANCEL}, {},
     {kInsertDisk2, kInsertDisk2}, ABORT_FATAL, 1},
    // MessageBoxA returns 0 when it cannot show its box (no memory, a
    // desktop that is going away): that is no Retry, or the loop would go
    // round without the user.
    {"a box that cannot be shown at message 4 leaves", "", {0}, {}, {kMissingDisk2}, ABORT_FATAL, 1},
    {"a box that cannot be shown at message 1 leaves", "PKBACK# 003", {0}, {}, {kInsertDisk2}, ABORT_FATAL, 3},
};

const PromptCase* CurrentPrompt;

TEST_F(VolumeTest, OpenVolumePromptsUntilDisk2OrTheUserLeaves) {
  for (const PromptCase& c : PromptCases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    CurrentPrompt = &c;
    MainDialog = (HWND)0x1234;
    WriteHostFile("C:\\SETUP.ZIP", "volume of disk 2");
    WriteSelfExtractor("disk 1");   // open, as the disk before was
    HostSetVolumeLabel('C', c.labelAtStart);
    HostAnswers.assign(c.answers.begin(), c.answers.end());
    HostBoxHook = [](const HostBox&) {
      size_t shown = HostBoxes.size();
      if (shown <= CurrentPrompt->swaps.size()) HostSetVolumeLabel('C', CurrentPrompt->swaps[shown - 1]);
    };

    EXPECT_EQ(Guarded([] { OpenVolume(2, FALSE); }), c.abortCode);
    ASSERT_EQ(HostBoxes.size(), c.boxes.size()) << BoxTexts();
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      EXPECT_EQ(HostBoxes[i].text, c.boxes[i]);
      EXPECT_EQ(HostBoxes[i].caption, "Ombrex Self-Extractor");
      EXPECT_EQ(HostBoxes[i].style, c.boxes[i] == kMissingDisk2 ? kMissingStyle : kInsertStyle);
      EXPECT_EQ(HostBoxes[i].owner, (HWND)0x1234);
    }
    EXPECT_EQ(CurrentDisk, c.currentDisk);
    if (c.abortCode) {
      EXPECT_EQ(ArchiveFile, 0);   // nothing on the disk is left open
    } else {
      char got[32] = {};
      ASSERT_NE(ArchiveFile, 0);
      EXPECT_EQ(FileRead(ArchiveFile, got, sizeof got), 16u);
      EXPECT_STREQ(got, "volume of disk 2");
    }
    MainDialog = nullptr;
  }
}

// Start-up reopens the own file as disk 1 before it reads the strings;
// Abort there ends the program at once with exit code 0, and no box follows.
TEST_F(VolumeTest, AbortAtTheDisk1PromptWithoutARecoveryPointEndsTheProgram) {
  WriteSelfExtractor("disk 1");
  HostSetVolumeLabel('C', "");
  RecoveryPoint* saved = RecoveryInForce;
  RecoveryInForce = nullptr;
  UINT exitCode = 99;
  EXPECT_FALSE(HostRunGuarded([] { OpenVolume(1, TRUE); }, &exitCode));
  RecoveryInForce = saved;
  EXPECT_EQ(exitCode, 0u);
  ASSERT_EQ(HostBoxes.size(), 1u);
  EXPECT_EQ(HostBoxes[0].text,
            "The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number 1.");
}

class ThreeDiskTest : public VolumeTest {
 protected:
  // Three disks of ".ZIP" volumes, the user swapping disks at each prompt:
  // a stored entry whose data straddles disks 1 and 2, and a local header
  // cut 6 bytes in at the end of disk 2, after its signature.
  void SetUpThreeDisks() {
    ZipEntry big = Stored("big.bin", std::string(3000, 'x') + std::string(3000, 'y'));
    std::string bigRecord = LocalRecord(big);
    std::string lastRecord = LocalRecord(B());
    std::string disk1 = "PK\7\x08" + bigRecord.substr(0, 2000);
    std::string disk2 = bigRecord.substr(2000) + LocalRecord(A()) + lastRecord.substr(0, 10);
    std::string disk3 = lastRecord.substr(10) + CentralRecord(A(), 0);
    SpannedSet = 1;
    SpannedExe = 0;
    WriteSelfExtractor("program");
    InsertDisk({"PKBACK# 001", {{"SETUP.EXE", "program"}, {"SETUP.ZIP", disk1}}});
    SwapDisksAtPrompts({{"PKBACK# 002", {{"SETUP.ZIP", disk2}}},
                        {"PKBACK# 003", {{"SETUP.ZIP", disk3}}}});
  }
};

// The whole run: the cut header's other 20 bytes are read from the start of
// disk 3.
TEST_F(ThreeDiskTest, RunOverThreeDisks) {
  SetUpThreeDisks();
  EXPECT_EQ(RunExtraction(), 0) << BoxTexts();
  EXPECT_EQ(BoxTexts(), "[Please insert disk 2 in drive C:.][Please insert disk 3 in drive C:.]");
  EXPECT_EQ(ReadHostFile("C:\\OUT\\big.bin"), std::string(3000, 'x') + std::string(3000, 'y'));
  EXPECT_EQ(ReadHostFile("C:\\OUT\\a.txt"), "alpha");
  EXPECT_EQ(ReadHostFile("C:\\OUT\\b.txt"), "bravo!");
  EXPECT_EQ(CurrentDisk, 3);
  // Disk 1: marker, signature, header, name, data (short: the disk ends).
  // Disk 2: data, data, then a.txt's signature, header, name, data, then
  // b.txt's signature and its header (short). Disk 3: the header's rest.
  std::vector<unsigned> reads = {4, 4, 26, 7, 2048, 2048, 1989, 4, 26, 5, 5, 4, 26, 20};
  HostReadRequests.resize(reads.size());
  EXPECT_EQ(HostReadRequests, reads);
}

// A read that fails in the middle of disk 2, wherever it falls, is a read
// error with the code of its read site in a spanned set; it is never taken
// for the end of the disk, which would skip the rest of the disk and ask for
// disk 3.
TEST_F(ThreeDiskTest, AReadThatFailsInTheMiddleOfDisk2IsAReadError) {
  const std::pair<long, int> cases[] = {
      {5, READ_ENTRY_DATA},  {6, READ_ENTRY_DATA},  {7, READ_SIGNATURE_NEXT_DISK},
      {8, READ_LOCAL_HEADER_NEXT_DISK}, {9, READ_ENTRY_NAME}, {10, READ_ENTRY_DATA},
      {11, READ_SIGNATURE_NEXT_DISK}, {12, READ_LOCAL_HEADER_NEXT_DISK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("read " + std::to_string(c.first));
    TearDown();
    SetUp();
    SetUpThreeDisks();
    HostFailReadAfter(c.first);
    EXPECT_EQ(RunExtraction(), ABORT_FATAL);
    EXPECT_EQ(BoxTexts(), "[Please insert disk 2 in drive C:.][" + ReadError(c.second) + "]");
    EXPECT_EQ(CurrentDisk, 2);
    EXPECT_FALSE(Exists("C:\\OUT\\b.txt"));
    EXPECT_EQ(OutputFile, 0);
  }
}

// Cancel at the prompt for disk 2 aborts the run while big.bin, whose data
// straddle disks 1 and 2, is being written: the file it was to replace stays
// as it was, and its replacement goes.
TEST_F(ThreeDiskTest, AnAbortInTheMiddleOfAnEntryKeepsTheFileItReplaces) {
  SetUpThreeDisks();
  WriteHostFile("C:\\OUT\\big.bin", "old");
  OverwriteWithoutPrompt = 1;
  HostAnswers.push_back(IDCANCEL);
  EXPECT_EQ(RunExtraction(), ABORT_FATAL);
  EXPECT_EQ(BoxTexts(), "[Please insert disk 2 in drive C:.]");
  EXPECT_EQ(ReadHostFile("C:\\OUT\\big.bin"), "old");
  ExpectNoReplacementLeft();
  EXPECT_EQ(OutputFile, 0);
}

// A self-extractor on a fixed disk whose header says "spanned": the disk
// has no label, so the first run asks message 4, and Abort ends the run
// before anything is written.
TEST_F(VolumeTest, SpannedHeaderOnAFixedDiskAsksAndAbortEndsTheRun) {
  SpannedSet = 1;
  SpannedExe = 1;
  WriteSelfExtractor(Zip({A()}));
  EXPECT_EQ(RunExtraction(), ABORT_FATAL);
  EXPECT_EQ(BoxTexts(),
            "[The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number 1.]");
  EXPECT_FALSE(Exists("C:\\OUT"));
  EXPECT_EQ(Extracting, 0);
}

}  // namespace
}  // namespace extract_test
