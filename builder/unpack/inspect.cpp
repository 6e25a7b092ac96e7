// The inspect command: shows what the program's own code finds in a
// self-extractor (a Session runs it, session.h): the header as the program loads it,
// the strings as it takes them, each check it makes at start-up, and the
// entries as its walker reads them, front to back from zipOffset, during
// the run that test makes. The image's section table, which the program
// never reads, comes from the builder's PE reader.
#include <cstring>

#include "layout/layout.h"
#include "container/container.h"
#include "extract/records.h"
#include "startup/startup.h"
#include "unpack/session.h"
#include "unpack/unpack.h"
#include "zip/zip_format.h"

namespace {

// What the program's own code finds: each start-up check made on its own
// (the others switched off by their header fields, as a header may switch
// them off), then the run test makes, noting each entry the walker reads.

// Which start-up check a run of the program's start-up makes; the others
// are switched off by zero header fields.
enum StartupCheck { ONLY_CONTAINER, ONLY_STUB_CRC, ONLY_STRINGS, ONLY_END_RECORD };

// What inspect is told, during its runs; null otherwise.
ProgramFindings* Findings = nullptr;

// A catalogue text for a check the program makes outside the container's
// start-up, when the catalogue could be read.
std::string CatalogueText(MessageId message) { return MessageCatalogue ? HostMessageText(message, {}) : ""; }

void TakeStrings() {
  Findings->defaultFolder = UnzipFolder;
  Findings->startupPrompt = StartupPrompt ? StartupPrompt : "";
  Findings->captionTaken = (SfxHeader().flags & SFX_CUSTOM_CAPTION) != 0;
  Findings->caption = Findings->captionTaken && Caption ? Caption : "";
  Findings->infoText = InfoText ? InfoText : "";
}

void MakeStartupCheck(Session& session, FoundCheck& check, StartupCheck only, const SfxHeaderRecord& loaded) {
  SfxHeaderRecord header = loaded;
  if (only != ONLY_STUB_CRC) header.stubCrc = 0;
  if (only != ONLY_STRINGS) header.stringsOffset = 0;
  if (only != ONLY_END_RECORD) header.endRecordOffset = 0;
  HostLoadSfxHeader(header);
  UnzipFolder[0] = 0;
  check.made = true;
  check.passed = session.ContainerOpens(check.refusal);
  if (check.passed && only == ONLY_STRINGS) TakeStrings();
  if (only == ONLY_CONTAINER) {
    // The two checks the program makes once the container is open.
    Findings->entryPoint = {true, CheckEntryPoint(), CatalogueText(MSG_DAMAGED)};
    Findings->complete = {true, IsComplete(), CatalogueText(MSG_INCOMPLETE)};
  }
  Shutdown();
  HostLoadSfxHeader(loaded);
  session.Rewind();
}

void NoteEntry(const EntryReadEvent& entry) {
  const LocalHeaderRecord& h = *entry.header;
  Findings->entries.push_back({h.flags, h.method, h.crc, h.compressedSize, h.uncompressedSize,
                               std::string(entry.name, h.nameLength)});
}

// The header as loaded, and each start-up check.
void FindAll(const UnpackOptions& options) {
  ProgramFindings& found = *Findings;
  SessionSettings settings;
  settings.gathered = &found.failure;
  Session session(options, settings);
  bool opened = session.Open();
  found.header = session.headerFound;
  if (!opened) return;
  const SfxHeaderRecord loaded = SfxHeader();
  found.headerAt = session.headerAt;
  found.stubCrc = loaded.stubCrc;
  found.zipOffset = loaded.zipOffset;
  found.stringsOffset = loaded.stringsOffset;
  found.endRecordOffset = loaded.endRecordOffset;
  found.totalSize = loaded.totalSize;
  found.flags = loaded.flags;
  found.completeMarker = loaded.completeMarker;
  found.expectedEntryPoint = loaded.expectedEntryPoint;
  found.diskCount = loaded.reserved40;
  for (const Disk& disk : session.disks) found.disks.push_back({disk.folder, DiskLabel(disk.label)});

  MakeStartupCheck(session, found.container, ONLY_CONTAINER, loaded);
  if (loaded.stubCrc) MakeStartupCheck(session, found.stubCrcCheck, ONLY_STUB_CRC, loaded);
  if (loaded.stringsOffset) MakeStartupCheck(session, found.strings, ONLY_STRINGS, loaded);
  if (loaded.endRecordOffset && !(loaded.flags & SFX_SPANNED))
    MakeStartupCheck(session, found.endRecord, ONLY_END_RECORD, loaded);
}

}  // namespace

