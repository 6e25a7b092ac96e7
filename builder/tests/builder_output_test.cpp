// Where the self-extractor may go: only a regular file (through symbolic
// links), or standard output when that is not a terminal; never the input,
// and never a half-written file, not even when the build is killed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support.h"

namespace fs = std::filesystem;

struct BadOutput {
  const char* label;
  std::string (*make)(const TempDir& dir);  // prepares the place, returns -o's value
  const char* message;
};

static const BadOutput BAD_OUTPUTS[] = {
    {"device", [](const TempDir&) { return std::string("/dev/null"); }, "/dev/null is a character device"},
    {"fifo",
     [](const TempDir& dir) {
       mkfifo((dir / "fifo").c_str(), 0600);
       return dir / "fifo";
     },
     "is a FIFO (named pipe); the output must be a regular file"},
    {"folder",
     [](const TempDir& dir) {
       fs::create_directory(dir / "folder");
       return dir / "folder";
     },
     "is a folder; the output must be a regular file"},
    {"link_to_device",
     [](const TempDir& dir) {
       fs::create_symlink("/dev/null", dir / "null.exe");
       return dir / "null.exe";
     },
     "(leads to /dev/null) is a character device"},
    {"the_input", [](const TempDir& dir) { return dir / "in.zip"; }, "is the input itself"},
    {"link_to_the_input",
     [](const TempDir& dir) {
       fs::create_symlink("in.zip", dir / "in.exe");
       return dir / "in.exe";
     },
     "is the input itself"},
    // The first folder missing is named, and none is made.
    {"missing_folder", [](const TempDir& dir) { return dir / "no/such/out.exe"; }, "/no (make it first)"},
};

class BadOutputTest : public testing::TestWithParam<BadOutput> {};

TEST_P(BadOutputTest, IsRefusedAndNothingChanges) {
  TempDir dir;
  MakeTree(dir / "src");
  ASSERT_EQ(RunProgram({"sh", "-c", "cd '" + dir / "src" + "' && zip -qr ../in.zip ."}).status, 0);
  std::string output = GetParam().make(dir);
  std::vector<std::string> before = FolderNames(dir.path);
  Bytes input = ReadBytes(dir / "in.zip");
  RunResult r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", output, dir / "in.zip"});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(GetParam().message), std::string::npos) << r.output;
  EXPECT_EQ(FolderNames(dir.path), before);
  EXPECT_EQ(ReadBytes(dir / "in.zip"), input);
  struct stat st {};
  EXPECT_TRUE(stat("/dev/null", &st) == 0 && S_ISCHR(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(Outputs, BadOutputTest, testing::ValuesIn(BAD_OUTPUTS),
                         [](const testing::TestParamInfo<BadOutput>& info) { return std::string(info.param.label); });

// A symbolic link is written through: the file it leads to gets the new
// bytes and the link stays a link; a dangling link creates its target.
TEST(Output, ASymbolicLinkIsWrittenThrough) {
  TempDir dir;
  MakeTree(dir / "src");
  fs::create_directory(dir / "real");
  WriteText(dir / "real/setup.exe", "old");
  fs::create_symlink("real/setup.exe", dir / "link.exe");
  fs::create_symlink("real/new.exe", dir / "dangling.exe");
  std::string stub = StubsUnderTest().at(0).path;
  for (const char* name : {"link.exe", "dangling.exe", "plain.exe"}) {
    RunResult r = RunProgram({Builder(), "build", "-q", "--stub", stub, "-o", dir / name, dir / "src"});
    ASSERT_EQ(r.status, 0) << name << ": " << r.output;
  }
  EXPECT_TRUE(fs::is_symlink(dir / "link.exe"));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.exe"));
  Bytes plain = ReadBytes(dir / "plain.exe");
  EXPECT_EQ(ReadBytes(dir / "real/setup.exe"), plain);
  EXPECT_EQ(ReadBytes(dir / "real/new.exe"), plain);
  std::vector<std::string> names = FolderNames(dir / "real");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"new.exe", "setup.exe"}));
}

