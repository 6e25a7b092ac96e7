// PE images: reading the few header fields the builder needs and adding the
// payload section. Offsets are those of the PE/COFF format:
//   DOS header: e_lfanew at 60.
//   NT headers: "PE\0\0", then the 20-byte file header (Machine at +4,
//   NumberOfSections at +6, SizeOfOptionalHeader at +20), then the optional
//   header at +24 (Magic 0x10B for PE32, 0x20B for PE32+).
#include <algorithm>
#include <cstring>

#include "layout/layout.h"

// Eight characters, the full width of a section header's name field; PutSection copies at most 8
// bytes, so the terminating zero is never written into the header.
const char PAYLOAD_SECTION[9] = "_ombrex_";

// Optional-header fields, from the start of the optional header; the same
// in PE32 and PE32+ up to SizeOfHeaders/CheckSum.
enum : uint32_t {
  OPT_MAGIC = 0,
  OPT_ENTRY_POINT = 16,
  OPT_SECTION_ALIGNMENT = 32,
  OPT_FILE_ALIGNMENT = 36,
  OPT_SIZE_OF_IMAGE = 56,
  OPT_SIZE_OF_HEADERS = 60,
  OPT_CHECKSUM = 64,
  // NumberOfRvaAndSizes, then the data directories: 8 bytes each.
  OPT_DIRECTORY_COUNT_PE32 = 92,
  // PE32+ puts these 16 bytes later than PE32, because its stack and heap size fields are 64-bit.
  OPT_DIRECTORY_COUNT_PE32_PLUS = 108,
  OPT_DIRECTORIES_PE32 = 96,
  OPT_DIRECTORIES_PE32_PLUS = 112,
};
// Section header fields.
enum : uint32_t {
  SEC_VIRTUAL_SIZE = 8,
  SEC_VIRTUAL_ADDRESS = 12,
  SEC_RAW_SIZE = 16,
  SEC_RAW_START = 20,
  SEC_CHARACTERISTICS = 36,
};
// Initialised data, discardable, readable.
enum : uint32_t { PAYLOAD_CHARACTERISTICS = 0x00000040u | 0x02000000u | 0x40000000u };


