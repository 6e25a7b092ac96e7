// Little-endian fields, CRC-32, signature search, and input files read at
// any offset.
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>

#include <zlib.h>

#include "base/base.h"

// Holds only the most recent message: each call to Fail overwrites it, so main() prints the last
// refusal made.
std::string FailureText;

bool Fail(const std::string& message) {
  FailureText = message;
  return false;
}

// Prints with the program name as prefix and leaves FailureText untouched, so a note between a
// failure and its report does not hide the failure.
void Note(const std::string& message) {
  std::fprintf(stderr, "ombrex-sfx: note: %s\n", message.c_str());
}

// Only a count of exactly 1 takes the singular, so 0 reads "0 entries".
std::string Counted(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The length of the valid UTF-8 character at text[at], or 0 when the byte
// there does not start one (overlong forms and surrogates included).
static size_t Utf8CharLength(const std::string& text, size_t at) {
  unsigned char c = static_cast<unsigned char>(text[at]);
  if (c < 0x80) return 1;
  // The lead byte fixes the length: C0 and C1 (always overlong) and continuation bytes 80 to BF
  // get 0.
  size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  // A sequence cut off by the end of the text is not a character.
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; i++)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  // The second byte's range rules out what the lead byte alone allows: E0 below A0 and F0 below 90
  // are overlong, ED A0 and up are surrogates (ED A0 80 would be U+D800), F4 90 and up pass
  // U+10FFFF.
  unsigned char next = static_cast<unsigned char>(text[at + 1]);
  if ((c == 0xE0 && next < 0xA0) || (c == 0xED && next >= 0xA0) || (c == 0xF0 && next < 0x90) ||
      (c == 0xF4 && next >= 0x90))
    return 0;
  return length;
}

bool IsUtf8Beyond7Bit(const std::string& text) {
  bool beyond = false;
  for (size_t at = 0, n; at < text.size(); at += n) {
    n = Utf8CharLength(text, at);
    // One invalid sequence anywhere makes the whole text false, even after non-ASCII characters;
    // empty or pure ASCII text is false too.
    if (n == 0) return false;
    beyond = beyond || n > 1;
  }
  return beyond;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (size_t at = 0, n; at < text.size(); at += n) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    n = Utf8CharLength(text, at);
    // Multi-byte characters and printable ASCII pass through; bytes below 0x20 and 0x7F are
    // escaped, so a lone 0x94 becomes the four characters \x94.
    if (n > 1 || (n == 1 && c >= 0x20 && c != 0x7F)) {
      out.append(text, at, n);
    } else {
      // A control byte, or a byte that is not UTF-8 (another code page's
      // character) would reach the terminal raw.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
      // An invalid lead byte advances one byte only, so each following continuation byte is
      // judged, and escaped, on its own.
      n = 1;
    }
  }
  return out;
}

std::string Quoted(const std::string& text) { return "\"" + Escaped(text) + "\""; }

// Low byte first: the bytes 34 12 give 0x1234.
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
    // 1 GiB fits any uInt; feeding the running crc back in gives the same value as one call over
    // the whole data.
    uInt chunk = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
    crc = static_cast<uint32_t>(crc32(crc, data, chunk));
    data += chunk;
    size -= chunk;
  }
  return crc;
}

size_t FindBytes(const uint8_t* data, size_t size, const uint8_t* needle, size_t length) {
  // An empty needle is never found, rather than found at 0.
  if (length == 0 || size < length) return NOT_FOUND;
  for (size_t i = 0; i + length <= size; i++) {
    // Comparing the first byte before memcmp spares the call at most positions.
    if (data[i] == needle[0] && std::memcmp(data + i, needle, length) == 0) return i;
  }
  return NOT_FOUND;
}

// The bytes that follow "PK" in the five record signatures the walker knows.
static const uint8_t SIGNATURE_TAILS[5][2] = {{3, 4}, {1, 2}, {5, 6}, {7, 8}, {'0', '0'}};

static bool IsSignatureAt(const uint8_t* p) {
  if (p[0] != 'P' || p[1] != 'K') return false;
  for (const auto& tail : SIGNATURE_TAILS) {
    if (p[2] == tail[0] && p[3] == tail[1]) return true;
  }
  return false;
}

size_t FindRecordSignature(const uint8_t* data, size_t size) {
  // A match needs all four bytes inside the data, so a "PK" in the last three bytes is not
  // reported, and data shorter than 4 bytes yields NOT_FOUND.
  for (size_t i = 0; i + 4 <= size; i++) {
    if (IsSignatureAt(data + i)) return i;
  }
  return NOT_FOUND;
}

std::string SignatureName(const uint8_t* at) {
  if (at[2] == '0') return "PK00";
  // The tail bytes become digits after literal backslashes: 3 4 gives the text PK\3\4.
  return std::string("PK\\") + static_cast<char>('0' + at[2]) + "\\" + static_cast<char>('0' + at[3]);
}

bool ReadWholeFile(const std::string& path, Bytes& out) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return Fail(path + ": is a folder");
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return Fail(path + ": cannot open: " + std::strerror(errno));
  out.clear();
  uint8_t buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  // The read loop stops at end of file and on error alike; ferror tells them apart, and on a read
  // error `out` may still hold part of the file.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return Fail(path + ": read error");
  return true;
}

std::string FileKindName(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

bool OpenInput(const std::string& path, InputFile& in) {
  // A second open closes the stream of the first. The path is stored before any check so that
  // later ReadAt messages name the file.
  CloseInput(in);
  in.path = path;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return Fail(path + ": cannot open: " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return Fail(path + ": is a folder");
  if (!S_ISREG(st.st_mode)) return Fail(path + " is " + FileKindName(st.st_mode) + "; give a ZIP archive or a folder");
  in.stream = std::fopen(path.c_str(), "rb");
  if (!in.stream) return Fail(path + ": cannot open: " + std::strerror(errno));
  // The size is taken at open time; a file that shrinks afterwards shows up as a short read in
  // ReadAt.
  in.size = static_cast<uint64_t>(st.st_size);
  in.position = 0;
  return true;
}

bool ReadAt(InputFile& in, uint64_t offset, uint8_t* data, size_t size) {
  // Sequential reads, the common case, need no seek and keep stdio's buffer.
  if (offset != in.position && fseeko(in.stream, static_cast<off_t>(offset), SEEK_SET) != 0)
    return Fail(in.path + ": cannot seek: " + std::strerror(errno));
  in.position = offset;
  size_t n = size > 0 ? std::fread(data, 1, size, in.stream) : 0;
  in.position += n;
  if (n != size) {
    // After a short read the stream's place is unknown; a position no offset can equal forces a
    // seek on the next read.
    in.position = UINT64_MAX;
    return Fail(in.path + (std::ferror(in.stream) ? ": read error: " + std::string(std::strerror(errno))
                                                   : ": ends early (changed while it was read?)"));
  }
  return true;
}

void CloseInput(InputFile& in) {
  if (in.stream) std::fclose(in.stream);
  in.stream = nullptr;
}

bool IsAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// Rounds up, leaving multiples as they are: 5000 with 4096 gives 8192, 8192 stays 8192.
uint64_t AlignUp(uint64_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

std::string Hex32(uint32_t value) {
  char text[16];
  // Zero-padded to eight digits: 0x1A gives 0000001A.
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}
