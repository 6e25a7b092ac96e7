// Reading an input archive and deciding, entry by entry, whether the
// self-extractor can read it.
//
// The stub walks local headers front to back and never looks at the central
// directory, so it needs every size in the local header. The central
// directory is the authority here: it lists the entries and their sizes,
// and each local header is checked against it. Format notes:
//   - Streamed entries (flag bit 3) may carry zero sizes and CRC in the
//     local header and put them in a data descriptor after the data (12 or
//     16 bytes, 20 or 24 with ZIP64). The real values are in the central
//     directory, so the local header is rewritten with them and the
//     descriptor dropped. An encrypted streamed entry keeps bit 3, because
//     its password check byte is the time's high byte only while bit 3 is
//     set; it gets a 16-byte descriptor with signature, which the stub skips.
//   - A streamed local header may carry a ZIP64 extra field (id 1) with
//     placeholder sizes; it is dropped with the descriptor.
//   - Bytes in front of the archive (an archive that is itself appended to
//     something) are allowed: offsets are taken relative to where the
//     central directory really is, as ZIP tools do.
#include <cstring>

#include "builder.h"
#include "extract/records.h"

enum : uint32_t {
  LOCAL_SIZE = 30,        // signature and the 26-byte local header
  CENTRAL_SIZE = 46,      // signature and the 42-byte central header
  END_SIZE = 22,          // signature and the 18-byte end record
  ZIP64_LOCATOR_SIZE = 20,
  EXTRA_ZIP64 = 0x0001,
  FLAG_STRONG_ENCRYPTION = 0x0040,
  FLAG_UTF8_NAME = 0x0800,
  FLAG_MASKED_HEADERS = 0x2000,
};
static const uint8_t LOCAL_SIG[4] = {'P', 'K', 3, 4};
static const uint8_t CENTRAL_SIG[4] = {'P', 'K', 1, 2};
static const uint8_t END_SIG[4] = {'P', 'K', 5, 6};
static const uint8_t ZIP64_LOCATOR_SIG[4] = {'P', 'K', 6, 7};

static bool IsAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

static bool EntryFail(const std::string& name, const std::string& reason) {
  return Fail("entry " + Quoted(name) + ": " + reason);
}

// The end record: the last "PK\5\6" whose comment ends inside the file.
static bool FindEndRecord(const Bytes& in, uint64_t& at) {
  if (in.size() < END_SIZE) return Fail("not a ZIP archive (too short for an end record)");
  uint64_t lowest = in.size() > END_SIZE + 0xFFFF ? in.size() - END_SIZE - 0xFFFF : 0;
  for (uint64_t p = in.size() - END_SIZE + 1; p-- > lowest;) {
    if (std::memcmp(in.data() + p, END_SIG, 4) == 0 && p + END_SIZE + Get16(in.data() + p + 20) <= in.size()) {
      at = p;
      return true;
    }
  }
  return Fail("not a ZIP archive, or a truncated one (no end-of-central-directory record)");
}

// Extra fields are a list of (id, length, data); ZIP64 (id 1) is removed.
static bool WithoutZip64(const uint8_t* extra, size_t size, Bytes& out, bool& hadZip64) {
  out.clear();
  hadZip64 = false;
  size_t at = 0;
  while (at + 4 <= size) {
    uint16_t id = Get16(extra + at), length = Get16(extra + at + 2);
    if (at + 4 + length > size) break;
    if (id == EXTRA_ZIP64)
      hadZip64 = true;
    else
      out.insert(out.end(), extra + at, extra + at + 4 + length);
    at += 4 + length;
  }
  // A malformed tail is kept as it is: the stub skips the extra field whole.
  out.insert(out.end(), extra + at, extra + size);
  return true;
}

std::string EntryNameProblem(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (name.size() > MAX_ENTRY_NAME)
    return "the name is " + std::to_string(name.size()) + " bytes long; the self-extractor reads at most " +
           std::to_string(MAX_ENTRY_NAME);
  if (name[0] == '/' || name[0] == '\\') return "absolute path (leading separator), would land outside the target folder";
  if (name.find(':') != std::string::npos)
    return "':' in the name (a drive letter or a stream name), would land outside the target folder";
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part == "..") return "'..' component, would land outside the target folder";
    // Windows opens a device for these names whatever the extension or
    // trailing blanks: "nul.txt" and "CON " are the devices.
    std::string base = part.substr(0, part.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    bool device = base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" ||
                  (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
                   base[3] >= '1' && base[3] <= '9');
    if (device) return "'" + part + "' is a Windows device name";
    start = end + 1;
  }
  return "";
}

