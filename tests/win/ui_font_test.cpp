// Code page 932: start-up creates the East-Asian dialog font and the dialog
// hands it to the prompt and the status line. The dialog must open with its
// texts and close normally. (On a machine whose only Shift-JIS font is a CJK
// fallback font without Latin letters, wine draws every text of the dialog,
// the template's own font included, as empty boxes: see the screenshot.)
#include "ui_test_support.h"

namespace {

using namespace ui_test;

TEST(UiFont, CodePage932DialogOpensWithItsFont) {
  std::string folder;
  ASSERT_TRUE(TestFolderFor("EastAsianFont", &folder));
  ASSERT_TRUE(PlaceFixture("ui-small", folder, "ui-font.exe"));
  RobotProcess stub;
  ASSERT_TRUE(StartProgramInLocale(folder + "\\ui-font.exe", "", folder, "ja_JP.UTF-8", &stub));
  HWND dialog;
  ASSERT_TRUE(WaitForWindow(stub, "Ombrex Self-Extractor - ui-font.exe", &dialog));
  EXPECT_EQ(ControlText(dialog, 101), "To unzip all files in ui-font.exe to the specified folder press the Unzip button.");
  EXPECT_TRUE(TakeScreenshot(dialog, "dialog-code-page-932"));
  ASSERT_TRUE(PressButton(dialog, IDCANCEL));
  ExpectExitZero(&stub);
}

}  // namespace
