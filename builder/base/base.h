// The builder's base: failures and notes, little-endian fields, CRC-32,
// signature search, input files read at any offset, and code page
// conversion, shared by every room of the builder.
//
// The builder is ordinary portable C++17: plain records, free functions,
// process-wide state for what one run of the program needs. Every file
// format is read and written with the explicit little-endian helpers below,
// so the code does not depend on the host's byte order or on packed structs.
// Failures are returned as false after Fail() has stored a message that
// names what was refused and why; main() prints it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "base/counted.h"

using Bytes = std::vector<uint8_t>;

// ---- failures and notes (bytes.cpp) ----------------------------------------

// The message of the last failure, without the program name.
extern std::string FailureText;
// Stores the message and returns false, so callers can `return Fail(...)`.
bool Fail(const std::string& message);
// A remark printed on stderr that does not stop the build.
void Note(const std::string& message);
// Entry names and strings shown in messages and lists: control bytes and
// bytes that are not UTF-8 escaped ("\x94"); Quoted also in quotes.
std::string Escaped(const std::string& text);
std::string Quoted(const std::string& text);
// True when text is valid UTF-8 and holds a character beyond ASCII.
bool IsUtf8Beyond7Bit(const std::string& text);

// ---- bytes, files, CRC (bytes.cpp) -----------------------------------------

uint16_t Get16(const uint8_t* p);
uint32_t Get32(const uint8_t* p);
void Put16(uint8_t* p, uint16_t value);
void Put32(uint8_t* p, uint32_t value);
void Append16(Bytes& out, uint16_t value);
void Append32(Bytes& out, uint32_t value);
void AppendText(Bytes& out, const std::string& text);

// CRC-32 of the ZIP format, continued from `crc` (0 to start).
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

enum : size_t { NOT_FOUND = static_cast<size_t>(-1) };
// First position of `needle` in data[0, size), or NOT_FOUND.
size_t FindBytes(const uint8_t* data, size_t size, const uint8_t* needle, size_t length);
// First position at which a complete ZIP record signature ("PK" followed by
// 3 4, 1 2, 5 6, 7 8 or "00") starts in data[0, size), or NOT_FOUND.
size_t FindRecordSignature(const uint8_t* data, size_t size);
// The signature names shown in messages ("PK\3\4", ...) for a hit.
std::string SignatureName(const uint8_t* at);

bool ReadWholeFile(const std::string& path, Bytes& out);
// "a folder", "a character device", "a FIFO (named pipe)" ... for messages.
std::string FileKindName(mode_t mode);
// Eight upper-case hex digits.
std::string Hex32(uint32_t value);
// True when every byte of text is below 0x80.
bool IsAscii(const std::string& text);
// value rounded up to a multiple of alignment.
uint64_t AlignUp(uint64_t value, uint32_t alignment);

// A file read piece by piece at any offset.
struct InputFile {
  std::string path;
  FILE* stream = nullptr;
  uint64_t size = 0;
  uint64_t position = 0;  // of the stream, to spare seeks
};
// Opens a regular file; refuses folders, devices and FIFOs.
bool OpenInput(const std::string& path, InputFile& in);
// Exactly `size` bytes from `offset`; a short read is a failure.
bool ReadAt(InputFile& in, uint64_t offset, uint8_t* data, size_t size);
void CloseInput(InputFile& in);

// ---- other programs (tool.cpp) ----------------------------------------------

// The path of an executable program on PATH, or "" when there is none.
std::string FindProgram(const std::string& name);
// Runs program with args (no shell), `input` on its standard input; its
// standard output and error together in `output`, its exit status in
// `status` (-1: killed). False only when it could not be started.
bool RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& input,
             std::string& output, int& status);

// ---- code pages (codepage.cpp) ---------------------------------------------

// Converts UTF-8 text to Windows code page `codepage`; false with a message
// naming the first character it lacks.
bool ToCodePage(const std::string& utf8, int codepage, std::string& out, std::string& problem);
// Text in code page `codepage` as UTF-8; false when the bytes are not text
// of that page.
bool FromCodePage(const std::string& text, int codepage, std::string& utf8);
// Text in code page `codepage` with every character in upper case as
// Unicode maps it (é and É, ж and Ж are one), in UTF-8: names that Windows
// takes for one another in that code page compare equal. False when the
// bytes are not text of that page or this system has no Unicode case table.
bool UpperCaseInCodePage(const std::string& text, int codepage, std::string& out);
// UTF-8 text as UTF-16LE (Windows' own texts, in resources) and back;
// false for bytes that are not valid in the source form.
bool ToUtf16(const std::string& utf8, std::string& utf16, std::string& problem);
bool FromUtf16(const std::string& utf16, std::string& utf8);
// What fixes names and texts in UTF-8, for notes.
extern const char CODEPAGE_ADVICE[];
