// The real stub under wine extracts archives of real ZIP tools (Info-ZIP zip,
// also streamed to a pipe, 7-Zip, Python's zipfile, bsdtar) exactly as
// Info-ZIP unzip does. Their files (scripts/wine-fixtures-tools.sh) are
// deflated by each tool's own compressor: text whose rare symbols have codes
// longer than the decoder's first table, files of 64 KiB and one byte either
// side, random bytes, an empty file, nested and empty folders. The zip one
// also signed (Authenticode, a throw-away certificate): by osslsigncode after
// the build, and by build --sign; a signature must leave the program whole.
// And 7-Zip's bzip2, LZMA and PPMd entries, which the builder decodes and
// deflates anew, against what bsdtar extracts.
#include <gtest/gtest.h>

#include <string>

#include "extract_support.h"
#include "robot.h"

namespace {

TEST(ExtractTools, EachToolsArchiveMatchesInfoZipUnzip) {
  const char* tools[] = {"zip", "zip-streamed", "7z", "python", "bsdtar", "signed-after", "signed-build", "7z-methods"};
  for (const char* tool : tools) {
    SCOPED_TRACE(tool);
    std::string name = std::string("tools-") + tool;
    std::string out;
    ASSERT_NO_FATAL_FAILURE(extract_test::ExtractUnattended(name + ".exe", name, &out));
    // 6 folders (one empty) and 6 files.
    extract_test::ExpectSameTree(TestFolder("OMBREX_FIXTURES") + "\\" + name + "-unzip", out, 12);
  }
}

}  // namespace
