// The Windows version rule on real self-extractors: wine reports the version
// a test chooses for one file name. Win32s on Windows 3.x is refused with
// message 10; Windows NT 3.51 runs without the Browse button; Windows 95
// keeps it.
#include "ui_test_support.h"

namespace {

using namespace ui_test;

struct VersionCase {
  const char* version;
  const char* exeName;
  bool refused;
  bool browse;
};

TEST(UiVersion, RefusalAndBrowseButtonFollowTheReportedVersion) {
  const VersionCase cases[] = {
      {"win31", "ui-v-win31.exe", true, false},
      {"nt351", "ui-v-nt351.exe", false, false},
      {"win95", "ui-v-win95.exe", false, true},
  };
  std::string folder;
  ASSERT_TRUE(TestFolderFor("Version", &folder));
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.version);
    ASSERT_TRUE(PlaceFixture("ui-small", folder, c.exeName));
    ASSERT_TRUE(SetWindowsVersionFor(c.exeName, c.version));
    RobotProcess stub;
    ASSERT_TRUE(StartProgram(Quote(folder + "\\" + c.exeName), folder.c_str(), &stub));
    HWND window;
    if (c.refused) {
      ASSERT_TRUE(WaitForWindow(stub, ProgramCaption, &window));
      EXPECT_EQ(MessageBoxText(window), "This 32-bit self-extracting Zip file requires Windows 95, 98 or NT");
      EXPECT_EQ(Buttons(window).size(), 1u);
      ASSERT_TRUE(PressButton(window, IDOK));
    } else {
      ASSERT_TRUE(WaitForWindow(stub, ("Ombrex Self-Extractor - " + std::string(c.exeName)).c_str(),
                                &window));
      EXPECT_EQ(ControlExists(window, 115), c.browse);
      ASSERT_TRUE(PressButton(window, IDCANCEL));
    }
    ExpectExitZero(&stub);
    EXPECT_TRUE(SetWindowsVersionFor(c.exeName, nullptr));
  }
}

}  // namespace