int InspectWithProgram(const UnpackOptions& options, ProgramFindings& found) {
  found = ProgramFindings();
  Findings = &found;
  UnpackOptions run = options;
  run.quiet = true;
  FindAll(run);
  int status = 1;
  if (found.failure.empty()) {
    // The run test makes, with each entry noted as the walker reads it.
    memset(&EndRecord, 0, sizeof EndRecord);
    unsigned long long before = HostBytesWritten;
    SessionSettings settings;
    settings.gathered = &found.failure;
    settings.entryRead = NoteEntry;
    // Without a password, encrypted entries are checked up to their data,
    // as the build checks them.
    settings.passEncryptedData = !options.hasPassword;
    RunOutcome outcome;
    status = Unpack(run, settings, outcome);
    found.walked = outcome.walked;
    found.completed = status == 0;
    found.files = EntriesDone;
    found.bytes = HostBytesWritten - before;
    found.passwordStop = outcome.passwordStop;
    for (const FoundEntry& entry : found.entries)
      if (!options.hasPassword && (entry.flags & ENTRY_FLAG_ENCRYPTED)) found.encryptedPassed++;
    found.diskWanted = outcome.diskWanted;
    found.endRecordRead = found.completed && !(found.flags & SFX_SPANNED);
    found.centralRecords = EndRecord.entriesTotal;
  }
  Findings = nullptr;
  return status;
}

