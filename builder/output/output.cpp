// Writing the self-extractor: where it may go, and putting it in place only
// once it is complete.
//
// The output is written through to a regular file: a symbolic link is
// followed and the file it leads to is replaced (the link stays), while a
// device, FIFO, socket or folder is refused, so a typo like "-o /dev/sda"
// or a link left in a build tree can do no harm. "-" is standard output,
// provided it is not a terminal. A file is written beside its target as
// ".NAME.tmp-XXXXXXXX", synced, and renamed over the target; SIGINT,
// SIGTERM, SIGHUP and SIGPIPE remove it on their way out. Standard output
// gets its bytes the same way, from ".ombrex-sfx-stdout.tmp-XXXXXXXX" in
// $TMPDIR, copied out once the file is complete (and checked), so a refused
// build sends nothing.
//
// The spool, the scratch file a folder is zipped into (and a spanned set's
// archive stream), never has a name where the file system can make a file
// without one (O_TMPFILE); elsewhere the handler knows its name from before
// mkstemp makes it until it is unlinked, so no moment of a signal leaves it
// behind.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "output/output.h"

enum { MAX_LINK_HOPS = 40 };

// The temporary file a signal must remove; written before the file exists,
// cleared after it is renamed or removed.
static char PendingTemporary[4096];
// The spool's name while it has one (OpenNamedThenUnlinked).
static char PendingSpool[4096];
// A spanned set being staged: its folder (empty when there is none), the
// stem of its disk folders, the names a disk folder holds, and how many
// disk folders may exist in it.
static char PendingSet[4096];
static char PendingSetStem[256];
static char PendingSetFiles[3][256];
static volatile sig_atomic_t PendingSetDisks;

// A private folder for files other programs make (osslsigncode), while it
// exists; the names they are given in it are SCRATCH_NAMES.
static char PendingScratch[4096];

static void RemovePendingSet();
static void RemoveScratch();

static void RemovePendingAndDie(int signal) {
  if (PendingTemporary[0]) unlink(PendingTemporary);
  if (PendingSpool[0]) unlink(PendingSpool);
  RemovePendingSet();
  RemoveScratch();
  std::signal(signal, SIG_DFL);
  raise(signal);
}

#ifdef OMBREX_PAUSE_POINTS
// Test builds only: with OMBREX_SFX_PAUSE_FD set, each step is named on
// that descriptor and the process stops itself, so a test can signal it at
// exactly that moment. OMBREX_SFX_NAMED_SPOOL makes the spool take the way
// of file systems without O_TMPFILE.
void PausePoint(const char* step) {
  static const char* fd = std::getenv("OMBREX_SFX_PAUSE_FD");
  if (!fd) return;
  std::string line = std::string(step) + "\n";
  if (write(std::atoi(fd), line.data(), line.size()) < 0) return;
  raise(SIGSTOP);
}

static bool NamedSpoolForced() { return std::getenv("OMBREX_SFX_NAMED_SPOOL") != nullptr; }
#else
static bool NamedSpoolForced() { return false; }
#endif

static void SetPending(const std::string& path) {
  // A signal between the copy and the terminator sees an empty name.
  PendingTemporary[0] = 0;
  if (path.size() >= sizeof PendingTemporary) return;
  std::memcpy(PendingTemporary + 1, path.c_str() + 1, path.size());
  PendingTemporary[0] = path[0];
}

