/*
 * Support code for tests that run the builder as a separate program and check its output without
 * using the builder's own parsing code. RunProgram and Shell capture exit status and combined
 * output; TempDir, the byte helpers and the tree functions create, read and compare files on disk.
 * ReadSfx finds the header after the magic and reads its fields at fixed offsets. ExpectedStubCrc,
 * SfxStrings and WalkLikeStub then use those offsets on the same Sfx to recompute the CRC, read
 * the strings and walk the ZIP entries. MakeTree, SetTreeTimesToEvenSecond and TreeDifferences
 * together build a known input tree and compare it with an unpacked one.
 */
#include "support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <zlib.h>

namespace fs = std::filesystem;

RunResult RunProgram(const std::vector<std::string>& argv) {
  // Both stdout and stderr go into one temporary file, which is read back and removed after the
  // child exits, so their interleaving is kept.
  char pattern[] = "/tmp/ombrex-run-XXXXXX";
  int fd = mkstemp(pattern);
  RunResult r;
  if (fd < 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 1);
    dup2(fd, 2);
    int null = open("/dev/null", O_RDONLY);
    // Standard input comes from /dev/null, so a program that reads input gets end of file instead
    // of blocking the test.
    dup2(null, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails; 127 follows the shell's code for a command that cannot be
    // run.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(fd);
  std::ifstream in(pattern, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  r.output = text.str();
  std::remove(pattern);
  // A child killed by a signal has no exit code, so it is reported as -1.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

RunResult Shell(const std::string& command) { return RunProgram({"sh", "-c", command}); }

std::string Builder() { return OMBREX_SFX_CHECKED; }
std::string ShippedBuilder() { return OMBREX_SFX; }

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so the pattern is copied into a writable,
  // NUL-terminated buffer.
  std::string pattern = std::string(BUILDER_TEST_DIR) + "/tmp-XXXXXX";
  fs::create_directories(BUILDER_TEST_DIR);
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  path = mkdtemp(buffer.data());
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path, ec);
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) { WriteBytes(path, Bytes(text.begin(), text.end())); }

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  // Lists only the top level, in directory order, which is unspecified.
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

// Little-endian: bytes 0x34, 0x12 at `at` give 0x1234; at() throws when the read runs past the
// end.
uint16_t Le16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }
uint32_t Le32(const Bytes& b, size_t at) { return Le16(b, at) | static_cast<uint32_t>(Le16(b, at + 2)) << 16; }
void SetLe16(Bytes& b, size_t at, uint16_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void SetLe32(Bytes& b, size_t at, uint32_t v) {
  SetLe16(b, at, static_cast<uint16_t>(v));
  SetLe16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
// Starting from 0 gives the standard CRC-32, the value ZIP headers store.
uint32_t Crc(const uint8_t* data, size_t size) {
  return static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size)));
}

std::vector<StubFile> StubsUnderTest() {
  std::vector<StubFile> stubs;
  const StubFile candidates[] = {{"test_x86_64", TEST_STUB_X86_64},
                                 {"test_i686", TEST_STUB_I686},
                                 {"real_x86_64", REAL_STUB_X86_64},
                                 {"real_i686", REAL_STUB_I686}};
  for (const StubFile& s : candidates) {
    // A candidate is dropped when its configured path is empty or the file does not exist yet.
    if (!s.path.empty() && Exists(s.path)) stubs.push_back(s);
  }
  return stubs;
}

// The header is found by searching for this sequence anywhere in the file.
static const uint8_t MAGIC[8] = {'Q', 'V', 'R', 1, 's', 'f', 'x', 2};

bool ReadSfx(const std::string& path, Sfx& s) {
  s.file = ReadBytes(path);
  auto it = std::search(s.file.begin(), s.file.end(), MAGIC, MAGIC + 8);
  // At least 60 bytes must follow the magic, so every fixed-offset read below stays inside the
  // file.
  if (it == s.file.end() || s.file.end() - it < 60) return false;
  s.headerAt = static_cast<size_t>(it - s.file.begin());
  size_t h = s.headerAt;
  s.stubCrc = Le32(s.file, h + 8);
  s.zipOffset = Le32(s.file, h + 12);
  s.stringsOffset = Le32(s.file, h + 16);
  s.endRecordOffset = Le32(s.file, h + 20);
  s.totalSize = Le32(s.file, h + 24);
  s.flags = Le32(s.file, h + 28);
  s.completeMarker = Le16(s.file, h + 42);
  s.entryPoint = Le32(s.file, h + 54);
  return true;
}

uint32_t ExpectedStubCrc(const Sfx& s) {
  Bytes region(s.file.begin(), s.file.begin() + s.zipOffset);
  // The stored CRC field is zeroed first, so the checksum never covers its own value.
  SetLe32(region, s.headerAt + 8, 0);
  // With flag 0x800 the CRC starts at the 32-bit value at offset 60 plus 248; otherwise it covers
  // the whole region from byte 0.
  size_t start = (s.flags & 0x800) ? Le32(region, 60) + 248 : 0;
  return Crc(region.data() + start, region.size() - start);
}

