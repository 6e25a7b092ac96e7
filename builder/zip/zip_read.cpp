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
#include <algorithm>
#include <cstring>

#include "zip/zip.h"
#include "extract/names.h"
#include "zip/zip_format.h"

enum : uint32_t {
  EXTRA_ZIP64 = 0x0001,
  EXTRA_UNICODE_PATH = 0x7075,  // version 1, CRC-32 of the name field, the name in UTF-8:
  UNICODE_PATH_VERSION = 0,     // offsets in the field's data
  UNICODE_PATH_CRC = 1,
  UNICODE_PATH_NAME = 5,
  SYSTEM_UNIX = 3,              // of "version made by": names are the bytes the system had,
  SYSTEM_MACOS = 19,            // nowadays UTF-8
  FLAG_STRONG_ENCRYPTION = 0x0040,
  FLAG_UTF8_NAME = 0x0800,
  FLAG_MASKED_HEADERS = 0x2000,
};
static bool EntryFail(const std::string& name, const std::string& reason) {
  return Fail("entry " + Quoted(name) + ": " + reason);
}

// The end record: the last "PK\5\6" whose comment ends inside the file.
// `tail` receives the file's last bytes, where the end record must lie.
static bool FindEndRecord(InputFile& in, Bytes& tail, uint64_t& tailAt, uint64_t& at) {
  if (in.size < END_SIZE) return Fail("not a ZIP archive (too short for an end record)");
  tailAt = in.size > END_SIZE + 0xFFFF ? in.size - END_SIZE - 0xFFFF : 0;
  tail.resize(static_cast<size_t>(in.size - tailAt));
  if (!ReadAt(in, tailAt, tail.data(), tail.size())) return false;
  for (size_t p = tail.size() - END_SIZE + 1; p-- > 0;) {
    if (std::memcmp(tail.data() + p, END_SIGNATURE, SIGNATURE_SIZE) == 0 &&
        p + END_SIZE + Get16(tail.data() + p + END_COMMENT_LENGTH) <= tail.size()) {
      at = tailAt + p;
      return true;
    }
  }
  return Fail("not a ZIP archive, or a truncated one (no end-of-central-directory record)");
}

// The field of an extra field list that starts at `at`, when a whole one
// does: its id, where its data start and their length.
static bool ExtraFieldAt(const uint8_t* extra, size_t size, size_t at, uint16_t& id, const uint8_t*& data,
                         uint16_t& length) {
  if (at + EXTRA_HEADER_SIZE > size) return false;
  id = Get16(extra + at + EXTRA_ID);
  length = Get16(extra + at + EXTRA_LENGTH);
  data = extra + at + EXTRA_HEADER_SIZE;
  return at + EXTRA_HEADER_SIZE + length <= size;
}

// The fields of one id removed from an extra field list.
static void WithoutExtra(const uint8_t* extra, size_t size, uint16_t without, Bytes& out, bool& had) {
  out.clear();
  had = false;
  size_t at = 0;
  uint16_t id = 0, length = 0;
  for (const uint8_t* data = nullptr; ExtraFieldAt(extra, size, at, id, data, length); at += EXTRA_HEADER_SIZE + length) {
    if (id == without)
      had = true;
    else
      out.insert(out.end(), extra + at, data + length);
  }
  // A malformed tail is kept as it is: the stub skips the extra field whole.
  out.insert(out.end(), extra + at, extra + size);
}

static void WithoutZip64(const uint8_t* extra, size_t size, Bytes& out, bool& hadZip64) {
  WithoutExtra(extra, size, EXTRA_ZIP64, out, hadZip64);
}

// The entry's name in UTF-8 when the archive gives it so and it is not
// plain ASCII, else "": from the Unicode path field (when its CRC matches
// the name it stands for), or the name itself when it is flagged UTF-8 or
// was made on a system that names files in UTF-8 and is valid UTF-8 (zip on
// Linux stores "café.txt" so, without the flag).
static std::string Utf8Name(const ZipEntry& e, uint16_t flags, const uint8_t* extra, size_t size) {
  uint16_t id = 0, length = 0;
  const uint8_t* data = nullptr;
  for (size_t at = 0; ExtraFieldAt(extra, size, at, id, data, length); at += EXTRA_HEADER_SIZE + length) {
    if (id == EXTRA_UNICODE_PATH && length > UNICODE_PATH_NAME && data[UNICODE_PATH_VERSION] == 1 &&
        Get32(data + UNICODE_PATH_CRC) == Crc32(reinterpret_cast<const uint8_t*>(e.name.data()), e.name.size())) {
      std::string name(reinterpret_cast<const char*>(data + UNICODE_PATH_NAME), length - UNICODE_PATH_NAME);
      if (IsUtf8Beyond7Bit(name)) return name;
    }
  }
  unsigned system = e.versionMadeBy >> 8;
  bool utf8 = (flags & FLAG_UTF8_NAME) || system == SYSTEM_UNIX || system == SYSTEM_MACOS;
  return utf8 && IsUtf8Beyond7Bit(e.name) ? e.name : "";
}

