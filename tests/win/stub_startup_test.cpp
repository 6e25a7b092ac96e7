// The real stub under wine, started the way a user starts it: the bare stub
// as the build links it, and finished self-extractors from the builder
// (scripts/wine-fixtures.sh). These tests also prove the wine runtime end to
// end: build, fixtures, robot and screenshots.
#include <gtest/gtest.h>

#include "robot.h"

namespace {

const char StubCaption[] = "Ombrex Self-Extractor";

std::string Quote(const std::string& path) { return "\"" + path + "\""; }

// Starts `program` with `arguments` in the work folder, waits for one message
// box, checks its text, its icon and its only button OK, presses it and
// checks that the program ends with exit code 0. `screenshot` names a picture of the box.
void ExpectOneBoxAndExit(const std::string& program, const std::string& arguments,
                         const std::string& text, int icon, const char* screenshot) {
  std::string work = TestFolder("OMBREX_WORK");
  ASSERT_FALSE(work.empty()) << "OMBREX_WORK is not set";
  RobotProcess stub;
  ASSERT_TRUE(StartProgram(Quote(program) + arguments, work.c_str(), &stub));
  HWND box;
  ASSERT_TRUE(WaitForMessageBox(stub, StubCaption, &box));
  EXPECT_EQ(WindowClass(box), "#32770");
  EXPECT_EQ(MessageBoxText(box), text);
  EXPECT_TRUE(ShowsIcon(box, icon));
  std::vector<RobotButton> buttons = Buttons(box);
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0].id, IDOK);
  if (screenshot) {
    EXPECT_TRUE(TakeScreenshot(box, screenshot));
  }
  ASSERT_TRUE(PressButton(box, IDOK));
  DWORD code = 1;
  ASSERT_TRUE(WaitForExit(&stub, &code));
  EXPECT_EQ(code, 0u);
  EndProgram(&stub);
}

// The stub as linked has an empty header: no expected entry point, so the
// entry-point check refuses it before anything else is shown.
TEST(StubStartup, BareStubReportsADamagedFile) {
  std::string stub = TestFolder("OMBREX_STUB");
  ASSERT_FALSE(stub.empty()) << "OMBREX_STUB is not set";
  ExpectOneBoxAndExit(stub, "",
                      "Zip file is damaged, truncated, or has been changed since it was "
                      "created.   If you downloaded this file, try downloading again.",
                      32513 /*IDI_HAND: MB_ICONERROR*/, "stub-damaged");
}

TEST(StubStartup, InfoSwitchShowsTheBuildersText) {
  std::string fixtures = TestFolder("OMBREX_FIXTURES");
  ASSERT_FALSE(fixtures.empty()) << "OMBREX_FIXTURES is not set";
  ExpectOneBoxAndExit(fixtures + "\\info.exe", " -info", "Made for the wine tests.", 0,
                      "stub-info");
}

}  // namespace