static bool ReadEntry(const Bytes& in, uint64_t base, uint64_t centralStart, const uint8_t* c, ZipEntry& e) {
  uint16_t flags = Get16(c + 8), method = Get16(c + 10);
  uint32_t crc = Get32(c + 16), packed = Get32(c + 20), size = Get32(c + 24);
  uint16_t nameLength = Get16(c + 28), extraLength = Get16(c + 30), commentLength = Get16(c + 32);
  uint32_t localOffset = Get32(c + 42);
  e.name.assign(reinterpret_cast<const char*>(c + CENTRAL_SIZE), nameLength);
  const uint8_t* centralExtra = c + CENTRAL_SIZE + nameLength;

  bool zip64 = false;
  WithoutZip64(centralExtra, extraLength, e.centralExtra, zip64);
  if (zip64 || packed == UINT32_MAX || size == UINT32_MAX || localOffset == UINT32_MAX)
    return EntryFail(e.name, "uses ZIP64 (4 GiB or more), which the self-extractor cannot read");
  e.centralExtra.assign(centralExtra, centralExtra + extraLength);
  e.comment.assign(centralExtra + extraLength, centralExtra + extraLength + commentLength);
  e.versionMadeBy = Get16(c + 4);
  e.internalAttributes = Get16(c + 36);
  e.externalAttributes = Get32(c + 38);

  std::string problem = EntryNameProblem(e.name);
  if (!problem.empty()) return EntryFail(e.name, problem);
  if (method != 0 && method != 8)
    return EntryFail(e.name, "compression method " + std::to_string(method) +
                                 "; the self-extractor reads stored (0) and deflated (8) entries only");
  if (flags & (FLAG_STRONG_ENCRYPTION | FLAG_MASKED_HEADERS))
    return EntryFail(e.name, "strong encryption; the self-extractor reads traditional ZIP encryption only");

  // The local header, which is what the stub reads.
  uint64_t local = base + localOffset;
  if (local + LOCAL_SIZE > centralStart || std::memcmp(in.data() + local, LOCAL_SIG, 4) != 0)
    return EntryFail(e.name, "local header missing at the offset the central directory gives");
  const uint8_t* l = in.data() + local;
  uint16_t localFlags = Get16(l + 6);
  uint16_t localNameLength = Get16(l + 26), localExtraLength = Get16(l + 28);
  uint64_t dataStart = local + LOCAL_SIZE + localNameLength + localExtraLength;
  if (dataStart + packed > centralStart) return EntryFail(e.name, "entry data runs past the central directory (truncated?)");
  if (localNameLength != nameLength || std::memcmp(l + LOCAL_SIZE, e.name.data(), nameLength) != 0)
    return EntryFail(e.name, "the local header names a different file than the central directory");
  if (Get16(l + 8) != method) return EntryFail(e.name, "local header and central directory disagree on the method");

  e.versionNeeded = Get16(l + 4);
  e.flags = localFlags;
  e.method = method;
  e.time = Get16(l + 10);
  e.date = Get16(l + 12);
  e.crc = crc;
  e.compressedSize = packed;
  e.uncompressedSize = size;
  e.data = in.data() + dataStart;
  bool localZip64 = false;
  WithoutZip64(l + LOCAL_SIZE + localNameLength, localExtraLength, e.localExtra, localZip64);
  // Without its ZIP64 field a streamed entry needs no more than version 2.0.
  if (localZip64 && e.versionNeeded == 45) e.versionNeeded = 20;

  if (localFlags & ENTRY_FLAG_DESCRIPTOR) {
    bool sizesInPlace = Get32(l + 14) == crc && Get32(l + 18) == packed && Get32(l + 22) == size;
    if (localFlags & ENTRY_FLAG_ENCRYPTED) {
      e.keepsDescriptor = true;
      e.rewritten = !sizesInPlace;
    } else {
      e.flags = static_cast<uint16_t>(localFlags & ~ENTRY_FLAG_DESCRIPTOR);
      e.rewritten = true;
    }
  } else {
    if (localZip64 || Get32(l + 18) == UINT32_MAX || Get32(l + 22) == UINT32_MAX)
      return EntryFail(e.name, "uses ZIP64 (4 GiB or more), which the self-extractor cannot read");
    if (Get32(l + 14) != crc || Get32(l + 18) != packed || Get32(l + 22) != size)
      return EntryFail(e.name, "local header and central directory disagree on the CRC or the sizes");
    e.localExtra.assign(l + LOCAL_SIZE + localNameLength, l + LOCAL_SIZE + localNameLength + localExtraLength);
  }
  if ((e.flags & ENTRY_FLAG_ENCRYPTED) != (flags & ENTRY_FLAG_ENCRYPTED))
    return EntryFail(e.name, "local header and central directory disagree on encryption");

  // The stub skips nothing after a folder entry with data; its data would be
  // read as the next record.
  char last = e.name.back();
  if ((last == '/' || last == '\\') && size != 0)
    return EntryFail(e.name, "a folder entry that holds data");
  return true;
}

