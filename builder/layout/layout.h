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
  uint32_t checksumAt = 0;      // file offset of the optional header's CheckSum
  uint32_t directories = 0;     // file offset of the data directories
  uint32_t directoryCount = 0;  // how many of them the optional header holds
  // The certificate table (a signature): file offset and size, 0 when the
  // file is not signed.
  uint32_t certificateAt = 0, certificateSize = 0;
};
enum : uint32_t { SECTION_HEADER_SIZE = 40 };
// Data directories: 8 bytes each, an address (RVA) and a size; the
// certificate table's holds a file offset instead of an address.
enum : uint32_t { DIRECTORY_RESOURCES = 2, DIRECTORY_CERTIFICATES = 4 };
extern const char PAYLOAD_SECTION[9];  // "_ombrex_"

bool ReadPeImage(const uint8_t* file, size_t size, PeImage& pe);
// Field 0 (address) or 1 (size) of a data directory; 0 when absent.
uint32_t DirectoryField(const uint8_t* file, const PeImage& pe, uint32_t directory, uint32_t field);
void PutDirectory(Bytes& image, const PeImage& pe, uint32_t directory, uint32_t address, uint32_t size);
// The file offset of `length` bytes at an RVA, when a section's raw data
// hold them all.
bool RvaToFileOffset(const uint8_t* file, size_t size, const PeImage& pe, uint32_t rva, uint32_t length,
                     uint32_t& offset);
// Writes section header `index` (the next one after the table when it is
// sectionCount, over 40 zero bytes of the header area): its raw size is
// `size` rounded up to the file alignment; NumberOfSections and SizeOfImage
// follow it.
bool PutSection(Bytes& image, const PeImage& pe, uint16_t index, const char* name, uint32_t virtualAddress,
                uint32_t rawStart, uint32_t size, uint32_t characteristics);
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


// ---- resources (resources.cpp, resource_kinds.cpp) -------------------------

// Resource types.
enum : uint16_t { RESOURCE_ICON = 3, RESOURCE_ICON_GROUP = 14, RESOURCE_VERSION = 16, RESOURCE_MANIFEST = 24 };
// US English, the language the builder writes its resources in.
enum : uint16_t { RESOURCE_LANGUAGE = 0x0409 };
struct Resource {
  uint16_t type, id, language;
  Bytes data;
};
// The numbered resources of an image (none when it has no resource tree);
// refuses names, which the builder does not write again.
bool ReadResources(const uint8_t* file, size_t size, const PeImage& pe, std::vector<Resource>& resources);
// Writes `resources` as the image's resource section, ".rsrc": in place of
// the last section when that holds the image's resources (the stub's own,
// which the linker puts last), else as a new last section; points the
// resource directory at it and reads `pe` again.
bool PlaceResources(Bytes& image, PeImage& pe, const std::vector<Resource>& resources);

// The application manifest: the execution level asked for (asInvoker,
// highestAvailable or requireAdministrator) and the Windows versions from
// Vista to 11 the program is known to run on.
extern const char* const EXECUTION_LEVELS[3];
Bytes MakeManifest(const std::string& level);
// The requestedExecutionLevel of a manifest, or "" when it names none.
std::string ManifestLevel(const Bytes& manifest);
// How many supportedOS entries a manifest holds.
size_t ManifestSupportedOsCount(const Bytes& manifest);

// The version resource: string fields by their key, and the numbers of
// FileVersion and ProductVersion in its fixed part.
extern const char* const VERSION_KEYS[7];
struct VersionField {
  std::string key, value;  // value in UTF-8
};
// KEY=VALUE with a known key (any case); the key as VERSION_KEYS spells it.
bool ParseVersionField(const std::string& text, VersionField& field);
bool MakeVersionInfo(const std::vector<VersionField>& fields, Bytes& resource);
// The string fields of a version resource, in UTF-8, and its fixed file
// version ("1.2.3.4"); false when it is not one.
bool ReadVersionInfo(const Bytes& resource, std::vector<VersionField>& fields, std::string& fileVersion);

// An .ico file as resources: an icon (type 3) per image, numbered from 1,
// and the group (type 14, id 1) that lists them. Refuses a file that is not
// an icon, naming what is wrong.
bool IconResources(const Bytes& ico, std::vector<Resource>& resources);
// The images a group lists, "16x16 32-bit" and so on.
std::vector<std::string> IconGroupSizes(const Bytes& group);
