// The test and extract commands: a self-extractor read by the program's own
// code (src/, built for Linux against src/platform/host), so what they
// report and write is what the program does on Windows: the same start-up
// checks, walker, name rule, decryption, inflate, CRC check and file times.
//
// The archive's folder is mapped as drive S:, and the file is opened as the
// program opens its own. The run works with an empty UnzipFolder, so every
// output path is an entry's relative name. test drops what the run writes
// (HOST_WRITES_DISCARDED); extract makes DIR the current directory and
// writes below it only, never through a symbolic link (HOST_WRITES_CONFINED).
// The message boxes of the program become the printed messages; what the
// commands decide, they decide from the engine's events (platform/events.h):
// the failure that ended the run, the disk the program wants, the entries
// the walker reads.
//
// A spanned set is read from the folders the builder wrote, FILE being
// DIR/NAME.disk1/NAME.EXE, or from the folders given with --disk in order:
// each folder is a disk, put in drive S: with its label when the program
// asks for it, so the program checks every disk by its label as it does on
// Windows. A folder named as the builder names them (NAME.diskN) carries
// the label "PKBACK# 00N" of disk N wherever it is given; any other folder
// carries the label of its place in the list.
//
// inspect runs the same code: each start-up check on its own (the others
// switched off by their header fields, as a header may switch them off),
// then the run test makes, noting each entry the walker reads.
#include "unpack/unpack.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "container/container.h"
#include "decode/decode.h"
#include "errors/errors.h"
#include "errors/format.h"
#include "extract/extract.h"
#include "platform/host/host.h"
#include "startup/startup.h"
#include "ui/ui.h"

