// A session of the program's own code over a finished self-extractor
// (session.h): the host set up as the program's Windows, the boxes answered,
// the events noted, and how the run ended.
//
// The archive's folder is mapped as drive S:, and the file is opened as the
// program opens its own. The run works with an empty UnzipFolder, so every
// output path is an entry's relative name. test drops what the run writes
// (HOST_WRITES_DISCARDED); extract makes DIR the current directory and
// writes below it only, never through a symbolic link (HOST_WRITES_CONFINED).
// What the session decides, it decides from the engine's events
// (platform/events.h): the failure that ended the run, the disk the program
// wants; the boxes' texts are only printed.
//
// A spanned set's disks are folders (disks.cpp): each is put in drive S:
// with its label when the program asks for it, so the program checks every
// disk by its label as it does on Windows.
#include "unpack/session.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "decode/decode.h"
#include "errors/format.h"
#include "startup/startup.h"
#include "ui/ui.h"

namespace {

const char ARCHIVE_DRIVE = 'S';

// The session in force: the host's hooks are plain functions.
Session* Current = nullptr;

// A box's text as one line.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// Whether a failure belongs to the entry the walker read last. The walker
// names an entry right after reading its name, so failures before that (a
// short local header or name, a name over 200 bytes) and between entries
// (signatures, central directory, end record) belong to no entry; a read
// error tells by its read site.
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

// The host's path of a program path as the user finds it: below DIR for
// extract, under the name the file has there (its code page's bytes decoded,
// as the host layer writes it); the entry's name for test.
std::string HostFormOf(const Session& session, const char* programPath) {
  std::string path = HostPath(programPath);
  if (!session.settings.extracting || session.options.folder.empty()) return path;
  const std::string& folder = session.options.folder;
  return folder.back() == '/' ? folder + path : folder + "/" + path;
}

}  // namespace

// The host's hooks, bound to the session in force.
struct SessionHooks {
  // The overwrite question is answered No without -o: the file is left as
  // it was and named at the end. A request for another disk is met with the
  // disk's folder, or cancelled when there is none, or when that folder is
  // in the drive already (the program read its label and wants another).
  // Every other box is a message (OK).
  static int AnswerBox(const HostBox& box) {
    Session& s = *Current;
    s.boxes_.push_back(box);
    if (box.message == MSG_INSERT_DISK) {
      unsigned long disk = s.wantedDisk_;
      if (disk < 1 || disk > s.disks.size()) {
        s.missingDisk_ = disk;
        return IDCANCEL;
      }
      if (s.inDrive_ == disk) {
        s.refusedDisk_ = disk;
        return IDCANCEL;
      }
      s.InsertDisk(disk);
      return IDOK;
    }
    if (box.message == MSG_WRONG_DISK) return IDABORT;
    if (box.message != MSG_OVERWRITE_QUESTION) return IDOK;
    s.leftAsTheyWere.push_back(HostFormOf(s, DisplayPath));
    return IDNO;
  }
  static std::string ShownPath(const char* programPath) { return Current->ShownPath(programPath); }
  // The failure's box is the one shown next.
  static void NoteFailure(const FailureEvent&) { Current->failureBox_ = Current->boxes_.size(); }
  static void NoteDiskWanted(const DiskWantedEvent& event) { Current->wantedDisk_ = event.disk; }
  // The program could not open a file: its own, or a volume file of a set.
  // Every such failure ends the run or the start-up at once.
  static void NoteUnopened(const char* path, int error) {
    Current->unopened_ = path;
    Current->openError_ = error;
  }
  // The last bytes the host layer gathered for a file failed to reach it,
  // after the program's writes of them had answered: the run ends with the
  // program's own message for a failed write of that file. A run already
  // ending on a message is closing the file on its way out: its message
  // stands.
  static void GatheredWriteFailed(HFILE file) {
    if (HostLastFailure.raised) return;
    if (file == OutputFile) CheckWrite(HFILE_ERROR);
  }
};

