// The overwrite question under wine: asked for every file that exists, with
// the full output path; Yes writes the file, No skips it, Cancel ends the run.
#include <gtest/gtest.h>

#include "robot.h"

namespace {

const char kCaption[] = "Ombrex Self-Extractor";

struct Step {
  const char* file;
  int answer;
};

// Runs overwrite.exe unattended into a folder that already holds a.txt,
// b.txt and c.txt ("old"), answering the questions in order.
void RunWithAnswers(const char* name, const std::vector<Step>& steps,
                    const std::vector<const char*>& expectedContents) {
  SCOPED_TRACE(name);
  std::string fixtures = TestFolder("OMBREX_FIXTURES");
  std::string work = TestFolder("OMBREX_WORK");
  ASSERT_FALSE(fixtures.empty());
  std::string target = work + "\\overwrite-" + name;
  ASSERT_TRUE(FreshFolder(target));
  for (const char* f : {"a", "b", "c"})
    ASSERT_TRUE(WriteTestFile(target + "\\" + f + ".txt", "old\r\n"));

  RobotProcess stub;
  ASSERT_TRUE(StartProgram("\"" + fixtures + "\\overwrite.exe\" /AUTO \"" + target + "\"",
                           work.c_str(), &stub));
  for (const Step& step : steps) {
    HWND box;
    ASSERT_TRUE(WaitForMessageBox(stub, kCaption, &box));
    EXPECT_EQ(MessageBoxText(box),
              "File " + target + "\\" + step.file + " already exists.  Overwrite file?");
    std::vector<RobotButton> buttons = Buttons(box);
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].id, IDYES);
    EXPECT_EQ(buttons[1].id, IDNO);
    EXPECT_EQ(buttons[2].id, IDCANCEL);
    ASSERT_TRUE(PressButton(box, step.answer));
    ASSERT_TRUE(WaitForWindowGone(box));
  }
  DWORD code = 1;
  ASSERT_TRUE(WaitForExit(&stub, &code));
  EXPECT_EQ(code, 0u);
  EndProgram(&stub);

  const char* files[] = {"a", "b", "c"};
  for (int i = 0; i < 3; i++) {
    std::string bytes;
    ASSERT_TRUE(ReadTestFile(target + "\\" + files[i] + ".txt", &bytes));
    EXPECT_EQ(bytes, expectedContents[i]) << files[i] << ".txt";
  }
}

TEST(ExtractOverwrite, YesWritesNoSkips) {
  RunWithAnswers("yes-no-yes", {{"a.txt", IDYES}, {"b.txt", IDNO}, {"c.txt", IDYES}},
                 {"new a\r\n", "old\r\n", "new c\r\n"});
}

TEST(ExtractOverwrite, CancelEndsTheRunAndWritesNothingMore) {
  RunWithAnswers("yes-cancel", {{"a.txt", IDYES}, {"b.txt", IDCANCEL}},
                 {"new a\r\n", "old\r\n", "old\r\n"});
}

}  // namespace
