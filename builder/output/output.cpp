// Writing the self-extractor: where it may go, and putting it in place only
// once it is complete.
//
// The output is written through to a regular file: a symbolic link is
// followed and the file it leads to is replaced (the link stays), while a
// device, FIFO, socket or folder is refused, so a typo like "-o /dev/sda"
// or a link left in a build tree can do no harm. "-" is standard output,
// provided it is not a terminal. A file is written beside its target as
// ".NAME.tmp-XXXXXXXX", synced, and renamed over the target; SIGINT,
// SIGTERM, SIGHUP and SIGPIPE remove it on their way out.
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
#include <sys/stat.h>
#include <unistd.h>

#include "output/output.h"

enum { MAX_LINK_HOPS = 40 };

// The temporary file a signal must remove; written before the file exists,
// cleared after it is renamed or removed.
static char PendingTemporary[4096];
// The spool's name while it has one (OpenNamedThenUnlinked).
static char PendingSpool[4096];

static void RemovePendingAndDie(int signal) {
  if (PendingTemporary[0]) unlink(PendingTemporary);
  if (PendingSpool[0]) unlink(PendingSpool);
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
  }
  return true;
}

bool IsOutputFile(const OutputFile& out, const struct stat& st) {
  return out.exists && st.st_dev == out.device && st.st_ino == out.inode;
}

bool OpenOutput(OutputFile& out) {
  out.written = 0;
  if (out.toStdout) {
    out.stream = stdout;
    return true;
  }
  InstallSignalHandlers();
  std::random_device random;
  std::string folder = FolderOf(out.target);
  std::string base = BaseOf(out.target);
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
    fd = open(out.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, out.exists ? 0600 : 0666);
    // A name taken by another file is not ours to remove.
    if (fd < 0) SetPending("");
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    std::string reason = std::strerror(errno);
    SetPending("");
    out.temporary.clear();
    return Fail(out.path + ": cannot write in " + folder + ": " + reason);
  }
  // An existing file keeps its permissions.
  if (out.exists) fchmod(fd, out.mode);
  out.stream = fdopen(fd, "wb");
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
    return Fail((out.toStdout ? std::string("standard output") : out.path) + ": write failed: " + std::strerror(errno));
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

bool CommitOutput(OutputFile& out) {
  if (out.toStdout) {
    if (std::fflush(stdout) != 0) return Fail(std::string("standard output: write failed: ") + std::strerror(errno));
    out.stream = nullptr;
    return true;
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
  if (out.stream && !out.toStdout) std::fclose(out.stream);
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
  // Beside the output, which has room for it, rather than in /tmp, which
  // may live in memory.
  std::string folder = out.toStdout ? (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") : FolderOf(out.target);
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