bool ReadArchive(const Bytes& in, ZipArchive& archive) {
  archive = ZipArchive();
  uint64_t end = 0;
  if (!FindEndRecord(in, end)) return false;
  const uint8_t* r = in.data() + end;
  uint16_t thisDisk = Get16(r + 4), centralDisk = Get16(r + 6);
  uint16_t onDisk = Get16(r + 8), total = Get16(r + 10);
  uint32_t centralSize = Get32(r + 12), centralOffset = Get32(r + 16);
  if (end >= ZIP64_LOCATOR_SIZE && std::memcmp(in.data() + end - ZIP64_LOCATOR_SIZE, ZIP64_LOCATOR_SIG, 4) == 0)
    return Fail("the archive uses ZIP64 (4 GiB or 65535 entries or more), which the self-extractor cannot read");
  if (total == 0xFFFF || centralSize == UINT32_MAX || centralOffset == UINT32_MAX)
    return Fail("the archive uses ZIP64 (4 GiB or 65535 entries or more), which the self-extractor cannot read");
  if (thisDisk != 0 || centralDisk != 0 || onDisk != total)
    return Fail("the archive is split over several disks or files; join it into one archive first");
  if (static_cast<uint64_t>(centralSize) > end)
    return Fail("the central directory lies outside the file (truncated archive?)");
  uint64_t centralStart = end - centralSize;
  if (centralOffset > centralStart) return Fail("the central directory lies outside the file (truncated archive?)");
  uint64_t base = centralStart - centralOffset;  // bytes in front of the archive
  archive.comment.assign(r + END_SIZE, r + END_SIZE + Get16(r + 20));

  uint64_t at = centralStart;
  for (uint32_t i = 0; i < total; i++) {
    if (at + CENTRAL_SIZE > end || std::memcmp(in.data() + at, CENTRAL_SIG, 4) != 0)
      return Fail("central directory record " + std::to_string(i + 1) + " of " + std::to_string(total) +
                  " is missing or damaged");
    const uint8_t* c = in.data() + at;
    uint64_t length = CENTRAL_SIZE + static_cast<uint64_t>(Get16(c + 28)) + Get16(c + 30) + Get16(c + 32);
    if (at + length > end)
      return Fail("central directory record " + std::to_string(i + 1) + " runs past the end record");
    ZipEntry e;
    if (!ReadEntry(in, base, centralStart, c, e)) return false;
    archive.totalSize += e.uncompressedSize;
    archive.rewrittenCount += e.rewritten ? 1 : 0;
    if (archive.utf8Name.empty() && (e.flags & FLAG_UTF8_NAME) && !IsAscii(e.name)) archive.utf8Name = e.name;
    archive.encrypted = archive.encrypted || (e.flags & ENTRY_FLAG_ENCRYPTED);
    archive.entries.push_back(std::move(e));
    at += length;
  }
  if (at != end) return Fail("the central directory does not end where the end record begins");
  if (archive.totalSize > UINT32_MAX)
    return Fail("the entries add up to 4 GiB or more uncompressed; the self-extractor counts in 32 bits");
  return true;
}
