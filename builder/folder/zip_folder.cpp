// Zipping a folder, for packagers who have no archive yet.
//
// The folder is listed first, sorted by name, and its sizes are added up, so
// the entry and size limits are checked before a byte of data is read. Then
// each file is deflated from a fixed buffer into the spool file (stored when
// deflate does not pay), so memory stays the same for any folder. Every
// entry has its sizes and CRC in its local header (no data descriptors),
// folders are entries whose names end in "/".
//
// The same folder gives the same bytes on every machine: names are sorted
// bytewise, times are converted in UTC rather than the local time zone,
// --mtime replaces them, SOURCE_DATE_EPOCH caps them, and nothing else of the
// machine (owner, permissions, inode order) is stored.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <fnmatch.h>
#include <limits.h>
#include <sys/stat.h>
#include <zlib.h>

#include "build/build.h"
#include "folder/folder.h"
#include "zip/zip_format.h"

namespace fs = std::filesystem;

enum : uint32_t { DOS_ATTRIBUTE_FOLDER = 0x10, DOS_ATTRIBUTE_ARCHIVE = 0x20 };
enum : size_t { COPY_BUFFER = 1 << 18 };

struct FolderItem {
  std::string name;   // the entry name as the folder spells it (UTF-8 on Linux)
  std::string path;   // the file to read
  bool folder = false;
  uint64_t size = 0;
  int64_t mtime = 0;
};

int64_t DaysFromCivil(int year, int month, int day) {
  // Howard Hinnant's days_from_civil: years counted from March, so the leap
  // day ends a year.
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// DOS date and time of a UTC time: years 1980 to 2107, two-second steps.
static void DosTime(int64_t seconds, uint16_t& time, uint16_t& date) {
  const int64_t first = DaysFromCivil(1980, 1, 1) * 86400, last = DaysFromCivil(2107, 12, 31) * 86400 + 86399;
  std::time_t t = static_cast<std::time_t>(std::clamp(seconds, first, last));
  std::tm utc {};
  gmtime_r(&t, &utc);
  time = static_cast<uint16_t>(utc.tm_hour << 11 | utc.tm_min << 5 | utc.tm_sec / 2);
  date = static_cast<uint16_t>((utc.tm_year - 80) << 9 | (utc.tm_mon + 1) << 5 | utc.tm_mday);
}

// The time every entry gets: --mtime, else the file's own, capped by
// SOURCE_DATE_EPOCH so files touched during a build do not change it.
static int64_t EntryTime(const BuildOptions& options, int64_t mtime) {
  if (options.mtime >= 0) return options.mtime;
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch && *epoch) {
    char* end = nullptr;
    long long limit = std::strtoll(epoch, &end, 10);
    if (*end == 0 && limit >= 0 && mtime > limit) return limit;
  }
  return mtime;
}

static bool IsInside(const std::string& path, const std::string& root) {
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

static std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : "";
}

// --exclude, as tar has it: a shell pattern is matched against the path
// relative to the folder and against every tail of it that starts a name, so
// ".git" and "*.o" match at any depth and "docs/draft*" below any "docs";
// "*" matches "/" too. A pattern ending in "/" matches folders only. A folder
// left out is left out with everything below it.
// Which patterns left something out, for the note on those that did not.
static std::vector<bool> ExcludeMatched;

static bool Excluded(const BuildOptions& options, const std::string& name, bool folder) {
  for (size_t i = 0; i < options.exclude.size(); i++) {
    std::string pattern = options.exclude[i];
    bool foldersOnly = false;
    while (pattern.size() > 1 && pattern.back() == '/') {
      pattern.pop_back();
      foldersOnly = true;
    }
    if (foldersOnly && !folder) continue;
    for (size_t at = 0;; at++) {
      if (fnmatch(pattern.c_str(), name.c_str() + at, 0) == 0) return ExcludeMatched[i] = true;
      at = name.find('/', at);
      if (at == std::string::npos) break;
    }
  }
  return false;
}

