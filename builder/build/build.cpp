// The build command: stub, payload section, strings, archive, header.
//
// File layout of a self-extractor (docs/container.md has the full picture):
//   [0, stringsOffset)          the stub, padded with zeros to a page boundary
//   [stringsOffset, zipOffset)  the five configuration strings
//   [zipOffset, ...)            the archive, its offsets counted from the file start
//   ... end of file             zeros up to the file alignment
// The payload section "_ombrex_" spans everything from stringsOffset on.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <strings.h>
#include <sys/stat.h>

#include "build/build.h"
#include "zip/zip_format.h"
#include "folder/folder.h"
#include "span/span.h"
#include "unpack/unpack.h"
#include "container/container.h"

// The header's field offsets are those of SfxHeaderRecord; the stub finds
// no header but the first magic, so the stub must hold it exactly once.
static bool CheckStub(const Bytes& stub, PeImage& pe, size_t& headerAt) {
  if (!ReadPeImage(stub.data(), stub.size(), pe)) return Fail("stub: " + FailureText);
  // A certificate table signs the file as it is; whatever the builder adds
  // would leave a broken signature behind.
  if (pe.certificateSize != 0) return Fail("stub: the executable is signed; sign the finished self-extractor instead");
  headerAt = FindBytes(stub.data(), stub.size(), HEADER_MAGIC, sizeof HEADER_MAGIC);
  if (headerAt == NOT_FOUND) return Fail("stub: no self-extractor header (magic \"QVR\\x01sfx\\x02\") in the file");
  size_t rest = headerAt + 1;
  if (FindBytes(stub.data() + rest, stub.size() - rest, HEADER_MAGIC, sizeof HEADER_MAGIC) != NOT_FOUND)
    return Fail("stub: the header magic occurs more than once; the self-extractor would check the wrong one");
  if (headerAt < pe.firstRawData || headerAt + HEADER_SIZE > pe.rawEnd)
    return Fail("stub: the header magic is not inside a section of the image");
  size_t sig = FindRecordSignature(stub.data(), stub.size());
  if (sig != NOT_FOUND)
    return Fail("stub: contains the ZIP record signature " + SignatureName(stub.data() + sig) + " at offset " +
                std::to_string(sig) + "; no signature may occur before the archive");
  if (stub.size() < pe.rawEnd) return Fail("stub: the file is shorter than its sections (truncated)");
  for (const SectionInfo& s : ReadSections(stub.data(), stub.size(), pe)) {
    if (s.name == PAYLOAD_SECTION)
      return Fail("stub: already has a payload section; give the bare stub, not a self-extractor");
  }
  return true;
}

bool LoadStub(const BuildOptions& options, Bytes& stub) {
  if (!options.stubFile.empty()) return ReadWholeFile(options.stubFile, stub);
  const EmbeddedStub& s = options.arch == 64 ? EMBEDDED_STUB_X86_64 : EMBEDDED_STUB_I686;
  if (s.size == 0) return Fail("this ombrex-sfx was built without its stubs; give one with --stub FILE");
  stub.assign(s.data, s.data + s.size);
  return true;
}

// The archive that goes into the self-extractor and the file its entry data
// are read from: the input ZIP itself, or a spool file the folder is zipped
// into.
static bool LoadArchive(const BuildOptions& options, const OutputFile& out, InputFile& data, ZipArchive& archive) {
  // Names are checked as the users' Windows reads them.
  SetProgramCodePage(options.codepage);
  struct stat st {};
  if (stat(options.input.c_str(), &st) != 0) return Fail(options.input + ": cannot open: " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) {
    FILE* spool = OpenSpool(out);
    if (!spool) return false;
    data.path = "the temporary file";
    data.stream = spool;
    data.position = UINT64_MAX;
    if (!ZipFolder(options, out, spool, archive)) return false;
    data.size = archive.entries.empty() ? 0 : archive.entries.back().dataOffset + archive.entries.back().compressedSize;
    return true;
  }
  if (S_ISREG(st.st_mode) && IsOutputFile(out, st))
    return Fail(options.output + " is the input itself; give the self-extractor another name");
  if (!OpenInput(options.input, data)) return false;
  if (!ReadArchive(data, archive, options.codepage) || !CheckEntries(data, archive, options) ||
      !RecodeArchive(options, out, data, archive))
    return Fail(options.input + ": " + FailureText);
  return true;
}

