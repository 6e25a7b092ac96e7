// The command line as packagers type it: every spelling of an option gives
// the same file, --help and --version work after any command, and usage
// errors exit 2 with a first line that names the option as the user spelt
// it, and a pointer to the command's own help.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include "support.h"

struct CliCase {
  std::vector<std::string> args;  // after the program name
  int status;
  const char* firstLine;       // of stdout and stderr together
  const char* also = nullptr;  // a further part of the output
};

static const char BUILD_HELP[] = "Try 'ombrex-sfx build --help'.";

static const CliCase CLI_CASES[] = {
    {{"--help"}, 0, "Usage: ombrex-sfx build [OPTIONS] -o OUT.exe INPUT", "--crc-skips-headers"},
    {{"--help"}, 0, "Usage: ombrex-sfx build [OPTIONS] -o OUT.exe INPUT", "SETUP.EXE /NOAUTO"},
    {{"help"}, 0, "Usage: ombrex-sfx build [OPTIONS] -o OUT.exe INPUT", "ombrex-sfx inspect [--password PW] [--codepage N] [--disk DIR]... FILE.exe"},
    {{"build", "--help"}, 0, "Usage: ombrex-sfx build [OPTIONS] -o OUT.exe INPUT", "-o, --output FILE"},
    {{"build", "--help"}, 0, "Usage: ombrex-sfx build [OPTIONS] -o OUT.exe INPUT", "only --arch 64 runs"},
    {{"build", "--help"}, 0, "Usage: ombrex-sfx build [OPTIONS] -o OUT.exe INPUT", "What stops an unattended run"},
    {{"build", "-o", "x.exe", "-h"}, 0, "Usage: ombrex-sfx build [OPTIONS] -o OUT.exe INPUT"},
    {{"inspect", "--help"}, 0, "Usage: ombrex-sfx inspect [--password PW] [--codepage N] [--disk DIR]... FILE.exe"},
    {{"extract", "--help"}, 0, "Usage: ombrex-sfx extract [-d DIR] [--overwrite] [--password PW] [--codepage N] [--disk DIR]... FILE.exe"},
    {{"--version"}, 0, "ombrex-sfx " OMBREX_TEST_VERSION},
    {{"build", "--version"}, 0, "ombrex-sfx " OMBREX_TEST_VERSION},
    {{"build", "-o", "x.exe", "in", "--version"}, 0, "ombrex-sfx " OMBREX_TEST_VERSION},
    {{"inspect", "--version", "x.exe"}, 0, "ombrex-sfx " OMBREX_TEST_VERSION},
    {{"-o", "x.exe", "--version"}, 0, "ombrex-sfx " OMBREX_TEST_VERSION},
    {{"build", "--bogus", "--help"}, 0, "Usage: ombrex-sfx build [OPTIONS] -o OUT.exe INPUT"},
    // No command, or one that does not exist: the likely one is suggested.
    {{}, 2, "ombrex-sfx: no command given (build, inspect, test or extract)", "Try 'ombrex-sfx --help'."},
    {{"-o", "x.exe", "in.zip"}, 2, "ombrex-sfx: no command given: did you mean 'ombrex-sfx build -o x.exe in.zip'?",
     BUILD_HELP},
    {{"--default-folder", "C:\\My App", "-o", "x.exe", "in"}, 2,
     "ombrex-sfx: no command given: did you mean 'ombrex-sfx build --default-folder 'C:\\My App' -o x.exe in'?"},
    {{"-d", "out", "x.exe"}, 2, "ombrex-sfx: no command given: did you mean 'ombrex-sfx extract -d out x.exe'?"},
    {{"--bogus"}, 2, "ombrex-sfx: unknown option \"--bogus\" and no command given (build, inspect, test or extract)"},
    {{"make"}, 2, "ombrex-sfx: unknown command \"make\" (commands: build, inspect, test, extract)"},
    {{"biuld", "-o", "x.exe", "in"}, 2, "ombrex-sfx: unknown command \"biuld\": did you mean 'build'?", BUILD_HELP},
    {{"extact", "x.exe"}, 2, "ombrex-sfx: unknown command \"extact\": did you mean 'extract'?"},
    {{"/"}, 2, "ombrex-sfx: unknown command \"/\": to make a self-extractor of it, 'ombrex-sfx build -o OUT.exe /'"},
    // Usage errors of a command point to its own help.
    {{"build", "in"}, 2, "ombrex-sfx: build needs -o OUT.exe", BUILD_HELP},
    {{"build", "-o"}, 2, "ombrex-sfx: option -o needs a value (FILE)", BUILD_HELP},
    {{"build", "--output"}, 2, "ombrex-sfx: option --output needs a value (FILE)"},
    {{"build", "-o", "", "in"}, 2, "ombrex-sfx: -o needs a file name"},
    {{"build", "--output=", "in"}, 2, "ombrex-sfx: --output needs a file name"},
    {{"build", "-o", "x.exe", "--bogus", "in"}, 2, "ombrex-sfx: unknown option \"--bogus\"", BUILD_HELP},
    {{"build", "-o", "x.exe", "-Z", "in"}, 2, "ombrex-sfx: unknown option \"-Z\""},
    {{"build", "-o", "x.exe", "--exlude", ".git", "in"}, 2, "ombrex-sfx: unknown option \"--exlude\": did you mean --exclude?"},
    {{"extract", "--overwrit", "x.exe"}, 2, "ombrex-sfx: unknown option \"--overwrit\": did you mean --overwrite?"},
    {{"build", "-o", "x.exe", "--auto=yes", "in"}, 2, "ombrex-sfx: option --auto takes no value"},
    {{"build", "-o", "x.exe", "--arch=16", "in"}, 2, "ombrex-sfx: --arch takes 32 or 64, not \"16\""},
    {{"build", "-o", "x.exe", "--level", "13", "in"}, 2, "ombrex-sfx: --level takes 0 to 12, not \"13\""},
    {{"build", "-o", "x.exe", "--threads", "0", "in"}, 2, "ombrex-sfx: --threads takes 1 to 32, not \"0\""},
    {{"build", "-o", "x.exe", "--threads=33", "in"}, 2, "ombrex-sfx: --threads takes 1 to 32, not \"33\""},
    {{"build", "-o", "x.exe", "--mtime", "yesterday", "in"}, 2,
     "ombrex-sfx: --mtime takes seconds since 1970 or YYYY-MM-DD[THH:MM[:SS]], not \"yesterday\""},
    {{"build", "-o", "x.exe", "--codepage", "utf8", "in"}, 2,
     "ombrex-sfx: --codepage takes a Windows code page number, not \"utf8\""},
    // The code page is checked where it is given, not blamed on a text.
    {{"build", "-o", "x.exe", "--default-folder", "C:\\App", "--codepage", "65001", "in"}, 2,
     "ombrex-sfx: --codepage 65001 is UTF-8, which no Windows from 95 to 11 uses as its ANSI code page; without "
     "--codepage names and texts are stored as given"},
    {{"build", "-o", "x.exe", "--default-folder", "C:\\App", "--codepage", "9999", "in"}, 2,
     "ombrex-sfx: --codepage 9999: code page 9999 is not known to this system's iconv"},
    {{"build", "-o", "x.exe", "--exclude", "*.o", "/dev/null"}, 2,
     "ombrex-sfx: --exclude applies to folder input; /dev/null is not a folder"},
    {{"build", "-o", "x.exe", "--exclude=", "in"}, 2, "ombrex-sfx: --exclude needs a pattern"},
    {{"build", "-o", "x.exe", "a", "b"}, 2, "ombrex-sfx: build takes exactly one INPUT (a ZIP archive or a folder)"},
    {{"build", "-o", "x.exe", "--elevation", "admin", "in"}, 2,
     "ombrex-sfx: --elevation takes asInvoker, highestAvailable or requireAdministrator, not \"admin\""},
    {{"build", "-o", "x.exe", "--version-info", "Product=Demo", "in"}, 2,
     "ombrex-sfx: --version-info takes KEY=VALUE with KEY one of ProductName, ProductVersion, FileVersion, "
     "CompanyName, FileDescription, LegalCopyright, OriginalFilename, not \"Product=Demo\""},
    {{"build", "-o", "x.exe", "--version-info", "ProductName", "in"}, 2,
     "ombrex-sfx: --version-info takes KEY=VALUE with KEY one of ProductName, ProductVersion, FileVersion, "
     "CompanyName, FileDescription, LegalCopyright, OriginalFilename, not \"ProductName\""},
    {{"build", "-o", "x.exe", "--strict-crc", "--crc-skips-headers", "in"}, 2,
     "ombrex-sfx: --strict-crc and --crc-skips-headers ask for opposite checks; give one"},
    {{"build", "-o", "x.exe", "--sign-password-env", "PW", "in"}, 2,
     "ombrex-sfx: the --sign-... options need --sign FILE.p12, or --sign-cert and --sign-key"},
    {{"build", "-o", "x.exe", "--sign-cert", "c.pem", "in"}, 2, "ombrex-sfx: --sign-cert and --sign-key go together"},
    {{"build", "-o", "x.exe", "--sign", "a.p12", "--sign-key", "k.pem", "in"}, 2,
     "ombrex-sfx: --sign takes a PKCS#12 file; --sign-cert and --sign-key are the other way: give one way"},
    {{"inspect"}, 2, "ombrex-sfx: inspect takes exactly one FILE.exe", "Try 'ombrex-sfx inspect --help'."},
    {{"inspect", "--bogus", "x.exe"}, 2, "ombrex-sfx: unknown option \"--bogus\""},
    // -o is the output; test has no output, extract's -o is an old spelling.
    {{"test", "-o", "x.exe"}, 2, "ombrex-sfx: unknown option \"-o\"", "Try 'ombrex-sfx test --help'."},
    {{"extract", "-o", "/nonexistent/x.exe"}, 1,
     "ombrex-sfx: note: extract -o is the old spelling of --overwrite (-o names the output in build)"},
};

