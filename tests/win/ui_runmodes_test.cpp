// Run modes of real self-extractors under wine: the start-up prompt with each
// of its button sets, and unattended runs started by the AUTO switch or the
// builder's flag.
#include <filesystem>

#include "ui_test_support.h"

namespace {

using namespace ui_test;

const char Prompt[] = "Unzip the dialog test files now?";

struct PromptCase {
  const char* fixture;
  std::vector<int> buttons;
  int press;
  bool dialogFollows;
};

TEST(UiRunModes, StartupPromptButtonSetsAndAnswers) {
  const PromptCase cases[] = {
      {"ui-prompt-ok", {IDOK}, IDOK, true},
      {"ui-prompt-yesno", {IDYES, IDNO}, IDYES, true},
      {"ui-prompt-yesno", {IDYES, IDNO}, IDNO, false},
      {"ui-prompt-okcancel", {IDOK, IDCANCEL}, IDOK, true},
      {"ui-prompt-okcancel", {IDOK, IDCANCEL}, IDCANCEL, false},
  };
  std::string folder;
  ASSERT_TRUE(TestFolderFor("StartupPrompt", &folder));
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " pressing " + std::to_string(c.press));
    std::string exe = std::string(c.fixture) + ".exe";
    ASSERT_TRUE(PlaceFixture(c.fixture, folder, exe));
    RobotProcess stub;
    ASSERT_TRUE(StartProgram(Quote(folder + "\\" + exe), folder.c_str(), &stub));
    HWND box;
    ASSERT_TRUE(WaitForWindow(stub, ProgramCaption, &box));
    EXPECT_EQ(MessageBoxText(box), Prompt);
    EXPECT_TRUE(ShowsIcon(box, 0)) << "the prompt has no icon";
    std::vector<int> ids;
    for (const RobotButton& b : Buttons(box)) ids.push_back(b.id);
    EXPECT_EQ(ids, c.buttons);
    if (c.press == IDNO) {
      EXPECT_TRUE(TakeScreenshot(box, "startup-prompt-yesno"));
    }
    ASSERT_TRUE(PressButton(box, c.press));
    if (c.dialogFollows) {
      HWND dialog;
      ASSERT_TRUE(WaitForWindow(stub, ("Ombrex Self-Extractor - " + exe).c_str(), &dialog));
      ASSERT_TRUE(PressButton(dialog, IDCANCEL));
    }
    ExpectExitZero(&stub);
  }
}

// AUTO with a quoted folder that holds blanks: no box at all, the dialog
// closes by itself after the run, exit code 0.
TEST(UiRunModes, AutoSwitchExtractsIntoTheQuotedFolderWithoutAnyBox) {
  std::string folder;
  ASSERT_TRUE(TestFolderFor("AutoSwitch", &folder));
  ASSERT_TRUE(PlaceFixture("ui-small", folder, "ui-small.exe"));
  std::string target = folder + "\\some folder\\with blanks";
  RobotProcess stub;
  ASSERT_TRUE(StartProgram(Quote(folder + "\\ui-small.exe") + " /AUTO " + Quote(target),
                           folder.c_str(), &stub));
  // A box would keep the program waiting until the timeout.
  ExpectExitZero(&stub);
  EXPECT_TRUE(SameFile(target + "\\readme.txt", "ui-content\\readme.txt"));
  EXPECT_TRUE(SameFile(target + "\\data\\random.bin", "ui-content\\data\\random.bin"));
  EXPECT_TRUE(FileExists(target + "\\data\\empty.txt"));
}

