// The real stub under wine extracts a stored Info-ZIP archive exactly as
// Info-ZIP unzip does: the same folders and files, the same bytes, the same
// modification times. The archive (scripts/wine-fixtures-extract.sh) has
// nested folders with folder entries, an empty file, a file of exactly one
// 2048-byte block (no last partial write) and one of a block and a byte.
#include <gtest/gtest.h>

#include <string>

#include "extract_support.h"
#include "robot.h"

namespace {

TEST(ExtractStored, MatchesInfoZipUnzip) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(extract_test::ExtractUnattended("extract-stored.exe", "extract-stored", &out));
  extract_test::ExpectSameTree(TestFolder("OMBREX_FIXTURES") + "\\extract-unzip", out, 9);
}

}  // namespace
