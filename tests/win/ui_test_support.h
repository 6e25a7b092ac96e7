// Shared steps of the main dialog's Windows tests: self-extractors from
// scripts/wine-fixtures-ui.sh, copied into a fresh folder per test so that
// base names and target folders are the test's own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "robot.h"

namespace ui_test {

const char ProgramCaption[] = "Ombrex Self-Extractor";

inline std::string Quote(const std::string& path) { return "\"" + path + "\""; }

// <work>\<name>, emptied.
inline testing::AssertionResult TestFolderFor(const char* name, std::string* folder) {
  std::string work = TestFolder("OMBREX_WORK");
  if (work.empty()) return testing::AssertionFailure() << "OMBREX_WORK is not set";
  *folder = work + "\\" + name;
  return FreshFolder(*folder);
}

// Copies fixture <fixture>.exe into folder as exeName.
inline testing::AssertionResult PlaceFixture(const char* fixture, const std::string& folder,
                                             const std::string& exeName) {
  std::string fixtures = TestFolder("OMBREX_FIXTURES");
  if (fixtures.empty()) return testing::AssertionFailure() << "OMBREX_FIXTURES is not set";
  return CopyTestFile(fixtures + "\\" + fixture + ".exe", folder + "\\" + exeName);
}

inline std::string FixtureFile(const std::string& relative) {
  return TestFolder("OMBREX_FIXTURES") + "\\" + relative;
}

// The file under `folder` has the same bytes as the fixture file.
inline testing::AssertionResult SameFile(const std::string& extracted, const std::string& fixture) {
  std::string got, want;
  testing::AssertionResult read = ReadTestFile(extracted, &got);
  if (!read) return read;
  read = ReadTestFile(FixtureFile(fixture), &want);
  if (!read) return read;
  if (got == want) return testing::AssertionSuccess();
  return testing::AssertionFailure() << extracted << " has " << got.size() << " bytes that differ from "
                                     << fixture << " (" << want.size() << " bytes)";
}

inline bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Waits for a message box of the program, checks its text and presses `button`.
inline void AnswerBox(const RobotProcess& program, const std::string& text, int button,
                      HWND* boxOut = nullptr) {
  HWND box;
  ASSERT_TRUE(WaitForWindow(program, ProgramCaption, &box));
  EXPECT_EQ(MessageBoxText(box), text);
  if (boxOut) *boxOut = box;
  ASSERT_TRUE(PressButton(box, button));
  ASSERT_TRUE(WaitForWindowGone(box));
}

// Polls a condition that the program makes true a moment after a box closes;
// the robot's timeout, which only a failure waits out, leaves room for a
// loaded machine.
template <typename Condition>
bool WaitUntil(Condition condition, DWORD timeoutMs = RobotTimeoutMs) {
  for (DWORD start = GetTickCount();; Sleep(20)) {
    if (condition()) return true;
    if (GetTickCount() - start > timeoutMs) return false;
  }
}

inline void ExpectExitZero(RobotProcess* program) {
  DWORD code = 1;
  ASSERT_TRUE(WaitForExit(program, &code));
  EXPECT_EQ(code, 0u);
  EndProgram(program);
}

}  // namespace ui_test