Session::Session(const UnpackOptions& opts, const SessionSettings& set) : options(opts), settings(set) {
  Current = this;
  HostBoxAnswerer = SessionHooks::AnswerBox;
  HostShownPath = SessionHooks::ShownPath;
  ListenToEvents();
  HostOpenFailed = SessionHooks::NoteUnopened;
  HostGatheredWriteFailed = SessionHooks::GatheredWriteFailed;
  HostSetWriteMode(settings.extracting ? HOST_WRITES_CONFINED : HOST_WRITES_DISCARDED);
  HostSetEncryptedDataPassedOver(settings.passEncryptedData);
  // Names are bytes of the users' code page; extract writes them as a
  // Windows of that page shows them.
  HostSetCodePage(options.codepage ? options.codepage : 1252);
  HostDecodeNames(settings.extracting);
  // While TZ is unset, every local time conversion (one per file) checks
  // the zone file for a change; named, the same zone is read once.
  if (!getenv("TZ")) setenv("TZ", ":/etc/localtime", 1);
}

Session::~Session() {
  HostBoxAnswerer = nullptr;
  HostShownPath = nullptr;
  HostResetEvents();
  HostOpenFailed = nullptr;
  HostGatheredWriteFailed = nullptr;
  HostSetWriteMode(HOST_WRITES_ANYWHERE);
  HostSetEncryptedDataPassedOver(false);
  HostDecodeNames(false);
  Current = nullptr;
}

// No failure noted yet; each event to its listener.
void Session::ListenToEvents() {
  HostResetEvents();
  HostEvents.failure = SessionHooks::NoteFailure;
  HostEvents.diskWanted = SessionHooks::NoteDiskWanted;
  HostEvents.entryRead = settings.entryRead;
}

void Session::Complain(const std::string& text) const {
  if (settings.gathered)
    *settings.gathered += (settings.gathered->empty() ? "" : "; ") + text;
  else
    std::fprintf(stderr, "ombrex-sfx: %s: %s\n", options.file.c_str(), text.c_str());
}

// FILE for OwnPath, the host form for an output path.
std::string Session::ShownPath(const char* programPath) const {
  return strcmp(programPath, OwnPath) == 0 ? options.file : HostFormOf(*this, programPath);
}

// Puts the folder of disk n of the set in the archive drive, with its label.
void Session::InsertDisk(size_t disk) {
  HostMapDrive(ARCHIVE_DRIVE, disks[disk - 1].folder);
  HostSetVolumeLabel(ARCHIVE_DRIVE, DiskLabel(disks[disk - 1].label).c_str());
  inDrive_ = disk;
}

bool Session::Open() {
  const std::string& file = options.file;
  char* real = realpath(file.c_str(), nullptr);
  if (!real) {
    Complain(strerror(errno));
    return false;
  }
  std::filesystem::path path(real);
  free(real);
  FILE* f = std::fopen(path.c_str(), "rb");
  bool found = f && LoadHeader(f, headerAt);
  if (f) std::fclose(f);
  headerFound = found;
  std::string name = path.filename().string();
  bool spanned = found && (SfxHeader().flags & SFX_SPANNED);
  std::string problem;
  if (!found) {
    Complain(f ? "not a self-extractor (no configuration header)" : strerror(errno));
    return false;
  }
  if (name.find('\\') != std::string::npos || name.size() + 3 >= sizeof OwnPath) {
    Complain("the file name must be shorter than 258 bytes and hold no backslash");
    return false;
  }
  if (!spanned && !options.disks.empty()) {
    Complain("--disk is for a spanned set; this is a self-extractor in one file");
    return false;
  }
  if (spanned && !FindDisks(path.parent_path().string(), options.disks, disks, problem)) {
    Complain(problem);
    return false;
  }
  if (disks.empty())
    HostMapDrive(ARCHIVE_DRIVE, path.parent_path().string());
  else
    InsertDisk(1);
  FormatText(OwnPath, sizeof OwnPath, "%c:\\%s", ARCHIVE_DRIVE, name.c_str());
  if (!settings.extracting || options.folder.empty()) return true;
  // Extract makes DIR (created when missing) the current directory.
  std::error_code ec;
  std::filesystem::create_directories(options.folder, ec);
  if (chdir(options.folder.c_str()) == 0) return true;
  Complain(options.folder + ": " + strerror(errno));
  return false;
}

