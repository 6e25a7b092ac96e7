// Little-endian fields, CRC-32, signature search, and files that are only
// put in place once they are complete.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include <zlib.h>

#include "builder.h"

// Holds the message of the latest failure. Each Fail call overwrites it, so a caller reads it
// right after a false return, before anything else can fail.
std::string FailureText;

// Returns false so that a caller can record the reason and stop in one statement, as in "return
// Fail(...)".
bool Fail(const std::string& message) {
  FailureText = message;
  return false;
}

void Note(const std::string& message) {
  std::fprintf(stderr, "ombrex-sfx: note: %s\n", message.c_str());
}

// Control bytes below 0x20 and DEL become \xHH escapes, so a tab shows as \x09. Bytes from 0x80 up
// pass through unchanged, so non-ASCII names keep their own bytes.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Little-endian: p[0] is the low byte, so the bytes 34 12 give 0x1234. The caller must have 2
// readable bytes, and Get32 needs 4.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Put16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void Append16(Bytes& out, uint16_t value) {
  uint8_t b[2];
  Put16(b, value);
  out.insert(out.end(), b, b + 2);
}

void Append32(Bytes& out, uint32_t value) {
  uint8_t b[4];
  Put32(b, value);
  out.insert(out.end(), b, b + 4);
}

void AppendText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  // zlib takes at most a uInt per call.
  while (size > 0) {
    // Each zlib call takes at most 2^30 bytes so the count fits a uInt. The running crc is passed
    // into the next call, so the result matches a single pass over all the data.
    uInt chunk = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
    crc = static_cast<uint32_t>(crc32(crc, data, chunk));
    data += chunk;
    size -= chunk;
  }
  return crc;
}

size_t FindBytes(const uint8_t* data, size_t size, const uint8_t* needle, size_t length) {
  // An empty needle, or one longer than the data, gives NOT_FOUND instead of a match at offset 0.
  if (length == 0 || size < length) return NOT_FOUND;
  for (size_t i = 0; i + length <= size; i++) {
    // The first byte is checked before memcmp as a cheap filter. The loop returns the lowest
    // offset that matches.
    if (data[i] == needle[0] && std::memcmp(data + i, needle, length) == 0) return i;
  }
  return NOT_FOUND;
}

// The bytes that follow "PK" in the five record signatures the walker knows.
static const uint8_t SIGNATURE_TAILS[5][2] = {{3, 4}, {1, 2}, {5, 6}, {7, 8}, {'0', '0'}};

// The caller must have 4 readable bytes at p. A match needs "PK" followed by one of the five
// two-byte tails.
static bool IsSignatureAt(const uint8_t* p) {
  if (p[0] != 'P' || p[1] != 'K') return false;
  for (const auto& tail : SIGNATURE_TAILS) {
    if (p[2] == tail[0] && p[3] == tail[1]) return true;
  }
  return false;
}

size_t FindRecordSignature(const uint8_t* data, size_t size) {
  // The bound i + 4 <= size keeps IsSignatureAt inside the data, so input shorter than 4 bytes
  // gives NOT_FOUND.
  for (size_t i = 0; i + 4 <= size; i++) {
    if (IsSignatureAt(data + i)) return i;
  }
  return NOT_FOUND;
}

// Adds '0' to each tail byte, so the tail 3,4 prints as "PK\3\4". The "00" tail is already made of
// characters and is named as it stands.
std::string SignatureName(const uint8_t* at) {
  if (at[2] == '0') return "PK00";
  return std::string("PK\\") + static_cast<char>('0' + at[2]) + "\\" + static_cast<char>('0' + at[3]);
}

bool ReadWholeFile(const std::string& path, Bytes& out) {
  std::error_code ec;
  // A folder is refused up front with its own message, instead of ending in a read error.
  if (std::filesystem::is_directory(path, ec)) return Fail(path + ": is a folder");
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return Fail(path + ": cannot open: " + std::strerror(errno));
  // out is cleared only after the file opens, so a failed open leaves the caller's bytes
  // untouched.
  out.clear();
  uint8_t buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  // fread returns 0 both at end of file and on error, and only ferror tells the two apart.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return Fail(path + ": read error");
  return true;
}

bool OpenOutput(const std::string& path, OutputFile& out) {
  out.path = path;
  std::random_device random;
  // The temporary file lives beside the output so the final rename stays on
  // one file system; "x" refuses to reuse a name that exists.
  for (int attempt = 0; attempt < 16; attempt++) {
    char suffix[32];
    // The suffix is 8 random hex digits. Up to 16 names are tried while they collide, and any
    // other error stops the loop at once.
    std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned>(random()));
    out.temporary = path + suffix;
    out.stream = std::fopen(out.temporary.c_str(), "wbx");
    if (out.stream) return true;
    if (errno != EEXIST) break;
  }
  // strerror is read before the clear and Fail, so later calls cannot change the errno it reports.
  std::string reason = std::strerror(errno);
  out.temporary.clear();
  return Fail(path + ": cannot write: " + reason);
}

bool WriteOutput(OutputFile& out, const uint8_t* data, size_t size) {
  // A size of 0 skips fwrite, so data may then be null.
  if (size > 0 && std::fwrite(data, 1, size, out.stream) != size)
    return Fail(out.path + ": write failed: " + std::strerror(errno));
  return true;
}

bool WriteZeros(OutputFile& out, size_t count) {
  static const uint8_t zeros[512] = {};
  while (count > 0) {
    // Writes in pieces of at most 512 bytes, so 1300 zeros go out as 512, 512 and 276.
    size_t n = count < sizeof zeros ? count : sizeof zeros;
    if (!WriteOutput(out, zeros, n)) return false;
    count -= n;
  }
  return true;
}

bool CommitOutput(OutputFile& out) {
  FILE* stream = out.stream;
  // The stream is cleared before it is closed, so DiscardOutput below does not close it a second
  // time.
  out.stream = nullptr;
  bool flushed = std::fflush(stream) == 0;
  bool closed = std::fclose(stream) == 0;
  if (!flushed || !closed) {
    // The reason is taken before DiscardOutput, whose remove call can change errno.
    std::string reason = std::strerror(errno);
    DiscardOutput(out);
    return Fail(out.path + ": write failed: " + reason);
  }
  std::error_code ec;
  std::filesystem::rename(out.temporary, out.path, ec);
  if (ec) {
    DiscardOutput(out);
    return Fail(out.path + ": cannot replace: " + ec.message());
  }
  // An empty temporary marks the output as committed, so a later DiscardOutput removes nothing.
  out.temporary.clear();
  return true;
}

// Can be called after a failure at any stage. Each step checks what is still held, so a second
// call does nothing.
void DiscardOutput(OutputFile& out) {
  if (out.stream) std::fclose(out.stream);
  out.stream = nullptr;
  if (!out.temporary.empty()) std::remove(out.temporary.c_str());
  out.temporary.clear();
}