class CliTest : public testing::TestWithParam<CliCase> {};

TEST_P(CliTest, ExitsWithItsStatusAndMessage) {
  std::vector<std::string> argv = {Builder()};
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  RunResult r = RunProgram(argv);
  EXPECT_EQ(r.status, GetParam().status) << r.output;
  EXPECT_EQ(r.output.substr(0, r.output.find('\n')), GetParam().firstLine) << r.output;
  if (GetParam().also) {
    EXPECT_NE(r.output.find(GetParam().also), std::string::npos) << r.output;
  }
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

// --progress without a terminal: whole lines for a log, one at the end of
// each step at least, never a carriage return or an escape sequence; -q
// still silences it.
TEST(Cli, ProgressWithoutATerminalWritesPlainLines) {
  TempDir dir;
  MakeTree(dir / "src");
  std::string stub = StubsUnderTest().at(0).path;
  RunResult r = RunProgram({Builder(), "build", "--progress", "--stub", stub, "-o", dir / "p.exe", dir / "src"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find('\r'), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << r.output;
  for (const char* step : {"\nombrex-sfx: packing ", "\nombrex-sfx: writing "}) {
    size_t at = ("\n" + r.output).find(step);
    ASSERT_NE(at, std::string::npos) << step << " in " << r.output;
    std::string line = r.output.substr(at, r.output.find('\n', at) - at);
    EXPECT_NE(line.find(" entries, "), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 4), "MB/s") << line;
  }
  RunResult quiet = RunProgram({Builder(), "build", "-q", "--progress", "--stub", stub, "-o", dir / "q.exe", dir / "src"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.output, "");
}

// The long options ("--name") in a piece of text.
static void LongOptionsIn(const std::string& text, std::set<std::string>& names) {
  for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    size_t end = at + 2;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) end++;
    if (end > at + 2) names.insert(text.substr(at, end - at));
    at = end - 2;
  }
}

// The long options a help text lists in its option column: rows such as
// "  -o, --output FILE", "      --arch 32|64", "  -0 ... -9, --level N".
static std::set<std::string> HelpOptions(const std::string& help) {
  std::set<std::string> names;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    size_t column = line.find("--");
    if (column == std::string::npos || line.compare(0, 2, "  ") != 0) continue;
    std::string lead = line.substr(2, column - 2);
    bool letter = lead.size() >= 4 && lead[0] == '-' && lead.compare(lead.size() - 2, 2, ", ") == 0;
    if (lead == "    " || letter) LongOptionsIn(line.substr(column, line.find(' ', column) - column), names);
  }
  return names;
}