// Lists `folder` (entry names relative to the root) and everything below it.
static bool ListFolder(const BuildOptions& options, const OutputFile& out, const std::string& root,
                       const std::string& realRoot, const std::string& prefix, std::vector<FolderItem>& items) {
  std::string folder = prefix.empty() ? root : root + "/" + prefix;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return Fail(folder + ": cannot read the folder: " + ec.message());
  std::vector<std::string> names;
  for (; it != end; it.increment(ec)) names.push_back(it->path().filename().string());
  if (ec) return Fail(folder + ": cannot read the folder: " + ec.message());
  std::sort(names.begin(), names.end());
  for (const std::string& base : names) {
    FolderItem item;
    item.name = prefix.empty() ? base : prefix + "/" + base;
    item.path = root + "/" + item.name;
    struct stat link {}, st {};
    if (lstat(item.path.c_str(), &link) != 0) return Fail(item.path + ": " + std::strerror(errno));
    bool found = stat(item.path.c_str(), &st) == 0;
    if (Excluded(options, item.name, found && S_ISDIR(st.st_mode))) continue;
    if (!found) return Fail(item.path + ": a broken symbolic link");
    if (S_ISLNK(link.st_mode)) {
      if (S_ISDIR(st.st_mode))
        return Fail(item.path + ": a symbolic link to a folder; copy the folder in instead");
      std::string real = RealPath(item.path);
      if (!IsInside(real, realRoot) && !options.followLinks)
        return Fail(item.path + ": a symbolic link to " + real +
                    ", outside the folder; copy the file in, or give --follow-links to pack it");
    }
    if (S_ISREG(st.st_mode) && IsOutputFile(out, st)) {
      Note("left out " + item.path + ": it is the output file");
      continue;
    }
    item.mtime = static_cast<int64_t>(st.st_mtime);
    if (S_ISDIR(st.st_mode)) {
      item.folder = true;
      item.name += "/";
      items.push_back(item);
      if (!ListFolder(options, out, root, realRoot, prefix.empty() ? base : prefix + "/" + base, items)) return false;
    } else if (S_ISREG(st.st_mode)) {
      item.size = static_cast<uint64_t>(st.st_size);
      items.push_back(item);
    } else {
      return Fail(item.path + " is " + FileKindName(st.st_mode) + ", neither a file nor a folder");
    }
  }
  return true;
}

// Names as the self-extractor will store them: converted to the code page,
// or kept with a note that Windows will show them wrongly.
static bool EntryNames(const BuildOptions& options, std::vector<FolderItem>& items, std::vector<std::string>& names) {
  size_t foreign = 0;
  std::string first;
  for (const FolderItem& item : items) {
    std::string name = item.name;
    if (!IsAscii(name)) {
      if (foreign++ == 0) first = name;
      std::string problem;
      if (options.codepage && !ToCodePage(item.name, options.codepage, name, problem))
        return Fail("entry " + Quoted(item.name) + ": " + problem);
    }
    names.push_back(name);
  }
  if (foreign > 0 && !options.codepage)
    Note(Counted(foreign, "name is", "names are") + " not ASCII (the first: " + Quoted(first) +
         "); they are stored as UTF-8, which Windows shows wrongly. " + CODEPAGE_ADVICE);
  return true;
}

static bool SpoolWrite(FILE* spool, const uint8_t* data, size_t size) {
  if (size > 0 && std::fwrite(data, 1, size, spool) != size)
    return Fail(std::string("cannot write the temporary file: ") + std::strerror(errno));
  return true;
}

// Copies one file into the spool as it is and fills in the entry's method,
// CRC and sizes; `counted` when its bytes were already shown as progress.
static bool StoreFile(const FolderItem& item, FILE* spool, Bytes& buffer, ZipEntry& e, bool counted) {
  FILE* f = std::fopen(item.path.c_str(), "rb");
  if (!f) return Fail(item.path + ": cannot open: " + std::strerror(errno));
  uint64_t read = 0;
  uint32_t crc = 0;
  bool ok = true, more = true;
  while (ok && more) {
    size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
    if (n < buffer.size()) {
      more = false;
      if (std::ferror(f)) ok = Fail(item.path + ": read error: " + std::strerror(errno));
    }
    read += n;
    if (read > UINT32_MAX) ok = Fail(item.path + ": grew past 4 GiB while it was read");
    crc = Crc32(buffer.data(), n, crc);
    if (!counted) ProgressAdvance(n, false);
    ok = ok && SpoolWrite(spool, buffer.data(), n);
  }
  std::fclose(f);
  if (!ok) return false;
  e.crc = crc;
  e.uncompressedSize = e.compressedSize = static_cast<uint32_t>(read);
  e.method = METHOD_STORED;
  return true;
}