static const int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Copies text after at[0, *length) when it fits (strlen and memcpy are safe
// in a signal handler); false when it does not.
static bool Append(char* at, size_t room, size_t& length, const char* text) {
  size_t n = strlen(text);
  if (length + n >= room) return false;
  std::memcpy(at + length, text, n + 1);
  length += n;
  return true;
}

// Removes FOLDER/STEM.diskN: the names a disk holds, then the folder, which
// is then empty unless something else was put there. Safe in a signal
// handler.
static void RemoveDiskFolder(const char* folder, const char* stem, const char* const files[3], unsigned disk) {
  char path[4096 + 512];
  char number[16];
  size_t digits = 0;
  do {
    number[digits++] = static_cast<char>('0' + disk % 10);
    disk /= 10;
  } while (disk > 0);
  char reversed[16];
  for (size_t i = 0; i < digits; i++) reversed[i] = number[digits - 1 - i];
  reversed[digits] = 0;
  size_t length = 0;
  path[0] = 0;
  if (!Append(path, sizeof path, length, folder) || !Append(path, sizeof path, length, "/") ||
      !Append(path, sizeof path, length, stem) || !Append(path, sizeof path, length, ".disk") ||
      !Append(path, sizeof path, length, reversed))
    return;
  size_t folderLength = length;
  for (int i = 0; i < 3; i++) {
    if (!files[i][0]) continue;
    length = folderLength;
    path[length] = 0;
    if (Append(path, sizeof path, length, "/") && Append(path, sizeof path, length, files[i])) unlink(path);
  }
  path[folderLength] = 0;
  rmdir(path);
}

static void RemovePendingSet() {
  if (!PendingSet[0]) return;
  const char* files[3] = {PendingSetFiles[0], PendingSetFiles[1], PendingSetFiles[2]};
  for (sig_atomic_t disk = 1; disk <= PendingSetDisks; disk++)
    RemoveDiskFolder(PendingSet, PendingSetStem, files, static_cast<unsigned>(disk));
  rmdir(PendingSet);
}

// Safe in a signal handler.
static void RemoveScratch() {
  if (!PendingScratch[0]) return;
  char path[4096 + 64];
  for (const char* name : SCRATCH_NAMES) {
    size_t length = 0;
    path[0] = 0;
    if (Append(path, sizeof path, length, PendingScratch) && Append(path, sizeof path, length, "/") &&
        Append(path, sizeof path, length, name))
      unlink(path);
  }
  rmdir(PendingScratch);
}

static void InstallSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int s : CLEANUP_SIGNALS) {
    struct sigaction action {};
    action.sa_handler = RemovePendingAndDie;
    sigemptyset(&action.sa_mask);
    // Keep an ignored signal ignored (nohup, a shell's background job).
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

static std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

static std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool PrepareOutput(const std::string& path, OutputFile& out) {
  out = OutputFile();
  out.path = path;
  // The names of standard output mean standard output, not the file or
  // pipe they lead to, which cannot be replaced by a rename.
  if (path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1") {
    if (isatty(STDOUT_FILENO))
      return Fail("-o " + path + ": standard output is a terminal; redirect it to a file or a pipe, or name a file with -o");
    out.toStdout = true;
    return true;
  }
  if (path.empty()) return Fail("the output file name is empty");
  // Follow symbolic links by hand, so a dangling link leads to the file it
  // would create rather than to an error.
  std::string target = path;
  struct stat st {};
  int hops = 0;
  while (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (++hops > MAX_LINK_HOPS) return Fail(path + ": too many levels of symbolic links");
    std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
    ssize_t n = readlink(target.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) return Fail(path + ": cannot read the symbolic link");
    std::string next(link.data(), static_cast<size_t>(n));
    target = next[0] == '/' ? next : FolderOf(target) + "/" + next;
  }
  out.target = target;
  if (lstat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      std::string shown = target == path ? path : path + " (leads to " + target + ")";
      return Fail(shown + " is " + FileKindName(st.st_mode) + "; the output must be a regular file" +
                  (S_ISDIR(st.st_mode) ? " (give a file name inside the folder)" : ""));
    }
    out.exists = true;
    out.device = st.st_dev;
    out.inode = st.st_ino;
    out.mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return Fail(path + ": " + std::strerror(errno));
  } else {
    // A folder missing from the path is named, not made: a mistyped -o
    // leaves nothing behind.
    std::string missing;
    for (std::string folder = FolderOf(target); folder != missing && lstat(folder.c_str(), &st) != 0 && errno == ENOENT;
         folder = FolderOf(folder))
      missing = folder;
    if (!missing.empty()) return Fail(path + ": there is no folder " + missing + " (make it first)");
  }
  return true;
}

bool IsOutputFile(const OutputFile& out, const struct stat& st) {
  return out.exists && st.st_dev == out.device && st.st_ino == out.inode;
}

