// The command line as packagers type it: every spelling of an option gives
// the same file, --help and --version work after any command, and usage
// errors exit 2 with a message that names the option.
#include <gtest/gtest.h>

#include "support.h"

struct CliCase {
  std::vector<std::string> args;  // after the program name
  int status;
  const char* output;  // part of stdout and stderr
};

static const CliCase CLI_CASES[] = {
    {{"--help"}, 0, "--crc-skips-headers"},
    {{"help"}, 0, "ombrex-sfx inspect FILE.exe"},
    {{"build", "--help"}, 0, "-o, --output FILE"},
    {{"build", "-o", "x.exe", "-h"}, 0, "-o, --output FILE"},
    {{"inspect", "--help"}, 0, "Usage: ombrex-sfx inspect"},
    {{"--version"}, 0, "ombrex-sfx "},
    {{"build", "--version"}, 0, "ombrex-sfx "},
    {{"build", "-o", "x.exe", "in", "--version"}, 0, "ombrex-sfx "},
    {{"inspect", "--version", "x.exe"}, 0, "ombrex-sfx "},
    {{"build", "--bogus", "--help"}, 0, "Usage: ombrex-sfx build"},
    {{}, 2, "no command given"},
    {{"make"}, 2, "unknown command \"make\""},
    {{"build", "in"}, 2, "build needs -o OUT.exe"},
    {{"build", "-o"}, 2, "option -o needs a value (FILE)"},
    {{"build", "--output"}, 2, "option --output needs a value (FILE)"},
    {{"build", "-o", "x.exe", "--bogus", "in"}, 2, "unknown option \"--bogus\""},
    {{"build", "-o", "x.exe", "-Z", "in"}, 2, "unknown option \"-Z\""},
    {{"build", "-o", "x.exe", "--auto=yes", "in"}, 2, "option --auto takes no value"},
    {{"build", "-o", "x.exe", "--arch=16", "in"}, 2, "--arch takes 32 or 64, not \"16\""},
    {{"build", "-o", "x.exe", "--level", "10", "in"}, 2, "--level takes 0 to 9"},
    {{"build", "-o", "x.exe", "--threads", "0", "in"}, 2, "--threads takes 1 to 32, not \"0\""},
    {{"build", "-o", "x.exe", "--threads=33", "in"}, 2, "--threads takes 1 to 32, not \"33\""},
    {{"build", "-o", "x.exe", "--mtime", "yesterday", "in"}, 2, "--mtime takes seconds since 1970"},
    {{"build", "-o", "x.exe", "--codepage", "utf8", "in"}, 2, "--codepage takes a Windows code page number"},
    {{"build", "-o", "x.exe", "a", "b"}, 2, "exactly one INPUT"},
    {{"inspect"}, 2, "inspect takes exactly one FILE.exe"},
    {{"inspect", "--bogus", "x.exe"}, 2, "unknown option \"--bogus\""},
};

class CliTest : public testing::TestWithParam<CliCase> {};

TEST_P(CliTest, ExitsWithItsStatusAndMessage) {
  std::vector<std::string> argv = {Builder()};
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  RunResult r = RunProgram(argv);
  EXPECT_EQ(r.status, GetParam().status) << r.output;
  EXPECT_NE(r.output.find(GetParam().output), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Commands, CliTest, testing::ValuesIn(CLI_CASES));

// Every spelling of the same options makes the same bytes.
TEST(Cli, OptionSpellingsMakeTheSameFile) {
  TempDir dir;
  MakeTree(dir / "src");
  std::string stub = StubsUnderTest().at(0).path;
  const std::vector<std::vector<std::string>> spellings = {
      {"-o", dir / "a.exe", "--info", "Hello", "--level", "6", "--quiet"},
      {"-o" + dir / "b.exe", "--info=Hello", "--level=6", "-q"},
      {"--output=" + dir / "c.exe", "-q6", "--info", "Hello"},
      {"--output", dir / "d.exe", "-6", "-q", "--info=Hello"},
  };
  for (const auto& spelling : spellings) {
    std::vector<std::string> argv = {Builder(), "build", "--stub=" + stub};
    argv.insert(argv.end(), spelling.begin(), spelling.end());
    argv.push_back(dir / "src");
    RunResult r = RunProgram(argv);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
  }
  Bytes a = ReadBytes(dir / "a.exe");
  for (const char* other : {"b.exe", "c.exe", "d.exe"}) EXPECT_EQ(ReadBytes(dir / other), a) << other;
}

// "--" ends the options: an input named like an option is still an input.
TEST(Cli, DoubleDashEndsTheOptions) {
  TempDir dir;
  MakeTree(dir / "--help");
  RunResult r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "out.exe", "--",
                            dir / "--help"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(Exists(dir / "out.exe"));
}

// Help and version text that cannot be written is a failure, not success.
TEST(Cli, HelpAndVersionOnAFullDiskExitTwo) {
  for (const char* args : {"--help", "--version", "build --help", "inspect --help"}) {
    RunResult r = Shell(Builder() + " " + args + " >/dev/full");
    EXPECT_EQ(r.status, 2) << args << ": " << r.output;
    EXPECT_NE(r.output.find("cannot write to standard output"), std::string::npos) << r.output;
  }
}

// -v lists every entry; without it a build on a pipe prints its summary
// only, and -q prints nothing at all (no progress line either).
TEST(Cli, VerboseListsTheEntriesAndQuietSaysNothing) {
  TempDir dir;
  MakeTree(dir / "src");
  std::string stub = StubsUnderTest().at(0).path;
  RunResult verbose = RunProgram({Builder(), "build", "-v", "--stub", stub, "-o", dir / "v.exe", dir / "src"});
  ASSERT_EQ(verbose.status, 0) << verbose.output;
  for (const char* name : {"  a.txt (6 bytes, stored)", "  sub/seq.txt (48894 bytes, deflated", "  sub/rand.bin (70000 bytes, stored)",
                           "  empty/ (0 bytes"})
    EXPECT_NE(verbose.output.find(name), std::string::npos) << name << " in " << verbose.output;
  RunResult plain = RunProgram({Builder(), "build", "--stub", stub, "-o", dir / "p.exe", dir / "src"});
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(plain.output.rfind("ombrex-sfx: wrote ", 0), 0u) << plain.output;
  EXPECT_EQ(plain.output.find('\n'), plain.output.size() - 1) << plain.output;
  RunResult quiet = RunProgram({Builder(), "build", "-q", "--stub", stub, "-o", dir / "q.exe", dir / "src"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.output, "");
  // A ZIP input is listed the same way.
  RunResult zip = RunProgram({Builder(), "build", "-v", "--stub", stub, "-o", dir / "z.exe", dir / "v.exe"});
  ASSERT_EQ(zip.status, 0) << zip.output;
  EXPECT_NE(zip.output.find("  sub/seq.txt (48894 bytes, deflated"), std::string::npos) << zip.output;
}