namespace {

struct Inspection {
  std::string path;
  const ProgramFindings* found;
  std::vector<std::string> problems;  // what makes the file damaged
};

void Problem(Inspection& in, const std::string& text) { in.problems.push_back(text); }

void Field(const char* name, const std::string& value) { std::printf("  %-20s %s\n", name, value.c_str()); }

std::string Hex(uint32_t v) { return "0x" + Hex32(v); }

std::string FlagNames(uint32_t flags) {
  std::string out = Hex(flags);
  uint32_t known = 0;
  for (size_t i = 0; i < FLAG_NAME_COUNT; i++) {
    known |= FLAG_NAMES[i].bit;
    if (flags & FLAG_NAMES[i].bit) out += std::string(" ") + FLAG_NAMES[i].name;
  }
  if (flags & ~known) out += " (ignored bits " + Hex(flags & ~known) + ")";
  return out;
}

// The program's message for a failed check, as it shows it.
std::string Shows(const FoundCheck& check) {
  std::string text = check.refusal;
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text.empty() ? "" : " (" + Quoted(text) + ")";
}

// The disk count is the builder's own note in a reserved field; a set made
// elsewhere leaves it 0.
void ShowHeader(const ProgramFindings& f) {
  std::printf("header at %llu:\n", static_cast<unsigned long long>(f.headerAt));
  Field("stubCrc", Hex(f.stubCrc));
  Field("zipOffset", std::to_string(f.zipOffset));
  Field("stringsOffset", std::to_string(f.stringsOffset));
  Field("endRecordOffset", std::to_string(f.endRecordOffset));
  Field("totalSize", std::to_string(f.totalSize));
  Field("flags", FlagNames(f.flags));
  if (f.flags & SFX_SPANNED) {
    std::string volumes = (f.flags & SFX_SPANNED_EXE) ? ".EXE" : ".ZIP";
    std::string count = f.diskCount ? Counted(f.diskCount, "disk", "disks") : "number of disks not recorded";
    Field("spanned set", count + ", volume files NAME" + volumes + ", disk labels \"PKBACK# 001\" and on");
    for (size_t i = 0; i < f.disks.size(); i++)
      Field(("disk " + std::to_string(i + 1)).c_str(), f.disks[i].folder + "/  label \"" + f.disks[i].label + "\"");
  }
  Field("completeMarker", Hex(f.completeMarker));
  Field("expectedEntryPoint", Hex(f.expectedEntryPoint));
}

// The image as Windows loads it; the program reads none of this.
void ShowSections(Inspection& in, const Bytes& file, PeImage& pe) {
  if (!ReadPeImage(file.data(), file.size(), pe)) {
    std::printf("image: %s\n", FailureText.c_str());
    Problem(in, "not a readable PE image");
    return;
  }
  std::printf("image: %s (%s), entry point %s, file alignment %u\n", pe.pe32Plus ? "PE32+" : "PE32",
              MachineName(pe), Hex(pe.entryPoint).c_str(), pe.fileAlignment);
  std::vector<SectionInfo> sections = ReadSections(file.data(), file.size(), pe);
  for (const SectionInfo& s : sections)
    std::printf("  section %-8s raw %8u + %-8u virtual %s + %u flags %s\n", s.name.c_str(), s.rawStart, s.rawSize,
                Hex(s.virtualAddress).c_str(), s.virtualSize, Hex(s.characteristics).c_str());
  const SectionInfo& last = sections.back();
  // A wrong section table is a fault of the builder, reported but not
  // counted as damage. A signature's certificate table follows the last
  // section, on an 8-byte boundary.
  uint64_t end = static_cast<uint64_t>(last.rawStart) + last.rawSize;
  uint64_t fileEnd = pe.certificateSize ? pe.certificateAt : file.size();
  if (last.name != PAYLOAD_SECTION || last.rawStart != in.found->stringsOffset || end > fileEnd || fileEnd - end >= 8)
    std::printf("  note: the last section is not the payload section spanning stringsOffset to the end of file\n");
}

// The resources Windows reads: the manifest, the version resource, the
// icons; the program reads none of them.
void ShowResources(const Bytes& file, const PeImage& pe) {
  std::vector<Resource> resources;
  if (!ReadResources(file.data(), file.size(), pe, resources)) {
    std::printf("resources: %s\n", FailureText.c_str());
    return;
  }
  std::printf("resources:%s\n", resources.empty() ? " none" : "");
  for (const Resource& r : resources) {
    std::string what = "type " + std::to_string(r.type);
    if (r.type == RESOURCE_MANIFEST) {
      std::string level = ManifestLevel(r.data);
      what = "manifest, execution level " + (level.empty() ? "not given" : level) + ", " +
             std::to_string(ManifestSupportedOsCount(r.data)) + " supportedOS entries";
    } else if (r.type == RESOURCE_ICON_GROUP) {
      std::string sizes;
      for (const std::string& size : IconGroupSizes(r.data)) sizes += (sizes.empty() ? "" : ", ") + size;
      what = "icon group: " + sizes;
    } else if (r.type == RESOURCE_ICON) {
      what = "icon image";
    } else if (r.type == RESOURCE_VERSION) {
      what = "version";
    }
    std::printf("  %u/%u lang %u %7zu bytes  %s\n", r.type, r.id, r.language, r.data.size(), what.c_str());
    std::vector<VersionField> fields;
    std::string fileVersion;
    if (r.type == RESOURCE_VERSION && ReadVersionInfo(r.data, fields, fileVersion)) {
      Field("    (fixed)", "FileVersion " + fileVersion);
      for (const VersionField& f : fields) Field(("    " + f.key).c_str(), Quoted(f.value));
    }
  }
}

// A signature, and whether osslsigncode verifies it.
void ShowSignature(Inspection& in) {
  SignatureReport s = CheckSignature(in.path);
  if (!s.present) {
    std::printf("signature: none\n");
    return;
  }
  std::printf("signature: certificate table at %u, %u bytes\n", s.at, s.size);
  if (s.inFirstVolume) Problem(in, SIGNED_IN_FIRST_VOLUME);
  if (!s.signer.empty()) Field("signer", s.signer);
  if (!s.checked) {
    Field("verified", s.detail);
  } else if (s.verified) {
    Field("verified", s.trusted ? "yes (osslsigncode), the signer is trusted here" : "yes (osslsigncode); " + s.detail);
  } else {
    Field("verified", "NO: " + s.detail);
    Problem(in, "the signature does not verify: the file was changed after it was signed");
  }
}

void ShowStrings(Inspection& in) {
  const ProgramFindings& f = *in.found;
  if (f.stringsOffset == 0) {
    std::printf("strings: none stored\n");
    return;
  }
  if (!f.strings.passed) {
    std::printf("strings: DAMAGED block at %u\n", f.stringsOffset);
    Problem(in, "the strings block cannot be read" + Shows(f.strings));
    return;
  }
  std::printf("strings (%u bytes at %u, as the program takes them):\n", f.zipOffset - f.stringsOffset,
              f.stringsOffset);
  Field("DefaultFolder", Quoted(f.defaultFolder));
  Field("StartupPrompt", Quoted(f.startupPrompt));
  Field("Caption", f.captionTaken ? Quoted(f.caption) : "not taken (no SFX_CUSTOM_CAPTION)");
  Field("InfoText", Quoted(f.infoText));
}

void ShowChecks(Inspection& in, const PeImage& pe, bool peRead) {
  const ProgramFindings& f = *in.found;
  std::printf("checks at start-up:\n");
  if (f.stubCrc == 0) {
    Field("stub CRC", "not checked (stubCrc is 0)");
  } else if (f.stubCrcCheck.passed) {
    Field("stub CRC", "agrees (" + Hex(f.stubCrc) + ")");
  } else {
    Field("stub CRC", "MISMATCH: stored " + Hex(f.stubCrc) + Shows(f.stubCrcCheck));
    Problem(in, "stub CRC mismatch" + Shows(f.stubCrcCheck));
    if (SignedAfterStrictBuild(in.path)) Problem(in, SIGNED_AFTER_STRICT_BUILD);
  }
  if (!f.container.passed) {
    // Opening the file, its catalogue, and in a spanned set disk 1's label.
    Field("container", "FAILED" + Shows(f.container));
    Problem(in, "the program cannot open its container" + Shows(f.container));
  } else if (!f.disks.empty()) {
    Field("disk 1 label", "agrees (\"" + f.disks[0].label + "\")");
  }
  if (f.flags & SFX_SPANNED) {
    Field("end record probe", "not made (spanned set)");
  } else if (f.endRecordOffset == 0) {
    Field("end record probe", "not made (endRecordOffset is 0)");
  } else if (f.endRecord.passed) {
    Field("end record probe", "agrees");
  } else {
    Field("end record probe", "FAILED: no end record at " + std::to_string(f.endRecordOffset) + Shows(f.endRecord));
    Problem(in, "end record not in place (file truncated or changed)");
  }
  if (f.entryPoint.passed) {
    Field("entry point", "agrees (" + Hex(f.expectedEntryPoint) + ")");
  } else {
    std::string says = peRead ? "the file says " + Hex(pe.entryPoint) + ", " : "";
    Field("entry point", "FAILED: " + says + "the header " + Hex(f.expectedEntryPoint) + Shows(f.entryPoint));
    Problem(in, "entry point differs from the recorded one");
  }
  if (f.complete.passed) {
    Field("complete", "yes");
  } else {
    Field("complete", "NO: completeMarker is 0" + Shows(f.complete));
    Problem(in, "the builder did not finish the file");
  }
}

void ShowEntries(Inspection& in) {
  const ProgramFindings& f = *in.found;
  if (!f.walked) {
    std::printf("entries: not walked (the program stops at start-up)\n");
    return;
  }
  std::printf("entries (as the program walks them from %u):\n", f.zipOffset);
  std::printf("  %-7s %10s %10s %-8s %-5s %s\n", "method", "packed", "size", "crc", "flags", "name");
  uint64_t total = 0;
  for (const FoundEntry& e : f.entries) {
    std::printf("  %-7s %10u %10u %08X %c%c    %s\n", e.method == METHOD_STORED ? "stored" : e.method == METHOD_DEFLATED ? "deflate" : "?", e.packed,
                e.size, e.crc, e.flags & ENTRY_FLAG_ENCRYPTED ? 'E' : '-', e.flags & ENTRY_FLAG_DESCRIPTOR ? 'D' : '-',
                Quoted(e.name).c_str());
    total += e.size;
  }
  if (!f.completed) return;
  std::string entries = Counted(f.entries.size(), "entry", "entries");
  if (f.endRecordRead)
    std::printf("  end record after %s; it counts %s\n", entries.c_str(),
                Counted(f.centralRecords, "central directory record", "central directory records").c_str());
  else
    std::printf("  central directory after %s (the walk of a spanned set ends there)\n", entries.c_str());
  if (total != f.totalSize)
    std::printf("  note: the entries add up to %llu bytes, totalSize says %u (the meter will be off)\n",
                static_cast<unsigned long long>(total), f.totalSize);
}

}  // namespace

