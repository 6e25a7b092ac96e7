// Spanned sets: one self-extractor spread over several disks.
//
// The set's bytes are one stream, the spanning marker "PK\7\8" followed by
// the archive (offsets counting from the archive's first byte), cut into
// volumes of at most one disk each:
//
//   --span-volumes exe (default)   disk 1: NAME.EXE, the program with the
//                                  stream's first part as its archive;
//                                  disk k: NAME.EXE, the next part as is
//   --span-volumes zip             disk 1: NAME.EXE, the program with no
//                                  archive, and NAME.ZIP; disk k: NAME.ZIP
//
// Each disk must carry the volume label "PKBACK# 00k". The self-extractor
// reads a volume to its end and then asks for the next disk. Entry data
// continues across the change, but record signatures, local headers with
// their name, extra field and encryption header, data descriptors, central
// records and the end record are read from one volume only, so no cut falls
// inside them. Disk 1's program with ".EXE" volumes has no padding after
// its archive part: its first cut is placed so that the payload section ends
// on the file alignment by itself.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>

#include "build/build.h"
#include "span/span.h"
#include "unpack/unpack.h"
#include "container/container.h"
#include "zip/zip_format.h"

enum : uint32_t {
  MAX_DISKS = 999,   // "PKBACK# 999" still fits the 11 characters of a FAT label
};

bool ParseSpanSize(const std::string& text, uint64_t& bytes) {
  char* end = nullptr;
  const char* s = text.c_str();
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '.'))
    return Fail("--span takes a size such as 1440k, 1.44M, 100M or 1457664, not " + Quoted(text));
  double value = std::strtod(s, &end);
  std::string unit = end;
  double scale = 0;
  if (unit.empty()) {
    scale = 1;
  } else if (unit == "k" || unit == "K") {
    scale = 1024;
  } else if (unit == "m" || unit == "M") {
    scale = 1000 * 1024.0;   // the floppy maker's megabyte: 1.44M is 1440k
  }
  if (scale == 0 || !(value > 0) || value * scale >= 4294967296.0 ||
      (scale == 1 && text.find('.') != std::string::npos))
    return Fail("--span takes a size such as 1440k, 1.44M, 100M or 1457664, not " + Quoted(text));
  bytes = static_cast<uint64_t>(std::floor(value * scale));
  return true;
}

// Cuts may not fall strictly between lo and hi.
struct Unsplit {
  uint64_t lo, hi;
  std::string what;
};

// The records of the stream that must stay on one volume, in stream order.
static std::vector<Unsplit> UnsplitRecords(const ZipArchive& archive) {
  std::vector<Unsplit> records;
  records.push_back({0, SPAN_MARKER_SIZE, "the spanning marker"});
  uint64_t at = SPAN_MARKER_SIZE;
  for (const ZipEntry& e : archive.entries) {
    uint64_t header = LOCAL_SIZE + e.name.size() + e.localExtra.size();
    uint64_t head = header;
    if (e.flags & ENTRY_FLAG_ENCRYPTED) head += std::min<uint64_t>(ENCRYPTION_HEADER_SIZE, e.compressedSize);
    records.push_back({at, at + head, "the local header of " + Quoted(e.name)});
    at += header + e.compressedSize;
    if (e.keepsDescriptor) {
      // The descriptor is passed over with a seek after the data, which
      // cannot move to the next disk: it stays with the data's last byte.
      records.push_back({at - 1, at + DESCRIPTOR_SIZE, "the data descriptor of " + Quoted(e.name)});
      at += DESCRIPTOR_SIZE;
    }
  }
  for (const ZipEntry& e : archive.entries) {
    uint64_t length = CENTRAL_SIZE + e.name.size() + e.centralExtra.size() + e.comment.size();
    records.push_back({at, at + length, "a central directory record"});
    at += length;
  }
  records.push_back({at, at + END_SIZE + archive.comment.size(), "the end record"});
  return records;
}

// The last allowed cut at or before limit.
static uint64_t CutAtOrBefore(const std::vector<Unsplit>& records, uint64_t limit) {
  for (bool moved = true; moved;) {
    moved = false;
    for (const Unsplit& r : records) {
      if (r.lo < limit && limit < r.hi) {
        limit = r.lo;
        moved = true;
      }
    }
  }
  return limit;
}

static bool CutAllowed(const std::vector<Unsplit>& records, uint64_t cut) {
  return CutAtOrBefore(records, cut) == cut;
}

