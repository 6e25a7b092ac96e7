// Writing the self-extractor's archive: local headers with every size in
// place, each entry's data copied from the input in pieces, the central
// directory with offsets that count from the start of the final file, and
// the end record. Headers are made as they are written, so memory holds the
// entries' names and fields only, whatever the archive's size.

#include <algorithm>

#include "builder.h"
#include "extract/records.h"

// Every size is written in place from the central directory's values, even for streamed entries,
// because the stub walks local headers front to back and reads nothing else. The name and extra
// lengths fit in 16 bits because the reader took both from 16-bit fields.
static void AppendLocalHeader(Bytes& out, const ZipEntry& e) {
  AppendText(out, std::string("PK\x03\x04", 4));
  Append16(out, e.versionNeeded);
  Append16(out, e.flags);
  Append16(out, e.method);
  Append16(out, e.time);
  Append16(out, e.date);
  Append32(out, e.crc);
  Append32(out, e.compressedSize);
  Append32(out, e.uncompressedSize);
  Append16(out, static_cast<uint16_t>(e.name.size()));
  Append16(out, static_cast<uint16_t>(e.localExtra.size()));
  AppendText(out, e.name);
  out.insert(out.end(), e.localExtra.begin(), e.localExtra.end());
}

// `localOffset` must already count from the start of the final file. The caller adds `base` for
// whatever precedes the archive.
static void AppendCentralHeader(Bytes& out, const ZipEntry& e, uint32_t localOffset) {
  AppendText(out, std::string("PK\x01\x02", 4));
  Append16(out, e.versionMadeBy);
  Append16(out, e.versionNeeded);
  Append16(out, e.flags);
  Append16(out, e.method);
  Append16(out, e.time);
  Append16(out, e.date);
  Append32(out, e.crc);
  Append32(out, e.compressedSize);
  Append32(out, e.uncompressedSize);
  Append16(out, static_cast<uint16_t>(e.name.size()));
  Append16(out, static_cast<uint16_t>(e.centralExtra.size()));
  Append16(out, static_cast<uint16_t>(e.comment.size()));
  // There is a single disk, so every entry starts on disk 0.
  Append16(out, 0);  // disk where the entry starts
  Append16(out, e.internalAttributes);
  Append32(out, e.externalAttributes);
  Append32(out, localOffset);
  AppendText(out, e.name);
  out.insert(out.end(), e.centralExtra.begin(), e.centralExtra.end());
  out.insert(out.end(), e.comment.begin(), e.comment.end());
}

// The 16-byte data descriptor of an encrypted streamed entry.
static Bytes Descriptor(const ZipEntry& e) {
  // The signature, CRC and two sizes make 16 bytes, which matches DESCRIPTOR_SIZE used in
  // LocalRecordSize.
  Bytes d;
  AppendText(d, std::string("PK\x07\x08", 4));
  Append32(d, e.crc);
  Append32(d, e.compressedSize);
  Append32(d, e.uncompressedSize);
  return d;
}

// These sizes must equal the bytes the Append functions above produce, or the planned offsets
// drift from what is written.
enum : uint32_t { DESCRIPTOR_SIZE = 16, LOCAL_SIZE = 30, CENTRAL_SIZE = 46, END_SIZE = 22 };
enum : size_t { COPY_CHUNK = 1 << 18 };

// For example, name "a.txt", no extra field, 100 packed bytes and no descriptor give 30 + 5 + 0 +
// 100 = 135.
static uint64_t LocalRecordSize(const ZipEntry& e) {
  return LOCAL_SIZE + e.name.size() + e.localExtra.size() + e.compressedSize +
         (e.keepsDescriptor ? uint32_t{DESCRIPTOR_SIZE} : 0u);
}

// Lays out the archive from offset 0 before anything is written. For example, the single entry
// above gives centralAt 135 and a central header of 46 + 5 = 51, so endRecordAt is 186 and the
// size with an empty comment is 208.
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

