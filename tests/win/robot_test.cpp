// The robot's own tests, against robot-probe.exe (tests/win/probe): each
// robot operation is checked against what the probe reports back through its
// exit code or a message box, not against the robot's own view.
#include <gtest/gtest.h>

#include <cstdio>

#include "robot.h"

namespace {

// Must match probe.cpp's captions exactly, since windows are found by their caption.
const char ProbeCaption[] = "Robot Probe";
const char WindowCaption[] = "Robot Probe Window";

// robot-probe.exe lies beside the test program.
std::string ProbeCommand(const std::string& arguments) {
  // The folder of the running test program, cut after its last backslash: for C:\t\win-tests.exe
  // the command is "C:\t\robot-probe.exe" followed by the arguments, with the path quoted in case
  // it has blanks.
  char path[MAX_PATH] = {0};
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path);
  folder.resize(folder.find_last_of('\\') + 1);
  return "\"" + folder + "robot-probe.exe\" " + arguments;
}

// `first` and `second` are the expected buttons in order; `press` is also the expected exit code,
// since the probe returns what MessageBoxA returns.
struct BoxCase {
  const char* mode;
  int icon;
  RobotButton first, second;
  int press;
};

TEST(RobotMessageBox, ReadsTextButtonsAndIconAndPresses) {
  // Button texts are read as the box holds them, so Yes and No keep their ampersands.
  const BoxCase cases[] = {
      {"box", 32513 /*IDI_HAND*/, {IDOK, "OK"}, {IDCANCEL, "Cancel"}, IDOK},
      {"box", 32513, {IDOK, "OK"}, {IDCANCEL, "Cancel"}, IDCANCEL},
      {"ask", 32514 /*IDI_QUESTION*/, {IDYES, "&Yes"}, {IDNO, "&No"}, IDNO},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.press));
    RobotProcess probe;
    ASSERT_TRUE(StartProgram(ProbeCommand(std::string(c.mode) + " Two words, one line"), nullptr,
                             &probe));
    HWND box;
    ASSERT_TRUE(WaitForWindow(probe, ProbeCaption, &box));
    // #32770 is the window class of dialogs, message boxes included.
    EXPECT_EQ(WindowClass(box), "#32770");
    EXPECT_EQ(MessageBoxText(box), "Two words, one line");
    EXPECT_TRUE(ShowsIcon(box, c.icon));
    std::vector<RobotButton> buttons = Buttons(box);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].id, c.first.id);
    EXPECT_EQ(buttons[0].text, c.first.text);
    EXPECT_EQ(buttons[1].id, c.second.id);
    EXPECT_EQ(buttons[1].text, c.second.text);
    ASSERT_TRUE(PressButton(box, c.press));
    DWORD code = 0;
    ASSERT_TRUE(WaitForExit(&probe, &code));
    EXPECT_EQ(code, static_cast<DWORD>(c.press));
    EndProgram(&probe);
  }
}

TEST(RobotMessageBox, ScreenshotShowsTheBox) {
  RobotProcess probe;
  ASSERT_TRUE(StartProgram(ProbeCommand("box A box for the screenshot."), nullptr, &probe));
  HWND box;
  ASSERT_TRUE(WaitForWindow(probe, ProbeCaption, &box));
  ASSERT_TRUE(TakeScreenshot(box, "robot-probe-box"));
  std::string png;
  ASSERT_TRUE(ReadTestFile(WindowsPath(std::getenv("OMBREX_SCREENSHOTS")) +
                               "\\robot-probe-box.png", &png));
  // The first four bytes of the PNG signature; more than 2000 bytes rules out a tiny or empty
  // picture.
  EXPECT_EQ(png.substr(0, 4), "\x89PNG");
  EXPECT_GT(png.size(), 2000u);
  ASSERT_TRUE(PressButton(box, IDOK));
  DWORD code = 0;
  EXPECT_TRUE(WaitForExit(&probe, &code));
  EndProgram(&probe);
}

