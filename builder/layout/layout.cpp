// The self-extractor header and strings block as the stub reads them. The
// field offsets and limits come from the stub's own definitions, so the
// builder cannot drift from what the stub expects.
#include <algorithm>
#include <cstddef>

#include "layout/layout.h"
#include "container/container.h"

const size_t HEADER_SIZE = sizeof(SfxHeaderRecord);
const size_t HEADER_STUB_CRC = offsetof(SfxHeaderRecord, stubCrc);
const size_t HEADER_ZIP_OFFSET = offsetof(SfxHeaderRecord, zipOffset);
const size_t HEADER_STRINGS_OFFSET = offsetof(SfxHeaderRecord, stringsOffset);
const size_t HEADER_END_RECORD_OFFSET = offsetof(SfxHeaderRecord, endRecordOffset);
const size_t HEADER_TOTAL_SIZE = offsetof(SfxHeaderRecord, totalSize);
const size_t HEADER_FLAGS = offsetof(SfxHeaderRecord, flags);
const size_t HEADER_RESERVED32 = offsetof(SfxHeaderRecord, reserved32);
const size_t HEADER_COMPLETE_MARKER = offsetof(SfxHeaderRecord, completeMarker);
const size_t HEADER_DISK_COUNT = offsetof(SfxHeaderRecord, reserved40);
const size_t HEADER_EXPECTED_ENTRY_POINT = offsetof(SfxHeaderRecord, expectedEntryPoint);
const uint8_t HEADER_MAGIC[8] = {'Q', 'V', 'R', 0x01, 's', 'f', 'x', 0x02};
const size_t STRINGS_BLOCK_MAX = SFX_STRINGS_MAX;

const FlagName FLAG_NAMES[] = {
    {SFX_OVERWRITE, "SFX_OVERWRITE"},
    {SFX_CUSTOM_CAPTION, "SFX_CUSTOM_CAPTION"},
    {SFX_ASK_PASSWORD, "SFX_ASK_PASSWORD"},
    {SFX_AUTO_UNZIP, "SFX_AUTO_UNZIP"},
    {SFX_CRC_SKIPS_HEADERS, "SFX_CRC_SKIPS_HEADERS"},
    {SFX_SPANNED, "SFX_SPANNED"},
    {SFX_SPANNED_EXE, "SFX_SPANNED_EXE"},
    {SFX_CAPTION_AS_TITLE, "SFX_CAPTION_AS_TITLE"},
    {SFX_PROMPT_CHOICE, "SFX_PROMPT_CHOICE"},
    {SFX_PROMPT_OKCANCEL, "SFX_PROMPT_OKCANCEL"},
    {SFX_EXIT_CODES, "SFX_EXIT_CODES"},
    {SFX_EXPAND_FOLDER, "SFX_EXPAND_FOLDER"},
};
const size_t FLAG_NAME_COUNT = sizeof FLAG_NAMES / sizeof FLAG_NAMES[0];

// Each string with its room in the stub: the buffer it is copied into, less
// the terminating zero.
struct StringRoom {
  const char* option;
  const std::string SfxTexts::*field;
  size_t room;
};
static const StringRoom STRING_ROOMS[] = {
    {"--default-folder", &SfxTexts::defaultFolder, PATH_BUFFER - 1},
    {"--prompt", &SfxTexts::startupPrompt, PROMPT_BUFFER - 1},
    {"--caption", &SfxTexts::caption, CAPTION_BUFFER - 1},
    {"--info", &SfxTexts::infoText, INFO_TEXT_BUFFER - 1},
};

bool MakeStringsBlock(const SfxTexts& texts, Bytes& block) {
  for (const StringRoom& s : STRING_ROOMS) {
    const std::string& text = texts.*s.field;
    if (text.size() > s.room)
      return Fail(std::string(s.option) + ": " + std::to_string(text.size()) +
                  " bytes, but the self-extractor has room for " + std::to_string(s.room));
    if (text.find('\0') != std::string::npos)
      return Fail(std::string(s.option) + ": the text contains a zero byte");
    // No ZIP record signature may occur before the archive: tools that look
    // for the first local header from the front would start there.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    size_t at = FindRecordSignature(bytes, text.size());
    if (at != NOT_FOUND)
      return Fail(std::string(s.option) + ": the text contains the ZIP record signature " +
                  SignatureName(bytes + at) + " at byte " + std::to_string(at) +
                  ", which may not occur before the archive");
  }
  block.clear();
  AppendText(block, texts.defaultFolder);
  block.push_back(0);
  block.push_back(0);  // the string the stub skips, always empty
  AppendText(block, texts.startupPrompt);
  block.push_back(0);
  AppendText(block, texts.caption);
  block.push_back(0);
  AppendText(block, texts.infoText);
  block.push_back(0);
  if (block.size() > STRINGS_BLOCK_MAX)
    return Fail("the strings take " + std::to_string(block.size()) +
                " bytes with their terminators, but the self-extractor has room for " +
                std::to_string(STRINGS_BLOCK_MAX) + "; shorten --prompt or --info");
  return true;
}

bool StubRegionCrc(const uint8_t* file, size_t size, size_t headerAt, uint32_t zipOffset,
                   bool skipHeaders, uint32_t& crc) {
  if (zipOffset > size || headerAt + HEADER_SIZE > zipOffset || size < 64) return false;
  size_t start = 0;
  if (skipHeaders) start = static_cast<size_t>(Get32(file + 60)) + NT_HEADERS_CHECKED;
  if (start > zipOffset) return false;
  // The region with the stubCrc field as zero: CRC up to the field, four
  // zero bytes, then the rest. The field may lie before the start.
  size_t field = headerAt + HEADER_STUB_CRC;
  static const uint8_t zeros[4] = {};
  uint32_t c = 0;
  for (size_t at = start; at < zipOffset;) {
    if (at >= field && at < field + 4) {
      c = Crc32(zeros, 1, c);
      at++;
      continue;
    }
    size_t end = at < field ? std::min<size_t>(field, zipOffset) : zipOffset;
    c = Crc32(file + at, end - at, c);
    at = end;
  }
  crc = c;
  return true;
}
