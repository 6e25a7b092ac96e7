// The main dialog of real self-extractors under wine: what it shows when it
// opens, the Unzip command with its result and its folder check, Close as
// the default button after a first Unzip, and the About, Help, Run and
// Browse buttons.
#include <algorithm>
#include <filesystem>
#include <vector>

#include "ui_test_support.h"

namespace {

using namespace ui_test;

const char SmallResult[] = "3 file(s) unzipped successfully";

struct OpenedDialog {
  RobotProcess stub;
  HWND dialog = nullptr;
};

// Places fixture as exeName in a fresh folder named after the test, starts
// it there and waits for the dialog titled `title`.
void OpenDialog(const char* fixture, const std::string& exeName, const std::string& title,
                OpenedDialog* out, std::string* folderOut = nullptr) {
  std::string folder;
  ASSERT_TRUE(TestFolderFor(testing::UnitTest::GetInstance()->current_test_info()->name(), &folder));
  ASSERT_TRUE(PlaceFixture(fixture, folder, exeName));
  ASSERT_TRUE(StartProgram(Quote(folder + "\\" + exeName), folder.c_str(), &out->stub));
  ASSERT_TRUE(WaitForWindow(out->stub, title.c_str(), &out->dialog));
  if (folderOut) *folderOut = folder;
}

void CloseDialog(OpenedDialog* opened) {
  ASSERT_TRUE(PressButton(opened->dialog, IDCANCEL));
  ExpectExitZero(&opened->stub);
}

std::string PromptFor(const std::string& name) {
  return "To unzip all files in " + name + " to the specified folder press the Unzip button.";
}

TEST(UiDialog, OpensWithPromptFolderAndCheckbox) {
  OpenedDialog opened;
  OpenDialog("ui-small", "ui-small.exe", "Ombrex Self-Extractor - ui-small.exe", &opened);
  HWND dialog = opened.dialog;
  EXPECT_EQ(WindowClass(dialog), "#32770");
  EXPECT_EQ(ControlText(dialog, 101), PromptFor("ui-small.exe"));
  EXPECT_FALSE(ControlText(dialog, 106).empty()) << "an empty DefaultFolder proposes the temporary folder";
  EXPECT_EQ(CheckState(dialog, 102), BST_UNCHECKED);
  EXPECT_TRUE(ControlVisible(dialog, 115)) << "Browse, with the shell functions and Windows 4 or later";
  EXPECT_FALSE(ControlVisible(dialog, 111));
  EXPECT_FALSE(ControlVisible(dialog, 201)) << "the meter is hidden until a run";
  EXPECT_TRUE(ControlVisible(dialog, 109));
  EXPECT_EQ(ControlText(dialog, 109), "");
  EXPECT_EQ(ControlText(dialog, 1), "&Unzip");
  EXPECT_TRUE(ControlEnabled(dialog, 1));
  // Centred on the 1024 x 768 screen of the test display.
  RECT frame;
  ASSERT_TRUE(GetWindowRect(dialog, &frame));
  EXPECT_NEAR((frame.left + frame.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
  EXPECT_TRUE(TakeScreenshot(dialog, "dialog-before"));
  CloseDialog(&opened);
}

// Pixels of one colour in the caption's left end, where the icon sits.
int CaptionIconPixels(HWND dialog, COLORREF colour) {
  RECT frame;
  if (!GetWindowRect(dialog, &frame)) return -1;
  int width = frame.right - frame.left;
  int rows = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYDLGFRAME) + 2;
  std::vector<COLORREF> pixels = ShownPixels(dialog);
  int count = 0;
  for (int y = 0; y < rows && (y + 1) * width <= (int)pixels.size(); y++)
    for (int x = 0; x < 40 && x < width; x++) count += pixels[y * width + x] == colour;
  return count;
}

// The caption shows the program's icon: the packager's, all of one colour,
// when the builder replaced ours (a dialog has no icon of its own unless the
// program sets it).
TEST(UiDialog, CaptionShowsThePackagersIcon) {
  const COLORREF magenta = RGB(0xFF, 0x00, 0xFF);
  OpenedDialog opened;
  OpenDialog("ui-icon", "ui-icon.exe", "Ombrex Self-Extractor - ui-icon.exe", &opened);
  ASSERT_TRUE(opened.dialog);
  // At least a 12 x 12 square of it, painted a moment after the window shows.
  EXPECT_TRUE(WaitUntil([&] { return CaptionIconPixels(opened.dialog, magenta) >= 144; }))
      << CaptionIconPixels(opened.dialog, magenta) << " pixels of the icon's colour";
  EXPECT_TRUE(TakeScreenshot(opened.dialog, "dialog-icon"));
  CloseDialog(&opened);

  OpenedDialog ours;
  OpenDialog("ui-small", "ui-small.exe", "Ombrex Self-Extractor - ui-small.exe", &ours);
  ASSERT_TRUE(ours.dialog);
  EXPECT_TRUE(TakeScreenshot(ours.dialog, "dialog-own-icon"));  // waits until it is drawn
  EXPECT_EQ(CaptionIconPixels(ours.dialog, magenta), 0);
  CloseDialog(&ours);
}

struct TitleCase {
  const char* fixture;
  std::string exeName;
  std::string title;
  std::string prompt;
  int overwriteCheck;
};

TEST(UiDialog, TitlePromptAndCheckboxFollowNameAndFlags) {
  const std::string name24 = std::string(20, 'n') + ".exe";
  const std::string name25 = std::string(21, 'n') + ".exe";
  const TitleCase cases[] = {
      {"ui-small", name24, "Ombrex Self-Extractor - " + name24, PromptFor(name24), BST_UNCHECKED},
      {"ui-small", name25, "Ombrex Self-Extractor - " + name25, PromptFor("this self-extractor file"),
       BST_UNCHECKED},
      {"ui-overwrite", "ui-overwrite.exe", "Ombrex Self-Extractor - ui-overwrite.exe",
       PromptFor("ui-overwrite.exe"), BST_CHECKED},
      {"ui-title", "ui-title.exe", "Acme Tools 3.0", PromptFor("ui-title.exe"), BST_UNCHECKED},
  };
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.exeName);
    OpenedDialog opened;
    OpenDialog(c.fixture, c.exeName, c.title, &opened);
    if (!opened.dialog) continue;
    EXPECT_EQ(ControlText(opened.dialog, 101), c.prompt);
    EXPECT_EQ(CheckState(opened.dialog, 102), c.overwriteCheck);
    CloseDialog(&opened);
  }
}

