// Writing the self-extractor's archive: local headers with every size in
// place, each entry's data copied from the input in pieces, the central
// directory with offsets that count from the start of the final file, and
// the end record. Headers are made as they are written, so memory holds the
// entries' names and fields only, whatever the archive's size.

#include <algorithm>
#include <cstring>

#include "build/build.h"
#include "zip/zip.h"
#include "zip/zip_format.h"

// The fixed part of a record, its signature in place, then appended whole.
template <size_t N>
static void AppendRecord(Bytes& out, uint8_t (&record)[N]) {
  // N is deduced from the array, so the whole fixed part is appended, signature included, with no
  // size passed alongside.
  out.insert(out.end(), record, record + N);
}

// The CRC and sizes come from the central directory, so a streamed entry's local header carries
// its real values here. Bit 3 stays set only where the reader kept it, for encrypted streamed
// entries.
void AppendLocalHeader(Bytes& out, const ZipEntry& e) {
  uint8_t h[LOCAL_SIZE];
  std::memcpy(h, LOCAL_SIGNATURE, SIGNATURE_SIZE);
  Put16(h + LOCAL_VERSION_NEEDED, e.versionNeeded);
  Put16(h + LOCAL_FLAGS, e.flags);
  Put16(h + LOCAL_METHOD, e.method);
  Put16(h + LOCAL_TIME, e.time);
  Put16(h + LOCAL_DATE, e.date);
  Put32(h + LOCAL_CRC, e.crc);
  Put32(h + LOCAL_COMPRESSED_SIZE, e.compressedSize);
  Put32(h + LOCAL_UNCOMPRESSED_SIZE, e.uncompressedSize);
  Put16(h + LOCAL_NAME_LENGTH, static_cast<uint16_t>(e.name.size()));
  Put16(h + LOCAL_EXTRA_LENGTH, static_cast<uint16_t>(e.localExtra.size()));
  AppendRecord(out, h);
  AppendText(out, e.name);
  out.insert(out.end(), e.localExtra.begin(), e.localExtra.end());
}

// The offset is passed in because the record itself does not know where the archive starts in the
// final file. WriteArchive works it out from `base` and the sizes of the preceding local records.
static void AppendCentralHeader(Bytes& out, const ZipEntry& e, uint32_t localOffset) {
  uint8_t h[CENTRAL_SIZE];
  std::memcpy(h, CENTRAL_SIGNATURE, SIGNATURE_SIZE);
  Put16(h + CENTRAL_VERSION_MADE_BY, e.versionMadeBy);
  Put16(h + CENTRAL_VERSION_NEEDED, e.versionNeeded);
  Put16(h + CENTRAL_FLAGS, e.flags);
  Put16(h + CENTRAL_METHOD, e.method);
  Put16(h + CENTRAL_TIME, e.time);
  Put16(h + CENTRAL_DATE, e.date);
  Put32(h + CENTRAL_CRC, e.crc);
  Put32(h + CENTRAL_COMPRESSED_SIZE, e.compressedSize);
  Put32(h + CENTRAL_UNCOMPRESSED_SIZE, e.uncompressedSize);
  Put16(h + CENTRAL_NAME_LENGTH, static_cast<uint16_t>(e.name.size()));
  Put16(h + CENTRAL_EXTRA_LENGTH, static_cast<uint16_t>(e.centralExtra.size()));
  Put16(h + CENTRAL_COMMENT_LENGTH, static_cast<uint16_t>(e.comment.size()));
  Put16(h + CENTRAL_DISK_START, 0);
  Put16(h + CENTRAL_INTERNAL_ATTRIBUTES, e.internalAttributes);
  Put32(h + CENTRAL_EXTERNAL_ATTRIBUTES, e.externalAttributes);
  Put32(h + CENTRAL_LOCAL_OFFSET, localOffset);
  AppendRecord(out, h);
  AppendText(out, e.name);
  out.insert(out.end(), e.centralExtra.begin(), e.centralExtra.end());
  out.insert(out.end(), e.comment.begin(), e.comment.end());
}

// The 16-byte data descriptor of an encrypted streamed entry.
static void AppendDescriptor(Bytes& out, const ZipEntry& e) {
  // Signature, CRC and the two 32-bit sizes give the 16 bytes that LocalRecordSize counts for an
  // entry that keeps its descriptor.
  uint8_t d[DESCRIPTOR_SIZE];
  std::memcpy(d, DESCRIPTOR_SIGNATURE, SIGNATURE_SIZE);
  Put32(d + DESCRIPTOR_CRC, e.crc);
  Put32(d + DESCRIPTOR_COMPRESSED_SIZE, e.compressedSize);
  Put32(d + DESCRIPTOR_UNCOMPRESSED_SIZE, e.uncompressedSize);
  AppendRecord(out, d);
}

// The end record, whose comment length counts the padding after the comment.
static void AppendEndRecord(Bytes& out, const ZipArchive& archive, const ArchivePlan& plan, uint64_t base) {
  // The counts are cut to 16 bits, and the offset and size to 32. The entry and size limits
  // checked while reading keep them within range. The offset adds `base`, so it counts from the
  // start of the final file.
  uint8_t r[END_SIZE];
  std::memcpy(r, END_SIGNATURE, SIGNATURE_SIZE);
  Put16(r + END_THIS_DISK, 0);
  Put16(r + END_CENTRAL_DISK, 0);
  Put16(r + END_ENTRIES_ON_DISK, static_cast<uint16_t>(archive.entries.size()));
  Put16(r + END_ENTRIES_TOTAL, static_cast<uint16_t>(archive.entries.size()));
  Put32(r + END_CENTRAL_SIZE, static_cast<uint32_t>(plan.centralSize));
  Put32(r + END_CENTRAL_OFFSET, static_cast<uint32_t>(base + plan.centralAt));
  Put16(r + END_COMMENT_LENGTH, static_cast<uint16_t>(archive.comment.size() + plan.padding));
  AppendRecord(out, r);
  out.insert(out.end(), archive.comment.begin(), archive.comment.end());
}

