// Texts of the main dialog: the prompt with the file's base name (or "this
// self-extractor file" when the name is too long), the title rules, the help
// text formatted in full, and the folder shown at start.
#include <filesystem>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ui_test_support.h"

namespace {

using DialogTextsTest = UiTest;

std::string Prompt() {
  char text[PROMPT_TEXT_BUFFER];
  FormatPromptText(text, sizeof text);
  return text;
}

std::string Title() {
  char text[TITLE_BUFFER];
  FormatDialogTitle(text, sizeof text);
  return text;
}

struct NameCase {
  std::string ownPath;
  std::string promptName;
  std::string title;
};

TEST_F(DialogTextsTest, PromptCarriesNamesUpTo24CharactersTitleAlwaysTheFullName) {
  const std::string name24 = std::string(20, 'n') + ".exe";
  const std::string name25 = std::string(21, 'n') + ".exe";
  const NameCase cases[] = {
      {"C:\\Downloads\\setup.exe", "setup.exe", "Ombrex Self-Extractor - setup.exe"},
      {"C:\\Downloads\\" + name24, name24, "Ombrex Self-Extractor - " + name24},
      {"C:\\Downloads\\" + name25, "this self-extractor file", "Ombrex Self-Extractor - " + name25},
      {"C:/mixed\\sep/last.exe", "last.exe", "Ombrex Self-Extractor - last.exe"},
  };
  for (const NameCase& c : cases) {
    CopyText(OwnPath, c.ownPath.c_str(), sizeof OwnPath);
    EXPECT_EQ(Prompt(), "To unzip all files in " + c.promptName +
                            " to the specified folder press the Unzip button.")
        << c.ownPath;
    EXPECT_EQ(Title(), c.title) << c.ownPath;
  }
}

TEST_F(DialogTextsTest, CaptionAsTitleUsesTheCaptionOrSetup) {
  CopyText(OwnPath, "C:\\x\\setup.exe", sizeof OwnPath);
  SfxHeaderForTests().flags = SFX_CAPTION_AS_TITLE;
  CopyText(Caption, "Acme Tools 3.0", CAPTION_BUFFER);
  EXPECT_EQ(Title(), "Acme Tools 3.0");
  Caption[0] = 0;
  EXPECT_EQ(Title(), "Setup");
  // The custom-caption flag of the start-up prompt has no say here.
  SfxHeaderForTests().flags = SFX_CUSTOM_CAPTION;
  CopyText(Caption, "Acme Tools 3.0", CAPTION_BUFFER);
  EXPECT_EQ(Title(), "Ombrex Self-Extractor - setup.exe");
}

// With the longest base name OwnPath can hold, the help text is longer than
// the 500-byte MessageBuffer: it must come out whole all the same.
TEST_F(DialogTextsTest, HelpTextIsFormattedInFullForTheLongestName) {
  const std::string name = std::string(253, 'h') + ".exe";
  CopyText(OwnPath, ("C:\\" + name).c_str(), sizeof OwnPath);
  ASSERT_EQ(strlen(OwnPath), 260u) << "the path must fill OwnPath";
  char text[HELP_TEXT_BUFFER];
  FormatHelpText(text, sizeof text);
  const std::string expected =
      "To unzip all files in " + name +
      " press the \"Unzip\" button. Files will be unzipped to the folder specified in the "
      "\"Unzip To Folder\" field. This folder will be created if it does not exist.\n\nYou can "
      "also unzip this file with a standard zip utility like Ombrex or PKUNZIP.";
  EXPECT_GT(expected.size(), (size_t)MESSAGE_BUFFER_SIZE);
  EXPECT_EQ(std::string(text), expected);
}

TEST_F(DialogTextsTest, DotMeansTheCurrentFolderOtherFoldersStay) {
  char current[PATH_BUFFER];
  ASSERT_GT(GetCurrentDirectoryA(sizeof current, current), 0u);
  CopyText(UnzipFolder, ".", sizeof UnzipFolder);
  PrepareUnzipFolder();
  EXPECT_STREQ(UnzipFolder, current);
  const char* const kept[] = {"..", ".\\", "C:\\Program Files\\Acme", "D:"};
  for (const char* folder : kept) {
    CopyText(UnzipFolder, folder, sizeof UnzipFolder);
    PrepareUnzipFolder();
    EXPECT_STREQ(UnzipFolder, folder);
  }
}

TEST_F(DialogTextsTest, EmptyFolderTakesTheProposedDefault) {
  std::string root = testing::TempDir() + "ui_default_folder-XXXXXX";
  ASSERT_NE(mkdtemp(&root[0]), nullptr);
  HostSetRoot(root);
  mkdir((root + "/C/TMPDIR").c_str(), 0755);
  HostSetEnv("TMP", "C:\\TMPDIR");
  char proposed[PATH_BUFFER] = "";
  ChooseDefaultFolder(proposed);
  UnzipFolder[0] = 0;
  PrepareUnzipFolder();
  EXPECT_STREQ(UnzipFolder, proposed);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

}  // namespace
