// The real stub under wine extracts a stored Info-ZIP archive exactly as
// Info-ZIP unzip does: the same folders and files, the same bytes, the same
// modification times. The archive (scripts/wine-fixtures-extract.sh) has
// nested folders with folder entries, an empty file, a file of exactly one
// 2048-byte block (no last partial write) and one of a block and a byte.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "extract_support.h"
#include "robot.h"

namespace {

using extract_test::ExpectSameTree;

TEST(ExtractStored, MatchesInfoZipUnzip) {
  std::string fixtures = TestFolder("OMBREX_FIXTURES");
  std::string work = TestFolder("OMBREX_WORK");
  ASSERT_FALSE(fixtures.empty()) << "OMBREX_FIXTURES is not set";
  ASSERT_FALSE(work.empty()) << "OMBREX_WORK is not set";
  std::string exe = fixtures + "\\extract-stored.exe";
  ASSERT_NE(GetFileAttributesA(exe.c_str()), INVALID_FILE_ATTRIBUTES)
      << exe << " is missing (scripts/wine-fixtures-extract.sh makes it)";
  std::string out = work + "\\extract-stored";
  ASSERT_TRUE(FreshFolder(out));

  // Unattended into `out`: no box on success, the dialog closes by itself.
  RobotProcess stub;
  ASSERT_TRUE(StartProgram("\"" + exe + "\" -auto " + out, work.c_str(), &stub));
  DWORD code = 1;
  ASSERT_TRUE(WaitForExit(&stub, &code));
  EXPECT_EQ(code, 0u);
  EndProgram(&stub);

  ExpectSameTree(fixtures + "\\extract-unzip", out, 9);
}

}  // namespace