// "-o -" writes the same bytes to a pipe or a file; messages go to stderr
// then. On a terminal it is refused.
TEST(Output, DashIsStandardOutputButNotATerminal) {
  TempDir dir;
  MakeTree(dir / "src");
  std::string stub = StubsUnderTest().at(0).path;
  ASSERT_EQ(RunProgram({Builder(), "build", "-q", "--stub", stub, "-o", dir / "file.exe", dir / "src"}).status, 0);
  RunResult piped = Shell(Builder() + " build --stub '" + stub + "' -o - '" + dir / "src" + "' 2>'" + dir / "err.txt" +
                          "' | cat >'" + dir / "piped.exe'");
  ASSERT_EQ(piped.status, 0) << piped.output;
  EXPECT_EQ(ReadBytes(dir / "piped.exe"), ReadBytes(dir / "file.exe"));
  piped = Shell(Builder() + " build -q --stub '" + stub + "' -o /dev/stdout '" + dir / "src" + "' | cat >'" + dir /
                "dev-stdout.exe'");
  ASSERT_EQ(piped.status, 0) << piped.output;
  EXPECT_EQ(ReadBytes(dir / "dev-stdout.exe"), ReadBytes(dir / "file.exe"));
  Bytes err = ReadBytes(dir / "err.txt");
  EXPECT_NE(std::string(err.begin(), err.end()).find("wrote standard output"), std::string::npos);
  // script(1) gives the program a terminal as its standard output.
  RunResult tty = RunProgram({"script", "-qec", Builder() + " build --stub '" + stub + "' -o - '" + dir / "src" + "'",
                              "/dev/null"});
  EXPECT_EQ(tty.status, 1) << tty.output;
  EXPECT_NE(tty.output.find("standard output is a terminal"), std::string::npos) << tty.output;
}

// One build stopped at each of its steps in turn (PausePoint in the test
// build): the steps it named, and how it ended.
struct SteppedBuild {
  std::vector<std::string> steps;
  int status = 0;
};

// Runs the builder; at its step number `killAt` (from 1) it is sent
// `signal`, at every other step it goes on; `atStep` is called at each step
// while the builder waits. No timing: the builder stops itself at each step
// and waits for the test.
static SteppedBuild RunStepped(const std::vector<std::string>& args, size_t killAt, int signal, bool namedSpool,
                               const std::function<void(const std::string& step)>& atStep = nullptr) {
  SteppedBuild result;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    ADD_FAILURE() << "pipe";
    return result;
  }
  std::string fd = std::to_string(pipeFds[1]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    setenv("OMBREX_SFX_PAUSE_FD", fd.c_str(), 1);
    if (namedSpool) setenv("OMBREX_SFX_NAMED_SPOOL", "1", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  FILE* steps = fdopen(pipeFds[0], "r");
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WUNTRACED) != pid) break;
    if (!WIFSTOPPED(status)) {
      result.status = status;
      break;
    }
    // The step's name was written before the builder stopped itself.
    char line[64] = {};
    if (!std::fgets(line, sizeof line, steps)) line[0] = 0;
    line[std::strcspn(line, "\n")] = 0;
    result.steps.push_back(line);
    if (atStep) atStep(line);
    if (result.steps.size() == killAt) kill(pid, signal);
    kill(pid, SIGCONT);
  }
  std::fclose(steps);
  return result;
}

// Names below `folder` that a build uses only while it runs.
static std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& name : TreeNames(folder))
    if (name.find(".tmp-") != std::string::npos || name.find("spool") != std::string::npos ||
        name.find("span-archive") != std::string::npos)
      found.push_back(name);
  return found;
}

struct KillCase {
  const char* label;
  bool fromFolder;    // a folder is zipped into the spool; else a ZIP is the input
  bool namedSpool;    // the spool takes the way of file systems without O_TMPFILE
  bool oldOutput;     // the output exists before the build
  bool span;          // a spanned set of several disks
  std::vector<std::string> mustStopAt;
};

