// The inspect command: shows a self-extractor's header, strings and
// payload section, repeats the checks the self-extractor makes when it
// starts, and walks the archive the way the self-extractor does: local
// headers front to back from zipOffset, never the central directory.
#include <cstring>

#include "layout/layout.h"
#include "unpack/unpack.h"
#include "container/container.h"
#include "zip/zip_format.h"

struct Inspection {
  const Bytes* file;
  std::vector<std::string> problems;  // what makes the file damaged
  size_t entries = 0;                 // local entries the walk met
  uint64_t total = 0;                 // their uncompressed sizes
};

static void Problem(Inspection& in, const std::string& text) { in.problems.push_back(text); }

static void Field(const char* name, const std::string& value) { std::printf("  %-20s %s\n", name, value.c_str()); }

static std::string Hex(uint32_t v) { return "0x" + Hex32(v); }

static std::string FlagNames(uint32_t flags) {
  std::string out = Hex(flags);
  uint32_t known = 0;
  for (size_t i = 0; i < FLAG_NAME_COUNT; i++) {
    known |= FLAG_NAMES[i].bit;
    if (flags & FLAG_NAMES[i].bit) out += std::string(" ") + FLAG_NAMES[i].name;
  }
  if (flags & ~known) out += " (ignored bits " + Hex(flags & ~known) + ")";
  return out;
}

// The disk count is the builder's own note in a reserved field; a set made
// elsewhere leaves it 0.
static void ShowSpannedSet(uint32_t flags, uint16_t disks) {
  std::string volumes = (flags & SFX_SPANNED_EXE) ? ".EXE" : ".ZIP";
  std::string count = disks ? std::to_string(disks) + " disks" : "number of disks not recorded";
  Field("spanned set", count + ", volume files NAME" + volumes + ", disk labels \"PKBACK# 001\" and on");
}

// The stub CRC as the self-extractor computes it, from the first magic.
static void CheckCrc(Inspection& in, size_t headerAt, uint32_t stubCrc, uint32_t zipOffset, uint32_t flags) {
  if (stubCrc == 0) {
    Field("stub CRC", "not checked (stubCrc is 0)");
    return;
  }
  uint32_t crc = 0;
  const Bytes& f = *in.file;
  if (!StubRegionCrc(f.data(), f.size(), headerAt, zipOffset, flags & SFX_CRC_SKIPS_HEADERS, crc)) {
    Field("stub CRC", "FAILED: the region cannot be read");
    Problem(in, "stub CRC region outside the file");
    return;
  }
  if (crc == stubCrc) {
    Field("stub CRC", "agrees (" + Hex(crc) + ")");
  } else {
    Field("stub CRC", "MISMATCH: stored " + Hex(stubCrc) + ", computed " + Hex(crc));
    Problem(in, "stub CRC mismatch (\"header corrupt\" at start-up)");
  }
}

static void CheckEndRecord(Inspection& in, uint32_t endRecordOffset, uint32_t flags) {
  const Bytes& f = *in.file;
  if (flags & SFX_SPANNED) {
    Field("end record probe", "not made (spanned set)");
  } else if (endRecordOffset == 0) {
    Field("end record probe", "not made (endRecordOffset is 0)");
  } else if (endRecordOffset + 4ull <= f.size() && std::memcmp(f.data() + endRecordOffset, END_SIGNATURE, 4) == 0) {
    Field("end record probe", "agrees");
  } else {
    Field("end record probe", "FAILED: no end record at " + std::to_string(endRecordOffset));
    Problem(in, "end record not in place (file truncated or changed)");
  }
}

static void CheckEntryPoint(Inspection& in, uint32_t expected) {
  const Bytes& f = *in.file;
  uint64_t nt = f.size() >= 64 ? Get32(f.data() + 60) : UINT64_MAX;
  if (nt == UINT64_MAX || nt + NT_HEADERS_CHECKED > f.size()) {
    Field("entry point", "FAILED: the NT headers cannot be read");
    Problem(in, "entry point check fails");
    return;
  }
  uint32_t actual = Get32(f.data() + nt + NT_ENTRY_POINT);
  if (actual == expected) {
    Field("entry point", "agrees (" + Hex(actual) + ")");
  } else {
    Field("entry point", "FAILED: the file says " + Hex(actual) + ", the header " + Hex(expected));
    Problem(in, "entry point differs from the recorded one");
  }
}

static void ShowStrings(Inspection& in, uint32_t stringsOffset, uint32_t zipOffset) {
  static const char* names[5] = {"DefaultFolder", "(skipped)", "StartupPrompt", "Caption", "InfoText"};
  const Bytes& f = *in.file;
  if (stringsOffset == 0) {
    std::printf("strings: none stored\n");
    return;
  }
  std::vector<std::string> strings;
  if (stringsOffset > zipOffset || zipOffset > f.size() ||
      !SplitStringsBlock(f.data() + stringsOffset, zipOffset - stringsOffset, strings)) {
    std::printf("strings: DAMAGED block at %u\n", stringsOffset);
    Problem(in, "the strings block does not hold five terminated strings within 1256 bytes");
    return;
  }
  std::printf("strings (%u bytes at %u):\n", zipOffset - stringsOffset, stringsOffset);
  for (int i = 0; i < 5; i++) Field(names[i], Quoted(strings[i]));
}