// The largest record that starts at or after `from`, for the refusal.
static std::string RecordTooLarge(const std::vector<Unsplit>& records, uint64_t from) {
  for (const Unsplit& r : records)
    if (r.hi > from) return r.what + " (" + std::to_string(r.hi - r.lo) + " bytes)";
  return "the archive";
}

static bool PlanVolumes(const ZipArchive& archive, uint64_t first, uint64_t firstBase, uint32_t align, uint64_t room,
                 std::vector<uint64_t>& cuts) {
  std::vector<Unsplit> records = UnsplitRecords(archive);
  uint64_t total = records.back().hi;
  cuts.clear();
  // Disk 1: the first cut, on the alignment when one is asked for.
  uint64_t cut = std::min(first, total);
  if (align != 0) {
    uint64_t aligned = (firstBase + cut) / align * align;
    cut = aligned > firstBase ? aligned - firstBase : 0;
    while (cut > 0 && !CutAllowed(records, cut)) cut = cut > align ? cut - align : 0;
  } else {
    cut = CutAtOrBefore(records, cut);
  }
  if (cut == 0)
    return Fail("--span: disk 1 has room for " + std::to_string(first) + " bytes beside the program, too little " +
                "to start the archive (the spanning marker and " + RecordTooLarge(records, SPAN_MARKER_SIZE) +
                "); give a larger size");
  cuts.push_back(cut);
  while (cut < total) {
    uint64_t next = cut + room >= total ? total : CutAtOrBefore(records, cut + room);
    if (next <= cut)
      return Fail("--span: " + RecordTooLarge(records, cut) + " does not fit on a disk of " + std::to_string(room) +
                  " bytes; give a larger size");
    cuts.push_back(next);
    cut = next;
  }
  if (cuts.size() > MAX_DISKS)
    return Fail("--span: the set would need " + std::to_string(cuts.size()) + " disks; at most " +
                std::to_string(MAX_DISKS) + " can be labelled, so give a larger size");
  return true;
}

// Copies stream bytes [from, to) to the output.
static bool CopyStream(FILE* stream, uint64_t from, uint64_t to, OutputFile& out) {
  if (fseeko(stream, static_cast<off_t>(from), SEEK_SET) != 0)
    return Fail(std::string("the temporary file: ") + std::strerror(errno));
  uint8_t buffer[1 << 16];
  for (uint64_t left = to - from; left > 0;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(left, sizeof buffer));
    if (std::fread(buffer, 1, n, stream) != n)
      return Fail(std::string("the temporary file: read failed: ") + std::strerror(errno));
    if (!WriteOutput(out, buffer, n)) return false;
    left -= n;
  }
  return true;
}

// One volume: `head` (disk 1's program, or nothing), stream bytes
// [from, to), then `zeros` bytes of padding.
static bool WriteVolume(const std::string& path, const Bytes& head, FILE* stream, uint64_t from, uint64_t to,
                        uint64_t zeros) {
  OutputFile out;
  if (!PrepareOutput(path, out) || !OpenOutput(out)) return false;
  if (WriteOutput(out, head.data(), head.size()) && CopyStream(stream, from, to, out) && WriteZeros(out, zeros) &&
      CommitOutput(out))
    return true;
  DiscardOutput(out);
  return false;
}

// The set's stream: the marker, then the archive with offsets from its
// first byte, written to a spool that the volumes are copied from.
static FILE* MakeStream(const BuildOptions& options, const OutputFile& program, BuildStart& start) {
  ArchivePlan plan;
  PlanArchive(start.archive, plan);
  OutputFile out;
  out.path = "the temporary file";
  out.stream = OpenSpool(program);
  if (!out.stream) return nullptr;
  if (WriteOutput(out, DESCRIPTOR_SIGNATURE, SPAN_MARKER_SIZE) &&
      WriteArchive(start.archive, plan, 0, start.data, out, options) && std::fflush(out.stream) == 0)
    return out.stream;
  if (!std::ferror(out.stream)) Fail(std::string("the temporary file: write failed: ") + std::strerror(errno));
  std::fclose(out.stream);
  return nullptr;
}