// Where scratch files go: beside the output, which has room for it, rather
// than in /tmp, which may live in memory; $TMPDIR or /tmp for standard output.
static std::string ScratchFolder(const OutputFile& out) {
  if (!out.toStdout) return FolderOf(out.target);
  return std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
}

bool OpenScratchFolder(const std::string& parent, std::string& folder) {
  InstallSignalHandlers();
  std::string name = (parent.empty() ? std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") : parent) +
                     "/.ombrex-sfx-scratch-XXXXXX";
  if (name.size() >= sizeof PendingScratch) return Fail(name + ": the name is too long");
  // mkdtemp fills in the registered buffer itself, so a signal finds the
  // folder from the moment it exists.
  std::memcpy(PendingScratch + 1, name.c_str() + 1, name.size());
  PendingScratch[0] = name[0];
  if (!mkdtemp(PendingScratch)) {
    PendingScratch[0] = 0;
    return Fail("cannot create a temporary folder in " + name.substr(0, name.rfind('/')) + ": " + std::strerror(errno));
  }
  folder = PendingScratch;
  return true;
}

void CloseScratchFolder() {
  RemoveScratch();
  PendingScratch[0] = 0;
}

std::string OutputScratchParent(const OutputFile& out) { return ScratchFolder(out); }

bool OpenOutput(OutputFile& out) {
  out.written = 0;
  InstallSignalHandlers();
  std::random_device random;
  std::string folder = ScratchFolder(out);
  std::string base = out.toStdout ? "ombrex-sfx-stdout" : BaseOf(out.target);
  // Beside the target, so the rename stays on one file system; O_EXCL
  // refuses a name that exists, a dot hides the file from listings.
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; attempt++) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned>(random()));
    out.temporary = folder + "/." + base + suffix;
    // Named before it exists, so a signal right after the creation finds it.
    SetPending(out.temporary);
    PausePoint("output-open");
    // Read back for standard output.
    int mode = out.toStdout ? O_RDWR : O_WRONLY;
    fd = open(out.temporary.c_str(), mode | O_CREAT | O_EXCL | O_CLOEXEC, out.exists || out.toStdout ? 0600 : 0666);
    // A name taken by another file is not ours to remove.
    if (fd < 0) SetPending("");
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    std::string reason = std::strerror(errno);
    SetPending("");
    out.temporary.clear();
    return Fail((out.toStdout ? std::string("standard output") : out.path) + ": cannot write in " + folder + ": " + reason);
  }
  // An existing file keeps its permissions.
  if (out.exists) fchmod(fd, out.mode);
  out.stream = fdopen(fd, out.toStdout ? "w+b" : "wb");
  if (!out.stream) {
    close(fd);
    DiscardOutput(out);
    return Fail(out.path + ": cannot write: " + std::strerror(errno));
  }
  PausePoint("output-made");
  return true;
}

bool WriteOutput(OutputFile& out, const uint8_t* data, size_t size) {
  if (size > 0 && std::fwrite(data, 1, size, out.stream) != size)
    return Fail((out.toStdout ? out.temporary : out.path) + ": write failed: " + std::strerror(errno));
  if (out.written == 0 && size > 0) PausePoint("output-written");
  out.written += size;
  return true;
}

bool WriteZeros(OutputFile& out, uint64_t count) {
  static const uint8_t zeros[4096] = {};
  while (count > 0) {
    size_t n = count < sizeof zeros ? static_cast<size_t>(count) : sizeof zeros;
    if (!WriteOutput(out, zeros, n)) return false;
    count -= n;
  }
  return true;
}

static bool SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  fsync(fd);
  close(fd);
  return true;
}

bool FlushOutput(OutputFile& out) {
  if (std::fflush(out.stream) == 0) return true;
  return Fail((out.toStdout ? out.temporary : out.path) + ": write failed: " + std::strerror(errno));
}

