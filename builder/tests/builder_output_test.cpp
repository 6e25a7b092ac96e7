// Where the self-extractor may go: only a regular file (through symbolic
// links), or standard output when that is not a terminal; never the input,
// and never a half-written file, not even when the build is killed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include <sys/inotify.h>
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
    {"missing_folder", [](const TempDir& dir) { return dir / "no/such/out.exe"; }, "cannot write in"},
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

// Waits until a file whose name contains `part` appears in `folder`, or the
// process ends; true when it appeared.
static bool WaitForFile(int inotify, const std::string& part, pid_t pid) {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    ssize_t n = read(inotify, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n;) {
      auto* event = reinterpret_cast<inotify_event*>(buffer + at);
      if (event->len && std::string(event->name).find(part) != std::string::npos) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    if (n <= 0) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

// A build killed while it writes its temporary file leaves nothing behind,
// and a build killed while it packs leaves nothing either.
TEST(Output, AKilledBuildLeavesNothing) {
  TempDir dir;
  fs::create_directory(dir / "src");
  // Incompressible, so writing takes a while even when stored.
  Bytes noise(64 << 20);
  std::mt19937_64 random(7);
  for (size_t i = 0; i + 8 <= noise.size(); i += 8) {
    uint64_t v = random();
    std::memcpy(&noise[i], &v, 8);
  }
  WriteBytes(dir / "src/big.bin", noise);
  fs::create_directory(dir / "out");
  std::string stub = StubsUnderTest().at(0).path;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (bool whileWriting : {true, false}) {
      int inotify = inotify_init1(IN_NONBLOCK);
      ASSERT_GE(inotify, 0);
      inotify_add_watch(inotify, (dir / "out").c_str(), IN_CREATE);
      pid_t pid = fork();
      if (pid == 0) {
        execl(Builder().c_str(), Builder().c_str(), "build", "-q", "-0", "--stub", stub.c_str(), "-o",
              (dir / "out/setup.exe").c_str(), (dir / "src").c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      if (whileWriting) {
        EXPECT_TRUE(WaitForFile(inotify, ".tmp-", pid)) << "the build ended before its temporary file was seen";
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
      }
      kill(pid, signal);
      int status = 0;
      waitpid(pid, &status, 0);
      close(inotify);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal << " status " << status;
      EXPECT_EQ(FolderNames(dir / "out"), std::vector<std::string>{}) << "signal " << signal;
    }
  }
}