static void ShowSections(Inspection& in, uint32_t stringsOffset) {
  const Bytes& f = *in.file;
  PeImage pe;
  if (!ReadPeImage(f.data(), f.size(), pe)) {
    std::printf("image: %s\n", FailureText.c_str());
    Problem(in, "not a readable PE image");
    return;
  }
  std::printf("image: %s (%s), entry point %s, file alignment %u\n", pe.pe32Plus ? "PE32+" : "PE32",
              MachineName(pe), Hex(pe.entryPoint).c_str(), pe.fileAlignment);
  std::vector<SectionInfo> sections = ReadSections(f.data(), f.size(), pe);
  for (const SectionInfo& s : sections)
    std::printf("  section %-8s raw %8u + %-8u virtual %s + %u flags %s\n", s.name.c_str(), s.rawStart, s.rawSize,
                Hex(s.virtualAddress).c_str(), s.virtualSize, Hex(s.characteristics).c_str());
  const SectionInfo& last = sections.back();
  // The self-extractor does not read the section table; a wrong one is a
  // fault of the builder, reported but not counted as damage.
  if (last.name != PAYLOAD_SECTION || last.rawStart != stringsOffset || last.rawStart + last.rawSize != f.size())
    std::printf("  note: the last section is not the payload section spanning stringsOffset to the end of file\n");
}

// One pass over the records as the self-extractor's walker makes it.
static void WalkEntries(Inspection& in, uint32_t zipOffset, uint32_t totalSize, uint32_t flags) {
  const Bytes& f = *in.file;
  if (flags & SFX_SPANNED) {
    std::printf("entries: a spanned set; its volumes are not walked here\n");
    return;
  }
  std::printf("entries (as the self-extractor walks them from %u):\n", zipOffset);
  std::printf("  %-7s %10s %10s %-8s %-5s %s\n", "method", "packed", "size", "crc", "flags", "name");
  uint64_t at = zipOffset, total = 0;
  size_t entries = 0, centrals = 0;
  auto need = [&](uint64_t n, const char* what) {
    if (at + n <= f.size()) return true;
    Problem(in, std::string("walk: short read of ") + what + " at " + std::to_string(at));
    return false;
  };
  while (need(SIGNATURE_SIZE, "a record signature")) {
    const uint8_t* p = f.data() + at;  // the record, from its signature
    at += SIGNATURE_SIZE;
    if (std::memcmp(p, "PK00", 4) == 0) continue;
    if (std::memcmp(p, LOCAL_SIGNATURE, 4) == 0) {
      if (!need(LOCAL_SIZE - SIGNATURE_SIZE, "a local header")) return;
      uint16_t entryFlags = Get16(p + LOCAL_FLAGS), method = Get16(p + LOCAL_METHOD);
      uint16_t nameLength = Get16(p + LOCAL_NAME_LENGTH);
      uint32_t crc = Get32(p + LOCAL_CRC), packed = Get32(p + LOCAL_COMPRESSED_SIZE);
      uint32_t size = Get32(p + LOCAL_UNCOMPRESSED_SIZE);
      at += LOCAL_SIZE - SIGNATURE_SIZE;
      if (nameLength > MAX_ENTRY_NAME) return Problem(in, "walk: entry name longer than 200 bytes");
      if (!need(nameLength, "an entry name")) return;
      std::string name(reinterpret_cast<const char*>(f.data() + at), nameLength);
      at += nameLength + Get16(p + LOCAL_EXTRA_LENGTH);
      bool folder = nameLength > 0 && (name.back() == '/' || name.back() == '\\');
      std::printf("  %-7s %10u %10u %08X %c%c    %s\n", method == 0 ? "stored" : method == 8 ? "deflate" : "?", packed,
                  size, crc, entryFlags & ENTRY_FLAG_ENCRYPTED ? 'E' : '-',
                  entryFlags & ENTRY_FLAG_DESCRIPTOR ? 'D' : '-', Quoted(name).c_str());
      if (!folder && method != 0 && method != 8) Problem(in, "entry " + Quoted(name) + ": method the stub cannot read");
      if (!folder || (size == 0 && packed > 0)) at += packed;  // a folder with data keeps it in place
      if (entryFlags & ENTRY_FLAG_DESCRIPTOR) at += DESCRIPTOR_SIZE;
      total += size;
      entries++;
    } else if (std::memcmp(p, CENTRAL_SIGNATURE, 4) == 0) {
      if (!need(CENTRAL_SIZE - SIGNATURE_SIZE, "a central directory header")) return;
      uint16_t nameLength = Get16(p + CENTRAL_NAME_LENGTH);
      if (nameLength > MAX_ENTRY_NAME) return Problem(in, "walk: central name longer than 200 bytes");
      at += CENTRAL_SIZE - SIGNATURE_SIZE + nameLength + Get16(p + CENTRAL_EXTRA_LENGTH) +
            Get16(p + CENTRAL_COMMENT_LENGTH);
      centrals++;
    } else if (std::memcmp(p, END_SIGNATURE, 4) == 0) {
      if (!need(END_SIZE - SIGNATURE_SIZE, "the end record")) return;
      std::printf("  end record after %s and %s\n", Counted(entries, "entry", "entries").c_str(),
                  Counted(centrals, "central directory record", "central directory records").c_str());
      in.entries = entries;
      in.total = total;
      if (total != totalSize)
        std::printf("  note: the entries add up to %llu bytes, totalSize says %u (the meter will be off)\n",
                    static_cast<unsigned long long>(total), totalSize);
      return;
    } else {
      return Problem(in, "walk: invalid ZIP header at " + std::to_string(at - SIGNATURE_SIZE) +
                             " (\"Invalid ZIP header\")");
    }
  }
}