// Names given in UTF-8 converted to the code page: the UTF-8 flag and the
// Unicode path fields go, so every ZIP tool reads the converted name.
static bool ConvertNames(ZipArchive& archive, int codepage) {
  for (ZipEntry& e : archive.entries) {
    if (e.utf8Name.empty()) continue;
    if (!codepage) {
      if (archive.utf8Name.empty()) archive.utf8Name = e.utf8Name;
      continue;
    }
    std::string problem;
    if (!ToCodePage(e.utf8Name, codepage, e.name, problem)) return EntryFail(e.utf8Name, problem);
    e.flags = static_cast<uint16_t>(e.flags & ~FLAG_UTF8_NAME);
    bool had = false;
    Bytes kept;
    WithoutExtra(e.localExtra.data(), e.localExtra.size(), EXTRA_UNICODE_PATH, kept, had);
    e.localExtra = kept;
    WithoutExtra(e.centralExtra.data(), e.centralExtra.size(), EXTRA_UNICODE_PATH, kept, had);
    e.centralExtra = kept;
  }
  return true;
}

// A Unix tool stores a link (zip -y, bsdtar by default) as an entry whose
// data are the target's path and whose Unix mode, in the upper half of the
// external attributes, is S_IFLNK. unzip and bsdtar make a link of it; the
// program, which knows no modes, would write a file of that text.
static bool IsSymbolicLink(const ZipEntry& e) {
  unsigned system = e.versionMadeBy >> 8;
  uint32_t mode = e.externalAttributes >> 16;
  return (system == SYSTEM_UNIX || system == SYSTEM_MACOS) && (mode & 0170000) == 0120000;
}

const char* MethodName(uint16_t method) {
  static const std::pair<uint16_t, const char*> NAMES[] = {
      {METHOD_STORED, "stored"}, {METHOD_DEFLATED, "deflate"}, {METHOD_DEFLATE64, "Deflate64"},
      {METHOD_BZIP2, "bzip2"},   {METHOD_LZMA, "LZMA"},        {METHOD_ZSTANDARD, "Zstandard"},
      {METHOD_XZ, "xz"},         {METHOD_PPMD, "PPMd"},        {METHOD_AES, "AES encryption"}};
  for (const auto& [number, name] : NAMES) {
    if (number == method) return name;
  }
  return nullptr;
}

std::string MethodProblem(uint16_t method) {
  std::string text = "compression method " + std::to_string(method);
  if (MethodName(method)) text += std::string(" (") + MethodName(method) + ")";
  text += ", which the self-extractor cannot read (it reads stored and deflated entries); ";
  if (method == METHOD_AES)
    return text + "re-create the archive with traditional ZIP encryption (zip -e, or 7z a -tzip -mem=ZipCrypto)";
  return text + "re-create the archive with ordinary deflate (zip, or 7z a -tzip -mm=Deflate)";
}

static uint64_t Get64(const uint8_t* p) { return Get32(p) | static_cast<uint64_t>(Get32(p + 4)) << 32; }

// The 64-bit values a ZIP64 field (id 1) holds for the header fields that
// are saturated, in their order: uncompressed size, compressed size, local
// header offset. False when the field is missing or too short for them.
static bool Zip64Values(const uint8_t* extra, size_t size, uint64_t& uncompressed, uint64_t& compressed,
                        uint64_t* offset) {
  bool wantSize = uncompressed == UINT32_MAX, wantPacked = compressed == UINT32_MAX;
  bool wantOffset = offset && *offset == UINT32_MAX;
  if (!wantSize && !wantPacked && !wantOffset) return true;
  uint16_t id = 0, length = 0;
  const uint8_t* value = nullptr;
  for (size_t at = 0; ExtraFieldAt(extra, size, at, id, value, length); at += EXTRA_HEADER_SIZE + length) {
    if (id == EXTRA_ZIP64) {
      size_t needed = 8 * ((wantSize ? 1 : 0) + (wantPacked ? 1 : 0) + (wantOffset ? 1 : 0));
      if (length < needed) return false;
      if (wantSize) uncompressed = Get64(value), value += 8;
      if (wantPacked) compressed = Get64(value), value += 8;
      if (wantOffset) *offset = Get64(value);
      return true;
    }
  }
  return false;
}