TEST(RobotProgram, StartsInTheGivenFolder) {
  std::string folder = TestFolder("OMBREX_WORK") + "\\robot-cwd";
  ASSERT_TRUE(FreshFolder(folder));
  RobotProcess probe;
  ASSERT_TRUE(StartProgram(ProbeCommand("cwd"), folder.c_str(), &probe));
  HWND box;
  ASSERT_TRUE(WaitForWindow(probe, ProbeCaption, &box));
  EXPECT_STRCASEEQ(MessageBoxText(box).c_str(), folder.c_str());
  ASSERT_TRUE(PressButton(box, IDOK));
  DWORD code = 0;
  EXPECT_TRUE(WaitForExit(&probe, &code));
  EndProgram(&probe);
}

// What GetVersion returns for each setting (bit 31 marks the 95 family and
// Win32s; the low byte is the major version).
TEST(RobotWineSettings, WindowsVersionPerProgram) {
  struct VersionCase {
    const char* version;
    const char* reported;
  };
  // C0000A04 has bit 31 set, major 04 in the low byte and minor 0x0A = 10 in the next byte, so
  // 4.10 of the 95 family.
  const VersionCase cases[] = {
      {"win31", "80000A03"}, {"win95", "C0000004"}, {"win98", "C0000A04"}, {"nt40", "05650004"}};
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.version);
    // Set before each start, so each run of the probe reads the new setting.
    ASSERT_TRUE(SetWindowsVersionFor("robot-probe.exe", c.version));
    RobotProcess probe;
    ASSERT_TRUE(StartProgram(ProbeCommand("version"), nullptr, &probe));
    HWND box;
    ASSERT_TRUE(WaitForMessageBox(probe, ProbeCaption, &box));
    EXPECT_EQ(MessageBoxText(box), c.reported);
    ASSERT_TRUE(PressButton(box, IDOK));
    DWORD code = 0;
    EXPECT_TRUE(WaitForExit(&probe, &code));
    EndProgram(&probe);
  }
  // nullptr removes the per-program setting, which leaves later tests with wine's default.
  ASSERT_TRUE(SetWindowsVersionFor("robot-probe.exe", nullptr));
  RobotProcess probe;
  ASSERT_TRUE(StartProgram(ProbeCommand("version"), nullptr, &probe));
  HWND box;
  ASSERT_TRUE(WaitForMessageBox(probe, ProbeCaption, &box));
  char own[16];  // wine's default, which the test program itself gets
  std::snprintf(own, sizeof own, "%08lX", static_cast<unsigned long>(GetVersion()));
  EXPECT_EQ(MessageBoxText(box), own);
  ASSERT_TRUE(PressButton(box, IDOK));
  EndProgram(&probe);
}

// Disks of a spanned set: a drive mapped to one folder and then, while the
// program runs, to another, whose label the program's next query sees.
TEST(RobotWineSettings, RemovableDriveSwapsWhileTheProgramRuns) {
  // Read from the environment directly: the disks are passed as paths with '/' to
  // MapRemovableDrive, and converted by WindowsPath only for the file operations.
  std::string work = std::getenv("OMBREX_WORK") ? std::getenv("OMBREX_WORK") : "";
  ASSERT_FALSE(work.empty()) << "OMBREX_WORK is not set";
  const char* labels[] = {"PKBACK# 001", "PKBACK# 002"};
  std::string disks[2];
  for (int i = 0; i < 2; i++) {
    disks[i] = work + "/robot-disk" + std::to_string(i + 1);
    ASSERT_TRUE(FreshFolder(WindowsPath(disks[i])));
    // The label each folder reports as its volume label, as the expected texts below show.
    ASSERT_TRUE(WriteTestFile(WindowsPath(disks[i]) + "\\.windows-label",
                              std::string(labels[i]) + "\n"));
  }
  ASSERT_TRUE(MapRemovableDrive('B', disks[0]));
  RobotProcess probe;
  ASSERT_TRUE(StartProgram(ProbeCommand("volume B:"), nullptr, &probe));
  // Type 2 is DRIVE_REMOVABLE; once the drive is mapped to no folder it is 1, DRIVE_NO_ROOT_DIR,
  // and GetVolumeInformationA fails, so the probe shows (none).
  const std::string expected[] = {"type=2 label=PKBACK# 001", "type=2 label=PKBACK# 002",
                                  "type=1 label=(none)"};
  for (int step = 0; step < 3; step++) {
    SCOPED_TRACE(step);
    HWND box;
    ASSERT_TRUE(WaitForMessageBox(probe, ProbeCaption, &box));
    EXPECT_EQ(MessageBoxText(box), expected[step]);
    if (step < 2) {
      // Remapped while the box is still shown: the probe queries again only after OK, so step 0
      // moves B to the second disk and step 1 maps it to no folder.
      ASSERT_TRUE(MapRemovableDrive('B', step == 0 ? disks[1] : ""));
    }
    // Cancel on the third box ends the probe's loop with exit code 0.
    ASSERT_TRUE(PressButton(box, step < 2 ? IDOK : IDCANCEL));
    // Waiting for the answered box to go keeps the next wait from finding it again.
    ASSERT_TRUE(WaitForWindowGone(box));
  }
  DWORD code = 1;
  EXPECT_TRUE(WaitForExit(&probe, &code));
  EXPECT_EQ(code, 0u);
  EndProgram(&probe);
}