// Clearing the lowest set bit leaves zero only for a single bit, e.g. 512 & 511 = 0; zero itself
// is excluded explicitly.
static bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Resets `pe`, then fills it from the DOS header, file header, optional header and section table
// in that order; each bounds check covers only what the next reads, and any failure is reported
// through Fail.
bool ReadPeImage(const uint8_t* file, size_t size, PeImage& pe) {
  if (size < 64 || file[0] != 'M' || file[1] != 'Z') return Fail("not a Windows executable (no MZ header)");
  pe = PeImage();
  pe.ntHeaders = Get32(file + 60);
  // Widened to 64 bits so that an e_lfanew near 4 GiB cannot wrap around in nt + 24 and pass the
  // size check.
  uint64_t nt = pe.ntHeaders;
  if (nt + 24 > size || std::memcmp(file + nt, "PE\0\0", 4) != 0)
    return Fail("not a Windows executable (no PE header)");
  pe.machine = Get16(file + nt + 4);
  pe.sectionCount = Get16(file + nt + 6);
  uint32_t optionalSize = Get16(file + nt + 20);
  uint64_t opt = nt + 24;
  // The optional header must reach past CheckSum (offset 64, 4 bytes), because checksumAt is later
  // written through.
  if (optionalSize < OPT_CHECKSUM + 4 || opt + optionalSize > size) return Fail("PE optional header is truncated");
  uint16_t magic = Get16(file + opt + OPT_MAGIC);
  if (magic != 0x10B && magic != 0x20B) return Fail("PE optional header has an unknown format");
  pe.pe32Plus = magic == 0x20B;
  // The integrity checks read 248 bytes of NT headers in both formats.
  if (nt + NT_HEADERS_CHECKED > size) return Fail("PE headers are truncated");
  pe.entryPoint = Get32(file + opt + OPT_ENTRY_POINT);
  pe.sectionAlignment = Get32(file + opt + OPT_SECTION_ALIGNMENT);
  pe.fileAlignment = Get32(file + opt + OPT_FILE_ALIGNMENT);
  pe.sizeOfHeaders = Get32(file + opt + OPT_SIZE_OF_HEADERS);
  pe.checksumAt = static_cast<uint32_t>(opt + OPT_CHECKSUM);
  if (!IsPowerOfTwo(pe.fileAlignment) || !IsPowerOfTwo(pe.sectionAlignment) || pe.fileAlignment < 512)
    return Fail("PE alignment values are not usable");
  uint64_t table = opt + optionalSize;
  // Computed in 64 bits so a large section count cannot overflow; an image without sections is
  // refused.
  if (table + static_cast<uint64_t>(pe.sectionCount) * SECTION_HEADER_SIZE > size || pe.sectionCount == 0)
    return Fail("PE section table is truncated");
  pe.sectionTable = static_cast<uint32_t>(table);
  // Starts at the maximum so std::min can lower it; sections with no raw data (raw size 0) never
  // touch it.
  pe.firstRawData = UINT32_MAX;
  for (uint32_t i = 0; i < pe.sectionCount; i++) {
    const uint8_t* s = file + table + i * SECTION_HEADER_SIZE;
    uint32_t rawSize = Get32(s + SEC_RAW_SIZE), rawStart = Get32(s + SEC_RAW_START);
    uint32_t va = Get32(s + SEC_VIRTUAL_ADDRESS), vsize = Get32(s + SEC_VIRTUAL_SIZE);
    if (rawSize > 0) {
      pe.firstRawData = std::min(pe.firstRawData, rawStart);
      pe.rawEnd = std::max<uint32_t>(pe.rawEnd, rawStart + rawSize);
    }
    // Uses the larger of virtual and raw size, rounded to the section alignment: va 0x3000, vsize
    // 0x234, alignment 0x1000 gives 0x4000. The payload section is placed at this address.
    pe.virtualEnd = std::max(pe.virtualEnd, static_cast<uint32_t>(AlignUp(static_cast<uint64_t>(va) +
                                                                               std::max(vsize, rawSize),
                                                                           pe.sectionAlignment)));
  }
  // With no section holding raw data, the first data is taken to follow the headers.
  if (pe.firstRawData == UINT32_MAX) pe.firstRawData = pe.sizeOfHeaders;
  uint32_t directories = pe.pe32Plus ? OPT_DIRECTORIES_PE32_PLUS : OPT_DIRECTORIES_PE32;
  uint32_t count = Get32(file + opt + (pe.pe32Plus ? OPT_DIRECTORY_COUNT_PE32_PLUS : OPT_DIRECTORY_COUNT_PE32));
  // Trusts NumberOfRvaAndSizes only as far as the optional header holds entries: a PE32 header of
  // 224 bytes fits (224 - 96) / 8 = 16.
  if (optionalSize >= directories) count = std::min(count, (optionalSize - directories) / 8);
  else count = 0;
  pe.directories = static_cast<uint32_t>(opt + directories);
  pe.directoryCount = count;
  // The certificate table's entry holds a file offset, not an address.
  if (count > DIRECTORY_CERTIFICATES) {
    pe.certificateAt = Get32(file + pe.directories + DIRECTORY_CERTIFICATES * 8);
    pe.certificateSize = Get32(file + pe.directories + DIRECTORY_CERTIFICATES * 8 + 4);
  }
  return true;
}

uint32_t DirectoryField(const uint8_t* file, const PeImage& pe, uint32_t directory, uint32_t field) {
  if (directory >= pe.directoryCount) return 0;
  return Get32(file + pe.directories + directory * 8 + field * 4);
}

bool RvaToFileOffset(const uint8_t* file, size_t size, const PeImage& pe, uint32_t rva, uint32_t length,
                     uint32_t& offset) {
  // The first section whose memory range holds `rva` decides the answer; later sections are not
  // tried.
  for (const SectionInfo& s : ReadSections(file, size, pe)) {
    uint32_t inMemory = std::max(s.virtualSize, s.rawSize);
    if (rva < s.virtualAddress || rva - s.virtualAddress >= inMemory) continue;
    uint64_t at = static_cast<uint64_t>(rva - s.virtualAddress);
    // Bytes in the zero-filled tail where virtual size exceeds raw size have no file offset, so
    // the call fails.
    if (at + length > s.rawSize || s.rawStart + at + length > size) return false;
    offset = static_cast<uint32_t>(s.rawStart + at);
    return true;
  }
  return false;
}

const char* MachineName(const PeImage& pe) {
  if (pe.machine == 0x8664) return "x86_64";
  if (pe.machine == 0x014C) return "i686";
  return "unknown";
}

