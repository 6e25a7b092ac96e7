// The self-extractor's layout: the header and strings block the stub reads,
// and the PE image the payload section is added to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/base.h"

// ---- the self-extractor header and strings (layout.cpp) --------------------

// Byte offsets of the header fields and the header's size; taken from the
// stub's own definition of the header so both always agree.
extern const size_t HEADER_SIZE, HEADER_STUB_CRC, HEADER_ZIP_OFFSET,
    HEADER_STRINGS_OFFSET, HEADER_END_RECORD_OFFSET, HEADER_TOTAL_SIZE,
    HEADER_FLAGS, HEADER_RESERVED32, HEADER_COMPLETE_MARKER,
    HEADER_EXPECTED_ENTRY_POINT;
// The number of disks of a spanned set, for inspect: kept in a reserved
// 16-bit field, which the self-extractor does not read.
extern const size_t HEADER_DISK_COUNT;
extern const uint8_t HEADER_MAGIC[8];
// NT headers as the integrity checks see them: 248 bytes from e_lfanew,
// AddressOfEntryPoint at 40. The same numbers hold for PE32+ files.
enum : uint32_t { NT_HEADERS_CHECKED = 248, NT_ENTRY_POINT = 40 };

struct FlagName {
  uint32_t bit;
  const char* name;
};
extern const FlagName FLAG_NAMES[];
extern const size_t FLAG_NAME_COUNT;

// The four strings the packager chooses; the second string of the block is
// always stored empty.
struct SfxTexts {
  std::string defaultFolder, startupPrompt, caption, infoText;
};
// Checks every string against its room and for ZIP record signatures, then
// lays out the block of five NUL-terminated strings.
bool MakeStringsBlock(const SfxTexts& texts, Bytes& block);
extern const size_t STRINGS_BLOCK_MAX;

// CRC of the stub region [start, zipOffset) with the 4 stubCrc bytes of the
// header at `headerAt` counted as zero; start is 0, or e_lfanew + 248 with
// SFX_CRC_SKIPS_HEADERS. False when the region is not inside `file`.
bool StubRegionCrc(const uint8_t* file, size_t size, size_t headerAt, uint32_t zipOffset,
                   bool skipHeaders, uint32_t& crc);

// ---- PE images (pe.cpp) ----------------------------------------------------

struct PeImage {
  uint32_t ntHeaders = 0;       // e_lfanew
  bool pe32Plus = false;
  uint16_t sectionCount = 0;
  uint32_t sectionTable = 0;    // file offset of the first section header
  uint32_t fileAlignment = 0;
  uint32_t sectionAlignment = 0;
  uint32_t sizeOfHeaders = 0;
  uint32_t entryPoint = 0;      // AddressOfEntryPoint
  uint32_t firstRawData = 0;    // lowest PointerToRawData of any section
  uint32_t rawEnd = 0;          // end of the last section's raw data
  uint32_t virtualEnd = 0;      // end of the last section in memory, aligned
  uint16_t machine = 0;
};
enum : uint32_t { SECTION_HEADER_SIZE = 40 };
extern const char PAYLOAD_SECTION[9];  // "_ombrex_"

bool ReadPeImage(const uint8_t* file, size_t size, PeImage& pe);
// The name of the architecture: "x86_64", "i686" or "unknown".
const char* MachineName(const PeImage& pe);
// Adds the payload section as the last section of `image` (the stub copy,
// already padded to `rawStart`): section header, NumberOfSections,
// SizeOfImage; clears the PE CheckSum, which no longer fits the file.
bool AddPayloadSection(Bytes& image, const PeImage& pe, uint32_t rawStart, uint32_t payloadSize);
// The section headers of a finished file, for inspect and tests.
struct SectionInfo {
  std::string name;
  uint32_t virtualSize, virtualAddress, rawSize, rawStart, characteristics;
};
std::vector<SectionInfo> ReadSections(const uint8_t* file, size_t size, const PeImage& pe);

