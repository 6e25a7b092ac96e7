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
// `tail` receives the file's last bytes, where the end record must lie.
static bool FindEndRecord(InputFile& in, Bytes& tail, uint64_t& tailAt, uint64_t& at) {
  if (in.size < END_SIZE) return Fail("not a ZIP archive (too short for an end record)");
  tailAt = in.size > END_SIZE + 0xFFFF ? in.size - END_SIZE - 0xFFFF : 0;
  tail.resize(static_cast<size_t>(in.size - tailAt));
  if (!ReadAt(in, tailAt, tail.data(), tail.size())) return false;
  for (size_t p = tail.size() - END_SIZE + 1; p-- > 0;) {
    if (std::memcmp(tail.data() + p, END_SIG, 4) == 0 && p + END_SIZE + Get16(tail.data() + p + 20) <= tail.size()) {
      at = tailAt + p;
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

// What to tell a packager whose archive uses a method the stub lacks.
static std::string MethodProblem(uint16_t method) {
  static const std::pair<uint16_t, const char*> NAMES[] = {{9, "Deflate64"}, {12, "bzip2"}, {14, "LZMA"},
                                                           {93, "Zstandard"}, {95, "xz"}, {98, "PPMd"},
                                                           {99, "AES encryption"}};
  std::string text = "compression method " + std::to_string(method);
  for (const auto& [number, name] : NAMES) {
    if (number == method) text += std::string(" (") + name + ")";
  }
  text += ", which the self-extractor cannot read (it reads stored and deflated entries); ";
  if (method == 99)
    return text + "re-create the archive with traditional ZIP encryption (zip -e, or 7z a -tzip -mem=ZipCrypto)";
  return text + "re-create the archive with ordinary deflate (zip, or 7z a -tzip -mm=Deflate)";
}

// ZIP64 in an archive far below its limits comes from zip writing to a pipe
// (it cannot go back to fill in sizes, so it reserves 64-bit ones).
static std::string Zip64Problem(uint64_t archiveSize) {
  if (archiveSize < 0xF0000000u)
    return "uses ZIP64 records although it is small, as zip writes them when its output or input is a pipe; "
           "re-create the archive with zip -fz- (no ZIP64) or written to a file";
  return "uses ZIP64 (4 GiB or more), which the self-extractor cannot read";
}

static bool ReadEntry(InputFile& in, uint64_t base, uint64_t centralStart, const Bytes& c, ZipEntry& e) {
  uint16_t flags = Get16(&c[8]), method = Get16(&c[10]);
  uint32_t crc = Get32(&c[16]), packed = Get32(&c[20]), size = Get32(&c[24]);
  uint16_t nameLength = Get16(&c[28]), extraLength = Get16(&c[30]), commentLength = Get16(&c[32]);
  uint32_t localOffset = Get32(&c[42]);
  e.name.assign(reinterpret_cast<const char*>(&c[CENTRAL_SIZE]), nameLength);
  const uint8_t* centralExtra = c.data() + CENTRAL_SIZE + nameLength;

  bool zip64 = false;
  WithoutZip64(centralExtra, extraLength, e.centralExtra, zip64);
  if (zip64 || packed == UINT32_MAX || size == UINT32_MAX || localOffset == UINT32_MAX)
    return EntryFail(e.name, Zip64Problem(in.size));
  e.centralExtra.assign(centralExtra, centralExtra + extraLength);
  e.comment.assign(centralExtra + extraLength, centralExtra + extraLength + commentLength);
  e.versionMadeBy = Get16(&c[4]);
  e.internalAttributes = Get16(&c[36]);
  e.externalAttributes = Get32(&c[38]);

  if (method != 0 && method != 8) return EntryFail(e.name, MethodProblem(method));
  if (flags & (FLAG_STRONG_ENCRYPTION | FLAG_MASKED_HEADERS))
    return EntryFail(e.name, "strong encryption; the self-extractor reads traditional ZIP encryption only: "
                             "re-create the archive with traditional encryption (zip -e)");

  // The local header, which is what the stub reads.
  uint64_t local = base + localOffset;
  uint8_t l[LOCAL_SIZE];
  if (local + LOCAL_SIZE > centralStart || !ReadAt(in, local, l, LOCAL_SIZE) || std::memcmp(l, LOCAL_SIG, 4) != 0)
    return EntryFail(e.name, "local header missing at the offset the central directory gives");
  uint16_t localFlags = Get16(l + 6);
  uint16_t localNameLength = Get16(l + 26), localExtraLength = Get16(l + 28);
  uint64_t dataStart = local + LOCAL_SIZE + localNameLength + localExtraLength;
  if (dataStart + packed > centralStart) return EntryFail(e.name, "entry data runs past the central directory (truncated?)");
  Bytes localTail(static_cast<size_t>(localNameLength) + localExtraLength);
  if (!ReadAt(in, local + LOCAL_SIZE, localTail.data(), localTail.size())) return false;
  // An empty name leaves the buffer without storage (memcmp takes no null
  // pointer); the name rule refuses it once every entry is read.
  if (localNameLength != nameLength ||
      (nameLength > 0 && std::memcmp(localTail.data(), e.name.data(), nameLength) != 0))
    return EntryFail(e.name, "the local header names a different file than the central directory");
  if (Get16(l + 8) != method) return EntryFail(e.name, "local header and central directory disagree on the method");
  const uint8_t* localExtra = localTail.data() + localNameLength;

  e.versionNeeded = Get16(l + 4);
  e.flags = localFlags;
  e.method = method;
  e.time = Get16(l + 10);
  e.date = Get16(l + 12);
  e.crc = crc;
  e.compressedSize = packed;
  e.uncompressedSize = size;
  e.dataOffset = dataStart;
  bool localZip64 = false;
  WithoutZip64(localExtra, localExtraLength, e.localExtra, localZip64);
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
      return EntryFail(e.name, Zip64Problem(in.size));
    if (Get32(l + 14) != crc || Get32(l + 18) != packed || Get32(l + 22) != size)
      return EntryFail(e.name, "local header and central directory disagree on the CRC or the sizes");
    e.localExtra.assign(localExtra, localExtra + localExtraLength);
  }
  if ((e.flags & ENTRY_FLAG_ENCRYPTED) != (flags & ENTRY_FLAG_ENCRYPTED))
    return EntryFail(e.name, "local header and central directory disagree on encryption");

  // The stub skips nothing after a folder entry with data; its data would be
  // read as the next record.
  char last = e.name.empty() ? 0 : e.name.back();
  if ((last == '/' || last == '\\') && size != 0)
    return EntryFail(e.name, "a folder entry that holds data");
  return true;
}

bool ReadArchive(InputFile& in, ZipArchive& archive) {
  archive = ZipArchive();
  Bytes tail;
  uint64_t tailAt = 0, end = 0;
  if (!FindEndRecord(in, tail, tailAt, end)) return false;
  const uint8_t* r = tail.data() + (end - tailAt);
  uint16_t thisDisk = Get16(r + 4), centralDisk = Get16(r + 6);
  uint16_t onDisk = Get16(r + 8), total = Get16(r + 10);
  uint32_t centralSize = Get32(r + 12), centralOffset = Get32(r + 16);
  uint8_t locator[4] = {};
  if (end >= ZIP64_LOCATOR_SIZE && ReadAt(in, end - ZIP64_LOCATOR_SIZE, locator, 4) &&
      std::memcmp(locator, ZIP64_LOCATOR_SIG, 4) == 0)
    return Fail("the archive " + Zip64Problem(in.size));
  if (total == 0xFFFF || centralSize == UINT32_MAX || centralOffset == UINT32_MAX)
    return Fail("the archive " + Zip64Problem(in.size));
  if (thisDisk != 0 || centralDisk != 0 || onDisk != total)
    return Fail("the archive is split over several disks or files; join it into one archive first");
  if (static_cast<uint64_t>(centralSize) > end)
    return Fail("the central directory lies outside the file (truncated archive?)");
  // Entries are kept in memory with their names, extra fields and comments.
  if (centralSize > MAX_CENTRAL_DIRECTORY)
    return Fail("the central directory takes " + std::to_string(centralSize) + " bytes; the builder takes at most " +
                std::to_string(MAX_CENTRAL_DIRECTORY) + " (are the entries' extra fields or comments that large?)");
  uint64_t centralStart = end - centralSize;
  if (centralOffset > centralStart) return Fail("the central directory lies outside the file (truncated archive?)");
  uint64_t base = centralStart - centralOffset;  // bytes in front of the archive
  archive.comment.assign(r + END_SIZE, r + END_SIZE + Get16(r + 20));

  Bytes c;
  uint64_t at = centralStart;
  for (uint32_t i = 0; i < total; i++) {
    c.resize(CENTRAL_SIZE);
    if (at + CENTRAL_SIZE > end || !ReadAt(in, at, c.data(), CENTRAL_SIZE) || std::memcmp(c.data(), CENTRAL_SIG, 4) != 0)
      return Fail("central directory record " + std::to_string(i + 1) + " of " + std::to_string(total) +
                  " is missing or damaged");
    uint64_t length = CENTRAL_SIZE + static_cast<uint64_t>(Get16(&c[28])) + Get16(&c[30]) + Get16(&c[32]);
    if (at + length > end)
      return Fail("central directory record " + std::to_string(i + 1) + " runs past the end record");
    c.resize(static_cast<size_t>(length));
    if (!ReadAt(in, at + CENTRAL_SIZE, c.data() + CENTRAL_SIZE, c.size() - CENTRAL_SIZE)) return false;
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
  // Every bad name at once, so a packager can mend them in one go.
  if (!CheckEntryNames(archive.entries)) return false;
  return CheckArchiveLimits(archive);
}

bool CheckArchiveLimits(const ZipArchive& archive) {
  if (archive.entries.size() > MAX_ENTRIES)
    return Fail(std::to_string(archive.entries.size()) + " entries; the self-extractor's archive holds at most " +
                std::to_string(MAX_ENTRIES));
  if (archive.totalSize > UINT32_MAX)
    return Fail("the entries add up to 4 GiB or more uncompressed; the self-extractor counts in 32 bits");
  return true;
}