std::string SizeLimitProblem(uint64_t bytes) {
  return std::to_string(bytes) + " bytes; the self-extractor counts in 32 bits, so it holds less than 4 GiB";
}

std::string TotalSizeProblem(uint64_t bytes, const std::string& largest, uint64_t largestSize) {
  return SizeLimitProblem(bytes) + " (the largest: " + Quoted(largest) + ", " + std::to_string(largestSize) + " bytes)";
}

static bool ReadEntry(InputFile& in, uint64_t base, uint64_t centralStart, const Bytes& c, ZipEntry& e) {
  uint16_t flags = Get16(&c[CENTRAL_FLAGS]), method = Get16(&c[CENTRAL_METHOD]);
  uint32_t crc = Get32(&c[CENTRAL_CRC]), packed = Get32(&c[CENTRAL_COMPRESSED_SIZE]);
  uint32_t size = Get32(&c[CENTRAL_UNCOMPRESSED_SIZE]);
  uint16_t nameLength = Get16(&c[CENTRAL_NAME_LENGTH]), extraLength = Get16(&c[CENTRAL_EXTRA_LENGTH]);
  uint16_t commentLength = Get16(&c[CENTRAL_COMMENT_LENGTH]);
  uint32_t localOffset = Get32(&c[CENTRAL_LOCAL_OFFSET]);
  e.name.assign(reinterpret_cast<const char*>(&c[CENTRAL_SIZE]), nameLength);
  const uint8_t* centralExtra = c.data() + CENTRAL_SIZE + nameLength;

  // ZIP64 fields (zip writes them to a pipe whatever the sizes) are
  // dropped when the values fit the 32-bit fields.
  bool zip64 = false;
  WithoutZip64(centralExtra, extraLength, e.centralExtra, zip64);
  uint64_t size64 = size, packed64 = packed, offset64 = localOffset;
  if (!Zip64Values(centralExtra, extraLength, size64, packed64, &offset64))
    return EntryFail(e.name, "a size or offset is marked as ZIP64, but its ZIP64 field is missing or short");
  if (size64 >= UINT32_MAX || packed64 >= UINT32_MAX)
    return EntryFail(e.name, "the entry holds " + SizeLimitProblem(std::max(size64, packed64)));
  if (offset64 >= UINT32_MAX)
    return EntryFail(e.name, "the entry starts at " + SizeLimitProblem(offset64));
  packed = static_cast<uint32_t>(packed64);
  size = static_cast<uint32_t>(size64);
  localOffset = static_cast<uint32_t>(offset64);
  e.usedZip64 = zip64;
  e.comment.assign(centralExtra + extraLength, centralExtra + extraLength + commentLength);
  e.versionMadeBy = Get16(&c[CENTRAL_VERSION_MADE_BY]);
  e.internalAttributes = Get16(&c[CENTRAL_INTERNAL_ATTRIBUTES]);
  e.externalAttributes = Get32(&c[CENTRAL_EXTERNAL_ATTRIBUTES]);
  e.utf8Name = Utf8Name(e, flags, centralExtra, extraLength);

  if (IsSymbolicLink(e))
    return EntryFail(e.name, "a symbolic link, which the self-extractor would write as a small file holding the "
                             "link's target; re-create the archive with the files the links lead to (zip without "
                             "-y, bsdtar -L)");
  if (flags & (FLAG_STRONG_ENCRYPTION | FLAG_MASKED_HEADERS))
    return EntryFail(e.name, "strong encryption; the self-extractor reads traditional ZIP encryption only: "
                             "re-create the archive with traditional encryption (zip -e)");

  // The local header, which is what the stub reads.
  uint64_t local = base + localOffset;
  uint8_t l[LOCAL_SIZE];
  if (local + LOCAL_SIZE > centralStart || !ReadAt(in, local, l, LOCAL_SIZE) || std::memcmp(l, LOCAL_SIGNATURE, SIGNATURE_SIZE) != 0)
    return EntryFail(e.name, "local header missing at the offset the central directory gives");
  uint16_t localFlags = Get16(l + LOCAL_FLAGS);
  uint16_t localNameLength = Get16(l + LOCAL_NAME_LENGTH), localExtraLength = Get16(l + LOCAL_EXTRA_LENGTH);
  uint64_t dataStart = local + LOCAL_SIZE + localNameLength + localExtraLength;
  if (dataStart + packed > centralStart) return EntryFail(e.name, "entry data runs past the central directory (truncated?)");
  Bytes localTail(static_cast<size_t>(localNameLength) + localExtraLength);
  if (!ReadAt(in, local + LOCAL_SIZE, localTail.data(), localTail.size())) return false;
  // An empty name leaves the buffer without storage (memcmp takes no null
  // pointer); the name rule refuses it once every entry is read.
  if (localNameLength != nameLength ||
      (nameLength > 0 && std::memcmp(localTail.data(), e.name.data(), nameLength) != 0))
    return EntryFail(e.name, "the local header names a different file than the central directory");
  if (Get16(l + LOCAL_METHOD) != method) return EntryFail(e.name, "local header and central directory disagree on the method");
  const uint8_t* localExtra = localTail.data() + localNameLength;

  e.versionNeeded = Get16(l + LOCAL_VERSION_NEEDED);
  e.flags = localFlags;
  e.method = method;
  e.time = Get16(l + LOCAL_TIME);
  e.date = Get16(l + LOCAL_DATE);
  e.crc = crc;
  e.compressedSize = packed;
  e.uncompressedSize = size;
  e.dataOffset = dataStart;
  bool localZip64 = false;
  WithoutZip64(localExtra, localExtraLength, e.localExtra, localZip64);
  e.usedZip64 = e.usedZip64 || localZip64;
  // Without its ZIP64 fields an entry needs no more than version 2.0.
  if (e.usedZip64 && e.versionNeeded == 45) e.versionNeeded = 20;

  if (localFlags & ENTRY_FLAG_DESCRIPTOR) {
    bool sizesInPlace = Get32(l + LOCAL_CRC) == crc && Get32(l + LOCAL_COMPRESSED_SIZE) == packed &&
                        Get32(l + LOCAL_UNCOMPRESSED_SIZE) == size;
    if (localFlags & ENTRY_FLAG_ENCRYPTED) {
      e.keepsDescriptor = true;
      e.rewritten = !sizesInPlace;
    } else {
      e.flags = static_cast<uint16_t>(localFlags & ~ENTRY_FLAG_DESCRIPTOR);
      e.rewritten = true;
    }
  } else {
    uint64_t localPacked = Get32(l + LOCAL_COMPRESSED_SIZE), localSize = Get32(l + LOCAL_UNCOMPRESSED_SIZE);
    if (!Zip64Values(localExtra, localExtraLength, localSize, localPacked, nullptr) || Get32(l + LOCAL_CRC) != crc ||
        localPacked != packed || localSize != size)
      return EntryFail(e.name, "local header and central directory disagree on the CRC or the sizes");
  }
  if ((e.flags & ENTRY_FLAG_ENCRYPTED) != (flags & ENTRY_FLAG_ENCRYPTED))
    return EntryFail(e.name, "local header and central directory disagree on encryption");

  // The stub skips nothing after a folder entry with data; its data would be
  // read as the next record.
  if (IsFolderName(e.name.data(), static_cast<int>(e.name.size())) && size != 0)
    return EntryFail(e.name, "a folder entry that holds data");
  return true;
}