// A build killed at any of its steps, before, between and after each
// temporary file is made (the spool, the output's temporary file, a spanned
// set's staging folder and each volume in it), leaves no temporary file
// behind; the output is either as it was before the build or, once renamed,
// complete: a spanned set is there whole or not at all.
TEST(Output, AKilledBuildLeavesNothing) {
  static const KillCase CASES[] = {
      {"folder", true, false, false, false,
       {"spool-open", "spool-made", "output-open", "output-made", "output-written", "output-synced", "output-renamed"}},
      {"folder_named_spool_over_an_old_file", true, true, true, false, {"spool-named", "spool-made", "output-renamed"}},
      {"zip", false, false, false, false, {"output-open", "output-renamed"}},
      {"spanned_set", true, false, false, true,
       {"set-staged", "spool-named", "spool-made", "output-renamed", "self-test", "set-in-place"}},
  };
  std::string stub = StubsUnderTest().at(0).path;
  for (const KillCase& c : CASES) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    MakeTree(dir / "src");
    ASSERT_EQ(RunProgram({"sh", "-c", "cd '" + dir / "src" + "' && zip -qr ../in.zip ."}).status, 0);
    std::string output = dir / (c.span ? "out/SETUP.EXE" : "out/setup.exe");
    std::vector<std::string> args = {Builder(), "build", "-q", "--stub", stub, "-o", output,
                                     c.fromFolder ? dir / "src" : dir / "in.zip"};
    if (c.span) args.insert(args.end() - 1, {"--span", "40k"});
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    // A whole build first: the steps there are to stop at.
    fs::create_directory(dir / "out");
    SteppedBuild whole = RunStepped(args, 0, 0, c.namedSpool || c.span);
    ASSERT_TRUE(WIFEXITED(whole.status) && WEXITSTATUS(whole.status) == 0) << whole.status;
    for (const std::string& step : c.mustStopAt)
      EXPECT_NE(std::find(whole.steps.begin(), whole.steps.end(), step), whole.steps.end()) << step;
    Bytes complete = c.span ? Bytes() : ReadBytes(output);
    std::string completeSet = TreeState(dir / "out");
    for (size_t at = 1; at <= whole.steps.size(); at++) {
      fs::remove_all(dir / "out");
      fs::create_directory(dir / "out");
      if (c.oldOutput) WriteText(output, "the old file");
      int signal = signals[at % 4];
      SteppedBuild killed = RunStepped(args, at, signal, c.namedSpool || c.span);
      std::string moment = "killed by signal " + std::to_string(signal) + " at step " + std::to_string(at) + " (" +
                           (at <= killed.steps.size() ? killed.steps[at - 1] : "?") + ")";
      EXPECT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == signal) << moment << ", status " << killed.status;
      EXPECT_EQ(Temporaries(dir / "out"), std::vector<std::string>{}) << moment;
      if (c.span) {
        std::string set = TreeState(dir / "out");
        EXPECT_TRUE(set.empty() || set == completeSet) << moment << ":\n" << set;
        continue;
      }
      bool renamed = std::find(killed.steps.begin(), killed.steps.end(), "output-renamed") != killed.steps.end();
      if (renamed) {
        EXPECT_EQ(ReadBytes(output), complete) << moment;
      } else if (c.oldOutput) {
        EXPECT_EQ(ReadBytes(output), Bytes({'t', 'h', 'e', ' ', 'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'})) << moment;
      } else {
        EXPECT_EQ(FolderNames(dir / "out"), std::vector<std::string>{}) << moment;
      }
    }
  }
}

// Every self-extractor goes through the program's own check before it takes
// the output's place. The build is stopped as the check starts and one byte
// of an entry's data is changed in the finished file, as a builder fault
// would: the check must refuse it, naming the entry, and nothing may take
// the output's place (no file, no disk folder, no byte on standard output,
// no temporary file; an earlier output stays as it was). Unchanged, the same
// build passes and its result passes `test`. An encrypted entry before the
// changed one is passed over without its password, not taken for the end.
// A fault of the file's own layout (a byte of the stub, a volume file of a
// set gone) is named as such: the start-up check or the disk and file the
// program could not go on with, never a bad disk.
enum GateDamage { DAMAGE_ENTRY, DAMAGE_STUB, DAMAGE_VOLUME };
struct GateCase {
  const char* label;
  std::vector<std::string> options;
  const char* output;   // -o below the test folder, or "-"
  bool encryptedFirst;  // every entry but the changed one is encrypted
  bool earlier;         // an earlier output stands at -o
  GateDamage damage;
  const char* says;     // after "fails its own test, so it was not written: "
};

static const char ENTRY_FAILS[] = "entry \"checked.txt\"";
static const GateCase GATE_CASES[] = {
    {"file_over_an_earlier_one", {}, "out/setup.exe", false, true, DAMAGE_ENTRY, ENTRY_FAILS},
    {"file_with_encrypted_entries", {}, "out/setup.exe", true, false, DAMAGE_ENTRY, ENTRY_FAILS},
    {"standard_output", {}, "-", false, false, DAMAGE_ENTRY, ENTRY_FAILS},
    {"span_over_an_earlier_set", {"--span", "40k"}, "out/SETUP.EXE", false, true, DAMAGE_ENTRY, ENTRY_FAILS},
    {"span_zip_volumes_with_encrypted_entries", {"--span", "40k", "--span-volumes", "zip"}, "out/SETUP.EXE", true,
     false, DAMAGE_ENTRY, ENTRY_FAILS},
    {"file_with_its_stub_changed", {"--strict-crc"}, "out/setup.exe", false, false, DAMAGE_STUB,
     "refused at start-up by the stub CRC check (the builder's own layout"},
    {"span_without_a_volume_file", {"--span", "40k"}, "out/setup.exe", false, false, DAMAGE_VOLUME,
     "disk 2: the program cannot open its volume file \"setup.EXE\" in the folder "},
};

// Removes disk 2's volume file from the staged set below `folder`.
static bool RemoveStagedVolume(const std::string& folder) {
  for (const std::string& name : TreeNames(folder)) {
    if (name.back() == '/' || name.find(".tmp-") == std::string::npos || name.find(".disk2/") == std::string::npos)
      continue;
    return fs::remove(folder + "/" + name);
  }
  return false;
}