// Unzip extracts into the folder of the field, reports the count in a box and
// in the status line, and stays open; Enter then closes the dialog, since
// Close has become the default button.
TEST(UiDialog, UnzipExtractsReportsAndEnterThenCloses) {
  OpenedDialog opened;
  std::string folder;
  OpenDialog("ui-small", "ui-small.exe", "Ombrex Self-Extractor - ui-small.exe", &opened, &folder);
  HWND dialog = opened.dialog;
  std::string target = folder + "\\out folder\\new";
  ASSERT_TRUE(SetControlText(dialog, 106, target));
  ASSERT_TRUE(PressButton(dialog, 1));
  HWND box;
  ASSERT_TRUE(WaitForWindow(opened.stub, ProgramCaption, &box));
  EXPECT_EQ(MessageBoxText(box), SmallResult);
  EXPECT_EQ(Buttons(box).size(), 1u);
  EXPECT_EQ(ControlText(dialog, 109), SmallResult) << "the status line carries the result too";
  ASSERT_TRUE(PressButton(box, IDOK));
  ASSERT_TRUE(WaitForWindowGone(box));
  EXPECT_TRUE(SameFile(target + "\\readme.txt", "ui-content\\readme.txt"));
  EXPECT_TRUE(SameFile(target + "\\data\\random.bin", "ui-content\\data\\random.bin"));
  EXPECT_TRUE(SameFile(target + "\\data\\empty.txt", "ui-content\\data\\empty.txt"));
  EXPECT_TRUE(WaitUntil([&] { return ControlEnabled(dialog, 1); }))
      << "Unzip is enabled again after a run";
  EXPECT_FALSE(ControlVisible(dialog, 201));
  EXPECT_TRUE(TakeScreenshot(dialog, "dialog-after"));
  ASSERT_TRUE(PostKey(dialog, VK_RETURN));
  ExpectExitZero(&opened.stub);
}

TEST(UiDialog, EmptyFolderIsRefusedAndEnterThenCloses) {
  OpenedDialog opened;
  OpenDialog("ui-small", "ui-small.exe", "Ombrex Self-Extractor - ui-small.exe", &opened);
  HWND dialog = opened.dialog;
  ASSERT_TRUE(SetControlText(dialog, 106, ""));
  ASSERT_TRUE(PressButton(dialog, 1));
  HWND box;
  ASSERT_TRUE(WaitForWindow(opened.stub, ProgramCaption, &box));
  EXPECT_EQ(MessageBoxText(box), "No folder specified.");
  EXPECT_TRUE(ShowsIcon(box, 32513)) << "the error icon";
  ASSERT_TRUE(PressButton(box, IDOK));
  ASSERT_TRUE(WaitForWindowGone(box));
  EXPECT_TRUE(WaitUntil([&] { return ControlEnabled(dialog, 1); }));
  EXPECT_EQ(ControlText(dialog, 109), "");
  // The check stopped the command, yet Close is the default button now.
  ASSERT_TRUE(PostKey(dialog, VK_RETURN));
  ExpectExitZero(&opened.stub);
}