TEST(RobotWineSettings, CodePageFromTheLocaleAProgramStartsWith) {
  std::string folder = TestFolder("OMBREX_WORK") + "\\robot-acp";
  ASSERT_TRUE(FreshFolder(folder));
  std::string probePath = ProbeCommand("");
  // Takes the path between the quotes: from "C:\t\robot-probe.exe" with its trailing blank,
  // C:\t\robot-probe.exe.
  probePath = probePath.substr(1, probePath.find('"', 1) - 1);
  struct LocaleCase {
    const char* locale;
    UINT codePage;
  };
  // Each locale's ANSI code page: 932 for Japanese, 949 for Korean.
  for (LocaleCase c : {LocaleCase{"ja_JP.UTF-8", 932}, LocaleCase{"ko_KR.UTF-8", 949}}) {
    SCOPED_TRACE(c.locale);
    RobotProcess probe;
    ASSERT_TRUE(StartProgramInLocale(probePath, "acp", folder, c.locale, &probe));
    HWND box;
    ASSERT_TRUE(WaitForMessageBox(probe, ProbeCaption, &box));
    std::string expected = "acp=" + std::to_string(c.codePage) + " cwd=" + folder;
    EXPECT_STRCASEEQ(MessageBoxText(box).c_str(), expected.c_str());
    ASSERT_TRUE(PressButton(box, IDOK));
    DWORD code = 0;
    ASSERT_TRUE(WaitForExit(&probe, &code));
    // The acp mode returns MessageBoxA's result, IDOK for the pressed OK.
    EXPECT_EQ(code, static_cast<DWORD>(IDOK));
    EndProgram(&probe);
  }
}

TEST(RobotControls, ReadsAndSetsControlsTheProgramSees) {
  RobotProcess probe;
  ASSERT_TRUE(StartProgram(ProbeCommand("window"), nullptr, &probe));
  HWND window;
  ASSERT_TRUE(WaitForWindow(probe, WindowCaption, &window));

  // 102 exists although it is hidden, while 555 does not exist; the ids are those probe.cpp gives
  // its controls.
  EXPECT_TRUE(ControlExists(window, 102));
  EXPECT_FALSE(ControlExists(window, 555));
  EXPECT_TRUE(ControlVisible(window, 100));
  EXPECT_FALSE(ControlVisible(window, 102));
  EXPECT_TRUE(ControlEnabled(window, 101));
  EXPECT_FALSE(ControlEnabled(window, 103));
  EXPECT_FALSE(PressButton(window, 103));  // disabled
  EXPECT_FALSE(PressButton(window, 555));  // missing
  EXPECT_EQ(ControlText(window, 101), "Check");

  // A pressed checkbox toggles (the press is posted: wait for it); a set
  // state is what the program reads.
  EXPECT_EQ(CheckState(window, 101), BST_UNCHECKED);
  ASSERT_TRUE(PressButton(window, 101));
  // Polls every 20 ms until the state changes or RobotTimeoutMs passes; the unsigned tick
  // difference stays right across a GetTickCount wrap.
  for (DWORD start = GetTickCount();
       CheckState(window, 101) != BST_CHECKED && GetTickCount() - start < RobotTimeoutMs;)
    Sleep(20);
  EXPECT_EQ(CheckState(window, 101), BST_CHECKED);
  // Unchecked again here, so the probe's check=0 below shows that the robot's set state reached
  // the program.
  ASSERT_TRUE(SetCheckState(window, 101, BST_UNCHECKED));
  ASSERT_TRUE(SetControlText(window, 100, "typed text"));
  EXPECT_EQ(ControlText(window, 100), "typed text");

  // The probe reports what it sees itself.
  HWND box;
  // A 100 ms wait that fails: the caption matches, but the window is not a message box.
  EXPECT_FALSE(WaitForMessageBox(probe, WindowCaption, &box, 100));  // not a box
  ASSERT_TRUE(PressButton(window, IDOK));
  ASSERT_TRUE(WaitForMessageBox(probe, ProbeCaption, &box));
  EXPECT_EQ(MessageBoxText(box), "text=typed text check=0");
  // The probe's report box is MB_OK without an icon, hence 0.
  EXPECT_TRUE(ShowsIcon(box, 0));
  ASSERT_TRUE(PressButton(box, IDOK));
  DWORD code = 1;
  ASSERT_TRUE(WaitForExit(&probe, &code));
  EXPECT_EQ(code, 0u);
  EndProgram(&probe);
}

