// The password dialog of an encrypted self-extractor under wine: shown by
// Unzip, kept open by an empty OK, Cancel stops the command, OK with the
// right password extracts; a wrong one that passes the check byte leaves an
// existing file as it was.
#include <string>
#include <vector>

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

// A wrong password that gets past the first entry's one check byte, after
// Yes at the overwrite question: the data decipher to garbage and the entry
// fails, and the file it was to replace stays byte for byte, with nothing of
// the temporary file it was written to left beside it.
TEST(UiPassword, AWrongPasswordThatPassesTheCheckKeepsTheExistingFile) {
  std::string folder;
  ASSERT_TRUE(TestFolderFor("PasswordPassesTheCheck", &folder));
  ASSERT_TRUE(PlaceFixture("ui-password", folder, "ui-password.exe"));
  std::string wrong;
  ASSERT_TRUE(ReadTestFile(FixtureFile("ui-password-passing.txt"), &wrong));
  std::string target = folder + "\\out";
  ASSERT_TRUE(FreshFolder(target));
  const std::string precious = "precious bytes\r\n\xff the user keeps";
  ASSERT_TRUE(WriteTestFile(target + "\\readme.txt", precious));
  RobotProcess stub;
  ASSERT_TRUE(StartProgram(Quote(folder + "\\ui-password.exe"), folder.c_str(), &stub));
  HWND dialog;
  ASSERT_TRUE(WaitForWindow(stub, "Ombrex Self-Extractor - ui-password.exe", &dialog));
  ASSERT_TRUE(SetControlText(dialog, 106, target));
  ASSERT_TRUE(PressButton(dialog, 1));
  HWND password;
  ASSERT_TRUE(WaitForWindow(stub, PasswordTitle, &password));
  ASSERT_TRUE(SetControlText(password, 402, wrong));
  ASSERT_TRUE(PressButton(password, IDOK));
  ASSERT_TRUE(WaitForWindowGone(password));
  AnswerBox(stub, "File " + target + "\\readme.txt already exists.  Overwrite file?", IDYES);
  HWND box;
  ASSERT_TRUE(WaitForMessageBox(stub, ProgramCaption, &box));
  std::string damaged = "ZIP damaged: file " + target + "\\readme.txt: Bad ";
  EXPECT_EQ(MessageBoxText(box).substr(0, damaged.size()), damaged) << MessageBoxText(box);
  ASSERT_TRUE(PressButton(box, IDOK));
  // A run that fails ends the dialog.
  ExpectExitZero(&stub);
  std::string kept;
  ASSERT_TRUE(ReadTestFile(target + "\\readme.txt", &kept));
  EXPECT_EQ(kept, precious);
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((target + "\\*").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    if (found.cFileName[0] != '.') names.push_back(found.cFileName);
  } while (FindNextFileA(find, &found));
  FindClose(find);
  EXPECT_EQ(names, std::vector<std::string>{"readme.txt"}) << "no temporary file, nothing after it";
}

}  // namespace
