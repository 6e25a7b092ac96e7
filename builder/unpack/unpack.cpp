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
// The message boxes of the program become the printed messages.
//
// A spanned set is read from the folders the builder wrote, FILE being
// DIR/NAME.disk1/NAME.EXE: each folder DIR/NAME.diskN/ is a disk, put in
// drive S: with the label "PKBACK# 00N" when the program asks for it, so the
// program checks every disk by its label as it does on Windows.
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
#include "platform/host/host_control.h"
#include "startup/startup.h"
#include "ui/ui.h"

namespace {

const char ARCHIVE_DRIVE = 'S';

// What one command run needs beyond the program's own state.
struct UnpackRun {
  const UnpackOptions* options;
  bool extracting;                      // extract, not test
  std::vector<std::string> leftAsTheyWere;  // files that existed (extract without -o)
  std::vector<std::string> disks;       // a spanned set's disk folders, disk 1 first
  unsigned long missingDisk;            // the disk asked for that has no folder, or 0
};
UnpackRun Run;
// Where the builder's check of a finished file gathers what test would
// print; null when it is printed.
std::string* Gathered = nullptr;

void Complain(const std::string& text) {
  if (Gathered)
    *Gathered += (Gathered->empty() ? "" : "; ") + text;
  else
    std::fprintf(stderr, "ombrex-sfx: %s: %s\n", Run.options->file.c_str(), text.c_str());
}

// A path the program names (relative, "\" between folders) as the user
// finds it: below DIR for extract, the entry's name for test.
std::string HostFormOf(const char* programPath) {
  std::string path = programPath;
  for (char& c : path)
    if (c == '\\') c = '/';
  if (!Run.extracting || Run.options->folder.empty()) return path;
  std::string folder = Run.options->folder;
  return folder.back() == '/' ? folder + path : folder + "/" + path;
}

// The messages whose first argument is a path of the program's, and the
// form the user knows it by: FILE for OwnPath, HostFormOf for an output path.
struct PathMessage {
  MessageId message;
  bool ownPath;
};
const PathMessage PATH_MESSAGES[] = {{MSG_OVERWRITE_QUESTION, false}, {MSG_CANNOT_CREATE_FILE, false},
                                     {MSG_BAD_CRC, false},            {MSG_CANNOT_CREATE_FOLDER, false},
                                     {MSG_WRITE_ERROR, false},        {MSG_READ_ERROR, true}};

// A box's text as one line: a catalogue text composed again from its
// arguments, with the program's path in it replaced by the user's; a fixed
// text (shown before the catalogue exists) as it was.
std::string PrintedText(const HostBox& box) {
  std::string text = box.text;
  if (box.message >= 0) {
    std::vector<std::string> args = box.args;
    for (const PathMessage& m : PATH_MESSAGES)
      if (box.message == m.message && !args.empty())
        args[0] = m.ownPath ? Run.options->file : HostFormOf(args[0].c_str());
    text = HostMessageText(box.message, args);
  }
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// Puts disk n of the set in the archive drive.
void InsertDisk(size_t disk) {
  HostMapDrive(ARCHIVE_DRIVE, Run.disks[disk - 1]);
  HostSetVolumeLabel(ARCHIVE_DRIVE, DiskLabel(disk).c_str());
}

// The overwrite question is answered No without -o: the file is left as
// it was and named at the end. A request for another disk is met with the
// disk's folder, or cancelled when there is none. Every other box is a
// message (OK).
int AnswerBox(const HostBox& box) {
  if (box.message == MSG_INSERT_DISK) {
    unsigned long disk = strtoul(box.args[0].c_str(), nullptr, 10);
    if (disk < 1 || disk > Run.disks.size()) {
      Run.missingDisk = disk;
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
  for (const HostBox& box : HostBoxes)
    if (box.style & MB_ICONERROR) return;
  if (file == OutputFile) CheckWrite(HFILE_ERROR);
}

// Whether a failure belongs to the entry whose name DisplayPath holds. The
// walker sets it right after reading the name, so failures before that (a
// short local header or name, a name over 200 bytes) and between entries
// (signatures, central directory, end record) belong to no entry; a read
// error names its read site.
bool BelongsToEntry(const HostBox& box) {
  switch (box.message) {
    case MSG_INVALID_HEADER:
    case MSG_IO_ERROR:
    case MSG_NAME_TOO_LONG:
      return false;
    case MSG_READ_ERROR: {
      int site = atoi(box.args.back().c_str());
      return site == READ_ENTRY_DATA || site == READ_ENCRYPTION_HEADER;
    }
    default:
      return true;
  }
}

// The last error box of the run, printed; 1 for the exit status.
int ReportRunFailure() {
  const HostBox* failure = nullptr;
  for (const HostBox& box : HostBoxes)
    if (box.style & MB_ICONERROR) failure = &box;
  std::string printed = failure ? PrintedText(*failure) : "the run was aborted";
  if (failure && failure->message == MSG_NO_PASSWORD) printed += " (give it with --password)";
  if (!failure || BelongsToEntry(*failure)) {
    std::string name = DisplayPath;
    for (char& c : name)
      if (c == '\\') c = '/';
    printed = "entry \"" + name + "\": " + printed;
  }
  Complain(printed);
  return 1;
}

// The configuration header: the first copy of its magic in the file, where
// the program's own stub CRC check finds it too. False when there is none.
bool LoadHeader(FILE* file) {
  const BYTE* magic = SfxHeader().magic;
  std::vector<BYTE> window;
  BYTE chunk[1 << 16];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    window.insert(window.end(), chunk, chunk + got);
    size_t at = 0;
    while (at + 8 <= window.size() && memcmp(&window[at], magic, 8) != 0) at++;
    if (at + 8 > window.size()) {
      window.erase(window.begin(), window.end() - std::min<size_t>(window.size(), 7));
    } else if (at + sizeof(SfxHeaderRecord) <= window.size()) {
      memcpy(&SfxHeaderForTests(), &window[at], sizeof(SfxHeaderRecord));
      return true;
    }
  }
  return false;
}

// The disk folders of a spanned set whose program is folder/NAME.EXE:
// folder is DIR/NAME.disk1, and DIR/NAME.disk2 and on follow while they
// exist. False with a message printed.
bool FindDisks(const std::filesystem::path& folder) {
  std::string first = folder.filename().string();
  const std::string suffix = ".disk1";
  if (first.size() <= suffix.size() || first.compare(first.size() - suffix.size(), suffix.size(), suffix) != 0) {
    Complain("a spanned set is read from the disk folders the builder wrote: give DIR/NAME.disk1/NAME.EXE");
    return false;
  }
  std::string stem = first.substr(0, first.size() - 1);
  std::error_code ec;
  for (size_t disk = 1; std::filesystem::is_directory(folder.parent_path() / (stem + std::to_string(disk)), ec); disk++)
    Run.disks.push_back((folder.parent_path() / (stem + std::to_string(disk))).string());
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
  bool found = f && LoadHeader(f);
  if (f) std::fclose(f);
  std::string name = path.filename().string();
  if (!found) {
    Complain(f ? "not a self-extractor (no configuration header)" : strerror(errno));
  } else if (name.find('\\') != std::string::npos || name.size() + 3 >= sizeof OwnPath) {
    Complain("the file name must be shorter than 258 bytes and hold no backslash");
  } else if (!(SfxHeader().flags & SFX_SPANNED) || FindDisks(path.parent_path())) {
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
    int code = RunExtraction();
    LeaveRecoveryPoint(&startup);
    return code;
  }
  LeaveRecoveryPoint(&startup);
  return -1;
}

int Unpack(const UnpackOptions& options, bool extracting) {
  Run = UnpackRun{&options, extracting, {}, {}, 0};
  HostRecordReads = false;
  HostBoxAnswerer = AnswerBox;
  if (!PrepareOwnFile()) return 1;
  if (extracting && !EnterTargetFolder()) return 1;
  HostSetWriteMode(extracting ? HOST_WRITES_CONFINED : HOST_WRITES_DISCARDED);
  // Names are bytes of the users' code page; extract writes them as a
  // Windows of that page shows them.
  HostSetCodePage(options.codepage ? options.codepage : 1252);
  HostDecodeNames(extracting);
  HostGatheredWriteFailed = GatheredWriteFailed;
  // While TZ is unset, every local time conversion (one per file) checks
  // the zone file for a change; named, the same zone is read once.
  if (!getenv("TZ")) setenv("TZ", ":/etc/localtime", 1);
  int code = RunProgramCode();
  int status = 0;
  if (code == -1) {
    Complain("refused at start-up: " + (HostBoxes.empty() ? "" : PrintedText(HostBoxes.back())));
    status = 1;
  } else if (Run.missingDisk) {
    std::string folder = Run.disks.empty() ? "" : Run.disks[0];
    folder = folder.substr(0, folder.size() - 1) + std::to_string(Run.missingDisk);
    Complain("disk " + std::to_string(Run.missingDisk) + " of the set is missing (no folder " + folder + "/)");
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

}  // namespace

std::string DiskLabel(size_t disk) {
  char label[32];
  std::snprintf(label, sizeof label, "PKBACK# %03zu", disk);
  return label;
}

int TestSelfExtractor(const UnpackOptions& options) { return Unpack(options, false); }
int ExtractSelfExtractor(const UnpackOptions& options) { return Unpack(options, true); }

bool SelfExtractorPassesTest(const std::string& file, int codepage, std::string& failure) {
  UnpackOptions options;
  options.file = file;
  options.codepage = codepage;
  options.quiet = true;
  failure.clear();
  Gathered = &failure;
  int status = Unpack(options, false);
  Gathered = nullptr;
  return status == 0;
}