TEST(RobotInput, KeysAndClicksArriveThroughTheQueue) {
  struct InputCase {
    bool key;
    DWORD exitCode;
  };
  // Expected codes from the probe's rules: key 'Y' (89) gives 100 + 89 = 189, and a click at (12,
  // 34) gives 10000 + 1200 + 34 = 11234.
  for (InputCase c : {InputCase{true, 100 + 'Y'}, InputCase{false, 10000 + 100 * 12 + 34}}) {
    SCOPED_TRACE(c.key ? "key" : "click");
    RobotProcess probe;
    ASSERT_TRUE(StartProgram(ProbeCommand("window"), nullptr, &probe));
    HWND window;
    ASSERT_TRUE(WaitForWindow(probe, WindowCaption, &window));
    ASSERT_TRUE(c.key ? PostKey(window, 'Y') : PostClick(window, 12, 34));
    DWORD code = 0;
    ASSERT_TRUE(WaitForExit(&probe, &code));
    EXPECT_EQ(code, c.exitCode);
    EndProgram(&probe);
  }
}

TEST(RobotTimeouts, FailWithWhatTheProgramShows) {
  RobotProcess probe;
  ASSERT_TRUE(StartProgram(ProbeCommand("window"), nullptr, &probe));
  HWND window;
  ASSERT_TRUE(WaitForWindow(probe, WindowCaption, &window));

  HWND none;
  // The failure message names the windows the program does show, here the probe's own caption in
  // quotes; `none` is left null.
  testing::AssertionResult missing = WaitForWindow(probe, "No Such Caption", &none, 300);
  EXPECT_FALSE(missing);
  EXPECT_NE(std::string(missing.message()).find("\"Robot Probe Window\""), std::string::npos)
      << missing.message();
  EXPECT_EQ(none, nullptr);

  DWORD code = 0;
  // A wait that times out kills the program, as the message says and the signalled process handle
  // confirms.
  testing::AssertionResult stuck = WaitForExit(&probe, &code, 300);
  EXPECT_FALSE(stuck);
  EXPECT_NE(std::string(stuck.message()).find("was killed"), std::string::npos)
      << stuck.message();
  EXPECT_EQ(WaitForSingleObject(probe.process, 0), WAIT_OBJECT_0) << "the probe still runs";

  // A program that has ended is reported at once, not after the timeout.
  DWORD start = GetTickCount();
  // The probe has ended by now, so this wait fails at once with its exit code rather than after
  // RobotTimeoutMs.
  testing::AssertionResult ended = WaitForWindow(probe, WindowCaption, &none, RobotTimeoutMs);
  EXPECT_FALSE(ended);
  EXPECT_NE(std::string(ended.message()).find("ended with exit code"), std::string::npos)
      << ended.message();
  EXPECT_LT(GetTickCount() - start, RobotTimeoutMs / 2) << "well before the timeout, also on a loaded machine";
  EndProgram(&probe);
}

}  // namespace
