// Test support for the builder: running programs, files, and a reading of
// self-extractors that is independent of the builder's own code, so a fault
// in the builder cannot hide behind the same fault in the check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct RunResult {
  int status = -1;     // exit status, or -1 when the program did not exit
  std::string output;  // stdout and stderr together
};
// Runs a program with exactly these arguments (no shell).
RunResult RunProgram(const std::vector<std::string>& argv);
// Runs a shell command line (pipes, cd).
RunResult Shell(const std::string& command);
// The sanitized builder the tests drive, and the shipped one.
std::string Builder();
std::string ShippedBuilder();

// A fresh folder under the build tree, removed at the end of the test.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);
void WriteText(const std::string& path, const std::string& text);
bool Exists(const std::string& path);
// Names in a folder, for checks that no temporary file was left behind.
std::vector<std::string> FolderNames(const std::string& folder);

uint16_t Le16(const Bytes& b, size_t at);
uint32_t Le32(const Bytes& b, size_t at);
void SetLe16(Bytes& b, size_t at, uint16_t v);
void SetLe32(Bytes& b, size_t at, uint32_t v);
uint32_t Crc(const uint8_t* data, size_t size);

// The stubs to test with: small PEs made for the tests, and the real stubs
// once the Windows build has made them. Each entry: label, path.
struct StubFile {
  std::string label, path;
};
std::vector<StubFile> StubsUnderTest();

// A self-extractor read the way the stub reads it.
struct Sfx {
  Bytes file;
  size_t headerAt = 0;
  uint32_t stubCrc, zipOffset, stringsOffset, endRecordOffset, totalSize, flags, entryPoint;
  uint16_t completeMarker;
};
// False when the magic is missing.
bool ReadSfx(const std::string& path, Sfx& sfx);
// The stub CRC computed here from the rule: first zipOffset bytes, stubCrc
// as zero, from 0 or from e_lfanew + 248.
uint32_t ExpectedStubCrc(const Sfx& sfx);
// The 5 strings at stringsOffset.
std::vector<std::string> SfxStrings(const Sfx& sfx);

// The walk the stub makes from zipOffset: every local entry read from its
// local header only, decrypted with `password` when encrypted (password
// check byte as the stub chooses it), inflated, and its CRC compared.
struct StubWalk {
  std::string error;  // empty when every entry was read
  std::vector<std::string> names;
  uint64_t total = 0;
  int descriptors = 0;  // entries with flag bit 3
};
StubWalk WalkLikeStub(const Sfx& sfx, const std::string& password = "");

// Differences between two unpacked trees, one line each ("" when equal):
// the names of files and folders, every file's bytes and modification time.
std::string TreeDifferences(const std::string& expected, const std::string& actual);
// Gives every file and folder below `folder` this modification time.
void SetTreeTimes(const std::string& folder, int64_t unixTime);
// A fixed local time on an even second, so every tool stores it exactly: a
// DOS time has two-second steps, and unzip takes the exact time from an
// extra field when the archive has one.
void SetTreeTimesToEvenSecond(const std::string& folder);
// Files and folders below `folder`, relative, sorted.
std::vector<std::string> TreeNames(const std::string& folder);
// Every name below `folder` with each file's size and CRC, one line each
// ("" when the folder is missing): equal before and after means untouched.
std::string TreeState(const std::string& folder);

// The file tree the archive tests pack: small, random, compressible and
// empty files, a nested and an empty folder.
void MakeTree(const std::string& folder);
extern const uint64_t TREE_TOTAL_SIZE;
extern const std::vector<std::string> TREE_FILES;  // relative file names