int InspectSelfExtractor(const std::string& path) {
  Bytes file;
  if (!ReadWholeFile(path, file)) {
    std::fprintf(stderr, "ombrex-sfx: error: %s\n", FailureText.c_str());
    return 1;
  }
  Inspection in{&file, {}};
  std::printf("file: %s, %zu bytes\n", path.c_str(), file.size());
  size_t headerAt = FindBytes(file.data(), file.size(), HEADER_MAGIC, sizeof HEADER_MAGIC);
  if (headerAt == NOT_FOUND || headerAt + HEADER_SIZE > file.size()) {
    std::printf("result: not a self-extractor (no header magic)\n");
    return 1;
  }
  const uint8_t* h = file.data() + headerAt;
  uint32_t stubCrc = Get32(h + HEADER_STUB_CRC), zipOffset = Get32(h + HEADER_ZIP_OFFSET);
  uint32_t stringsOffset = Get32(h + HEADER_STRINGS_OFFSET), endRecord = Get32(h + HEADER_END_RECORD_OFFSET);
  uint32_t totalSize = Get32(h + HEADER_TOTAL_SIZE), flags = Get32(h + HEADER_FLAGS);
  uint16_t complete = Get16(h + HEADER_COMPLETE_MARKER);
  uint32_t entryPoint = Get32(h + HEADER_EXPECTED_ENTRY_POINT);
  std::printf("header at %zu:\n", headerAt);
  Field("stubCrc", Hex(stubCrc));
  Field("zipOffset", std::to_string(zipOffset));
  Field("stringsOffset", std::to_string(stringsOffset));
  Field("endRecordOffset", std::to_string(endRecord));
  Field("totalSize", std::to_string(totalSize));
  Field("flags", FlagNames(flags));
  if (flags & SFX_SPANNED) ShowSpannedSet(flags, Get16(h + HEADER_DISK_COUNT));
  Field("completeMarker", Hex(complete));
  Field("expectedEntryPoint", Hex(entryPoint));
  ShowSections(in, stringsOffset);
  ShowStrings(in, stringsOffset, zipOffset);

  std::printf("checks at start-up:\n");
  // The self-extractor looks for the magic only before zipOffset.
  if (headerAt + sizeof HEADER_MAGIC > zipOffset || zipOffset > file.size()) {
    Field("stub CRC", "FAILED: zipOffset does not lie after the header inside the file");
    Problem(in, "zipOffset is wrong");
  } else {
    CheckCrc(in, headerAt, stubCrc, zipOffset, flags);
    size_t sig = FindRecordSignature(file.data(), zipOffset);
    if (sig == NOT_FOUND) {
      Field("signatures", "none before zipOffset");
    } else {
      Field("signatures", "FAILED: " + SignatureName(file.data() + sig) + " at " + std::to_string(sig));
      Problem(in, "a ZIP record signature occurs before zipOffset");
    }
  }
  CheckEndRecord(in, endRecord, flags);
  CheckEntryPoint(in, entryPoint);
  if (complete != 0) {
    Field("complete", "yes");
  } else {
    Field("complete", "NO: completeMarker is 0 (\"incomplete self-extractor\")");
    Problem(in, "the builder did not finish the file");
  }
  if (zipOffset <= file.size()) WalkEntries(in, zipOffset, totalSize, flags);

  if (in.problems.empty()) {
    std::printf("result: intact\n");
    // The walk reads headers only: a changed data byte shows in test.
    std::printf("%s: intact, %s, %llu bytes unpacked; entry data not decoded (ombrex-sfx test %s "
                "checks it)\n",
                path.c_str(), Counted(in.entries, "entry", "entries").c_str(), static_cast<unsigned long long>(in.total), path.c_str());
    return 0;
  }
  std::printf("result: DAMAGED\n");
  for (const std::string& p : in.problems) std::printf("  - %s\n", p.c_str());
  std::printf("%s: DAMAGED, %s listed above\n", path.c_str(), Counted(in.problems.size(), "problem", "problems").c_str());
  return 1;
}