int InspectSelfExtractor(const UnpackOptions& options) {
  Bytes file;
  if (!ReadWholeFile(options.file, file)) {
    std::fprintf(stderr, "ombrex-sfx: error: %s\n", FailureText.c_str());
    return 1;
  }
  std::printf("file: %s, %zu bytes\n", options.file.c_str(), file.size());
  ProgramFindings found;
  int status = InspectWithProgram(options, found);
  if (!found.header) {
    std::printf("result: not a self-extractor (no header magic)\n");
    return 1;
  }
  if (!found.container.made) {
    // The file was found but not set up for the program (its disks).
    std::fprintf(stderr, "ombrex-sfx: %s: %s\n", options.file.c_str(), found.failure.c_str());
    return 1;
  }
  Inspection in{options.file, &found, {}};
  ShowHeader(found);
  PeImage pe;
  ShowSections(in, file, pe);
  bool peRead = in.problems.empty();
  if (peRead) ShowResources(file, pe);
  ShowStrings(in);
  ShowChecks(in, pe, peRead);
  ShowSignature(in);
  ShowEntries(in);

  // The run's own failure, when no check above explains it.
  if (status != 0 && in.problems.empty()) Problem(in, found.failure);
  if (in.problems.empty()) {
    std::printf("result: intact\n");
    std::string passed;
    if (found.encryptedPassed)
      passed = "; the data of " + Counted(found.encryptedPassed, "encrypted entry", "encrypted entries") +
               " not checked (give --password)";
    std::printf("%s: intact, %s, %llu bytes unpacked; start-up checks pass, CRC-32 agrees for %s%s\n",
                options.file.c_str(), Counted(found.entries.size(), "entry", "entries").c_str(), found.bytes,
                Counted(found.files, "file", "files").c_str(), passed.c_str());
    return 0;
  }
  if (found.passwordStop || found.diskWanted) {
    std::printf("result: not read to the end\n  - %s\n", found.failure.c_str());
    std::printf("%s: not read to the end: %s\n", options.file.c_str(),
                found.passwordStop ? "the password does not open an encrypted entry" : "a disk is missing or out of place");
    return 1;
  }
  std::printf("result: DAMAGED\n");
  for (const std::string& p : in.problems) std::printf("  - %s\n", p.c_str());
  std::printf("%s: DAMAGED, %s listed above\n", options.file.c_str(),
              Counted(in.problems.size(), "problem", "problems").c_str());
  return 1;
}