// A folder being zipped: the listing, and the spool the jobs are written to
// in entry order.
struct Packing {
  const BuildOptions& options;
  const std::vector<FolderItem>& items;
  const std::vector<std::string>& names;
  FILE* spool;
  ZipArchive& archive;
  uint64_t at = 0;     // where the next entry's data start in the spool
  ZipEntry entry;      // the entry whose data are being written
  uint64_t read = 0, written = 0;  // its bytes so far (deflate may outgrow 32 bits)
  Bytes buffer;        // for files copied as they are
  Packing(const BuildOptions& o, const std::vector<FolderItem>& i, const std::vector<std::string>& n, FILE* s,
          ZipArchive& a)
      : options(o), items(i), names(n), spool(s), archive(a), buffer(COPY_BUFFER) {}
};

static bool SeekSpool(FILE* spool, uint64_t at) {
  if (fseeko(spool, static_cast<off_t>(at), SEEK_SET) != 0)
    return Fail(std::string("cannot seek in the temporary file: ") + std::strerror(errno));
  return true;
}

static void StartEntry(Packing& p, size_t index) {
  const FolderItem& item = p.items[index];
  ZipEntry& e = p.entry;
  e = ZipEntry();
  e.name = p.names[index];
  DosTime(EntryTime(p.options, item.mtime), e.time, e.date);
  e.externalAttributes = item.folder ? DOS_ATTRIBUTE_FOLDER : DOS_ATTRIBUTE_ARCHIVE;
  e.dataOffset = p.at;
}

static void EndEntry(Packing& p) {
  p.at = p.entry.dataOffset + p.entry.compressedSize;
  p.archive.totalSize += p.entry.uncompressedSize;
  ListEntry(p.options, p.entry);
  p.archive.entries.push_back(std::move(p.entry));
  ProgressAdvance(0, true);
}

// Writes a finished job to the spool; a file's entry is complete with its
// last chunk.
static bool WriteJob(Packing& p, const PackJob& job) {
  const FolderItem& item = p.items[job.item];
  if (!job.failure.empty()) return Fail(item.path + ": " + job.failure);
  ZipEntry& e = p.entry;
  if (job.kind != PackJob::CHUNK || job.first) {
    StartEntry(p, job.item);
    p.read = p.written = 0;
  }
  if (job.kind == PackJob::STORE && !StoreFile(item, p.spool, p.buffer, e, false)) return false;
  if (job.kind == PackJob::CHUNK) {
    if (!SpoolWrite(p.spool, job.data.data(), job.packed)) return false;
    e.crc = static_cast<uint32_t>(crc32_combine(e.crc, job.crc, static_cast<z_off_t>(job.size)));
    p.read += job.size;
    p.written += job.packed;
    ProgressAdvance(job.size, false);
    if (!job.last) return true;
    e.method = METHOD_DEFLATED;
    e.uncompressedSize = static_cast<uint32_t>(p.read);
    e.compressedSize = static_cast<uint32_t>(p.written);
    if (p.written >= p.read) {
      // Deflate did not pay: store the file over what was written.
      if (!SeekSpool(p.spool, e.dataOffset) || !StoreFile(item, p.spool, p.buffer, e, true) ||
          !SeekSpool(p.spool, e.dataOffset + e.compressedSize))
        return false;
    }
  }
  EndEntry(p);
  return true;
}

static bool WriteOldest(Packing& p) {
  bool ok = WriteJob(p, PackOldest());
  PackRetire();
  return ok;
}

// Writes every queued job, so a failure met while reading comes after
// those of the entries before it.
static bool WriteAll(Packing& p) {
  while (!PackIdle())
    if (!WriteOldest(p)) return false;
  return true;
}