std::vector<std::string> SfxStrings(const Sfx& s) {
  std::vector<std::string> strings;
  size_t at = s.stringsOffset;
  // Reads up to 5 NUL-terminated strings and stops at zipOffset; a string without a terminator
  // ends there.
  for (int i = 0; i < 5 && at < s.zipOffset; i++) {
    std::string text;
    while (at < s.zipOffset && s.file[at] != 0) text += static_cast<char>(s.file[at++]);
    at++;
    strings.push_back(text);
  }
  return strings;
}

// Traditional ZIP decryption, written out from the published algorithm.
struct Keys {
  uint32_t k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;
};
static uint32_t CrcByte(uint32_t c, uint8_t b) {
  uint8_t one = b;
  // crc32() works on the complemented value; one table step is wanted here.
  return ~static_cast<uint32_t>(crc32(~c & 0xFFFFFFFFu, &one, 1));
}
static void Update(Keys& k, uint8_t plain) {
  k.k0 = CrcByte(k.k0, plain);
  k.k1 = (k.k1 + (k.k0 & 0xFF)) * 134775813u + 1;
  k.k2 = CrcByte(k.k2, static_cast<uint8_t>(k.k1 >> 24));
}
static uint8_t Decrypt(Keys& k, uint8_t c) {
  // The keystream byte is bits 8 to 15 of t*(t^1), with t the low 16 bits of k2 with bit 1 set.
  uint32_t t = (k.k2 & 0xFFFF) | 2;
  uint8_t plain = c ^ static_cast<uint8_t>(((t * (t ^ 1)) & 0xFFFF) >> 8);
  Update(k, plain);
  return plain;
}

static std::string Inflate(const uint8_t* data, size_t size, Bytes& out, uint32_t expected) {
  z_stream z{};
  // Window bits of -15 select raw deflate with no zlib header, as ZIP entries store it.
  inflateInit2(&z, -15);
  // One byte more than expected is allowed, so a stream that inflates too far shows up as a size
  // mismatch instead of being cut off silently.
  out.assign(expected + 1, 0);
  z.next_in = const_cast<uint8_t*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int r = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return r == Z_STREAM_END ? "" : "deflate stream does not end inside the compressed size";
}

static StubWalk Failed(StubWalk w, const std::string& error) {
  w.error = error;
  return w;
}

StubWalk WalkLikeStub(const Sfx& s, const std::string& password) {
  StubWalk w;
  const Bytes& f = s.file;
  size_t at = s.zipOffset;
  // Captures `at` by reference, so each call tests the current position, and checks the bounds
  // before comparing.
  auto sig = [&](const char* four) { return at + 4 <= f.size() && std::memcmp(f.data() + at, four, 4) == 0; };
  for (;;) {
    if (at + 4 > f.size()) return Failed(w, "short read of a signature at " + std::to_string(at));
    if (sig("PK\x03\x04")) {
      size_t h = at + 4;
      // Fields follow the ZIP local header layout, counted from just after the signature.
      uint16_t flags = Le16(f, h + 2), method = Le16(f, h + 4), time = Le16(f, h + 6);
      uint32_t crc = Le32(f, h + 10), packed = Le32(f, h + 14), size = Le32(f, h + 18);
      uint16_t nameLength = Le16(f, h + 22), extra = Le16(f, h + 24);
      if (nameLength > 200) return Failed(w, "name longer than 200");
      std::string name(f.begin() + h + 26, f.begin() + h + 26 + nameLength);
      size_t data = h + 26 + nameLength + extra;
      if (data + packed > f.size()) return Failed(w, name + ": data past the end");
      bool folder = !name.empty() && (name.back() == '/' || name.back() == '\\');
      if (!folder) {
        Bytes plain(f.begin() + data, f.begin() + data + packed);
        if (flags & 1) {
          if (packed < 12) return Failed(w, name + ": no encryption header");
          Keys k;
          // The keys are primed with every password byte before the 12-byte encryption header is
          // decrypted.
          for (char c : password) Update(k, static_cast<uint8_t>(c));
          uint8_t last = 0;
          for (int i = 0; i < 12; i++) last = Decrypt(k, plain[i]);
          // With flag bit 3 the check byte is the high byte of the DOS time; otherwise it is the
          // high byte of the CRC.
          uint8_t check = (flags & 8) ? static_cast<uint8_t>(time >> 8) : static_cast<uint8_t>(crc >> 24);
          if (last != check) return Failed(w, name + ": password check byte does not match");
          Bytes rest;
          for (size_t i = 12; i < plain.size(); i++) rest.push_back(Decrypt(k, plain[i]));
          plain = rest;
        }
        Bytes out;
        if (method == 8) {
          std::string e = Inflate(plain.data(), plain.size(), out, size);
          if (!e.empty()) return Failed(w, name + ": " + e);
        } else if (method == 0) {
          out = plain;
        } else {
          return Failed(w, name + ": method " + std::to_string(method));
        }
        // Both the length and the CRC of the unpacked bytes must equal the local header's values.
        if (out.size() != size || Crc(out.data(), out.size()) != crc)
          return Failed(w, name + ": size or CRC does not match the local header");
        at = data + packed;
      } else {
        // A folder entry skips its data only when the header gives size 0 but a nonzero packed
        // size; otherwise the walk continues right after the extra field.
        at = data + ((size == 0 && packed > 0) ? packed : 0);
      }
      if (flags & 8) {
        // Skips the 16-byte data descriptor after the data; its values are not checked.
        at += 16;
        w.descriptors++;
      }
      w.names.push_back(name);
      w.total += size;
    } else if (sig("PK\x01\x02")) {
      size_t h = at + 4;
      if (Le16(f, h + 24) > 200) return Failed(w, "central name longer than 200");
      // Skips the 46-byte fixed central header plus its name, extra and comment lengths.
      at = h + 42 + Le16(f, h + 24) + Le16(f, h + 26) + Le16(f, h + 28);
    } else if (sig("PK\x05\x06")) {
      // The walk ends at the first end record, which must have its 22 fixed bytes in the file.
      if (at + 22 > f.size()) return Failed(w, "short end record");
      return w;
    } else if (sig("PK00")) {
      // This marker carries no length, so only its four bytes are skipped.
      at += 4;
    } else {
      return Failed(w, "invalid ZIP header at " + std::to_string(at));
    }
  }
}

