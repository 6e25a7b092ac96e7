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
  const char* absentFile = nullptr;  // a file that must not be there, below the target
};

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// With `screenshot`, the box is also kept as damaged-<name>.png.
void RunCase(const Case& c, bool screenshot = false) {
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
  EXPECT_TRUE(ShowsIcon(box, kErrorIcon));
  if (screenshot) {
    EXPECT_TRUE(TakeScreenshot(box, (std::string("damaged-") + c.name).c_str()));
  }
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
  if (c.absentFile) {
    EXPECT_FALSE(ReadTestFile(target + "\\" + c.absentFile, &bytes)) << c.absentFile;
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

// Hostile archives: names the stub refuses before anything is created for
// them, sizes that do not match the data (never more than the stated size is
// written), and a target folder too long for the names.
TEST(ExtractDamaged, HostileNamesSizesAndTargetsAreRefused) {
  static const std::string longTarget = std::string(130, 'd');
  const char* unsafe = "Zip contains an unsafe file name:\n";
  const std::string cannot = "\nOmbrex Self-Extractor cannot process this Zip file.";
  static const std::string nulName = "c.txt" + cannot, emptyName = "\n" + cannot,
                           conin = "\nCONIN$" + cannot;
  const Case cases[] = {
      // The old stub cut the name at the NUL and wrote c.txt.
      {"nul", "damaged-nul.exe", "out", unsafe, NOTHING, nulName.c_str(), "a.txt", "first file\r\n",
       "c.txt"},
      // The old stub took the target folder's own path as the name.
      {"empty-name", "damaged-empty-name.exe", "out", unsafe, NOTHING, emptyName.c_str(), "a.txt",
       "first file\r\n", nullptr},
      {"conin", "damaged-conin.exe", "out", unsafe, NOTHING, conin.c_str(), "a.txt", "first file\r\n",
       nullptr},
      // 27 bytes stated as 10: the first 10 are written, then the run ends.
      {"size-long", "damaged-size-long.exe", "out", "ZIP damaged: file ", TARGET,
       "\\xx\\b.txt: Bad size (should be 10 bytes).  Possible cause: file transfer error.", "xx\\b.txt",
       "the file t", nullptr},
      // 27 bytes stated as 100000: written whole, then reported.
      {"size-short", "damaged-size-short.exe", "out", "ZIP damaged: file ", TARGET,
       "\\xx\\b.txt: Bad size (should be 100000 bytes).  Possible cause: file transfer error.",
       "xx\\b.txt", "the file the tests damage\r\n", nullptr},
      {"long-target", "damaged-long-target.exe", longTarget.c_str(), "The \"Unzip To\" folder ", TARGET,
       " is too long for the file names in this Zip file.  Choose a shorter folder.", nullptr, nullptr,
       nullptr},
  };
  for (const Case& c : cases) RunCase(c, true);
}

}  // namespace