// 1 << 18 is 262,144 bytes, the buffer that CopyData reuses for every entry.
enum : size_t { COPY_CHUNK = 1 << 18 };

// This must equal exactly what WriteArchive writes per entry. PlanArchive and the central offsets
// both rely on it, so a record that grows here without growing there moves every later offset.
static uint64_t LocalRecordSize(const ZipEntry& e) {
  return LOCAL_SIZE + e.name.size() + e.localExtra.size() + e.compressedSize +
         (e.keepsDescriptor ? uint32_t{DESCRIPTOR_SIZE} : 0u);
}

// One entry "a.txt" with no extra field and 100 data bytes: its local record is 30 + 5 + 100 = 135
// bytes, so centralAt is 135. Its central record is 46 + 5 = 51 bytes, so the end record starts at
// 186. The padding is not part of size.
void PlanArchive(const ZipArchive& archive, ArchivePlan& plan) {
  plan = ArchivePlan();
  uint64_t at = 0;
  for (const ZipEntry& e : archive.entries) at += LocalRecordSize(e);
  plan.centralAt = at;
  for (const ZipEntry& e : archive.entries) at += CENTRAL_SIZE + e.name.size() + e.centralExtra.size() + e.comment.size();
  plan.centralSize = at - plan.centralAt;
  plan.endRecordAt = at;
  plan.size = at + END_SIZE + archive.comment.size();
}

// The data are copied in buffer-sized pieces. For example, 600,000 bytes with a 262,144-byte
// buffer go as 262,144, 262,144 and 75,712. A size of zero copies nothing and succeeds.
static bool CopyData(InputFile& in, uint64_t offset, uint64_t size, OutputFile& out, Bytes& buffer) {
  for (uint64_t done = 0; done < size;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - done));
    if (!ReadAt(in, offset + done, buffer.data(), n) || !WriteOutput(out, buffer.data(), n)) return false;
    done += n;
    ProgressAdvance(n, false);
  }
  return true;
}

// saved is 100 minus the packed share, rounded up. For 1,000 bytes packed to 333, that is 100 − 34
// = 66. The check prints 0 where compressed > uncompressed, because the unsigned subtraction would
// wrap.
void ListEntry(const BuildOptions& options, const ZipEntry& e) {
  std::string how = e.method == METHOD_STORED ? "stored" : "deflated";
  if (e.method == METHOD_DEFLATED && e.uncompressedSize > 0) {
    uint64_t saved = 100 - (100ull * e.compressedSize + e.uncompressedSize - 1) / e.uncompressedSize;
    how += " " + std::to_string(e.compressedSize > e.uncompressedSize ? 0 : saved) + "%";
  }
  if (e.flags & ENTRY_FLAG_ENCRYPTED) how += ", encrypted";
  Verbose(options, "  %s (%s, %s)\n", Escaped(e.name).c_str(), Counted(e.uncompressedSize, "byte", "bytes").c_str(),
          how.c_str());
}

// The order is all local records with their data, then the central directory, then the end record
// and the zero padding.
bool WriteArchive(const ZipArchive& archive, const ArchivePlan& plan, uint64_t base, InputFile& data, OutputFile& out,
                  const BuildOptions& options) {
  Bytes buffer(COPY_CHUNK), header;
  ProgressStart("writing", archive.entries.size(), plan.centralAt, options.quiet);
  for (const ZipEntry& e : archive.entries) {
    // A folder packed by ZipFolder was already listed while it was packed.
    if (!archive.packedHere) ListEntry(options, e);
    header.clear();
    AppendLocalHeader(header, e);
    // The header size is kept before the buffer is reused for the descriptor. Progress counts only
    // header bytes here, since CopyData already counted the data.
    size_t headerSize = header.size();
    if (!WriteOutput(out, header.data(), header.size()) || !CopyData(data, e.dataOffset, e.compressedSize, out, buffer))
      return false;
    if (e.keepsDescriptor) {
      header.clear();
      AppendDescriptor(header, e);
      if (!WriteOutput(out, header.data(), header.size())) return false;
    }
    ProgressAdvance(headerSize, true);
  }
  ProgressEnd();
  // Each offset adds the same LocalRecordSize sum that PlanArchive used, so these offsets match
  // where the local headers really were written.
  uint64_t local = base;
  for (const ZipEntry& e : archive.entries) {
    header.clear();
    AppendCentralHeader(header, e, static_cast<uint32_t>(local));
    if (!WriteOutput(out, header.data(), header.size())) return false;
    local += LocalRecordSize(e);
  }
  // The padding that rounds the file up follows the comment and is counted
  // in its length, so ZIP tools see no bytes after the archive.
  header.clear();
  AppendEndRecord(header, archive, plan, base);
  // The padding is written only when the end record was written.
  return WriteOutput(out, header.data(), header.size()) && WriteZeros(out, plan.padding);
}
