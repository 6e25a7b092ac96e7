// A small self-extractor container made in memory for start-up tests: a DOS
// header, NT headers with an entry point, the configuration header at a
// fixed place, the strings block and a one-entry stored ZIP archive.
#pragma once

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "container/container.h"
#include "fake_host.h"

namespace startup_fixture {

constexpr uint32_t kLfanew = 64;
constexpr uint32_t kEntryPoint = 0x1000;
constexpr uint32_t kHeaderAt = 512;       // where the "linker" put the header
constexpr uint32_t kStringsAt = 1024;

inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}
inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = (uint8_t)v;
  b[at + 1] = (uint8_t)(v >> 8);
}
inline void Append(std::vector<uint8_t>& b, const void* p, size_t n) {
  b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n);
}
inline void Append32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}
inline void Append16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}

struct Container {
  std::vector<uint8_t> bytes;
  SfxHeaderRecord header;
};

// The five strings, in their stored order.
struct Strings {
  std::string defaultFolder, skipped, prompt, caption, info;
};

inline std::vector<uint8_t> StringsBlock(const Strings& s) {
  std::vector<uint8_t> b;
  for (const std::string* t : {&s.defaultFolder, &s.skipped, &s.prompt, &s.caption, &s.info}) {
    Append(b, t->data(), t->size());
    b.push_back(0);
  }
  return b;
}

// One stored file "a.txt" holding "hello", then central directory and end record.
inline std::vector<uint8_t> TinyZip(uint32_t at, uint32_t* endRecord) {
  const char name[] = "a.txt";
  const char data[] = "hello";
  uint32_t crc = (uint32_t)crc32(0, (const Bytef*)data, 5);
  std::vector<uint8_t> z;
  Append(z, "PK\3\4", 4);
  Append16(z, 10); Append16(z, 0); Append16(z, 0); Append16(z, 0); Append16(z, 0x21);
  Append32(z, crc); Append32(z, 5); Append32(z, 5); Append16(z, 5); Append16(z, 0);
  Append(z, name, 5);
  Append(z, data, 5);
  uint32_t central = at + (uint32_t)z.size();
  Append(z, "PK\1\2", 4);
  Append16(z, 20); Append16(z, 10); Append16(z, 0); Append16(z, 0); Append16(z, 0);
  Append16(z, 0x21); Append32(z, crc); Append32(z, 5); Append32(z, 5); Append16(z, 5);
  Append16(z, 0); Append16(z, 0); Append16(z, 0); Append16(z, 0); Append32(z, 0);
  Append32(z, at);
  Append(z, name, 5);
  uint32_t centralSize = at + (uint32_t)z.size() - central;
  *endRecord = at + (uint32_t)z.size();
  Append(z, "PK\5\6", 4);
  Append16(z, 0); Append16(z, 0); Append16(z, 1); Append16(z, 1);
  Append32(z, centralSize); Append32(z, central); Append16(z, 0);
  return z;
}

// The CRC of the stub region as the builder computes it.
inline uint32_t RegionCrc(std::vector<uint8_t> b, uint32_t zipOffset, bool skipHeaders) {
  Put32(b, kHeaderAt + 8, 0);
  uint32_t start = skipHeaders ? kLfanew + 248 : 0;
  return (uint32_t)crc32(0, b.data() + start, zipOffset - start);
}

inline Container Make(const Strings& strings, uint32_t flags = 0) {
  Container c;
  std::vector<uint8_t>& b = c.bytes;
  b.assign(kStringsAt, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 60, kLfanew);
  std::memcpy(&b[kLfanew], "PE\0\0", 4);
  Put32(b, kLfanew + 40, kEntryPoint);
  std::vector<uint8_t> block = StringsBlock(strings);
  Append(b, block.data(), block.size());
  uint32_t zipOffset = (uint32_t)b.size();
  uint32_t endRecord = 0;
  std::vector<uint8_t> zip = TinyZip(zipOffset, &endRecord);
  Append(b, zip.data(), zip.size());
  b.resize((b.size() + 511) / 512 * 512, 0);

  SfxHeaderRecord& h = c.header;
  std::memset(&h, 0, sizeof h);
  std::memcpy(h.magic, "QVR\1sfx\2", 8);
  h.zipOffset = zipOffset;
  h.stringsOffset = kStringsAt;
  h.endRecordOffset = endRecord;
  h.totalSize = 5;
  h.flags = flags;
  h.completeMarker = 0xFFFF;
  h.expectedEntryPoint = kEntryPoint;
  std::memcpy(&b[kHeaderAt], &h, sizeof h);
  h.stubCrc = RegionCrc(b, zipOffset, flags & SFX_CRC_SKIPS_HEADERS);
  std::memcpy(&b[kHeaderAt], &h, sizeof h);
  return c;
}

// Writes the file as C:\SFX.EXE and makes the process's header its header,
// as the loader would.
inline void Install(const Container& c, const std::string& root) {
  std::ofstream(root + "/C/SFX.EXE", std::ios::binary)
      .write((const char*)c.bytes.data(), (std::streamsize)c.bytes.size());
  HostSetModulePath("C:\\SFX.EXE");
  SfxHeaderForTests() = c.header;
}

}  // namespace startup_fixture