// Memory stays at one buffer whatever the entry's size. A zero-size entry reads and writes
// nothing.
static bool CopyData(InputFile& in, uint64_t offset, uint64_t size, OutputFile& out, Bytes& buffer) {
  for (uint64_t done = 0; done < size;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - done));
    if (!ReadAt(in, offset + done, buffer.data(), n) || !WriteOutput(out, buffer.data(), n)) return false;
    done += n;
    ProgressAdvance(n, false);
  }
  return true;
}

void ListEntry(const BuildOptions& options, const ZipEntry& e) {
  std::string how = e.method == 0 ? "stored" : "deflated";
  // The ratio is rounded up, so the saving is rounded down: 1 of 3 bytes gives (100 + 2) / 3 = 34,
  // so 66% is shown. An empty entry shows no figure, which avoids dividing by zero.
  if (e.method == 8 && e.uncompressedSize > 0) {
    uint64_t saved = 100 - (100ull * e.compressedSize + e.uncompressedSize - 1) / e.uncompressedSize;
    // An entry that grew would make the subtraction wrap, so it shows 0%.
    how += " " + std::to_string(e.compressedSize > e.uncompressedSize ? 0 : saved) + "%";
  }
  if (e.flags & ENTRY_FLAG_ENCRYPTED) how += ", encrypted";
  Verbose(options, "  %s (%lu bytes, %s)\n", e.name.c_str(), static_cast<unsigned long>(e.uncompressedSize),
          how.c_str());
}

// Local records go out first, then the central directory, then the end record. The offsets follow
// the same sums as PlanArchive, shifted by `base`.
bool WriteArchive(const ZipArchive& archive, const ArchivePlan& plan, uint64_t base, InputFile& data, OutputFile& out,
                  const BuildOptions& options) {
  Bytes buffer(COPY_CHUNK), header;
  ProgressStart("writing", archive.entries.size(), plan.centralAt, options.quiet);
  for (const ZipEntry& e : archive.entries) {
    if (!archive.packedHere) ListEntry(options, e);
    header.clear();
    AppendLocalHeader(header, e);
    if (!WriteOutput(out, header.data(), header.size()) || !CopyData(data, e.dataOffset, e.compressedSize, out, buffer))
      return false;
    if (e.keepsDescriptor) {
      Bytes d = Descriptor(e);
      if (!WriteOutput(out, d.data(), d.size())) return false;
    }
    // Header bytes are reported apart from data bytes, which CopyData reports as it copies.
    ProgressAdvance(header.size(), true);
  }
  ProgressEnd();
  // This running offset repeats PlanArchive's first loop, so each central header points at the
  // local header written above.
  uint64_t local = base;
  for (const ZipEntry& e : archive.entries) {
    header.clear();
    AppendCentralHeader(header, e, static_cast<uint32_t>(local));
    if (!WriteOutput(out, header.data(), header.size())) return false;
    local += LocalRecordSize(e);
  }
  // The padding that rounds the file up follows the comment and is counted
  // in its length, so ZIP tools see no bytes after the archive.
  Bytes& r = header;
  r.clear();
  AppendText(r, std::string("PK\x05\x06", 4));
  // Both disk numbers are 0, and the entries on this disk equal the total.
  Append16(r, 0);
  Append16(r, 0);
  Append16(r, static_cast<uint16_t>(archive.entries.size()));
  Append16(r, static_cast<uint16_t>(archive.entries.size()));
  Append32(r, static_cast<uint32_t>(plan.centralSize));
  // The central directory's offset also counts from the start of the final file.
  Append32(r, static_cast<uint32_t>(base + plan.centralAt));
  Append16(r, static_cast<uint16_t>(archive.comment.size() + plan.padding));
  r.insert(r.end(), archive.comment.begin(), archive.comment.end());
  return WriteOutput(out, r.data(), r.size()) && WriteZeros(out, plan.padding);
}
