// Writing an archive: local headers with every size in place, the central
// directory with offsets that count from the start of the final file, and
// the end record. Used for the self-extractor's archive and for zipping a
// folder.
#include <functional>

#include "builder.h"
#include "extract/records.h"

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
  Bytes d;
  AppendText(d, std::string("PK\x07\x08", 4));
  Append32(d, e.crc);
  Append32(d, e.compressedSize);
  Append32(d, e.uncompressedSize);
  return d;
}

enum : uint32_t { DESCRIPTOR_SIZE = 16 };

void PlanArchive(const ZipArchive& archive, uint64_t base, ArchivePlan& plan) {
  plan = ArchivePlan();
  uint64_t at = 0;
  for (const ZipEntry& e : archive.entries) {
    Bytes header;
    AppendLocalHeader(header, e);
    AppendCentralHeader(plan.centralDirectory, e, static_cast<uint32_t>(base + at));
    at += header.size() + e.compressedSize + (e.keepsDescriptor ? uint32_t{DESCRIPTOR_SIZE} : 0u);
    plan.localHeaders.push_back(std::move(header));
  }
  uint64_t central = at;
  at += plan.centralDirectory.size();
  plan.endRecordAt = at;
  Bytes& r = plan.endRecord;
  AppendText(r, std::string("PK\x05\x06", 4));
  Append16(r, 0);
  Append16(r, 0);
  Append16(r, static_cast<uint16_t>(archive.entries.size()));
  Append16(r, static_cast<uint16_t>(archive.entries.size()));
  Append32(r, static_cast<uint32_t>(plan.centralDirectory.size()));
  Append32(r, static_cast<uint32_t>(base + central));
  Append16(r, static_cast<uint16_t>(archive.comment.size()));
  r.insert(r.end(), archive.comment.begin(), archive.comment.end());
  plan.size = at + r.size();
}

// Every byte of the archive in order, handed to `sink`.
static bool EmitArchive(const ZipArchive& archive, const ArchivePlan& plan,
                        const std::function<bool(const uint8_t*, size_t)>& sink) {
  for (size_t i = 0; i < archive.entries.size(); i++) {
    const ZipEntry& e = archive.entries[i];
    if (!sink(plan.localHeaders[i].data(), plan.localHeaders[i].size())) return false;
    if (!sink(e.data, e.compressedSize)) return false;
    if (e.keepsDescriptor) {
      Bytes d = Descriptor(e);
      if (!sink(d.data(), d.size())) return false;
    }
  }
  return sink(plan.centralDirectory.data(), plan.centralDirectory.size()) &&
         sink(plan.endRecord.data(), plan.endRecord.size());
}

bool WriteArchive(const ZipArchive& archive, const ArchivePlan& plan, OutputFile& out) {
  return EmitArchive(archive, plan, [&](const uint8_t* data, size_t size) { return WriteOutput(out, data, size); });
}

Bytes ArchiveBytes(const ZipArchive& archive) {
  ArchivePlan plan;
  PlanArchive(archive, 0, plan);
  Bytes out;
  EmitArchive(archive, plan, [&](const uint8_t* data, size_t size) {
    out.insert(out.end(), data, data + size);
    return true;
  });
  return out;
}