// Where the set goes: DIR/NAME.exe names DIR/NAME.disk1/NAME.exe and so on.
// The volume files are named as the program was named, with the extension
// in its case: setup.exe and setup.zip, SETUP.EXE and SETUP.ZIP. The program
// opens them as NAME.EXE and NAME.ZIP, which a Windows disk finds whatever
// the case.
struct SetPaths {
  std::string dir;
  std::string program, stem, extension;   // extension: ".exe" as given
  std::string Folder(size_t disk) const {
    return (dir.empty() ? "" : dir + "/") + stem + ".disk" + std::to_string(disk);
  }
  std::string Volume(bool zip) const {
    if (!zip) return program;
    std::string name = stem + ".ZIP";
    for (size_t i = 1; i < extension.size(); i++)
      if (std::islower(static_cast<unsigned char>(extension[i])))
        name[stem.size() + i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[stem.size() + i])));
    return name;
  }
  // The names a disk folder of the set may hold.
  std::vector<std::string> Files() const { return {program, Volume(true)}; }
};

static bool SplitOutputPath(const std::string& output, SetPaths& paths) {
  std::filesystem::path p(output);
  paths.dir = p.parent_path().string();
  paths.program = p.filename().string();
  paths.extension = p.extension().string();
  std::string ext = paths.extension;
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".exe")
    return Fail("--span: -o must name the program NAME.EXE (the disks' volume files are named after it), not " +
                Quoted(paths.program));
  paths.stem = p.stem().string();
  return true;
}

// The disk folders of an earlier set at the output, DIR/NAME.disk1 and on
// while they exist. A build replaces them whole, so they may hold nothing
// but the set's own files; anything else is refused before any work.
static bool FindEarlierSet(const SetPaths& paths, size_t& count) {
  std::vector<std::string> files = paths.Files();
  for (count = 0;; count++) {
    std::string folder = paths.Folder(count + 1);
    std::error_code ec;
    std::filesystem::file_status status = std::filesystem::symlink_status(folder, ec);
    if (!std::filesystem::exists(status)) return true;
    if (!std::filesystem::is_directory(status))
      return Fail("--span: " + folder + " is " + (std::filesystem::is_symlink(status) ? "a symbolic link" : "not a folder") +
                  "; a build writes the set's disk folders there: move it, or give another -o");
    for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
      std::string name = item.path().filename().string();
      if (std::find(files.begin(), files.end(), name) == files.end() || !item.is_regular_file(ec))
        return Fail("--span: " + folder + " holds " + Quoted(name) +
                    ", which is not a volume of a set; a build replaces an earlier set's disk folders whole: "
                    "move it, or give another -o");
    }
    if (ec) return Fail(folder + ": " + ec.message());
  }
}

// Writes disk folders 1..cuts.size() in the staging folder, disk 1's
// program made in memory (the stub and strings), every archive byte copied
// from the stream.
static bool WriteDisks(const BuildOptions& options, const SetPaths& paths, BuildStart& start, FILE* stream,
                       const std::vector<uint64_t>& cuts, std::vector<std::string>& lines) {
  bool zip = options.spanZipVolumes;
  ProgramFields fields;
  fields.flags = start.flags | SFX_SPANNED | (zip ? 0u : static_cast<uint32_t>(SFX_SPANNED_EXE));
  fields.diskCount = static_cast<uint16_t>(cuts.size());
  uint64_t inProgram = zip ? 0 : cuts[0];
  Bytes program;
  if (!MakeProgram(options, start, inProgram, fields, program)) return false;
  // Padding only without an archive part.
  uint64_t padding = ProgramFileSize(start, inProgram) - program.size() - inProgram;
  for (size_t disk = 1; disk <= cuts.size(); disk++) {
    std::string folder = StagedDiskFolder(disk);
    if (mkdir(folder.c_str(), 0777) != 0) return Fail(folder + ": " + std::strerror(errno));
    uint64_t from = disk == 1 ? 0 : cuts[disk - 2], to = cuts[disk - 1];
    std::string line = "  disk " + std::to_string(disk) + ": " + paths.Folder(disk) + "/  ";
    if (disk == 1) {
      if (!WriteVolume(folder + "/" + paths.program, program, stream, 0, inProgram, padding)) return false;
      line += paths.program + " " + std::to_string(ProgramFileSize(start, inProgram)) + " bytes";
      from = inProgram;
    }
    if (to > from) {
      std::string name = paths.Volume(zip);
      if (!WriteVolume(folder + "/" + name, Bytes(), stream, from, to, 0)) return false;
      line += std::string(disk == 1 ? " + " : "") + name + " " + std::to_string(to - from) + " bytes";
    }
    lines.push_back(line + "  label \"" + DiskLabel(disk) + "\"");
  }
  return true;
}

