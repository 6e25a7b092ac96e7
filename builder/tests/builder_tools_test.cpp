// Archives that ZIP tools write and read without complaint must build, pass
// `test`, and extract to the tree they were made from. Guards against a
// builder that refuses what the program reads (the input check stopping
// early at a full output window, names that are written inside the target
// anyway) and one that accepts what comes out wrong (names in UTF-8).
#include <gtest/gtest.h>

#include <vector>

#include "support.h"

struct ToolCase {
  const char* label;
  const char* files;    // shell commands that make the tree in SRC
  const char* command;  // in SRC, writes OUT
  std::vector<std::string> options;
  const char* says = "";  // a line of the build's output (-v), or ""
};

// A file of `n` bytes of the letter "a": deflate turns its last input bytes
// into a long run of output, which may pass a decoder's output window.
// A small tree with a folder.
#define TREE "mkdir docs && printf hi > docs/a.txt && printf bee > b.txt"
#define RUN_OF_A(n) "PYTHON3 -c \"import sys; sys.stdout.write('a' * " #n ")\" > a.txt"

static const ToolCase CASES[] = {
    {"zip9_262304", RUN_OF_A(262304), "zip -q -9 OUT a.txt", {}},
    {"zip9_262143", RUN_OF_A(262143), "zip -q -9 OUT a.txt", {}},
    {"zip9_262144", RUN_OF_A(262144), "zip -q -9 OUT a.txt", {}},
    {"zip9_262145", RUN_OF_A(262145), "zip -q -9 OUT a.txt", {}},
    {"zip9_524600", RUN_OF_A(524600), "zip -q -9 OUT a.txt", {}},
    {"zip1_300000", RUN_OF_A(300000), "zip -q -1 OUT a.txt", {}},
    // Every name starts with "./"; "./" itself is an entry.
    {"bsdtar_dot_slash", TREE, "bsdtar --format zip -cf OUT .", {}},
    {"python_leading_slash", TREE,
     // ZipInfo keeps the name as given (ZipFile.write would strip the "/").
     "PYTHON3 -c \"import os, sys, time, zipfile\n"
     "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
     "    for n in ['docs/', 'docs/a.txt', 'b.txt']:\n"
     "        i = zipfile.ZipInfo('/' + n, time.localtime(os.stat(n).st_mtime)[:6])\n"
     "        z.writestr(i, b'' if n.endswith('/') else open(n, 'rb').read())\" OUT",
     {}, "3 entry names are stored as the self-extractor writes them, without a leading separator or \".\" "
         "components (the first: \"/docs/\")"},
    // zip on Linux stores UTF-8 names without the UTF-8 flag; 7z sets it.
    {"zip_utf8_1252", "printf x > 'café.txt' && mkdir Düsseldorf && printf y > Düsseldorf/ß.txt", "zip -q -r OUT .",
     {"--codepage", "1252"}},
    {"sevenzip_utf8_1251", "printf x > 'привет.txt' && mkdir 'Ёж' && printf y > 'Ёж/мир.txt'",
     "7z a -tzip -bd OUT . > /dev/null", {"--codepage", "1251"}},
    // zip writes ZIP64 records when it writes to a pipe, or reads one.
    // (the entry read from standard input is named "-").
    {"zip_stdin_to_pipe_zip64", "printf data > ./-", "zip -q < ./- | cat > OUT", {}},
    {"python_zip64", TREE,
     "PYTHON3 -c \"import os, sys, time, zipfile\n"
     "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
     "    for n in ['docs/a.txt', 'b.txt']:\n"
     "        i = zipfile.ZipInfo(n, time.localtime(os.stat(n).st_mtime)[:6])\n"
     "        with z.open(i, 'w', force_zip64=True) as f: f.write(open(n, 'rb').read())\" OUT",
     {}},
    {"bsdtar_utf8_1252", "printf x > 'café.txt'", "bsdtar --format zip -cf OUT café.txt", {"--codepage", "1252"}},
    // Names in code page 1252 as they are: listed escaped, as messages and
    // inspect show them, and written as a Windows of that page shows them.
    {"bsdtar_raw_1252", "printf x > 'café.txt'", "bsdtar --format zip --options zip:hdrcharset=CP1252 -cf OUT café.txt",
     {}, "  caf\\xE9.txt (1 byte, "},
    // jar flags UTF-8 names, streams entries, and says they were made on FAT
    // (unzip takes such names for code page 437; bsdtar and the program do not).
    {"jar_utf8_1252", "printf x > 'café.txt' && mkdir Düsseldorf && printf y > Düsseldorf/ß.txt",
     "jar cfM OUT café.txt Düsseldorf", {"--codepage", "1252"}},
    // Second bytes 0x5C ("\\") and 0x7C ("|") in code page 932.
    {"zip_utf8_932", "mkdir 表だよ && printf list > 表だよ/一覧表.txt && printf poster > ポスター.txt", "zip -q -r OUT .",
     {"--codepage", "932"}},
};

static std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, from.size(), to);
  return s;
}

class ToolArchiveTest : public testing::TestWithParam<ToolCase> {};

TEST_P(ToolArchiveTest, BuildsPassesTestAndExtractsTheTree) {
  const ToolCase& c = GetParam();
  TempDir dir;
  std::string src = dir / "src", zip = dir / "in.zip", out = dir / "out.exe";
  RunResult made = Shell("mkdir -p '" + src + "' && cd '" + src + "' && " + Replace(c.files, "PYTHON3", PYTHON3));
  ASSERT_EQ(made.status, 0) << made.output;
  SetTreeTimesToEvenSecond(src);
  std::string command = Replace(Replace(c.command, "OUT", zip), "PYTHON3", PYTHON3);
  made = Shell("cd '" + src + "' && " + command);
  ASSERT_EQ(made.status, 0) << command << "\n" << made.output;

  std::vector<std::string> build = {Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-q", "-v", "-o", out};
  build.insert(build.end(), c.options.begin(), c.options.end());
  build.push_back(zip);
  RunResult built = RunProgram(build);
  ASSERT_EQ(built.status, 0) << built.output;
  EXPECT_NE(built.output.find(c.says), std::string::npos) << built.output;
  // extract writes the names as a Windows of the code page shows them.
  std::vector<std::string> unpack = c.options;
  unpack.push_back(out);
  std::vector<std::string> test = {Builder(), "test"}, extract = {Builder(), "extract", "-q", "-d", dir / "x"};
  test.insert(test.end(), unpack.begin(), unpack.end());
  extract.insert(extract.end(), unpack.begin(), unpack.end());
  RunResult tested = RunProgram(test);
  EXPECT_EQ(tested.status, 0) << tested.output;
  RunResult extracted = RunProgram(extract);
  ASSERT_EQ(extracted.status, 0) << extracted.output;
  EXPECT_EQ(TreeDifferences(src, dir / "x"), "");
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolArchiveTest, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<ToolCase>& info) { return std::string(info.param.label); });