const std::vector<std::string> TREE_FILES = {"a.txt", "sub/rand.bin", "sub/seq.txt", "sub/empty.txt",
                                             "sub/deeper/name with blanks.txt"};
// seq.txt holds 1 to 10000, one number per line: 9×2 + 90×3 + 900×4 + 9000×5 + 6 = 48894 bytes.
const uint64_t TREE_TOTAL_SIZE = 6 + 70000 + 48894 + 0 + 11;

std::vector<std::string> TreeNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(e.path(), folder).string() + (e.is_directory() ? "/" : ""));
  // Sorted so two trees compare equal whatever order the directory iterator gives.
  std::sort(names.begin(), names.end());
  return names;
}

std::string TreeState(const std::string& folder) {
  if (!fs::is_directory(folder)) return "";
  std::string state;
  for (const std::string& name : TreeNames(folder)) {
    state += name;
    if (name.back() != '/') {
      Bytes b = ReadBytes(folder + "/" + name);
      state += " " + std::to_string(b.size()) + " " + std::to_string(Crc(b.data(), b.size()));
    }
    state += "\n";
  }
  return state;
}

static int64_t ModificationTime(const std::string& path) {
  struct stat st;
  // -1 when stat fails.
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : -1;
}

std::string TreeDifferences(const std::string& expected, const std::string& actual) {
  std::vector<std::string> names = TreeNames(expected);
  std::string out;
  // Missing or extra names are reported only here; the loop below compares files present in both
  // trees, and never folder times.
  if (names != TreeNames(actual)) out += "the names differ\n";
  for (const std::string& name : names) {
    if (name.back() == '/' || !Exists(actual + "/" + name)) continue;
    if (ReadBytes(expected + "/" + name) != ReadBytes(actual + "/" + name)) out += name + ": bytes differ\n";
    int64_t want = ModificationTime(expected + "/" + name), got = ModificationTime(actual + "/" + name);
    if (want != got) out += name + ": time " + std::to_string(got) + ", expected " + std::to_string(want) + "\n";
  }
  return out;
}

void SetTreeTimes(const std::string& folder, int64_t unixTime) {
  // Sets the access and modification times to the same whole second.
  struct timespec times[2] = {{static_cast<time_t>(unixTime), 0}, {static_cast<time_t>(unixTime), 0}};
  // The iterator does not visit `folder` itself, so only entries below it change.
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
    utimensat(AT_FDCWD, e.path().c_str(), times, 0);
}

void SetTreeTimesToEvenSecond(const std::string& folder) {
  struct tm noon = {};
  noon.tm_year = 2021 - 1900;
  noon.tm_mon = 5;
  noon.tm_mday = 15;
  noon.tm_hour = 12;
  noon.tm_min = 34;
  noon.tm_sec = 56;
  // tm_isdst of -1 lets mktime work out daylight saving for the local zone.
  noon.tm_isdst = -1;
  SetTreeTimes(folder, static_cast<int64_t>(mktime(&noon)));
}

void MakeTree(const std::string& folder) {
  fs::create_directories(folder + "/sub/deeper");
  fs::create_directories(folder + "/empty");
  WriteText(folder + "/a.txt", "hello\n");
  // A fixed seed gives the same rand.bin bytes on every run; each byte is the low 8 bits of one
  // generator output.
  std::mt19937 random(12345);
  Bytes noise(70000);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  WriteBytes(folder + "/sub/rand.bin", noise);
  std::string seq;
  for (int i = 1; i <= 10000; i++) seq += std::to_string(i) + "\n";
  WriteText(folder + "/sub/seq.txt", seq);
  WriteText(folder + "/sub/empty.txt", "");
  WriteText(folder + "/sub/deeper/name with blanks.txt", "with blanks");
}
