// Failures of a run under wine: each shows its box, the dialog ends with
// "Unzip Aborted" and the program exits with 0; nothing lands outside the
// target folder, and what was written before the failure stays.
#include <gtest/gtest.h>

#include "robot.h"

namespace {

const char kCaption[] = "Ombrex Self-Extractor";
const int kErrorIcon = 32513;  // IDI_HAND

struct Case {
  const char* name;
  const char* fixture;
  const char* target;      // below the case's folder, or a path with a drive
  const char* prefix;      // the box's text begins with this,
  bool namesTarget;        // then the target folder,
                           // and ends with rest
  const char* rest;
  const char* leftFile;    // a file that stays in the target, below it
  const char* leftContent;
};

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

void RunCase(const Case& c) {
  SCOPED_TRACE(c.name);
  std::string fixtures = TestFolder("OMBREX_FIXTURES");
  std::string work = TestFolder("OMBREX_WORK");
  ASSERT_FALSE(fixtures.empty());
  std::string parent = work + "\\damaged-" + c.name;
  ASSERT_TRUE(FreshFolder(parent));
  bool drive = c.target[1] == ':';
  std::string target = drive ? std::string(c.target) : parent + "\\" + c.target;

  RobotProcess stub;
  ASSERT_TRUE(StartProgram("\"" + fixtures + "\\" + c.fixture + "\" /AUTO \"" + target + "\"",
                           work.c_str(), &stub));
  HWND box;
  ASSERT_TRUE(WaitForMessageBox(stub, kCaption, &box));
  std::string text = MessageBoxText(box);
  std::string prefix = std::string(c.prefix) + (c.namesTarget ? target : "");
  EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
  EXPECT_TRUE(EndsWith(text, c.rest)) << text;
  EXPECT_EQ(MessageBoxIcon(box), kErrorIcon);
  ASSERT_TRUE(PressButton(box, IDOK));
  DWORD code = 1;
  ASSERT_TRUE(WaitForExit(&stub, &code));
  EXPECT_EQ(code, 0u);
  EndProgram(&stub);

  std::string bytes;
  EXPECT_FALSE(ReadTestFile(parent + "\\b.txt", &bytes)) << "a file escaped the target folder";
  if (c.leftFile) {
    ASSERT_TRUE(ReadTestFile(target + "\\" + c.leftFile, &bytes));
    EXPECT_EQ(bytes, c.leftContent);
  }
}

TEST(ExtractDamaged, RunFailuresShowTheirBoxAndEndTheProgram) {
  const Case cases[] = {
      // The damaged file is written whole before the CRC is compared.
      {"crc", "damaged-crc.exe", "out", "ZIP damaged: file ", true,
       ".  Possible cause: file transfer error.", "xx\\b.txt", "The file the tests damage\r\n"},
      // Refused before anything is created for it; the entry before it stays.
      {"name", "damaged-name.exe", "out", "", false,
       "Zip contains an unsafe file name:\n../b.txt\nOmbrex Self-Extractor cannot process this "
       "Zip file.",
       "a.txt", "first file\r\n"},
      // The output file is created before the method is looked at, and stays empty.
      {"method", "damaged-method.exe", "out", "", false, "Unsupported compression method", "xx\\b.txt",
       ""},
      {"drive", "plain.exe", "Q:\\out", "", false,
       "Drive Q is not a valid drive, unzip operation cancelled.", nullptr, nullptr},
  };
  for (const Case& c : cases) RunCase(c);
}

}  // namespace
