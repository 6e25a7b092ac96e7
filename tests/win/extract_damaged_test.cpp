// Failures of a run under wine: each shows its box, the dialog ends with
// "Unzip Aborted" and the program exits with 0; nothing lands outside the
// target folder, and what was written before the failure stays.
#include <gtest/gtest.h>

#include "robot.h"

namespace {

const char kCaption[] = "Ombrex Self-Extractor";
const int kErrorIcon = 32513;  // IDI_HAND
enum { NOTHING, TARGET, PROGRAM };

struct Case {
  const char* name;
  const char* fixture;
  const char* target;      // below the case's folder, or a path with a drive
  const char* prefix;      // the box's text begins with this,
  int names;               // then the target folder or the program's path,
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

  std::string exe = fixtures + "\\" + c.fixture;
  RobotProcess stub;
  ASSERT_TRUE(StartProgram("\"" + exe + "\" /AUTO \"" + target + "\"",
                           work.c_str(), &stub));
  HWND box;
  ASSERT_TRUE(WaitForMessageBox(stub, kCaption, &box));
  std::string text = MessageBoxText(box);
  std::string named = c.names == TARGET ? target : c.names == PROGRAM ? exe : "";
  std::string prefix = c.prefix + named;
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
      {"crc", "damaged-crc.exe", "out", "ZIP damaged: file ", TARGET,
       ".  Possible cause: file transfer error.", "xx\\b.txt", "The file the tests damage\r\n"},
      // Refused before anything is created for it; the entry before it stays.
      {"name", "damaged-name.exe", "out", "", NOTHING,
       "Zip contains an unsafe file name:\n../b.txt\nOmbrex Self-Extractor cannot process this "
       "Zip file.",
       "a.txt", "first file\r\n"},
      // The output file is created before the method is looked at, and stays empty.
      {"method", "damaged-method.exe", "out", "", NOTHING, "Unsupported compression method", "xx\\b.txt",
       ""},
      {"drive", "plain.exe", "Q:\\out", "", NOTHING,
       "Drive Q is not a valid drive, unzip operation cancelled.", nullptr, nullptr},
      // The walker reads every local entry before it meets the damage.
      {"signature", "damaged-signature.exe", "out", "", NOTHING,
       "Invalid ZIP header.  Possible cause: file transfer error.", "xx\\b.txt",
       "the file the tests damage\r\n"},
      {"long-name", "damaged-long-name.exe", "out", "", NOTHING,
       "Zip contains filenames longer than are allowed by\nWindows. Ombrex Self-Extractor "
       "cannot process this\nZip file.",
       "a.txt", "first file\r\n"},
      // A short signature read names the program's own file and the site.
      {"cut", "damaged-cut.exe", "out", "Error reading ", PROGRAM,
       ".  Possible cause: bad disk or file transfer error. <9>", "xx\\b.txt",
       "the file the tests damage\r\n"},
  };
  for (const Case& c : cases) RunCase(c);
}

}  // namespace