bool ReadArchive(InputFile& in, ZipArchive& archive, int codepage) {
  archive = ZipArchive();
  Bytes tail;
  uint64_t tailAt = 0, end = 0;
  if (!FindEndRecord(in, tail, tailAt, end)) return false;
  const uint8_t* r = tail.data() + (end - tailAt);
  uint64_t thisDisk = Get16(r + END_THIS_DISK), centralDisk = Get16(r + END_CENTRAL_DISK);
  uint64_t onDisk = Get16(r + END_ENTRIES_ON_DISK), total = Get16(r + END_ENTRIES_TOTAL);
  uint64_t centralSize = Get32(r + END_CENTRAL_SIZE), centralOffset = Get32(r + END_CENTRAL_OFFSET);
  // The central directory ends at the end record, or at the ZIP64 end
  // record, whose counts then hold.
  uint64_t centralEnd = end;
  uint8_t locator[ZIP64_LOCATOR_SIZE] = {};
  if (end >= ZIP64_LOCATOR_SIZE + ZIP64_END_SIZE && ReadAt(in, end - ZIP64_LOCATOR_SIZE, locator, sizeof locator) &&
      std::memcmp(locator, ZIP64_LOCATOR_SIGNATURE, SIGNATURE_SIZE) == 0) {
    uint8_t z[ZIP64_END_SIZE];
    centralEnd = end - ZIP64_LOCATOR_SIZE - ZIP64_END_SIZE;
    if (!ReadAt(in, centralEnd, z, sizeof z) || std::memcmp(z, ZIP64_END_SIGNATURE, SIGNATURE_SIZE) != 0)
      return Fail("the ZIP64 end record is missing before its locator (damaged archive?)");
    thisDisk = Get32(z + ZIP64_END_THIS_DISK);
    centralDisk = Get32(z + ZIP64_END_CENTRAL_DISK);
    onDisk = Get64(z + ZIP64_END_ENTRIES_ON_DISK);
    total = Get64(z + ZIP64_END_ENTRIES_TOTAL);
    centralSize = Get64(z + ZIP64_END_CENTRAL_SIZE);
    centralOffset = Get64(z + ZIP64_END_CENTRAL_OFFSET);
    archive.usedZip64 = true;
  } else if (centralSize == UINT32_MAX || centralOffset == UINT32_MAX) {
    return Fail("the end record is marked as ZIP64, but there is no ZIP64 end record (damaged archive?)");
  }
  // A count of 0xFFFF without a ZIP64 end record is 65,535 entries: Python
  // writes it so, and unzip and bsdtar read it. It is refused for its count.
  if (total > MAX_ENTRIES)
    return Fail(std::to_string(total) + " entries; the self-extractor's archive holds at most " +
                std::to_string(MAX_ENTRIES));
  if (thisDisk != 0 || centralDisk != 0 || onDisk != total)
    return Fail("the archive is split over several disks or files; join it into one archive first");
  if (centralSize > centralEnd)
    return Fail("the central directory lies outside the file (truncated archive?)");
  // Entries are kept in memory with their names, extra fields and comments.
  if (centralSize > MAX_CENTRAL_DIRECTORY)
    return Fail("the central directory takes " + std::to_string(centralSize) + " bytes; the builder takes at most " +
                std::to_string(MAX_CENTRAL_DIRECTORY) + " (are the entries' extra fields or comments that large?)");
  uint64_t centralStart = centralEnd - centralSize;
  if (centralOffset > centralStart) return Fail("the central directory lies outside the file (truncated archive?)");
  uint64_t base = centralStart - centralOffset;  // bytes in front of the archive
  archive.comment.assign(r + END_SIZE, r + END_SIZE + Get16(r + END_COMMENT_LENGTH));

  Bytes c;
  uint64_t at = centralStart;
  for (uint64_t i = 0; i < total; i++) {
    c.resize(CENTRAL_SIZE);
    if (at + CENTRAL_SIZE > centralEnd || !ReadAt(in, at, c.data(), CENTRAL_SIZE) || std::memcmp(c.data(), CENTRAL_SIGNATURE, SIGNATURE_SIZE) != 0)
      return Fail("central directory record " + std::to_string(i + 1) + " of " + std::to_string(total) +
                  " is missing or damaged");
    uint64_t length = CENTRAL_SIZE + static_cast<uint64_t>(Get16(&c[CENTRAL_NAME_LENGTH])) +
                      Get16(&c[CENTRAL_EXTRA_LENGTH]) + Get16(&c[CENTRAL_COMMENT_LENGTH]);
    if (at + length > centralEnd)
      return Fail("central directory record " + std::to_string(i + 1) + " runs past the end record");
    c.resize(static_cast<size_t>(length));
    if (!ReadAt(in, at + CENTRAL_SIZE, c.data() + CENTRAL_SIZE, c.size() - CENTRAL_SIZE)) return false;
    ZipEntry e;
    if (!ReadEntry(in, base, centralStart, c, e)) return false;
    archive.totalSize += e.uncompressedSize;
    archive.rewrittenCount += e.rewritten ? 1 : 0;
    archive.usedZip64 = archive.usedZip64 || e.usedZip64;
    archive.encrypted = archive.encrypted || (e.flags & ENTRY_FLAG_ENCRYPTED);
    archive.entries.push_back(std::move(e));
    at += length;
  }
  if (at != centralEnd) return Fail("the central directory does not end where the end record begins");
  // Every bad name at once, so a packager can mend them in one go.
  if (!ConvertNames(archive, codepage) || !CheckEntryNames(archive, codepage)) return false;
  return CheckArchiveLimits(archive);
}

bool CheckArchiveLimits(const ZipArchive& archive) {
  if (archive.entries.size() > MAX_ENTRIES)
    return Fail(std::to_string(archive.entries.size()) + " entries; the self-extractor's archive holds at most " +
                std::to_string(MAX_ENTRIES));
  if (archive.totalSize <= UINT32_MAX) return true;
  const ZipEntry* largest = &archive.entries.front();
  for (const ZipEntry& e : archive.entries)
    if (e.uncompressedSize > largest->uncompressedSize) largest = &e;
  return Fail("the entries add up to " + TotalSizeProblem(archive.totalSize, largest->name, largest->uncompressedSize));
}