// The builder's flag runs unattended; /NOAUTO turns it back into an ordinary
// dialog that waits for the user.
TEST(UiRunModes, AutoFlagRunsUnattendedAndNoautoStopsIt) {
  std::string folder;
  ASSERT_TRUE(TestFolderFor("AutoFlag", &folder));
  ASSERT_TRUE(PlaceFixture("ui-auto", folder, "ui-auto.exe"));
  std::string target = folder + "\\flag";
  RobotProcess stub;
  ASSERT_TRUE(StartProgram(Quote(folder + "\\ui-auto.exe") + " /auto" + target, folder.c_str(),
                           &stub));
  ExpectExitZero(&stub);
  // A folder glued to the keyword is upper-cased with it; the file system
  // does not mind.
  EXPECT_TRUE(SameFile(target + "\\readme.txt", "ui-content\\readme.txt"));

  RobotProcess interactive;
  ASSERT_TRUE(StartProgram(Quote(folder + "\\ui-auto.exe") + " /NOAUTO", folder.c_str(),
                           &interactive));
  HWND dialog;
  ASSERT_TRUE(WaitForWindow(interactive, "Ombrex Self-Extractor - ui-auto.exe", &dialog));
  Sleep(500);
  EXPECT_TRUE(ControlEnabled(dialog, 1)) << "no Unzip was started";
  EXPECT_EQ(ControlText(dialog, 109), "");
  ASSERT_TRUE(PressButton(dialog, IDCANCEL));
  ExpectExitZero(&interactive);
}

// An AUTO folder longer than 260 characters is refused with message 33
// before any dialog.
TEST(UiRunModes, OverlongAutoFolderIsRefused) {
  std::string folder;
  ASSERT_TRUE(TestFolderFor("AutoTooLong", &folder));
  ASSERT_TRUE(PlaceFixture("ui-small", folder, "ui-small.exe"));
  RobotProcess stub;
  ASSERT_TRUE(StartProgram(Quote(folder + "\\ui-small.exe") + " /AUTO C:\\" + std::string(300, 'x'),
                           folder.c_str(), &stub));
  HWND box;
  ASSERT_TRUE(WaitForWindow(stub, ProgramCaption, &box));
  EXPECT_EQ(MessageBoxText(box), "Error in folder name specfied on the command line.");
  EXPECT_TRUE(ShowsIcon(box, 32513)) << "the error icon";
  ASSERT_TRUE(PressButton(box, IDOK));
  ExpectExitZero(&stub);
}

// A default folder that names a variable is the user's own folder, wherever
// wine keeps it: the dialog proposes it expanded, and an unattended run
// unzips there.
TEST(UiRunModes, DefaultFolderVariableIsTheUsersFolder) {
  char temp[MAX_PATH] = {0};
  DWORD length = GetEnvironmentVariableA("TEMP", temp, sizeof temp);
  ASSERT_TRUE(length > 0 && length < sizeof temp) << "wine sets TEMP";
  std::string target = std::string(temp) + "\\ombrex-expand";
  std::string folder;
  ASSERT_TRUE(TestFolderFor("ExpandFolder", &folder));
  ASSERT_TRUE(PlaceFixture("ui-expand", folder, "ui-expand.exe"));

  RobotProcess interactive;
  ASSERT_TRUE(StartProgram(Quote(folder + "\\ui-expand.exe"), folder.c_str(), &interactive));
  HWND dialog;
  ASSERT_TRUE(WaitForWindow(interactive, "Ombrex Self-Extractor - ui-expand.exe", &dialog));
  EXPECT_EQ(ControlText(dialog, 106), target);
  ASSERT_TRUE(PressButton(dialog, IDCANCEL));
  ExpectExitZero(&interactive);

  ASSERT_TRUE(FreshFolder(target));
  RobotProcess stub;
  ASSERT_TRUE(StartProgram(Quote(folder + "\\ui-expand.exe") + " /AUTO", folder.c_str(), &stub));
  ExpectExitZero(&stub);
  EXPECT_TRUE(SameFile(target + "\\readme.txt", "ui-content\\readme.txt"));
  EXPECT_TRUE(SameFile(target + "\\data\\random.bin", "ui-content\\data\\random.bin"));
  std::error_code ignored;
  std::filesystem::remove_all(target, ignored);
}

}  // namespace