// Changes one byte of `marker` in the first file below `folder` with
// ".tmp-" in its path that holds it; false when none does.
static bool DamageStagedCopy(const std::string& folder, const std::string& marker) {
  for (const std::string& name : TreeNames(folder)) {
    if (name.back() == '/' || name.find(".tmp-") == std::string::npos) continue;
    Bytes b = ReadBytes(folder + "/" + name);
    auto at = std::search(b.begin(), b.end(), marker.begin(), marker.end());
    if (at == b.end()) continue;
    *at ^= 0x20;
    WriteBytes(folder + "/" + name, b);
    return true;
  }
  return false;
}

TEST(Output, TheProgramsOwnCheckGatesEveryOutput) {
  const std::string marker = "the entry the check must read: ";
  std::string stub = StubsUnderTest().at(0).path;
  for (const GateCase& c : GATE_CASES) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    MakeTree(dir / "src");
    std::string text;
    for (int i = 0; i < 100; i++) text += marker;
    fs::create_directory(dir / "mark");
    WriteText(dir / "mark/checked.txt", text);
    // Stored, so the marker's bytes are in the file as they are; last.
    RunResult zipped = Shell("cd '" + dir / "src" + "' && zip -q -r " + (c.encryptedFirst ? "-P secret" : "") +
                             " ../in.zip . && cd ../mark && zip -q -0 ../in.zip checked.txt");
    ASSERT_EQ(zipped.status, 0) << zipped.output;
    fs::create_directory(dir / "out");
    fs::create_directory(dir / "tmp");
    bool toStdout = std::string(c.output) == "-";
    std::string output = toStdout ? "-" : dir / c.output;
    // The shell gives way to the builder (exec), which keeps its process.
    std::string command = "TMPDIR='" + dir / "tmp" + "' exec '" + Builder() + "' build -q --stub '" + stub + "'";
    for (const std::string& o : c.options) command += " " + o;
    command += " -o '" + output + "' '" + dir / "in.zip" + "' 2>'" + dir / "err.txt" + "'";
    std::string piped = dir / "piped.exe";
    if (toStdout) command += " >'" + piped + "'";
    std::vector<std::string> args = {"/bin/sh", "-c", command};
    if (c.earlier) {
      std::vector<std::string> earlier = {Builder(), "build", "-q", "--stub", stub, "-o", output, dir / "src"};
      if (!c.options.empty()) earlier.insert(earlier.begin() + 5, {"--span", "60k", "--span-volumes", "zip"});
      ASSERT_EQ(RunProgram(earlier).status, 0);
    }
    std::string before = TreeState(dir / "out");

    bool damaged = false;
    SteppedBuild refused = RunStepped(args, 0, 0, false, [&](const std::string& step) {
      if (step != "self-test") return;
      std::string staged = toStdout ? dir / "tmp" : dir / "out";
      if (c.damage == DAMAGE_ENTRY) damaged = DamageStagedCopy(staged, marker);
      // The DOS stub's text: inside the headers, which only the strict CRC
      // (--strict-crc) reads.
      if (c.damage == DAMAGE_STUB) damaged = DamageStagedCopy(staged, "This program cannot be run");
      if (c.damage == DAMAGE_VOLUME) damaged = RemoveStagedVolume(staged);
    });
    ASSERT_TRUE(damaged);
    EXPECT_TRUE(WIFEXITED(refused.status) && WEXITSTATUS(refused.status) == 1) << refused.status;
    Bytes err = ReadBytes(dir / "err.txt");
    std::string said(err.begin(), err.end());
    EXPECT_NE(said.find(std::string("the self-extractor fails its own test, so it was not written: ") + c.says),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("bad disk"), std::string::npos) << said;
    EXPECT_EQ(TreeState(dir / "out"), before);
    EXPECT_EQ(TreeNames(dir / "tmp"), std::vector<std::string>{});
    if (toStdout) {
      EXPECT_EQ(ReadBytes(piped).size(), 0u);
    }

    SteppedBuild passed = RunStepped(args, 0, 0, false);
    EXPECT_TRUE(WIFEXITED(passed.status) && WEXITSTATUS(passed.status) == 0) << passed.status;
    EXPECT_EQ(TreeNames(dir / "tmp"), std::vector<std::string>{});
    std::string stem = fs::path(c.output).stem().string(), name = fs::path(c.output).filename().string();
    bool spanned = std::find(c.options.begin(), c.options.end(), "--span") != c.options.end();
    std::string program = toStdout ? piped : !spanned ? output : dir / ("out/" + stem + ".disk1/" + name);
    std::vector<std::string> test = {Builder(), "test", program};
    if (c.encryptedFirst) test.insert(test.begin() + 2, {"--password", "secret"});
    RunResult tested = RunProgram(test);
    EXPECT_EQ(tested.status, 0) << tested.output;
  }
}
