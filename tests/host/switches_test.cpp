// Command line and run modes: the "-info" test, the Windows version rule, the
// start-up prompt and the AUTO / NOAUTO switches, each as a table of tails,
// versions or flags with the state they must leave behind.
#include <string>

#include "ui_test_support.h"

namespace {

using SwitchesTest = UiTest;

const char* const kBadFolderText = "Error in folder name specfied on the command line.";

// ---- "-info" ------------------------------------------------------------------

struct InfoCase {
  const char* tail;
  bool found;
};

const InfoCase InfoCases[] = {
    {"-info", true},
    {" -info", true},
    {"/auto c:\\x -info", true},
    {"x-infoy", true},                      // glued to other text
    {"/AUTO \"C:\\my-info folder\"", true}, // inside a quoted folder
    {"/info", false},
    {"-INFO", false},
    {"-Info", false},
    {"-inf", false},                        // the tail ends inside the word
    {"- info", false},
    {"", false},
};

TEST_F(SwitchesTest, InfoSwitchIsFoundAnywhereExactlyAndWithCase) {
  for (const InfoCase& c : InfoCases) {
    EXPECT_EQ(TailHasInfoSwitch(c.tail), c.found) << "tail: " << c.tail;
  }
  EXPECT_TRUE(HostBoxes.empty()) << "the test itself shows nothing";
}

TEST_F(SwitchesTest, ShowInfoTextShowsTheBuildersTextWithoutOwner) {
  CopyText(InfoText, "Built by the packager.\nVersion 2.", INFO_TEXT_BUFFER);
  ShowInfoText();
  ASSERT_EQ(HostBoxes.size(), 1u);
  EXPECT_EQ(HostBoxes[0].text, "Built by the packager.\nVersion 2.");
  EXPECT_EQ(HostBoxes[0].caption, "Ombrex Self-Extractor");
  EXPECT_EQ(HostBoxes[0].style, (unsigned)MB_OK);
  EXPECT_EQ(HostBoxes[0].owner, nullptr);
}

// ---- Windows version ------------------------------------------------------------

struct VersionCase {
  const char* name;
  DWORD version;
  bool runs;
  int atLeast4;
};

const VersionCase VersionCases[] = {
    {"Windows 95", 0xC0000004, true, 1},
    {"Windows 98", 0xC0000A04, true, 1},
    {"Win32s on Windows 3.1", 0x80000A03, false, 0},
    {"Windows NT 3.51", 0x04213303, true, 0},
    {"Windows NT 4.0", 0x05650004, true, 1},
    {"Windows 7", 0x1DB10106, true, 1},
    {"Windows 95 family, major 3", 0xC0000003, false, 0},
};

TEST_F(SwitchesTest, VersionRuleRefusesOnlyWin32sAndSetsTheBrowseFlag) {
  for (const VersionCase& c : VersionCases) {
    HostReset();
    VersionAtLeast4 = 1 - c.atLeast4;  // the rule must set or clear it
    EXPECT_EQ(ApplyVersionRule(c.version), c.runs) << c.name;
    EXPECT_EQ(VersionAtLeast4, c.atLeast4) << c.name;
    if (c.runs) {
      EXPECT_TRUE(HostBoxes.empty()) << c.name;
    } else {
      ASSERT_EQ(HostBoxes.size(), 1u) << c.name;
      EXPECT_EQ(HostBoxes[0].text, "This 32-bit self-extracting Zip file requires Windows 95, 98 or NT");
      EXPECT_EQ(HostBoxes[0].caption, "Ombrex Self-Extractor");
      EXPECT_EQ(HostBoxes[0].style, (unsigned)MB_OK);
      EXPECT_EQ(HostBoxes[0].owner, nullptr);
    }
  }
}

// ---- Start-up prompt ----------------------------------------------------------------

struct PromptCase {
  const char* name;
  DWORD flags;
  const char* caption;  // Caption as the builder stored it
  int answer;
  unsigned style;       // of the box shown
  const char* shownCaption;
  bool goesOn;
};

const PromptCase PromptCases[] = {
    {"OK only", 0, "", IDOK, MB_OK | MB_TASKMODAL, "Ombrex Self-Extractor", true},
    {"OK/Cancel flag without choice gives OK only", SFX_PROMPT_OKCANCEL, "", IDOK,
     MB_OK | MB_TASKMODAL, "Ombrex Self-Extractor", true},
    {"Yes/No answered Yes", SFX_PROMPT_CHOICE, "", IDYES, MB_YESNO | MB_TASKMODAL,
     "Ombrex Self-Extractor", true},
    {"Yes/No answered No", SFX_PROMPT_CHOICE, "", IDNO, MB_YESNO | MB_TASKMODAL,
     "Ombrex Self-Extractor", false},
    {"OK/Cancel answered OK", SFX_PROMPT_CHOICE | SFX_PROMPT_OKCANCEL, "", IDOK,
     MB_OKCANCEL | MB_TASKMODAL, "Ombrex Self-Extractor", true},
    {"OK/Cancel answered Cancel", SFX_PROMPT_CHOICE | SFX_PROMPT_OKCANCEL, "", IDCANCEL,
     MB_OKCANCEL | MB_TASKMODAL, "Ombrex Self-Extractor", false},
    {"custom caption", SFX_CUSTOM_CAPTION, "Acme Setup", IDOK, MB_OK | MB_TASKMODAL,
     "Acme Setup", true},
    {"custom caption flag with an empty caption", SFX_CUSTOM_CAPTION, "", IDOK,
     MB_OK | MB_TASKMODAL, "Ombrex Self-Extractor", true},
    {"caption without its flag", 0, "Acme Setup", IDOK, MB_OK | MB_TASKMODAL,
     "Ombrex Self-Extractor", true},
};

TEST_F(SwitchesTest, StartupPromptButtonsCaptionAndAnswers) {
  for (const PromptCase& c : PromptCases) {
    HostReset();
    SfxHeaderForTests().flags = c.flags;
    CopyText(Caption, c.caption, CAPTION_BUFFER);
    SetPrompt("Install the sample files?");
    HostAnswers.push_back(c.answer);
    EXPECT_EQ(AskStartupPrompt(), c.goesOn) << c.name;
    ASSERT_EQ(HostBoxes.size(), 1u) << c.name;
    EXPECT_EQ(HostBoxes[0].text, "Install the sample files?") << c.name;
    EXPECT_EQ(HostBoxes[0].caption, c.shownCaption) << c.name;
    EXPECT_EQ(HostBoxes[0].style, c.style) << c.name;
    EXPECT_EQ(HostBoxes[0].owner, nullptr) << c.name;
    // The text is released once the answer lets the program go on.
    EXPECT_EQ(StartupPrompt == nullptr, c.goesOn) << c.name;
    if (StartupPrompt) LocalFree(StartupPrompt);
    StartupPrompt = nullptr;
  }
}

TEST_F(SwitchesTest, NoOrEmptyPromptAsksNothingWhateverTheFlags) {
  SfxHeaderForTests().flags = SFX_PROMPT_CHOICE | SFX_PROMPT_OKCANCEL;
  EXPECT_TRUE(AskStartupPrompt());
  SetPrompt("");
  EXPECT_TRUE(AskStartupPrompt());
  EXPECT_EQ(StartupPrompt, nullptr) << "the empty buffer is released too";
  EXPECT_TRUE(HostBoxes.empty());
}

// ---- AUTO and NOAUTO --------------------------------------------------------------

struct SwitchCase {
  const char* tail;
  int unattendedBefore;
  int unattendedAfter;
  const char* folderAfter;  // UnzipFolder starts as "C:\DEFAULT"
  UINT codePage = 1252;
};

const SwitchCase SwitchCases[] = {
    {"/auto", 0, 1, "C:\\DEFAULT"},
    {"-AUTO", 0, 1, "C:\\DEFAULT"},
    {" /AUTO   ", 0, 1, "C:\\DEFAULT"},            // blanks only after the keyword
    {"/NOAUTO", 1, 0, "C:\\DEFAULT"},
    {"-noauto c:\\x", 1, 0, "C:\\DEFAULT"},        // NOAUTO takes no folder
    {"/NOAUTOX", 1, 0, "C:\\DEFAULT"},
    {"/AUTO \"C:\\My Files\\new\"", 0, 1, "C:\\My Files\\new"},
    {"/AUTO \"C:\\My Files\\new\" /NOAUTO", 0, 1, "C:\\My Files\\new"},
    {"/AUTO \"C:\\no closing quote ", 0, 1, "C:\\no closing quote "},
    {"/AUTO C:\\two words", 0, 1, "C:\\two words"},
    {"/AUTO C:\\trailing  ", 0, 1, "C:\\trailing  "},
    {"/auto c:\\lower", 0, 1, "c:\\lower"},        // only the keyword's word is upper-cased
    {"/AUTOMATIC", 0, 1, "MATIC"},
    {"/autoc:\\temp", 0, 1, "C:\\TEMP"},
    {"/aUtO\xe9x", 0, 1, "\xe9X"},                // bytes other than a-z stay as they are
    // D:\ソフト in Shift-JIS: the second bytes 0x5C, 0x74 ("t"), 0x67 ("g")
    // belong to their characters and are not upper-cased.
    {"/autod:\\\x83\x5c\x83\x74\x83\x67", 0, 1, "D:\\\x83\x5c\x83\x74\x83\x67", 932},
    {"/autod:\\\x83\x74x", 0, 1, "D:\\\x83\x74X", 932},
    {"/AUT", 0, 0, "C:\\DEFAULT"},
    {"/NO", 1, 1, "C:\\DEFAULT"},
    {"/X /AUTO", 0, 0, "C:\\DEFAULT"},             // only the first switch counts
    {"a-b /AUTO", 0, 0, "C:\\DEFAULT"},            // a dash before the switch hides it
    {"/SETUP", 1, 1, "C:\\DEFAULT"},
    {"C:\\folder", 1, 1, "C:\\DEFAULT"},
    {"", 1, 1, "C:\\DEFAULT"},
};

TEST_F(SwitchesTest, SwitchParserSetsTheModeAndTheFolder) {
  for (const SwitchCase& c : SwitchCases) {
    HostReset();
    HostSetCodePage(c.codePage);
    CopyText(UnzipFolder, "C:\\DEFAULT", sizeof UnzipFolder);
    UnattendedMode = c.unattendedBefore;
    std::string tail = c.tail;
    EXPECT_TRUE(ParseSwitches(&tail[0])) << "tail: " << c.tail;
    EXPECT_EQ(UnattendedMode, c.unattendedAfter) << "tail: " << c.tail;
    EXPECT_STREQ(UnzipFolder, c.folderAfter) << "tail: " << c.tail;
    EXPECT_TRUE(HostBoxes.empty()) << "tail: " << c.tail;
  }
}

// UnzipFolder holds 260 characters. A longer AUTO folder is refused with
// message 33 and never copied, so nothing lands past the buffer and the run
// does not unzip into a cut-off path.
struct LongFolderCase {
  const char* name;
  std::string tail;
  bool accepted;
};

TEST_F(SwitchesTest, AutoFolderLongerThanTheBufferIsRefused) {
  const std::string fits = "C:\\" + std::string(257, 'a');    // 260 characters
  const std::string tooLong = "C:\\" + std::string(258, 'a');  // 261 characters
  const LongFolderCase cases[] = {
      {"260 characters, plain", "/AUTO " + fits, true},
      {"260 characters, quoted, text after", "/AUTO \"" + fits + "\" more words", true},
      {"261 characters, plain", "/AUTO " + tooLong, false},
      {"261 characters, quoted", "/AUTO \"" + tooLong + "\"", false},
      {"261 characters, unclosed quote", "/AUTO \"" + tooLong, false},
      {"1000 characters", "/AUTO C:\\" + std::string(1000, 'b'), false},
  };
  for (const LongFolderCase& c : cases) {
    HostReset();
    CopyText(UnzipFolder, "C:\\DEFAULT", sizeof UnzipFolder);
    std::string tail = c.tail;
    EXPECT_EQ(ParseSwitches(&tail[0]), c.accepted) << c.name;
    if (c.accepted) {
      EXPECT_EQ(std::string(UnzipFolder), fits) << c.name;
      EXPECT_TRUE(HostBoxes.empty()) << c.name;
    } else {
      EXPECT_STREQ(UnzipFolder, "C:\\DEFAULT") << c.name << ": the folder must stay untouched";
      ASSERT_EQ(HostBoxes.size(), 1u) << c.name;
      EXPECT_EQ(HostBoxes[0].text, kBadFolderText);
      EXPECT_EQ(HostBoxes[0].caption, "Ombrex Self-Extractor");
      EXPECT_EQ(HostBoxes[0].style, (unsigned)(MB_OK | MB_ICONERROR));
    }
  }
}

}  // namespace