// Texts given in UTF-8, converted to the users' code page.
static bool ConvertTexts(const BuildOptions& options, SfxTexts& texts) {
  texts = options.texts;
  std::pair<std::string*, const char*> fields[] = {{&texts.defaultFolder, "--default-folder"},
                                                    {&texts.startupPrompt, "--prompt"},
                                                    {&texts.caption, "--caption"},
                                                    {&texts.infoText, "--info"}};
  for (auto& [text, option] : fields) {
    if (!options.codepage) {
      if (IsUtf8Beyond7Bit(*text))
        Note(std::string(option) + " " + Quoted(*text) +
             " is UTF-8; it is stored as it is, which Windows shows wrongly. " + CODEPAGE_ADVICE);
      continue;
    }
    std::string converted, problem;
    if (!ToCodePage(*text, options.codepage, converted, problem)) return Fail(std::string(option) + ": " + problem);
    *text = converted;
  }
  return true;
}

// Fills stubCrc last, over the finished stub region. A CRC of 0 would mean
// "no check", and a CRC (or any field) could by chance form a ZIP record
// signature with its neighbours; both are avoided by changing a reserved
// field, which the stub never reads but the CRC covers.
static bool SealHeader(Bytes& image, size_t headerAt, uint32_t zipOffset, bool noStubCrc, uint32_t flags) {
  uint8_t* header = image.data() + headerAt;
  for (uint32_t attempt = 0; attempt < 16; attempt++) {
    if (attempt > 0) Put32(header + HEADER_RESERVED32, attempt);
    uint32_t crc = 0;
    if (!noStubCrc && !StubRegionCrc(image.data(), zipOffset, headerAt, zipOffset, flags & SFX_CRC_SKIPS_HEADERS, crc))
      return Fail("stub: the checked region starts beyond the archive (bad e_lfanew)");
    Put32(header + HEADER_STUB_CRC, crc);
    if (!noStubCrc && crc == 0) continue;
    size_t sig = FindRecordSignature(image.data(), zipOffset);
    if (sig == NOT_FOUND) return true;
    if (sig + SIGNATURE_SIZE <= headerAt || sig >= headerAt + HEADER_SIZE)
      return Fail("the ZIP record signature " + SignatureName(image.data() + sig) + " would occur at offset " +
                  std::to_string(sig) + ", before the archive");
  }
  return Fail("the header's fields happen to form a ZIP record signature before the archive; "
              "change the length of a text (--info, for example) to move the archive");
}

// The payload section's data start on a page boundary, not merely at the
// file alignment. A loader that maps the image from the file, as wine's
// does, then maps the section; at another offset it reads the whole
// archive into memory before the program starts.
static const uint32_t PAGE_SIZE = 4096;

static uint64_t PayloadStart(const BuildStart& start) {
  return AlignUp(start.stub.size(), std::max(start.pe.fileAlignment, PAGE_SIZE));
}

static uint64_t FileSizeFor(const BuildStart& start, uint64_t archiveSize) {
  return PayloadStart(start) + AlignUp(start.strings.size() + archiveSize, start.pe.fileAlignment);
}

uint64_t ProgramZipOffset(const BuildStart& start) { return PayloadStart(start) + start.strings.size(); }

uint64_t ProgramFileSize(const BuildStart& start, uint64_t archiveSize) { return FileSizeFor(start, archiveSize); }

bool MakeProgram(const BuildOptions& options, const BuildStart& start, uint64_t archiveSize,
                 const ProgramFields& fields, Bytes& image) {
  const PeImage& pe = start.pe;
  uint64_t stringsOffset = PayloadStart(start);
  uint64_t zipOffset = ProgramZipOffset(start);
  uint64_t payload = start.strings.size() + archiveSize;
  if (FileSizeFor(start, archiveSize) > UINT32_MAX)
    return Fail("the self-extractor would be " + std::to_string(FileSizeFor(start, archiveSize)) +
                " bytes; its offsets reach 4 GiB at most");
  image = start.stub;
  image.resize(stringsOffset, 0);
  if (!AddPayloadSection(image, pe, static_cast<uint32_t>(stringsOffset), static_cast<uint32_t>(payload)))
    return Fail("stub: " + FailureText);
  image.insert(image.end(), start.strings.begin(), start.strings.end());
  uint8_t* header = image.data() + start.headerAt;
  Put32(header + HEADER_ZIP_OFFSET, static_cast<uint32_t>(zipOffset));
  Put32(header + HEADER_STRINGS_OFFSET, static_cast<uint32_t>(stringsOffset));
  Put32(header + HEADER_END_RECORD_OFFSET, fields.endRecordOffset);
  Put32(header + HEADER_TOTAL_SIZE, static_cast<uint32_t>(start.archive.totalSize));
  Put32(header + HEADER_FLAGS, fields.flags);
  Put16(header + HEADER_DISK_COUNT, fields.diskCount);
  Put16(header + HEADER_COMPLETE_MARKER, 0xFFFF);
  Put32(header + HEADER_EXPECTED_ENTRY_POINT, pe.entryPoint);
  return SealHeader(image, start.headerAt, static_cast<uint32_t>(zipOffset), options.noStubCrc, fields.flags);
}