namespace {

const char ARCHIVE_DRIVE = 'S';

// One disk of a spanned set: its folder and the disk its label names.
struct Disk {
  std::string folder;
  size_t label;
};

// What one command run needs beyond the program's own state.
struct UnpackRun {
  const UnpackOptions* options;
  bool extracting;                      // extract, not test
  std::vector<std::string> leftAsTheyWere;  // files that existed (extract without -o)
  std::vector<Disk> disks;              // a spanned set's disks, disk 1 first
  size_t inDrive;                       // the disk whose folder is in the drive, or 0
  unsigned long wantedDisk;             // the disk the program asks for last, or 0
  unsigned long missingDisk;            // the disk asked for that has no folder, or 0
  unsigned long refusedDisk;            // the disk whose folder's label the program refused, or 0
  bool passwordStop;                    // the run stopped at a password: none or a wrong one
  uint64_t headerAt;                    // where the configuration header was found
  std::string unopened;                 // the program path of a file the run could not open, or empty
  int openError;                        // its errno
  size_t failureBox;                    // the box of the failure raised last (Boxes)
};
UnpackRun Run;
// The boxes the program showed, in order, as AnswerBox was asked them.
std::vector<HostBox> Boxes;
// Where the builder's check of a finished file gathers what test would
// print; null when it is printed.
std::string* Gathered = nullptr;
// What inspect is told, during its runs; null otherwise.
ProgramFindings* Findings = nullptr;

void Complain(const std::string& text) {
  if (Gathered)
    *Gathered += (Gathered->empty() ? "" : "; ") + text;
  else
    std::fprintf(stderr, "ombrex-sfx: %s: %s\n", Run.options->file.c_str(), text.c_str());
}

// A path the program names (relative, "\\" between folders) as the user
// finds it: below DIR for extract, under the name the file has there (its
// code page's bytes decoded, as the host layer writes it); the entry's name
// for test.
std::string HostFormOf(const char* programPath) {
  std::string path = HostPath(programPath);
  if (!Run.extracting || Run.options->folder.empty()) return path;
  std::string folder = Run.options->folder;
  return folder.back() == '/' ? folder + path : folder + "/" + path;
}

// The form the user knows a path of the program's by, in the boxes' texts:
// FILE for OwnPath, HostFormOf for an output path.
std::string ShownPath(const char* programPath) {
  return strcmp(programPath, OwnPath) == 0 ? Run.options->file : HostFormOf(programPath);
}

// A box's text as one line.
std::string PrintedText(const HostBox& box) {
  std::string text = box.text;
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// The failure's box is the one shown next.
void NoteFailure(const FailureEvent&) { Run.failureBox = Boxes.size(); }

void NoteDiskWanted(const DiskWantedEvent& event) { Run.wantedDisk = event.disk; }

// The program could not open a file: its own, or a volume file of a set.
// Every such failure ends the run or the start-up at once.
void NoteUnopened(const char* path, int error) {
  Run.unopened = path;
  Run.openError = error;
}

// Puts the folder of disk n of the set in the archive drive, with its label.
void InsertDisk(size_t disk) {
  HostMapDrive(ARCHIVE_DRIVE, Run.disks[disk - 1].folder);
  HostSetVolumeLabel(ARCHIVE_DRIVE, DiskLabel(Run.disks[disk - 1].label).c_str());
  Run.inDrive = disk;
}

// The overwrite question is answered No without -o: the file is left as
// it was and named at the end. A request for another disk is met with the
// disk's folder, or cancelled when there is none, or when that folder is in
// the drive already (the program read its label and wants another). Every
// other box is a message (OK).
int AnswerBox(const HostBox& box) {
  Boxes.push_back(box);
  if (box.message == MSG_INSERT_DISK) {
    unsigned long disk = Run.wantedDisk;
    if (disk < 1 || disk > Run.disks.size()) {
      Run.missingDisk = disk;
      return IDCANCEL;
    }
    if (Run.inDrive == disk) {
      Run.refusedDisk = disk;
      return IDCANCEL;
    }
    InsertDisk(disk);
    return IDOK;
  }
  if (box.message == MSG_WRONG_DISK) return IDABORT;
  if (box.message != MSG_OVERWRITE_QUESTION) return IDOK;
  Run.leftAsTheyWere.push_back(HostFormOf(DisplayPath));
  return IDNO;
}

// The last bytes the host layer gathered for a file failed to reach it,
// after the program's writes of them had answered: the run ends with the
// program's own message for a failed write of that file. A run already
// ending on a message is closing the file on its way out: its message
// stands.
void GatheredWriteFailed(HFILE file) {
  if (HostLastFailure.raised) return;
  if (file == OutputFile) CheckWrite(HFILE_ERROR);
}

// Whether a failure belongs to the entry whose name DisplayPath holds. The
// walker sets it right after reading the name, so failures before that (a
// short local header or name, a name over 200 bytes) and between entries
// (signatures, central directory, end record) belong to no entry; a read
// error names its read site.
bool BelongsToEntry(const HostFailure& failure) {
  if (failure.fixedText) return true;
  switch (failure.message) {
    case MSG_INVALID_HEADER:
    case MSG_IO_ERROR:
    case MSG_NAME_TOO_LONG:
      return false;
    case MSG_READ_ERROR:
      return failure.site == READ_ENTRY_DATA || failure.site == READ_ENCRYPTION_HEADER;
    default:
      return true;
  }
}

// The failure that ended the run, printed with its box's text; 1 for the
// exit status.
int ReportRunFailure() {
  const HostFailure& failure = HostLastFailure;
  bool shown = failure.raised && Run.failureBox < Boxes.size();
  std::string printed = shown ? PrintedText(Boxes[Run.failureBox]) : "the run was aborted";
  bool catalogued = failure.raised && !failure.fixedText;
  Run.passwordStop = catalogued && (failure.message == MSG_NO_PASSWORD || failure.message == MSG_WRONG_PASSWORD);
  if (catalogued && failure.message == MSG_NO_PASSWORD) printed += " (give it with --password)";
  if (!failure.raised || BelongsToEntry(failure)) {
    std::string name = failure.raised ? failure.entry : DisplayPath;
    for (char& c : name)
      if (c == '\\') c = '/';
    printed = "entry \"" + name + "\": " + printed;
  }
  Complain(printed);
  return 1;
}

// The configuration header: the first copy of its magic in the file, where
// the program's own stub CRC check finds it too. False when there is none.
bool LoadHeader(FILE* file, uint64_t& headerAt) {
  const BYTE* magic = SfxHeader().magic;
  std::vector<BYTE> window;
  uint64_t windowAt = 0;  // the file offset of window[0]
  BYTE chunk[1 << 16];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    window.insert(window.end(), chunk, chunk + got);
    size_t at = 0;
    while (at + 8 <= window.size() && memcmp(&window[at], magic, 8) != 0) at++;
    if (at + 8 > window.size()) {
      size_t kept = std::min<size_t>(window.size(), 7);
      windowAt += window.size() - kept;
      window.erase(window.begin(), window.end() - kept);
    } else if (at + sizeof(SfxHeaderRecord) <= window.size()) {
      memcpy(&SfxHeaderForTests(), &window[at], sizeof(SfxHeaderRecord));
      headerAt = windowAt + at;
      return true;
    }
  }
  return false;
}

// The disk a folder's name gives it as the builder names disk folders
// (NAME.diskN, or diskN; "disk" in any case); 0 when the name gives none.
size_t DiskInName(const std::filesystem::path& folder) {
  std::string name = folder.filename().string();
  size_t digits = name.find_last_not_of("0123456789") + 1;  // 0 when all are digits
  if (digits == name.size() || digits < 4 || name.size() - digits > 3) return 0;
  for (size_t i = 0; i < 4; i++)
    if (tolower(static_cast<unsigned char>(name[digits - 4 + i])) != "disk"[i]) return 0;
  return strtoul(name.c_str() + digits, nullptr, 10);
}

void AddDisk(const std::filesystem::path& folder) {
  size_t named = DiskInName(folder);
  Run.disks.push_back({folder.string(), named ? named : Run.disks.size() + 1});
}

// The disk folders of a spanned set whose program is in folder: the ones
// given with --disk, disk 1 first, which must be folder; else folder is
// DIR/NAME.disk1, and DIR/NAME.disk2 and on follow while they exist. False
// with a message printed.
bool FindDisks(const std::filesystem::path& folder) {
  std::error_code ec;
  const std::vector<std::string>& given = Run.options->disks;
  if (!given.empty()) {
    for (const std::string& disk : given) {
      std::filesystem::path path = std::filesystem::path(disk).lexically_normal();
      if (path.filename().empty()) path = path.parent_path();
      if (!std::filesystem::is_directory(path, ec)) {
        Complain("--disk " + disk + ": no such folder");
        return false;
      }
      AddDisk(path);
    }
    if (std::filesystem::equivalent(given[0], folder, ec)) return true;
    Complain("the first --disk folder is disk 1, the one that holds the program (" + folder.string() + ")");
    return false;
  }
  std::string first = folder.filename().string();
  const std::string suffix = ".disk1";
  if (first.size() <= suffix.size() || first.compare(first.size() - suffix.size(), suffix.size(), suffix) != 0) {
    Complain("a spanned set is read from the disk folders the builder wrote (give DIR/NAME.disk1/NAME.EXE), "
             "or from the folders given with --disk in order");
    return false;
  }
  std::string stem = first.substr(0, first.size() - 1);
  for (size_t disk = 1; std::filesystem::is_directory(folder.parent_path() / (stem + std::to_string(disk)), ec); disk++)
    AddDisk(folder.parent_path() / (stem + std::to_string(disk)));
  return true;
}

// Finds the header and maps the file's folder as the archive drive, so
// that OwnPath ("S:\NAME") opens it; for a spanned set, disk 1 is in the
// drive. False with a message printed.
bool PrepareOwnFile() {
  const std::string& file = Run.options->file;
  char* real = realpath(file.c_str(), nullptr);
  if (!real) {
    Complain(strerror(errno));
    return false;
  }
  std::filesystem::path path(real);
  free(real);
  FILE* f = std::fopen(path.c_str(), "rb");
  bool found = f && LoadHeader(f, Run.headerAt);
  if (f) std::fclose(f);
  if (Findings) Findings->header = found;
  std::string name = path.filename().string();
  bool spanned = found && (SfxHeader().flags & SFX_SPANNED);
  if (!found) {
    Complain(f ? "not a self-extractor (no configuration header)" : strerror(errno));
  } else if (name.find('\\') != std::string::npos || name.size() + 3 >= sizeof OwnPath) {
    Complain("the file name must be shorter than 258 bytes and hold no backslash");
  } else if (!spanned && !Run.options->disks.empty()) {
    Complain("--disk is for a spanned set; this is a self-extractor in one file");
  } else if (!spanned || FindDisks(path.parent_path())) {
    if (Run.disks.empty())
      HostMapDrive(ARCHIVE_DRIVE, path.parent_path().string());
    else
      InsertDisk(1);
    FormatText(OwnPath, sizeof OwnPath, "%c:\\%s", ARCHIVE_DRIVE, name.c_str());
    return true;
  }
  return false;
}

// Makes DIR (created when missing) the current directory of the run.
bool EnterTargetFolder() {
  const std::string& folder = Run.options->folder;
  if (folder.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (chdir(folder.c_str()) == 0) return true;
  Complain(folder + ": " + strerror(errno));
  return false;
}

// The start-up checks of the program, then one extraction run. Returns the
// run's result (0, or the abort code), or -1 when start-up refused the file.
// Process-wide state only: the recovery point's jump leaves locals behind.
int RunProgramCode() {
  AllocateStringBuffers();
  RecoveryPoint startup;
  if (ESTABLISH_RECOVERY_POINT(startup)) {
    LeaveRecoveryPoint(&startup);
    return -1;
  }
  OpenContainer();
  // The two checks the program makes after the container is open, with the
  // boxes it shows.
  if (!CheckEntryPoint()) {
    Ask(MSG_DAMAGED, MB_OK | MB_ICONERROR);
  } else if (!IsComplete()) {
    Ask(MSG_INCOMPLETE, MB_OK | MB_ICONERROR);
  } else {
    UnzipFolder[0] = 0;
    OverwriteWithoutPrompt = Run.options->overwrite;
    Password = Run.options->hasPassword ? strdup(Run.options->password.c_str()) : nullptr;
    ProgressState = ProgressStateRecord();
    EntriesDone = 0;
    if (Findings) Findings->walked = true;
    int code = RunExtraction();
    LeaveRecoveryPoint(&startup);
    return code;
  }
  LeaveRecoveryPoint(&startup);
  return -1;
}

// The host set up for a run over options.file, which is found, its header
// loaded and its folder (disk 1) put in the drive. False with a message
// printed.
bool BeginRun(const UnpackOptions& options, bool extracting) {
  Run = UnpackRun{&options, extracting, {}, {}, 0, 0, 0, 0, false, 0, "", 0, 0};
  Boxes.clear();
  HostBoxAnswerer = AnswerBox;
  HostShownPath = ShownPath;
  HostLastFailure = HostFailure();
  HostEvents.failure = NoteFailure;
  HostEvents.diskWanted = NoteDiskWanted;
  HostOpenFailed = NoteUnopened;
  if (!PrepareOwnFile()) return false;
  if (extracting && !EnterTargetFolder()) return false;
  HostSetWriteMode(extracting ? HOST_WRITES_CONFINED : HOST_WRITES_DISCARDED);
  // Names are bytes of the users' code page; extract writes them as a
  // Windows of that page shows them.
  HostSetCodePage(options.codepage ? options.codepage : 1252);
  HostDecodeNames(extracting);
  HostGatheredWriteFailed = GatheredWriteFailed;
  // While TZ is unset, every local time conversion (one per file) checks
  // the zone file for a change; named, the same zone is read once.
  if (!getenv("TZ")) setenv("TZ", ":/etc/localtime", 1);
  return true;
}

// A disk the run could not go on with, named; empty when there is none.
std::string DiskProblem() {
  if (!Run.unopened.empty() && Run.inDrive) {
    std::string name = Run.unopened.substr(Run.unopened.find_last_of('\\') + 1);
    return "disk " + std::to_string(Run.inDrive) + ": the program cannot open its volume file \"" + name +
           "\" in the folder " + Run.disks[Run.inDrive - 1].folder + "/: " + strerror(Run.openError);
  }
  if (Run.refusedDisk) {
    const Disk& disk = Run.disks[Run.refusedDisk - 1];
    return "disk " + std::to_string(Run.refusedDisk) + ": the folder " + disk.folder + "/ carries the label \"" +
           DiskLabel(disk.label) + "\", and the program asks again: " + PrintedText(Boxes.back());
  }
  if (!Run.missingDisk) return "";
  std::string where;
  if (Run.options->disks.empty()) {
    std::string folder = Run.disks[0].folder;
    where = "no folder " + folder.substr(0, folder.size() - 1) + std::to_string(Run.missingDisk) + "/";
  } else {
    where = Counted(Run.disks.size(), "folder", "folders") + " given with --disk";
  }
  return "disk " + std::to_string(Run.missingDisk) + " of the set is missing (" + where + ")";
}

// Where the last Unpack stopped before the entries: at a disk of a set, or
// at start-up. What the program checks there is the file's layout, not the
// archive's entries.
enum EarlyStop { NO_EARLY_STOP, STOPPED_AT_DISK, STOPPED_AT_STARTUP };
EarlyStop StoppedEarly = NO_EARLY_STOP;

int Unpack(const UnpackOptions& options, bool extracting) {
  StoppedEarly = NO_EARLY_STOP;
  if (!BeginRun(options, extracting)) return 1;
  int code = RunProgramCode();
  int status = 0;
  std::string diskProblem = DiskProblem();
  StoppedEarly = !diskProblem.empty() ? STOPPED_AT_DISK : code == -1 ? STOPPED_AT_STARTUP : NO_EARLY_STOP;
  if (!diskProblem.empty()) {
    Complain(diskProblem);
    status = 1;
  } else if (code == -1) {
    Complain("refused at start-up: " + (Boxes.empty() ? "" : PrintedText(Boxes.back())));
    if (!Gathered && SignedAfterStrictBuild(options.file)) Complain(SIGNED_AFTER_STRICT_BUILD);
    status = 1;
  } else if (code != 0) {
    status = ReportRunFailure();
  }
  for (const std::string& path : Run.leftAsTheyWere)
    Complain(path + " exists and was left as it was (--overwrite replaces it)");
  if (!Run.leftAsTheyWere.empty()) status = 1;
  if (status == 0 && !options.quiet) {
    std::string where = options.folder.empty() ? "the current folder" : options.folder;
    std::printf("%s: %s %s, %llu bytes%s\n", options.file.c_str(),
                extracting ? "extracted" : "OK: start-up checks pass, CRC-32 agrees for",
                Counted(EntriesDone, "file", "files").c_str(), HostBytesWritten,
                extracting ? (" into " + where).c_str() : "");
  }
  Shutdown();
  free(Password);
  Password = nullptr;
  return status;
}

// inspect: which start-up check a run of the program's start-up makes; the
// others are switched off by zero header fields, as a header may have them.
enum StartupCheck { ONLY_CONTAINER, ONLY_STUB_CRC, ONLY_STRINGS, ONLY_END_RECORD };

// The check being made: process-wide, since the recovery point's jump
// leaves locals behind.
FoundCheck* Checking = nullptr;

// The program's start-up up to its open container. False with the
// program's message (or the disk the run could not go on with) in Checking.
bool ContainerOpens() {
  Boxes.clear();
  AllocateStringBuffers();
  RecoveryPoint startup;
  if (ESTABLISH_RECOVERY_POINT(startup)) {
    LeaveRecoveryPoint(&startup);
    Checking->refusal = DiskProblem();
    if (Checking->refusal.empty() && !Boxes.empty()) Checking->refusal = PrintedText(Boxes.back());
    return false;
  }
  OpenContainer();
  LeaveRecoveryPoint(&startup);
  return true;
}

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

void MakeStartupCheck(FoundCheck& check, StartupCheck only, const SfxHeaderRecord& loaded) {
  SfxHeaderRecord& header = SfxHeaderForTests();
  header = loaded;
  if (only != ONLY_STUB_CRC) header.stubCrc = 0;
  if (only != ONLY_STRINGS) header.stringsOffset = 0;
  if (only != ONLY_END_RECORD) header.endRecordOffset = 0;
  UnzipFolder[0] = 0;
  Checking = &check;
  check.made = true;
  check.passed = ContainerOpens();
  if (check.passed && only == ONLY_STRINGS) TakeStrings();
  if (only == ONLY_CONTAINER) {
    // The two checks the program makes once the container is open.
    Findings->entryPoint = {true, CheckEntryPoint(), CatalogueText(MSG_DAMAGED)};
    Findings->complete = {true, IsComplete(), CatalogueText(MSG_INCOMPLETE)};
  }
  Shutdown();
  header = loaded;
  Run.missingDisk = Run.refusedDisk = 0;
  Run.unopened.clear();
  if (!Run.disks.empty()) InsertDisk(1);
}

void NoteEntry(const EntryReadEvent& entry) {
  const LocalHeaderRecord& h = *entry.header;
  Findings->entries.push_back({h.flags, h.method, h.crc, h.compressedSize, h.uncompressedSize,
                               std::string(entry.name, h.nameLength)});
}

void FindAll(const UnpackOptions& options) {
  if (!BeginRun(options, false)) return;
  ProgramFindings& found = *Findings;
  const SfxHeaderRecord loaded = SfxHeader();
  found.headerAt = Run.headerAt;
  found.stubCrc = loaded.stubCrc;
  found.zipOffset = loaded.zipOffset;
  found.stringsOffset = loaded.stringsOffset;
  found.endRecordOffset = loaded.endRecordOffset;
  found.totalSize = loaded.totalSize;
  found.flags = loaded.flags;
  found.completeMarker = loaded.completeMarker;
  found.expectedEntryPoint = loaded.expectedEntryPoint;
  found.diskCount = loaded.reserved40;
  for (const Disk& disk : Run.disks) found.disks.push_back({disk.folder, DiskLabel(disk.label)});

  MakeStartupCheck(found.container, ONLY_CONTAINER, loaded);
  if (loaded.stubCrc) MakeStartupCheck(found.stubCrcCheck, ONLY_STUB_CRC, loaded);
  if (loaded.stringsOffset) MakeStartupCheck(found.strings, ONLY_STRINGS, loaded);
  if (loaded.endRecordOffset && !(loaded.flags & SFX_SPANNED))
    MakeStartupCheck(found.endRecord, ONLY_END_RECORD, loaded);
}

}  // namespace

int InspectWithProgram(const UnpackOptions& options, ProgramFindings& found) {
  found = ProgramFindings();
  Findings = &found;
  Gathered = &found.failure;
  UnpackOptions run = options;
  run.quiet = true;
  FindAll(run);
  int status = 1;
  if (found.failure.empty()) {
    // The run test makes, with each entry noted as the walker reads it.
    memset(&EndRecord, 0, sizeof EndRecord);
    unsigned long long before = HostBytesWritten;
    HostEvents.entryRead = NoteEntry;
    // Without a password, encrypted entries are checked up to their data,
    // as the build checks them.
    HostPassEncryptedData = !options.hasPassword;
    status = Unpack(run, false);
    HostPassEncryptedData = 0;
    HostEvents.entryRead = nullptr;
    found.completed = status == 0;
    found.files = EntriesDone;
    found.bytes = HostBytesWritten - before;
    found.passwordStop = Run.passwordStop;
    for (const FoundEntry& entry : found.entries)
      if (!options.hasPassword && (entry.flags & ENTRY_FLAG_ENCRYPTED)) found.encryptedPassed++;
    found.diskWanted = Run.refusedDisk || Run.missingDisk;
    found.endRecordRead = found.completed && !(found.flags & SFX_SPANNED);
    found.centralRecords = EndRecord.entriesTotal;
  }
  Findings = nullptr;
  Gathered = nullptr;
  return status;
}

bool LoadProgramHeader(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  uint64_t at = 0;
  bool found = LoadHeader(file, at);
  std::fclose(file);
  return found;
}

std::string DiskLabel(size_t disk) {
  char label[32];
  std::snprintf(label, sizeof label, "PKBACK# %03zu", disk);
  return label;
}

// test also reports a signature: who signed, and whether it verifies. One
// that does not means the file changed after it was signed.
int TestSelfExtractor(const UnpackOptions& options) {
  int status = Unpack(options, false);
  SignatureReport signature = CheckSignature(options.file);
  if (!signature.present) return status;
  std::string who = signature.signer.empty() ? "" : " by " + signature.signer;
  if (signature.inFirstVolume) {
    Complain(SIGNED_IN_FIRST_VOLUME);
    status = 1;
  }
  if (signature.checked && !signature.verified) {
    std::fprintf(stderr, "ombrex-sfx: %s: signed%s, but the signature %s\n", options.file.c_str(), who.c_str(),
                 signature.detail.c_str());
    return 1;
  }
  if (!options.quiet)
    std::printf("%s: signed%s; %s\n", options.file.c_str(), who.c_str(),
                !signature.checked ? signature.detail.c_str()
                : signature.trusted ? "the signature verifies"
                                    : ("the signature verifies; " + signature.detail).c_str());
  return status;
}
int ExtractSelfExtractor(const UnpackOptions& options) { return Unpack(options, true); }

// The start-up check that refuses the file, each made on its own as
// inspect makes them; empty when none does alone.
static std::string RefusingStartupCheck(const UnpackOptions& options) {
  ProgramFindings found;
  InspectWithProgram(options, found);
  const std::pair<const FoundCheck*, const char*> checks[] = {
      {&found.container, "opening the file and its message catalogue"},
      {&found.stubCrcCheck, "the stub CRC check"},
      {&found.strings, "reading the strings block"},
      {&found.endRecord, "the end record probe"},
      {&found.entryPoint, "the entry point check"},
      {&found.complete, "the completeness marker"}};
  for (const auto& check : checks)
    if (check.first->made && !check.first->passed) return check.second;
  return "";
}

bool SelfExtractorPassesTest(const std::string& file, int codepage, std::string& failure, bool& layoutFault) {
  UnpackOptions options;
  options.file = file;
  options.codepage = codepage;
  options.quiet = true;
  failure.clear();
  Gathered = &failure;
  // The builder has no password: encrypted entries are checked up to their
  // data, which are passed over.
  HostPassEncryptedData = 1;
  int status = Unpack(options, false);
  HostPassEncryptedData = 0;
  Gathered = nullptr;
  layoutFault = status != 0 && StoppedEarly != NO_EARLY_STOP;
  // The program's own words for a start-up refusal blame a disk or a
  // transfer; the file was just written, so the check that refuses it says more.
  if (layoutFault && StoppedEarly == STOPPED_AT_STARTUP) {
    std::string check = RefusingStartupCheck(options);
    if (!check.empty()) failure = "refused at start-up by " + check;
  }
  return status == 0;
}
