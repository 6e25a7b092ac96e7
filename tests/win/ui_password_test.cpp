// The password dialog of an encrypted self-extractor under wine: shown by
// Unzip, kept open by an empty OK, Cancel stops the command, OK with the
// right password extracts.
#include "ui_test_support.h"

namespace {

using namespace ui_test;

const char PasswordTitle[] = "Ombrex Self-Extractor - Password";

TEST(UiPassword, CancelStopsAndTheRightPasswordExtracts) {
  std::string folder;
  ASSERT_TRUE(TestFolderFor("Password", &folder));
  ASSERT_TRUE(PlaceFixture("ui-password", folder, "ui-password.exe"));
  RobotProcess stub;
  ASSERT_TRUE(StartProgram(Quote(folder + "\\ui-password.exe"), folder.c_str(), &stub));
  HWND dialog;
  ASSERT_TRUE(WaitForWindow(stub, "Ombrex Self-Extractor - ui-password.exe", &dialog));
  std::string target = folder + "\\out";
  ASSERT_TRUE(SetControlText(dialog, 106, target));

  // Cancel: no run, the status line stays empty, Unzip is enabled again.
  ASSERT_TRUE(PressButton(dialog, 1));
  HWND password;
  ASSERT_TRUE(WaitForWindow(stub, PasswordTitle, &password));
  EXPECT_EQ(ControlText(password, 401),
            "This self-extracting Zip file is password protected.\n\nPlease type the &password:");
  EXPECT_TRUE(ControlExists(password, 402));
  ASSERT_TRUE(PressButton(password, IDCANCEL));
  ASSERT_TRUE(WaitForWindowGone(password));
  EXPECT_TRUE(WaitUntil([&] { return ControlEnabled(dialog, 1); }));
  EXPECT_EQ(ControlText(dialog, 109), "");
  EXPECT_FALSE(FileExists(target + "\\readme.txt"));

  // OK with an empty field keeps the dialog open; the right password unzips.
  ASSERT_TRUE(PressButton(dialog, 1));
  ASSERT_TRUE(WaitForWindow(stub, PasswordTitle, &password));
  ASSERT_TRUE(PressButton(password, IDOK));
  Sleep(300);
  EXPECT_TRUE(IsWindowVisible(password)) << "an empty password is not accepted";
  ASSERT_TRUE(SetControlText(password, 402, "secret"));
  EXPECT_TRUE(TakeScreenshot(password, "password-dialog"));
  ASSERT_TRUE(PressButton(password, IDOK));
  ASSERT_TRUE(WaitForWindowGone(password));
  AnswerBox(stub, "3 file(s) unzipped successfully", IDOK);
  EXPECT_TRUE(SameFile(target + "\\readme.txt", "ui-content\\readme.txt"));
  EXPECT_TRUE(SameFile(target + "\\data\\random.bin", "ui-content\\data\\random.bin"));
  ASSERT_TRUE(PressButton(dialog, IDCANCEL));
  ExpectExitZero(&stub);
}

}  // namespace