// The finished file, from its temporary file to standard output.
static bool CopyToStdout(OutputFile& out) {
  if (!FlushOutput(out)) return false;
  if (fseeko(out.stream, 0, SEEK_SET) != 0) return Fail(out.temporary + ": " + std::strerror(errno));
  uint8_t buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, out.stream)) > 0)
    if (std::fwrite(buffer, 1, got, stdout) != got) break;
  if (std::ferror(out.stream)) return Fail(out.temporary + ": read failed: " + std::strerror(errno));
  if (std::ferror(stdout) || std::fflush(stdout) != 0)
    return Fail(std::string("standard output: write failed: ") + std::strerror(errno));
  return true;
}

bool CommitOutput(OutputFile& out) {
  if (out.toStdout) {
    bool copied = CopyToStdout(out);
    DiscardOutput(out);
    return copied;
  }
  FILE* stream = out.stream;
  out.stream = nullptr;
  bool written = std::fflush(stream) == 0 && fsync(fileno(stream)) == 0;
  int error = errno;
  bool closed = std::fclose(stream) == 0;
  if (!written || !closed) {
    DiscardOutput(out);
    return Fail(out.path + ": write failed: " + std::strerror(written ? errno : error));
  }
  PausePoint("output-synced");
  if (rename(out.temporary.c_str(), out.target.c_str()) != 0) {
    std::string reason = std::strerror(errno);
    DiscardOutput(out);
    return Fail(out.path + ": cannot replace: " + reason);
  }
  SetPending("");
  out.temporary.clear();
  PausePoint("output-renamed");
  SyncFolder(FolderOf(out.target));
  return true;
}

void DiscardOutput(OutputFile& out) {
  if (out.stream) std::fclose(out.stream);
  out.stream = nullptr;
  if (!out.temporary.empty()) unlink(out.temporary.c_str());
  SetPending("");
  out.temporary.clear();
}

// The spool's descriptor, made without a name: Linux's O_TMPFILE, where the
// file system has it; -1 with errno set where it has not.
static int OpenUnnamed(const std::string& folder) {
#ifdef O_TMPFILE
  if (!NamedSpoolForced()) return open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
  errno = EOPNOTSUPP;
  return -1;
}

// The same with a name that the signal handler knows from before mkstemp
// makes the file (mkostemp fills in the registered buffer itself) until it
// is unlinked.
static int OpenNamedThenUnlinked(const std::string& folder) {
  std::string name = folder + "/.ombrex-sfx-spool-XXXXXX";
  if (name.size() >= sizeof PendingSpool) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(PendingSpool + 1, name.c_str() + 1, name.size());
  PendingSpool[0] = name[0];
  int fd = mkostemp(PendingSpool, O_CLOEXEC);
  if (fd >= 0) {
    PausePoint("spool-named");
    unlink(PendingSpool);
  }
  PendingSpool[0] = 0;
  return fd;
}

FILE* OpenSpool(const OutputFile& out) {
  std::string folder = ScratchFolder(out);
  InstallSignalHandlers();
  PausePoint("spool-open");
  int fd = OpenUnnamed(folder);
  // Folders that lack it say so in several ways; any failure tries the
  // other way, which reports its own reason.
  if (fd < 0) fd = OpenNamedThenUnlinked(folder);
  if (fd < 0) {
    Fail("cannot create a temporary file in " + folder + ": " + std::strerror(errno));
    return nullptr;
  }
  FILE* spool = fdopen(fd, "w+b");
  if (!spool) {
    close(fd);
    Fail(std::string("cannot open a temporary file: ") + std::strerror(errno));
    return nullptr;
  }
  PausePoint("spool-made");
  return spool;
}

// ---- a spanned set, staged whole before it takes its place -----------------

static std::string DiskFolderIn(const std::string& folder, const std::string& stem, size_t disk) {
  return folder + "/" + stem + ".disk" + std::to_string(disk);
}

// The earlier set's folders wait in the staging folder under this stem, which
// no disk folder of the new set can have.
static std::string EarlierStem() { return std::string(PendingSetStem) + ".earlier"; }