// The long options of the man page's OPTIONS section: the tags of its .TP
// paragraphs, with roff's "\\-" read as "-".
static std::set<std::string> ManOptions(const std::string& path) {
  std::ifstream in(path);
  std::set<std::string> names;
  bool inOptions = false, tag = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH", 0) == 0) inOptions = line == ".SH OPTIONS";
    if (inOptions && tag) {
      std::string plain;
      for (size_t i = 0; i < line.size(); i++) {
        if (line.compare(i, 2, "\\-") == 0) i++;
        plain += line[i];
      }
      LongOptionsIn(plain, names);
    }
    tag = line == ".TP";
  }
  return names;
}

// The commands the overview names in its usage lines ("       ombrex-sfx
// NAME ..."), so that a new command is checked without a change here.
static std::vector<std::string> OverviewCommands() {
  RunResult overview = RunProgram({Builder(), "--help"});
  std::vector<std::string> commands;
  std::istringstream lines(overview.output);
  for (std::string line; std::getline(lines, line) && !line.empty();) {
    std::istringstream words(line.substr(line.find("ombrex-sfx ") + 11));
    std::string name;
    if (words >> name && name[0] != '-') commands.push_back(name);
  }
  return commands;
}

// Each command takes every option its help lists, and the man page lists
// the same options as the commands' help texts together.
TEST(Cli, HelpParserAndManPageAgreeOnTheOptions) {
  std::vector<std::string> commands = OverviewCommands();
  for (const char* known : {"build", "inspect", "test", "extract"})
    EXPECT_NE(std::find(commands.begin(), commands.end(), known), commands.end()) << known;
  std::set<std::string> helped;
  for (const std::string& command : commands) {
    RunResult help = RunProgram({Builder(), command, "--help"});
    ASSERT_EQ(help.status, 0) << help.output;
    std::set<std::string> names = HelpOptions(help.output);
    EXPECT_TRUE(names.count("--help")) << command << ": " << help.output;
    for (const std::string& name : names) {
      if (name == "--help" || name == "--version") continue;
      RunResult r = RunProgram({Builder(), command, name});
      EXPECT_EQ(r.output.find("unknown option"), std::string::npos) << command << " " << name << ": " << r.output;
    }
    helped.insert(names.begin(), names.end());
  }
  std::set<std::string> man = ManOptions(OMBREX_MAN_PAGE_SOURCE);
  EXPECT_EQ(man, helped);
  EXPECT_TRUE(man.count("--exclude"));
}