// The finished file, before it takes the target's place, goes through the
// program's own code as `test` runs it: start-up checks, walker, name rule,
// inflate, CRC and sizes. The input check decodes with zlib; should the two
// disagree, no self-extractor is written. Encrypted entries' data cannot be
// decoded without the password: the run passes over them (the input check
// does too).
bool PassesOwnTest(const BuildOptions& options, const std::string& file, const ZipArchive& archive) {
  PausePoint("self-test");
  std::string failure;
  bool layoutFault = false;
  if (SelfExtractorPassesTest(file, options.codepage, failure, layoutFault)) return true;
  if (layoutFault)
    return Fail("the self-extractor fails its own test, so it was not written: " + failure +
                " (the builder's own layout of the file or its disks is at fault, not the archive: please report this)");
  return Fail("the self-extractor fails its own test, so it was not written: " + failure +
              (archive.packedHere ? "" : " (the input check found the archive sound: please report this)"));
}

static bool WriteSelfExtractor(const BuildOptions& options, OutputFile& out, BuildStart& start, uint64_t& fileSize) {
  ZipArchive& archive = start.archive;
  uint64_t zipOffset = ProgramZipOffset(start);
  ArchivePlan plan;
  PlanArchive(archive, plan);
  fileSize = FileSizeFor(start, plan.size);
  plan.padding = static_cast<uint32_t>(fileSize - zipOffset - plan.size);
  if (archive.comment.size() + plan.padding > 0xFFFF)
    return Fail("the archive comment takes " + std::to_string(archive.comment.size()) +
                " bytes; with the padding that ends the file it would pass 65,535 bytes; shorten it");
  ProgramFields fields;
  fields.endRecordOffset = static_cast<uint32_t>(zipOffset + plan.endRecordAt);
  fields.flags = start.flags;
  Bytes image;
  if (!MakeProgram(options, start, plan.size, fields, image)) return false;
  if (!OpenOutput(out)) return false;
  if (WriteOutput(out, image.data(), image.size()) &&
      WriteArchive(archive, plan, zipOffset, start.data, out, options) && FlushOutput(out) &&
      PassesOwnTest(options, out.temporary, archive) &&
      (!options.sign.wanted() || (SignOutput(options, out, fileSize) && PassesOwnTest(options, out.temporary, archive))) &&
      CommitOutput(out))
    return true;
  DiscardOutput(out);
  return false;
}

// The variables a user's Windows sets, and whether each names a folder that
// a default folder may start with (%USERNAME% is a name, not a folder).
struct WindowsVariable {
  const char* name;
  bool folder;
};
static const WindowsVariable WINDOWS_VARIABLES[] = {
    {"ALLUSERSPROFILE", true},    {"APPDATA", true},           {"CommonProgramFiles", true},
    {"CommonProgramFiles(x86)", true}, {"CommonProgramW6432", true}, {"HOMEDRIVE", true},
    {"HOMEPATH", false},          {"LOCALAPPDATA", true},      {"ProgramData", true},
    {"ProgramFiles", true},       {"ProgramFiles(x86)", true}, {"ProgramW6432", true},
    {"PUBLIC", true},             {"SystemDrive", true},       {"SystemRoot", true},
    {"TEMP", true},               {"TMP", true},               {"USERPROFILE", true},
    {"windir", true},             {"COMPUTERNAME", false},     {"USERDOMAIN", false},
    {"USERNAME", false},
};

static const WindowsVariable* FindWindowsVariable(const std::string& name) {
  for (const WindowsVariable& v : WINDOWS_VARIABLES)
    if (strcasecmp(v.name, name.c_str()) == 0) return &v;
  return nullptr;
}