// A disk the run could not go on with, named; empty when there is none.
std::string Session::DiskProblem() const {
  if (!unopened_.empty() && inDrive_) {
    std::string name = unopened_.substr(unopened_.find_last_of('\\') + 1);
    return "disk " + std::to_string(inDrive_) + ": the program cannot open its volume file \"" + name +
           "\" in the folder " + disks[inDrive_ - 1].folder + "/: " + strerror(openError_);
  }
  if (refusedDisk_) {
    const Disk& disk = disks[refusedDisk_ - 1];
    return "disk " + std::to_string(refusedDisk_) + ": the folder " + disk.folder + "/ carries the label \"" +
           DiskLabel(disk.label) + "\", and the program asks again: " + OneLine(boxes_.back().text);
  }
  if (!missingDisk_) return "";
  std::string where;
  if (options.disks.empty()) {
    std::string folder = disks[0].folder;
    where = "no folder " + folder.substr(0, folder.size() - 1) + std::to_string(missingDisk_) + "/";
  } else {
    where = Counted(disks.size(), "folder", "folders") + " given with --disk";
  }
  return "disk " + std::to_string(missingDisk_) + " of the set is missing (" + where + ")";
}

// The failure that ended the run with its box's text, and the entry it
// belongs to.
std::string Session::PrintedFailure() const {
  const HostFailure& failure = HostLastFailure;
  bool shown = failure.raised && failureBox_ < boxes_.size();
  std::string printed = shown ? OneLine(boxes_[failureBox_].text) : "the run was aborted";
  if (failure.raised && !failure.fixedText && failure.message == MSG_NO_PASSWORD)
    printed += " (give it with --password)";
  if (failure.raised && !BelongsToEntry(failure)) return printed;
  std::string name = failure.raised ? failure.entry : DisplayPath;
  for (char& c : name)
    if (c == '\\') c = '/';
  return "entry \"" + name + "\": " + printed;
}

bool Session::ContainerOpens(std::string& refusal) {
  boxes_.clear();
  AllocateStringBuffers();
  RecoveryPoint startup;
  if (ESTABLISH_RECOVERY_POINT(startup)) {
    LeaveRecoveryPoint(&startup);
    refusal = DiskProblem();
    if (refusal.empty() && !boxes_.empty()) refusal = OneLine(boxes_.back().text);
    return false;
  }
  OpenContainer();
  LeaveRecoveryPoint(&startup);
  return true;
}

void Session::Rewind() {
  missingDisk_ = refusedDisk_ = 0;
  unopened_.clear();
  if (!disks.empty()) InsertDisk(1);
}

namespace {

// The start-up checks of the program, then one extraction run. Returns the
// run's result (0, or the abort code), or -1 when start-up refused the file.
// Process-wide state only: the recovery point's jump leaves locals behind.
int RunProgramCode(const UnpackOptions& options) {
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
    OverwriteWithoutPrompt = options.overwrite;
    Password = options.hasPassword ? strdup(options.password.c_str()) : nullptr;
    ProgressState = ProgressStateRecord();
    EntriesDone = 0;
    int code = RunExtraction();
    LeaveRecoveryPoint(&startup);
    return code;
  }
  LeaveRecoveryPoint(&startup);
  return -1;
}

}  // namespace

RunOutcome Session::Run() {
  boxes_.clear();
  ListenToEvents();
  int code = RunProgramCode(options);
  RunOutcome outcome;
  outcome.walked = code != -1;
  outcome.problem = DiskProblem();
  outcome.diskWanted = refusedDisk_ || missingDisk_;
  const HostFailure& failure = HostLastFailure;
  if (!outcome.problem.empty()) {
    outcome.end = RUN_STOPPED_AT_DISK;
  } else if (code == -1) {
    outcome.end = RUN_REFUSED_AT_STARTUP;
    outcome.problem = "refused at start-up: " + (boxes_.empty() ? "" : OneLine(boxes_.back().text));
  } else if (code != 0) {
    outcome.end = RUN_FAILED;
    outcome.problem = PrintedFailure();
    outcome.passwordStop = failure.raised && !failure.fixedText &&
                           (failure.message == MSG_NO_PASSWORD || failure.message == MSG_WRONG_PASSWORD);
  }
  Shutdown();
  free(Password);
  Password = nullptr;
  return outcome;
}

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
      SfxHeaderRecord header;
      memcpy(&header, &window[at], sizeof header);
      HostLoadSfxHeader(header);
      headerAt = windowAt + at;
      return true;
    }
  }
  return false;
}