TEST(UiDialog, AboutAndHelpShowTheirTexts) {
  OpenedDialog opened;
  OpenDialog("ui-small", "ui-small.exe", "Ombrex Self-Extractor - ui-small.exe", &opened);
  ASSERT_TRUE(PressButton(opened.dialog, 112));
  HWND box;
  ASSERT_TRUE(WaitForWindow(opened.stub, ProgramCaption, &box));
  std::string about = MessageBoxText(box);
  EXPECT_EQ(about.substr(0, about.find('\n')), "Ombrex Self-Extractor");
  EXPECT_EQ(std::count(about.begin(), about.end(), '\n'), 3) << about;
  ASSERT_TRUE(PressButton(box, IDOK));
  ASSERT_TRUE(WaitForWindowGone(box));
  ASSERT_TRUE(PressButton(opened.dialog, 104));
  AnswerBox(opened.stub,
            "To unzip all files in ui-small.exe press the \"Unzip\" button. Files will be unzipped "
            "to the folder specified in the \"Unzip To Folder\" field. This folder will be created "
            "if it does not exist.\n\nYou can also unzip this file with a standard zip utility like "
            "Ombrex or PKUNZIP.",
            IDOK);
  CloseDialog(&opened);
}

// Without a registered manager, Run shows message 27 and the dialog stays.
TEST(UiDialog, RunWithoutManagerExplains) {
  RegDeleteTreeA(HKEY_CLASSES_ROOT, "ombrex");
  OpenedDialog opened;
  OpenDialog("ui-small", "ui-small.exe", "Ombrex Self-Extractor - ui-small.exe", &opened);
  ASSERT_TRUE(PressButton(opened.dialog, 113));
  HWND box;
  ASSERT_TRUE(WaitForWindow(opened.stub, ProgramCaption, &box));
  EXPECT_EQ(MessageBoxText(box).rfind("Ombrex not found on your system.\n\n", 0), 0u);
  ASSERT_TRUE(PressButton(box, IDOK));
  ASSERT_TRUE(WaitForWindowGone(box));
  EXPECT_TRUE(IsWindowVisible(opened.dialog));
  CloseDialog(&opened);
}

// With a registered manager, Run starts it on the own path and the dialog
// ends. The manager is a copy of robot-probe.exe, which shows the command
// line it was started with: in a folder without blanks, registered
// unquoted, and under Program Files, quoted, as installers register it.
TEST(UiDialog, RunStartsTheRegisteredManager) {
  std::string folder;
  ASSERT_TRUE(TestFolderFor("RunManager", &folder));
  char self[MAX_PATH] = {0};
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string probe(self);
  probe = probe.substr(0, probe.find_last_of('\\') + 1) + "robot-probe.exe";
  const std::string programFiles = "C:\\Program Files\\Ombrex";
  struct Case {
    std::string manager;
    bool quoted;   // the manager's path in quotes, before " \"%1\""
  };
  const Case cases[] = {
      {folder + "\\manager.exe", false},
      {programFiles + "\\ombrex.exe", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manager);
    ASSERT_TRUE(FreshFolder(c.manager.substr(0, c.manager.find_last_of('\\'))));
    ASSERT_TRUE(CopyTestFile(probe, c.manager));
    std::string program = c.quoted ? Quote(c.manager) : c.manager;
    std::string command = program + " \"%1\"";
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "ombrex\\shell\\open\\command", REG_SZ,
                           command.c_str(), (DWORD)command.size()),
              ERROR_SUCCESS);
    OpenedDialog opened;
    std::string stubFolder;
    OpenDialog("ui-small", "ui-small.exe", "Ombrex Self-Extractor - ui-small.exe", &opened,
               &stubFolder);
    ASSERT_TRUE(PressButton(opened.dialog, 113));
    ExpectExitZero(&opened.stub);
    RobotProcess manager;
    ASSERT_TRUE(WaitForProgramNamed(c.manager.substr(c.manager.find_last_of('\\') + 1), &manager));
    HWND box;
    ASSERT_TRUE(WaitForMessageBox(manager, "Robot Probe", &box));
    EXPECT_EQ(MessageBoxText(box), program + " " + Quote(stubFolder + "\\ui-small.exe"));
    ASSERT_TRUE(PressButton(box, IDOK));
    ExpectExitZero(&manager);
  }
  RegDeleteTreeA(HKEY_CLASSES_ROOT, "ombrex");
  std::error_code ignored;
  std::filesystem::remove_all(programFiles, ignored);
}

// Browse opens the shell's folder browser; Cancel leaves the field alone.
TEST(UiDialog, BrowseOpensTheShellBrowser) {
  OpenedDialog opened;
  OpenDialog("ui-small", "ui-small.exe", "Ombrex Self-Extractor - ui-small.exe", &opened);
  ASSERT_TRUE(SetControlText(opened.dialog, 106, "C:\\kept"));
  ASSERT_TRUE(PressButton(opened.dialog, 115));
  HWND browser;
  ASSERT_TRUE(WaitForWindow(opened.stub, "Browse for Folder", &browser));
  EXPECT_NE(Control(browser, 14145), nullptr) << "the folder tree";
  ASSERT_TRUE(PressButton(browser, IDCANCEL));
  ASSERT_TRUE(WaitForWindowGone(browser));
  EXPECT_EQ(ControlText(opened.dialog, 106), "C:\\kept");
  CloseDialog(&opened);
}

}  // namespace