// %NAME% in the default folder is the user's environment, which the program
// expands only when the header says so: in a self-extractor of an older
// builder a "%" is part of the folder's name. Notes a folder that will not be
// what the packager meant on a user's Windows.
static uint32_t DefaultFolderFlags(const std::string& folder) {
  if (folder.empty() || folder == ".") return 0;
  bool startsWithFolderVariable = false;
  for (size_t open = folder.find('%'); open != std::string::npos;) {
    size_t close = folder.find('%', open + 1);
    if (close == std::string::npos) break;
    std::string name = folder.substr(open + 1, close - open - 1);
    const WindowsVariable* known = FindWindowsVariable(name);
    if (!known)
      Note("--default-folder names %" + name + "%, which Windows does not set: the self-extractor leaves it as "
           "it is unless the user's environment has it");
    if (open == 0) startsWithFolderVariable = known && known->folder;
    open = folder.find('%', close + 1);
  }
  bool drive = folder.size() >= 3 && std::isalpha(static_cast<unsigned char>(folder[0])) && folder[1] == ':' &&
               (folder[2] == '\\' || folder[2] == '/');
  bool unc = folder.size() >= 2 && (folder[0] == '\\' || folder[0] == '/') && folder[1] == folder[0];
  if (!drive && !unc && !startsWithFolderVariable)
    Note("--default-folder " + Quoted(folder) +
         " is relative: it is taken from the folder the self-extractor is run from, wherever that is; start it "
         "with a drive (C:\\) or a variable such as %ProgramFiles% or %TEMP%");
  return folder.find('%') == std::string::npos ? 0 : static_cast<uint32_t>(SFX_EXPAND_FOLDER);
}

bool StartBuild(const BuildOptions& options, const OutputFile& out, BuildStart& start) {
  SfxTexts texts;
  if (!ConvertTexts(options, texts) || !MakeStringsBlock(texts, start.strings)) return false;
  if (!LoadStub(options, start.stub) || !CheckStub(start.stub, start.pe, start.headerAt)) return false;
  if (!AddProgramResources(options, start.stub, start.pe)) return false;
  if (FindBytes(start.stub.data(), start.stub.size(), HEADER_MAGIC, sizeof HEADER_MAGIC) != start.headerAt)
    return Fail("stub: the header lies in the resource section, which the builder writes anew");
  if (!LoadArchive(options, out, start.data, start.archive)) return false;
  // The check leaves the PE headers out unless asked otherwise, so that a
  // signature added later (which changes them) leaves the program whole.
  start.flags = options.flags | (options.strictCrc ? 0u : static_cast<uint32_t>(SFX_CRC_SKIPS_HEADERS)) |
                DefaultFolderFlags(texts.defaultFolder);
  if (start.archive.encrypted && !(start.flags & SFX_ASK_PASSWORD)) {
    // Without the flag the first run meets an encrypted entry with no
    // password and stops; the packager surely wants the question.
    start.flags |= SFX_ASK_PASSWORD;
    Note("the archive has encrypted entries: the self-extractor will ask for the password (--ask-password)" +
         std::string((start.flags & (SFX_AUTO_UNZIP | SFX_EXIT_CODES)) == SFX_AUTO_UNZIP
                             ? ", which an unattended run waits for"
                             : ""));
  }
  return true;
}

void NoteArchive(const ZipArchive& archive) {
  if (archive.entries.empty()) Note("the archive has no entries: the self-extractor will unzip nothing");
  if (!archive.utf8Name.empty())
    Note("entry " + Quoted(archive.utf8Name) +
         " and perhaps others have UTF-8 names; the self-extractor takes names as bytes of the Windows "
         "code page, so their non-ASCII characters will come out wrong. " + CODEPAGE_ADVICE);
  if (archive.usedZip64)
    Note("the archive's ZIP64 records (which zip writes when its output or input is a pipe) were left out: "
         "every size and offset fits in 32 bits");
  if (archive.cleanedCount > 0)
    Note(Counted(archive.cleanedCount, "entry name is", "entry names are") +
         " stored as the self-extractor writes them, without a leading separator or \".\" components (the first: " +
         Quoted(archive.cleanedFirst) + ")");
  if (archive.rewrittenCount > 0)
    Note(Counted(archive.rewrittenCount, "streamed entry (data descriptor) was", "streamed entries (data descriptor) were") +
         " rewritten with the sizes in the local header");
}

bool BuildSelfExtractor(const BuildOptions& options) {
  if (options.spanSize != 0) return BuildSpannedSet(options);
  OutputFile out;
  if (!PrepareOutput(options.output, out)) return false;
  Report = out.toStdout ? stderr : stdout;
  BuildStart start;
  uint64_t fileSize = 0;
  bool ok = StartBuild(options, out, start) && WriteSelfExtractor(options, out, start, fileSize);
  CloseInput(start.data);
  if (!ok) return false;
  NoteArchive(start.archive);
  if (!options.quiet)
    std::fprintf(Report, "ombrex-sfx: wrote %s: %s, %llu bytes unpacked, %s stub, %llu bytes\n",
                 out.toStdout ? "standard output" : options.output.c_str(),
                 Counted(start.archive.entries.size(), "entry", "entries").c_str(),
                 static_cast<unsigned long long>(start.archive.totalSize), MachineName(start.pe),
                 static_cast<unsigned long long>(fileSize));
  return true;
}