// Builds the set in the staging folder; diskCount 1 when it fits on one
// disk (nothing written then).
static bool BuildSet(const BuildOptions& options, const SetPaths& paths, const OutputFile& out, BuildStart& start,
                     std::vector<std::string>& lines, size_t& diskCount) {
  if (!StartBuild(options, out, start)) return false;
  const ZipArchive& archive = start.archive;
  ArchivePlan whole;
  PlanArchive(archive, whole);
  if (ProgramFileSize(start, whole.size) <= options.spanSize) {
    diskCount = 1;
    return true;
  }
  bool zip = options.spanZipVolumes;
  uint64_t zipOffset = ProgramZipOffset(start);
  uint64_t stringsOffset = zipOffset - start.strings.size();
  uint64_t programSize = zip ? ProgramFileSize(start, 0) : zipOffset;
  if (programSize >= options.spanSize)
    return Fail("--span: the program alone takes " + std::to_string(programSize) + " bytes of disk 1, more than " +
                std::to_string(options.spanSize));
  std::vector<uint64_t> cuts;
  if (!PlanVolumes(archive, options.spanSize - programSize, zipOffset - stringsOffset,
                   zip ? 0 : start.pe.fileAlignment, options.spanSize, cuts))
    return false;
  diskCount = cuts.size();
  FILE* stream = MakeStream(options, out, start);
  if (!stream) return false;
  bool written = WriteDisks(options, paths, start, stream, cuts, lines);
  std::fclose(stream);
  return written && PassesOwnTest(options, StagedDiskFolder(1) + "/" + paths.program, archive);
}

bool BuildSpannedSet(const BuildOptions& options) {
  // The program reads each volume to the end of its file; disk 1's program
  // with .EXE volumes ends in the first volume, where a signature would be
  // appended and read as archive data. With .ZIP volumes, the signature's
  // room on disk 1 would have to be known before the volumes are cut.
  if (options.sign.wanted())
    return Fail("--sign does not sign a spanned set: the program reads each volume to the end of its file, and "
                "disk 1's program ends in the first volume, where a signature is appended");
  SetPaths paths;
  size_t earlier = 0;
  if (!SplitOutputPath(options.output, paths) || !FindEarlierSet(paths, earlier)) return false;
  std::string dir = paths.dir.empty() ? "." : paths.dir;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Fail(dir + ": " + ec.message());
  std::string staging;
  if (!OpenStagedSet(dir, paths.stem, paths.Files(), staging)) return false;
  // The spools go in the staging folder.
  OutputFile out;
  BuildStart start;
  std::vector<std::string> lines;
  size_t disks = 0;
  bool ok = PrepareOutput(staging + "/" + paths.program, out) && BuildSet(options, paths, out, start, lines, disks);
  CloseInput(start.data);
  if (!ok || disks == 1) DiscardStagedSet();
  if (!ok) return false;
  if (disks == 1) {
    // A set that fits on one disk is an ordinary self-extractor; an earlier
    // set at the output goes once it is written.
    Note("the self-extractor fits on one disk of " + std::to_string(options.spanSize) +
         " bytes: written as an ordinary one, not spanned");
    BuildOptions single = options;
    single.spanSize = 0;
    if (!BuildSelfExtractor(single)) return false;
    RemoveDiskFolders(dir, earlier);
    if (earlier > 0)
      Note("the disk folders of the earlier set, " + paths.Folder(1) + (earlier > 1 ? " to " + paths.Folder(earlier) : "") +
           ", were removed");
    return true;
  }
  if (!PutStagedSetInPlace(dir, disks, earlier)) return false;
  NoteArchive(start.archive);
  if (!options.quiet) {
    std::printf("ombrex-sfx: wrote a spanned set of %s (at most %llu bytes each, %s volumes): %s, "
                "%llu bytes unpacked, %s stub\n",
                Counted(disks, "disk", "disks").c_str(), static_cast<unsigned long long>(options.spanSize),
                options.spanZipVolumes ? ".ZIP" : ".EXE", Counted(start.archive.entries.size(), "entry", "entries").c_str(),
                static_cast<unsigned long long>(start.archive.totalSize), MachineName(start.pe));
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  }
  return true;
}