bool PutSection(Bytes& image, const PeImage& pe, uint16_t index, const char* name, uint32_t virtualAddress,
                uint32_t rawStart, uint32_t size, uint32_t characteristics) {
  uint32_t entry = pe.sectionTable + index * SECTION_HEADER_SIZE;
  // Only appending a header needs room checks; rewriting an existing index overwrites that header
  // in place.
  if (index == pe.sectionCount) {
    // A new section header must fit in the header area, before the first
    // section's data, over bytes that nothing uses.
    uint32_t limit = std::min(pe.firstRawData, pe.sizeOfHeaders);
    if (entry + SECTION_HEADER_SIZE > limit)
      return Fail("no room for another section header in the executable's headers");
    for (uint32_t i = 0; i < SECTION_HEADER_SIZE; i++) {
      if (image[entry + i] != 0)
        return Fail("the space after the section table is in use; cannot add a section");
    }
  }
  uint8_t* s = image.data() + entry;
  // Zeroing first pads a short name and clears fields this function does not set.
  std::memset(s, 0, SECTION_HEADER_SIZE);
  std::memcpy(s, name, std::min<size_t>(std::strlen(name), 8));
  Put32(s + SEC_VIRTUAL_SIZE, size);
  Put32(s + SEC_VIRTUAL_ADDRESS, virtualAddress);
  // Virtual size stays exact, raw size is rounded: 1000 bytes with 512 alignment become 1024.
  Put32(s + SEC_RAW_SIZE, static_cast<uint32_t>(AlignUp(size, pe.fileAlignment)));
  Put32(s + SEC_RAW_START, rawStart);
  Put32(s + SEC_CHARACTERISTICS, characteristics);
  uint8_t* nt = image.data() + pe.ntHeaders;
  // The count only grows, so rewriting an existing section keeps NumberOfSections.
  Put16(nt + 6, static_cast<uint16_t>(std::max<uint32_t>(pe.sectionCount, index + 1u)));
  // SizeOfImage ends at this section: va 0x5000 with size 0x1234 and alignment 0x1000 gives
  // 0x7000. It is correct only when this section is last in memory.
  Put32(nt + 24 + OPT_SIZE_OF_IMAGE,
        static_cast<uint32_t>(AlignUp(static_cast<uint64_t>(virtualAddress) + size, pe.sectionAlignment)));
  return true;
}

// Writes the 8-byte entry as the address then the size, with no check against directoryCount.
void PutDirectory(Bytes& image, const PeImage& pe, uint32_t directory, uint32_t address, uint32_t size) {
  Put32(image.data() + pe.directories + directory * 8, address);
  Put32(image.data() + pe.directories + directory * 8 + 4, size);
}

bool AddPayloadSection(Bytes& image, const PeImage& pe, uint32_t rawStart, uint32_t payloadSize) {
  // Index sectionCount appends the header; virtualEnd puts the section just after the last one in
  // memory.
  if (!PutSection(image, pe, pe.sectionCount, PAYLOAD_SECTION, pe.virtualEnd, rawStart, payloadSize,
                  PAYLOAD_CHARACTERISTICS))
    return false;
  uint8_t* opt = image.data() + pe.ntHeaders + 24;
  // The PE checksum would have to cover the whole file including stubCrc,
  // which covers the checksum: 0 means "not computed", which Windows accepts
  // for programs.
  Put32(opt + OPT_CHECKSUM, 0);
  return true;
}

std::vector<SectionInfo> ReadSections(const uint8_t* file, size_t size, const PeImage& pe) {
  std::vector<SectionInfo> sections;
  // A section table that runs past the file yields no sections at all rather than a partial list.
  if (pe.sectionTable + static_cast<uint64_t>(pe.sectionCount) * SECTION_HEADER_SIZE > size) return sections;
  for (uint32_t i = 0; i < pe.sectionCount; i++) {
    const uint8_t* s = file + pe.sectionTable + i * SECTION_HEADER_SIZE;
    SectionInfo info;
    // strnlen stops at 8, so a name that fills all 8 bytes with no terminator is still read whole.
    info.name.assign(reinterpret_cast<const char*>(s), strnlen(reinterpret_cast<const char*>(s), 8));
    info.virtualSize = Get32(s + SEC_VIRTUAL_SIZE);
    info.virtualAddress = Get32(s + SEC_VIRTUAL_ADDRESS);
    info.rawSize = Get32(s + SEC_RAW_SIZE);
    info.rawStart = Get32(s + SEC_RAW_START);
    info.characteristics = Get32(s + SEC_CHARACTERISTICS);
    sections.push_back(info);
  }
  return sections;
}
