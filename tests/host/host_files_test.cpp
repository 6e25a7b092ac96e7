// The host file layer in its guarded write modes, where it saves system
// calls: a handle opened for reading reads ahead, yet every read and seek
// answers as on a handle without the read-ahead; and the folder kept open
// from the last file never lets a file land where a fresh walk would not.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake_host.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder made the current directory for the test, as the
// builder's extract command enters its target folder.
class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostReset();
    char pattern[] = "/tmp/ombrex-host-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    previous = fs::current_path();
    fs::current_path(dir);
  }
  void TearDown() override {
    HostReset();
    fs::current_path(previous);
    fs::remove_all(dir);
  }
  static void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  fs::path dir, previous;
};

// One step on a handle: a read of `count` bytes, or a seek.
struct Step {
  enum { READ, SEEK } kind;
  long value;  // bytes to read, or the seek's offset
  int origin;  // FILE_BEGIN, FILE_CURRENT or FILE_END
};

// What a step answered: the result, and the bytes of a read.
std::string Play(HFILE file, const Step& step) {
  if (step.kind == Step::SEEK)
    return "seek " + std::to_string(FileSeek(file, step.value, step.origin));
  std::string bytes(step.value, '\0');
  UINT got = FileRead(file, &bytes[0], (UINT)step.value);
  if (got == (UINT)HFILE_ERROR) return "read error";
  bytes.resize(got);
  return "read " + std::to_string(got) + ": " + bytes;
}

TEST_F(HostFilesTest, ReadAheadAnswersEveryReadAndSeekAsTheFileDoes) {
  // Larger than the read-ahead (128 KiB), so reads cross its refills.
  std::string data(300000, '\0');
  for (size_t i = 0; i < data.size(); i++) data[i] = (char)(i * 131 + i / 977);
  WriteFile("archive.bin", data);
  const Step steps[] = {
      {Step::READ, 4, 0},           {Step::READ, 26, 0},
      {Step::SEEK, 100, FILE_CURRENT},  // within the bytes read ahead
      {Step::READ, 2048, 0},        {Step::SEEK, -2000, FILE_CURRENT},  // back within them
      {Step::READ, 30, 0},          {Step::SEEK, 131000, FILE_BEGIN},
      {Step::READ, 2048, 0},  // across the end of the first read-ahead
      {Step::SEEK, -100000, FILE_CURRENT},  // back before the bytes read ahead
      {Step::READ, 200000, 0},  // more than the read-ahead holds
      {Step::READ, 10, 0},          {Step::SEEK, -10, FILE_END},
      {Step::READ, 2048, 0},  // short: the end of the file
      {Step::READ, 5, 0},           {Step::SEEK, -400000, FILE_CURRENT},  // before the start
      {Step::READ, 3, 0},           {Step::SEEK, 0x7FFFFFFF, FILE_CURRENT},  // past the end
      {Step::READ, 5, 0},           {Step::SEEK, 7, FILE_BEGIN},
      {Step::READ, 9, 0},
  };
  // The same steps on a handle opened without a guarded mode (no read-ahead)
  // and on one opened in each guarded mode.
  std::vector<std::string> plain;
  HFILE file = FileOpenToRead("archive.bin", false);
  ASSERT_NE(file, HFILE_ERROR);
  for (const Step& step : steps) plain.push_back(Play(file, step));
  FileClose(file);
  for (HostWriteMode mode : {HOST_WRITES_CONFINED, HOST_WRITES_DISCARDED}) {
    SCOPED_TRACE(mode == HOST_WRITES_CONFINED ? "confined" : "discarded");
    HostSetWriteMode(mode);
    file = FileOpenToRead("archive.bin", false);
    ASSERT_NE(file, HFILE_ERROR);
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++)
      EXPECT_EQ(Play(file, steps[i]), plain[i]) << "step " << i;
    FileClose(file);
  }
  // Spot checks that the plain handle answered as the file is.
  EXPECT_EQ(plain[0], "read 4: " + data.substr(0, 4));
  EXPECT_EQ(plain[3], "read 2048: " + data.substr(130, 2048));
  EXPECT_EQ(plain[12], "read 10: " + data.substr(data.size() - 10));
  EXPECT_EQ(plain[14], "seek -1");
}

TEST_F(HostFilesTest, AHandleNumberUsedAgainReadsItsOwnFile) {
  WriteFile("one", std::string(5000, '1'));
    HostSetWriteMode(HOST_WRITES_CONFINED);
  HFILE file = FileOpenToRead("one", false);
  char byte;
  ASSERT_EQ(FileRead(file, &byte, 1), 1u);
  // Closed behind the layer's back: the number comes again for the next
  // file, made in the mode without read-ahead.
  close(file);
  HostSetWriteMode(HOST_WRITES_ANYWHERE);
  HFILE again = FileCreate("made", false);
  ASSERT_EQ(again, file);
  ASSERT_EQ(FileWrite(again, "made here", 9), 9u);
  ASSERT_EQ(FileSeek(again, 0, FILE_BEGIN), 0);
  char text[16] = {};
  EXPECT_EQ(FileRead(again, text, sizeof text), 9u);
  EXPECT_STREQ(text, "made here");
  FileClose(again);
}

TEST_F(HostFilesTest, FilesLandWhereAFreshWalkWouldPutThem) {
  fs::create_directory(dir / "outside");
  HostSetWriteMode(HOST_WRITES_CONFINED);
  ASSERT_TRUE(MakeFolder("a", nullptr));
  ASSERT_TRUE(MakeFolder("a\\b", nullptr));
  auto create = [](const char* path, const char* text) {
    HFILE file = FileCreate(path, false);
    if (file == HFILE_ERROR) return false;
    FileWrite(file, text, (UINT)strlen(text));
    FileClose(file);
    return true;
  };
  EXPECT_TRUE(create("a\\b\\one", "1"));
  EXPECT_TRUE(create("a\\b\\two", "2"));
  EXPECT_TRUE(create("a\\three", "3"));
  EXPECT_TRUE(create("a\\b\\four", "4"));
  EXPECT_EQ(ReadFile("a/b/one") + ReadFile("a/b/two") + ReadFile("a/three") + ReadFile("a/b/four"),
            "1234");

  // The folder of the last file removed: the file is refused until the
  // folder is made again, and then lands in the new folder.
  fs::remove_all("a/b");
  EXPECT_FALSE(create("a\\b\\five", "5"));
  EXPECT_TRUE(MakeFolder("a\\b", nullptr));
  EXPECT_TRUE(create("a\\b\\five", "5"));
  EXPECT_EQ(ReadFile("a/b/five"), "5");

  // Removed and replaced by a link that leads out: refused, nothing outside.
  fs::remove_all("a/b");
  fs::create_directory_symlink(dir / "outside", "a/b");
  EXPECT_FALSE(create("a\\b\\six", "6"));
  EXPECT_FALSE(MakeFolder("a\\b\\c", nullptr));
  EXPECT_TRUE(fs::is_empty(dir / "outside"));

  // After a change of the current directory the same relative path is
  // another folder.
  fs::create_directories("next/a/b");
  ASSERT_TRUE(fs::remove("a/b"));
  ASSERT_TRUE(MakeFolder("a\\b", nullptr));
  EXPECT_TRUE(create("a\\b\\seven", "7"));
  ASSERT_TRUE(SetCurrentDirectoryA("next"));
  EXPECT_TRUE(create("a\\b\\seven", "8"));
  EXPECT_EQ(ReadFile(dir / "a/b/seven") + ReadFile(dir / "next/a/b/seven"), "78");
}

}  // namespace
