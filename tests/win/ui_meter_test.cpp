// The progress meter and the abort pump during real runs under wine.
//
// A key posted right behind the Unzip click reaches the program while its
// first write is pumped, so the abort question opens at a known point of the
// run; while it is open the run waits and the dialog can be inspected.
#include "ui_test_support.h"

namespace {

using namespace ui_test;

const char AbortQuestion[] = "Abort unzip operation?";
const char LargeTitle[] = "Ombrex Self-Extractor - ui-large.exe";

struct StartedRun {
  RobotProcess stub;
  HWND dialog = nullptr;
  std::string target;
};

void StartRun(const char* fixture, const char* title, const char* testName, bool postKey,
              StartedRun* run) {
  std::string folder;
  ASSERT_TRUE(TestFolderFor(testName, &folder));
  std::string exe = std::string(fixture) + ".exe";
  ASSERT_TRUE(PlaceFixture(fixture, folder, exe));
  ASSERT_TRUE(StartProgram(Quote(folder + "\\" + exe), folder.c_str(), &run->stub));
  ASSERT_TRUE(WaitForWindow(run->stub, title, &run->dialog));
  run->target = folder + "\\out";
  ASSERT_TRUE(SetControlText(run->dialog, 106, run->target));
  ASSERT_TRUE(PressButton(run->dialog, 1));
  if (postKey) {
    ASSERT_TRUE(PostKey(run->dialog, VK_F5));
  }
}

HWND WaitForQuestion(const StartedRun& run) {
  HWND box = nullptr;
  EXPECT_TRUE(WaitForWindow(run.stub, ProgramCaption, &box));
  if (!box) return nullptr;
  EXPECT_EQ(MessageBoxText(box), AbortQuestion);
  EXPECT_TRUE(ShowsIcon(box, 32514)) << "the question icon";
  std::vector<RobotButton> buttons = Buttons(box);
  EXPECT_EQ(buttons.size(), 2u);
  return box;
}

void ExpectLargeContent(const std::string& target) {
  EXPECT_TRUE(SameFile(target + "\\big1.bin", "ui-large\\big1.bin"));
  EXPECT_TRUE(SameFile(target + "\\exists.txt", "ui-large\\exists.txt"));
  EXPECT_TRUE(SameFile(target + "\\big2.bin", "ui-large\\big2.bin"));
}

// The end record lies beyond 0x80000: the meter replaces the status line from
// the start. Answering No lets the run finish with every file whole.
TEST(UiMeter, LargeRunShowsTheMeterAtOnceAndNoFinishesTheRun) {
  StartedRun run;
  StartRun("ui-large", LargeTitle, "MeterLargeNo", true, &run);
  HWND box = WaitForQuestion(run);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(ControlVisible(run.dialog, 201));
  EXPECT_FALSE(ControlVisible(run.dialog, 109));
  EXPECT_FALSE(ControlEnabled(run.dialog, 1)) << "Unzip stays disabled during a run";
  ASSERT_TRUE(PressButton(box, IDNO));
  ASSERT_TRUE(WaitForWindowGone(box));
  AnswerBox(run.stub, "3 file(s) unzipped successfully", IDOK);
  ExpectLargeContent(run.target);
  EXPECT_FALSE(ControlVisible(run.dialog, 201)) << "the status line is back after the run";
  EXPECT_TRUE(ControlVisible(run.dialog, 109));
  ASSERT_TRUE(PressButton(run.dialog, IDCANCEL));
  ExpectExitZero(&run.stub);
}

// Yes stops the run after the current write: the dialog ends at once, with
// no result box, and the program exits with 0; the files after the current
// one are never written. (The dialog writes "Unzip Aborted" in its status
// line just before it ends; the text stands for too short a moment for
// another process to read it reliably under load, so it is not checked here.)
TEST(UiMeter, AbortYesEndsTheProgram) {
  StartedRun run;
  StartRun("ui-large", LargeTitle, "MeterLargeYes", true, &run);
  HWND box = WaitForQuestion(run);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(PressButton(box, IDYES));
  ASSERT_TRUE(WaitForWindowGone(run.dialog)) << "the dialog ends without a result box";
  ExpectExitZero(&run.stub);
  EXPECT_FALSE(FileExists(run.target + "\\exists.txt"));
  EXPECT_FALSE(FileExists(run.target + "\\big2.bin"));
}

// A left click on the dialog during a run asks the same question as a key;
// No lets the run finish with every file whole.
TEST(UiMeter, ClickDuringARunAsksToo) {
  StartedRun run;
  StartRun("ui-large", LargeTitle, "MeterLargeClick", false, &run);
  ASSERT_TRUE(PostClick(run.dialog, 10, 10));
  HWND box = WaitForQuestion(run);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(PressButton(box, IDNO));
  ASSERT_TRUE(WaitForWindowGone(box));
  AnswerBox(run.stub, "3 file(s) unzipped successfully", IDOK);
  ExpectLargeContent(run.target);
  ASSERT_TRUE(PressButton(run.dialog, IDCANCEL));
  ExpectExitZero(&run.stub);
}

// A small self-extractor waits for timer 69, whose ticks are ignored while
// a box is open: during the question the status line names the entry and
// the meter stays hidden.
TEST(UiMeter, SmallRunShowsEntryNamesInTheStatusLine) {
  StartedRun run;
  StartRun("ui-small", "Ombrex Self-Extractor - ui-small.exe", "MeterSmall", true, &run);
  HWND box = WaitForQuestion(run);
  ASSERT_NE(box, nullptr);
  Sleep(1200);  // two ticks of timer 69 while the question is open
  EXPECT_FALSE(ControlVisible(run.dialog, 201));
  EXPECT_TRUE(ControlVisible(run.dialog, 109));
  EXPECT_EQ(ControlText(run.dialog, 109), "Unzipping readme.txt");
  ASSERT_TRUE(PressButton(box, IDNO));
  ASSERT_TRUE(WaitForWindowGone(box));
  AnswerBox(run.stub, "3 file(s) unzipped successfully", IDOK);
  ASSERT_TRUE(PressButton(run.dialog, IDCANCEL));
  ExpectExitZero(&run.stub);
}

// exists.txt lies half way through ui-large; its overwrite question first
// brings the meter up to date, which the screenshot shows.
TEST(UiMeter, OverwriteQuestionHalfWayShowsTheMeterUpToDate) {
  std::string folder;
  ASSERT_TRUE(TestFolderFor("MeterHalfWay", &folder));
  ASSERT_TRUE(PlaceFixture("ui-large", folder, "ui-large.exe"));
  std::string target = folder + "\\out";
  ASSERT_TRUE(FreshFolder(target));
  ASSERT_TRUE(WriteTestFile(target + "\\exists.txt", "older\r\n"));
  StartedRun run;
  ASSERT_TRUE(StartProgram(Quote(folder + "\\ui-large.exe"), folder.c_str(), &run.stub));
  ASSERT_TRUE(WaitForWindow(run.stub, LargeTitle, &run.dialog));
  ASSERT_TRUE(SetControlText(run.dialog, 106, target));
  ASSERT_TRUE(PressButton(run.dialog, 1));
  HWND box;
  ASSERT_TRUE(WaitForWindow(run.stub, ProgramCaption, &box));
  EXPECT_NE(MessageBoxText(box).find("exists.txt already exists"), std::string::npos)
      << MessageBoxText(box);
  EXPECT_TRUE(ControlVisible(run.dialog, 201));
  // The box would hide the meter in the picture: move it below the dialog.
  RECT frame;
  GetWindowRect(run.dialog, &frame);
  SetWindowPos(box, nullptr, frame.left, frame.bottom + 10, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(TakeScreenshot(run.dialog, "meter-halfway"));
  ASSERT_TRUE(PressButton(box, IDYES));
  ASSERT_TRUE(WaitForWindowGone(box));
  AnswerBox(run.stub, "3 file(s) unzipped successfully", IDOK);
  ExpectLargeContent(target);
  ASSERT_TRUE(PressButton(run.dialog, IDCANCEL));
  ExpectExitZero(&run.stub);
}

// After "No" at an overwrite question the next entry has the same number as
// the declined one; the meter's caption must still name the entry being
// unzipped, not the declined one. The dialog is moved to a corner first, so
// that no box covers the meter and no repaint of an uncovered meter hides a
// caption the run left stale. The abort question, posted right behind the
// No, opens at big2.bin's first write.
TEST(UiMeter, TheCaptionNamesTheEntryUnzippedAfterNo) {
  std::string folder;
  ASSERT_TRUE(TestFolderFor("MeterAfterNo", &folder));
  ASSERT_TRUE(PlaceFixture("ui-large", folder, "ui-large.exe"));
  std::string target = folder + "\\out";
  ASSERT_TRUE(FreshFolder(target));
  ASSERT_TRUE(WriteTestFile(target + "\\exists.txt", "older\r\n"));
  StartedRun run;
  ASSERT_TRUE(StartProgram(Quote(folder + "\\ui-large.exe"), folder.c_str(), &run.stub));
  ASSERT_TRUE(WaitForWindow(run.stub, LargeTitle, &run.dialog));
  SetWindowPos(run.dialog, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ASSERT_TRUE(SetControlText(run.dialog, 106, target));
  ASSERT_TRUE(PressButton(run.dialog, 1));
  HWND box;
  ASSERT_TRUE(WaitForMessageBox(run.stub, ProgramCaption, &box));
  EXPECT_NE(MessageBoxText(box).find("exists.txt already exists"), std::string::npos)
      << MessageBoxText(box);
  HWND meter = GetDlgItem(run.dialog, 201);
  RECT boxFrame, meterFrame, overlap;
  GetWindowRect(box, &boxFrame);
  GetWindowRect(meter, &meterFrame);
  ASSERT_FALSE(IntersectRect(&overlap, &boxFrame, &meterFrame)) << "the box covers the meter";
  std::vector<COLORREF> declined = ShownPixels(meter);
  ASSERT_TRUE(PressButton(box, IDNO));
  ASSERT_TRUE(PostKey(run.dialog, VK_F5));
  ASSERT_TRUE(WaitForWindowGone(box));
  box = WaitForQuestion(run);
  ASSERT_NE(box, nullptr);
  GetWindowRect(box, &boxFrame);
  ASSERT_FALSE(IntersectRect(&overlap, &boxFrame, &meterFrame)) << "the box covers the meter";
  EXPECT_TRUE(TakeScreenshot(run.dialog, "meter-after-no"));
  std::vector<COLORREF> shown = ShownPixels(meter);
  // The meter repaints itself at once on METER_SETPOS, with the name of the
  // entry the run is in: at the same position, that is what it must show.
  DWORD_PTR position = 0;
  const UINT meterSetPos = 0x402, meterGetPos = 0x403;
  ASSERT_TRUE(SendMessageTimeoutA(meter, meterGetPos, 0, 0, SMTO_ABORTIFHUNG, RobotTimeoutMs, &position));
  ASSERT_TRUE(SendMessageTimeoutA(meter, meterSetPos, position, 0, SMTO_ABORTIFHUNG, RobotTimeoutMs, nullptr));
  std::vector<COLORREF> repainted = ShownPixels(meter);
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(shown == repainted) << "the caption still names the declined entry";
  EXPECT_FALSE(declined == repainted) << "the caption never named the declined entry";
  ASSERT_TRUE(PressButton(box, IDNO));
  ASSERT_TRUE(WaitForWindowGone(box));
  AnswerBox(run.stub, "2 file(s) unzipped successfully", IDOK);
  ASSERT_TRUE(PressButton(run.dialog, IDCANCEL));
  ExpectExitZero(&run.stub);
}

}  // namespace