bool OpenStagedSet(const std::string& folder, const std::string& stem, const std::vector<std::string>& files,
                   std::string& staging) {
  std::string name = folder + "/." + stem + ".tmp-XXXXXX";
  if (name.size() >= sizeof PendingSet || stem.size() + 16 >= sizeof PendingSetStem || files.size() > 3)
    return Fail(folder + ": the path is too long");
  for (size_t i = 0; i < 3; i++) {
    std::string file = i < files.size() ? files[i] : "";
    if (file.size() >= sizeof PendingSetFiles[i]) return Fail(file + ": the name is too long");
    std::memcpy(PendingSetFiles[i], file.c_str(), file.size() + 1);
  }
  std::memcpy(PendingSetStem, stem.c_str(), stem.size() + 1);
  PendingSetDisks = 0;
  InstallSignalHandlers();
  // mkdtemp fills in the registered name itself, so a signal from here on
  // finds the folder by it.
  std::memcpy(PendingSet + 1, name.c_str() + 1, name.size());
  PendingSet[0] = name[0];
  if (!mkdtemp(PendingSet)) {
    std::string reason = std::strerror(errno);
    PendingSet[0] = 0;
    return Fail("cannot create a folder in " + folder + ": " + reason);
  }
  staging = PendingSet;
  PausePoint("set-staged");
  return true;
}

std::string StagedDiskFolder(size_t disk) {
  if (static_cast<sig_atomic_t>(disk) > PendingSetDisks) PendingSetDisks = static_cast<sig_atomic_t>(disk);
  return DiskFolderIn(PendingSet, PendingSetStem, disk);
}

void DiscardStagedSet() {
  RemovePendingSet();
  PendingSet[0] = 0;
  PendingSetDisks = 0;
}

void RemoveDiskFolders(const std::string& folder, size_t count) {
  const char* files[3] = {PendingSetFiles[0], PendingSetFiles[1], PendingSetFiles[2]};
  for (size_t disk = 1; disk <= count; disk++)
    RemoveDiskFolder(folder.c_str(), PendingSetStem, files, static_cast<unsigned>(disk));
}

// Renames folder `from`N to `to`N for N in [first, last], or stops at the
// first failure with errno set; the count renamed.
static size_t RenameDiskFolders(const std::string& fromFolder, const std::string& fromStem, const std::string& toFolder,
                                const std::string& toStem, size_t first, size_t last) {
  size_t disk = first;
  for (; disk <= last; disk++)
    if (rename(DiskFolderIn(fromFolder, fromStem, disk).c_str(), DiskFolderIn(toFolder, toStem, disk).c_str()) != 0)
      break;
  return disk - first;
}

bool PutStagedSetInPlace(const std::string& folder, size_t disks, size_t earlierDisks) {
  // Every rename happens, or none: the signals that would end the build
  // wait until the set is whole in one place or the other.
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  for (int s : CLEANUP_SIGNALS) sigaddset(&blocked, s);
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  std::string staging = PendingSet, stem = PendingSetStem, earlier = EarlierStem();
  std::string problem;
  size_t moved = RenameDiskFolders(folder, stem, staging, earlier, 1, earlierDisks);
  if (moved < earlierDisks) {
    problem = DiskFolderIn(folder, stem, moved + 1) + ": cannot move it: " + std::strerror(errno);
  } else {
    size_t placed = RenameDiskFolders(staging, stem, folder, stem, 1, disks);
    if (placed < disks) {
      problem = DiskFolderIn(folder, stem, placed + 1) + ": cannot put it in place: " + std::strerror(errno);
      RenameDiskFolders(folder, stem, staging, stem, 1, placed);
    }
  }
  if (!problem.empty()) {
    RenameDiskFolders(staging, earlier, folder, stem, 1, moved);
  } else {
    PausePoint("set-in-place");
    const char* files[3] = {PendingSetFiles[0], PendingSetFiles[1], PendingSetFiles[2]};
    for (size_t disk = 1; disk <= earlierDisks; disk++)
      RemoveDiskFolder(staging.c_str(), earlier.c_str(), files, static_cast<unsigned>(disk));
    PendingSetDisks = 0;
    SyncFolder(folder);
  }
  DiscardStagedSet();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return problem.empty() || Fail(problem);
}