static PackJob* NextJob(Packing& p, size_t index, PackJob::Kind kind) {
  PackJob* job;
  while (!(job = PackFree()))
    if (!WriteOldest(p)) return nullptr;
  job->item = index;
  job->kind = kind;
  return job;
}

// Reads a file in chunks and queues them to be deflated.
static bool QueueFile(Packing& p, size_t index) {
  const FolderItem& item = p.items[index];
  FILE* f = std::fopen(item.path.c_str(), "rb");
  if (!f) return WriteAll(p) && Fail(item.path + ": cannot open: " + std::strerror(errno));
  std::string problem;
  uint64_t read = 0;
  bool ok = true;
  for (bool last = false; ok && !last;) {
    PackJob* job = NextJob(p, index, PackJob::CHUNK);
    ok = job != nullptr;
    if (!ok) break;
    job->data.resize(PACK_CHUNK);
    size_t n = std::fread(job->data.data(), 1, PACK_CHUNK, f);
    // A chunk is the file's last when nothing follows it; the next byte is
    // peeked at rather than the listed size trusted.
    int next = n == PACK_CHUNK ? std::getc(f) : EOF;
    if (next != EOF) std::ungetc(next, f);
    last = next == EOF;
    job->first = read == 0;
    read += n;
    if (std::ferror(f))
      problem = item.path + ": read error: " + std::strerror(errno);
    else if (read > UINT32_MAX)
      problem = item.path + ": grew past 4 GiB while it was read";
    if (!problem.empty()) break;
    job->last = last;
    job->size = n;
    PackQueue();
  }
  std::fclose(f);
  if (!problem.empty()) return WriteAll(p) && Fail(problem);
  return ok;
}

static bool PackItems(Packing& p) {
  for (size_t i = 0; i < p.items.size(); i++) {
    if (!p.items[i].folder && p.options.level > 0) {
      if (!QueueFile(p, i)) return false;
      continue;
    }
    if (!NextJob(p, i, p.items[i].folder ? PackJob::FOLDER : PackJob::STORE)) return false;
    PackQueue();
  }
  return WriteAll(p);
}

bool ZipFolder(const BuildOptions& options, const OutputFile& out, FILE* spool, ZipArchive& archive) {
  archive = ZipArchive();
  archive.packedHere = true;
  std::string realRoot = RealPath(options.input);
  std::vector<FolderItem> items;
  std::vector<std::string> names;
  ExcludeMatched.assign(options.exclude.size(), false);
  if (!ListFolder(options, out, options.input, realRoot, "", items)) return false;
  for (size_t i = 0; i < options.exclude.size(); i++)
    if (!ExcludeMatched[i])
      Note("--exclude " + Quoted(options.exclude[i]) + " matched nothing in " + options.input +
           " (patterns are matched against the paths inside it)");
  if (!EntryNames(options, items, names)) return false;
  uint64_t bytes = 0, headers = 0;
  const FolderItem* largest = nullptr;
  for (const FolderItem& item : items) {
    bytes += item.size;
    if (!largest || item.size > largest->size) largest = &item;
    headers += 2 * (CENTRAL_SIZE + item.name.size());
  }
  if (items.size() > MAX_ENTRIES)
    return Fail(options.input + ": " + std::to_string(items.size()) + " files and folders; the self-extractor's "
                "archive holds at most " + std::to_string(MAX_ENTRIES));
  if (bytes > UINT32_MAX || bytes + headers > UINT32_MAX)
    return Fail(options.input + ": the files add up to " + TotalSizeProblem(bytes, largest->path, largest->size));

  Packing p(options, items, names, spool, archive);
  // Storing is copying: no workers for -0.
  int threads = options.level == 0 ? 1 : options.threads > 0 ? options.threads : DefaultThreads();
  if (!PackStart(options.level, threads)) return false;
  ProgressStart("packing", items.size(), bytes, options.quiet);
  bool ok = PackItems(p);
  PackStop();
  ProgressEnd();
  if (!ok) return false;
  if (std::fflush(spool) != 0) return Fail(std::string("cannot write the temporary file: ") + std::strerror(errno));
  if (!CheckEntryNames(archive, options.codepage)) return false;
  return CheckArchiveLimits(archive);
}
