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

#include <limits.h>
#include <sys/stat.h>
#include <zlib.h>

#include "builder.h"

namespace fs = std::filesystem;

enum : uint32_t { DOS_ATTRIBUTE_FOLDER = 0x10, DOS_ATTRIBUTE_ARCHIVE = 0x20 };
enum : size_t { PACK_CHUNK = 1 << 20 };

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
    if (stat(item.path.c_str(), &st) != 0) return Fail(item.path + ": a broken symbolic link");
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

static bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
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
    Note(std::to_string(foreign) + " names are not ASCII (the first: " + Quoted(first) +
         "); they are stored as UTF-8, which Windows shows wrongly. Give --codepage N with the code page "
         "the users run (1252 Western Europe, 437 DOS, 932 Japanese ...) to convert them");
  return true;
}

static bool SpoolWrite(FILE* spool, const uint8_t* data, size_t size) {
  if (size > 0 && std::fwrite(data, 1, size, spool) != size)
    return Fail(std::string("cannot write the temporary file: ") + std::strerror(errno));
  return true;
}

// Deflates (`pack`) or copies one file into the spool and fills in the
// entry's method, CRC and sizes.
static bool PackFile(const BuildOptions& options, const FolderItem& item, FILE* spool, Bytes& in, Bytes& packed,
                     ZipEntry& e, bool pack) {
  FILE* f = std::fopen(item.path.c_str(), "rb");
  if (!f) return Fail(item.path + ": cannot open: " + std::strerror(errno));
  z_stream z {};
  if (pack && deflateInit2(&z, options.level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    std::fclose(f);
    return Fail("out of memory");
  }
  uint64_t read = 0, written = 0;
  uint32_t crc = 0;
  bool ok = true, more = true;
  while (ok && more) {
    size_t n = std::fread(in.data(), 1, in.size(), f);
    if (n < in.size()) {
      more = false;
      if (std::ferror(f)) ok = Fail(item.path + ": read error: " + std::strerror(errno));
    }
    read += n;
    if (read > UINT32_MAX) ok = Fail(item.path + ": grew past 4 GiB while it was read");
    crc = Crc32(in.data(), n, crc);
    ProgressAdvance(n, false);
    if (!pack) {
      ok = ok && SpoolWrite(spool, in.data(), n);
      written += n;
      continue;
    }
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = packed.data();
      z.avail_out = static_cast<uInt>(packed.size());
      deflate(&z, more ? Z_NO_FLUSH : Z_FINISH);
      size_t out = packed.size() - z.avail_out;
      ok = ok && SpoolWrite(spool, packed.data(), out);
      written += out;
    } while (ok && z.avail_out == 0);
  }
  if (pack) deflateEnd(&z);
  std::fclose(f);
  if (!ok) return false;
  e.crc = crc;
  e.uncompressedSize = static_cast<uint32_t>(read);
  e.compressedSize = static_cast<uint32_t>(written);
  e.method = pack ? 8 : 0;
  return true;
}

bool ZipFolder(const BuildOptions& options, const OutputFile& out, FILE* spool, ZipArchive& archive) {
  archive = ZipArchive();
  archive.packedHere = true;
  std::string realRoot = RealPath(options.input);
  std::vector<FolderItem> items;
  std::vector<std::string> names;
  if (!ListFolder(options, out, options.input, realRoot, "", items) || !EntryNames(options, items, names)) return false;
  uint64_t bytes = 0, headers = 0;
  for (const FolderItem& item : items) {
    bytes += item.size;
    headers += 2 * (46 + item.name.size());
  }
  if (items.size() > MAX_ENTRIES)
    return Fail(options.input + ": " + std::to_string(items.size()) + " files and folders; the self-extractor's "
                "archive holds at most " + std::to_string(MAX_ENTRIES));
  if (bytes > UINT32_MAX || bytes + headers > UINT32_MAX)
    return Fail(options.input + ": the files add up to " + std::to_string(bytes) +
                " bytes; the self-extractor counts in 32 bits, so it holds less than 4 GiB");

  Bytes in(PACK_CHUNK), packed(PACK_CHUNK);
  uint64_t at = 0;
  ProgressStart("packing", items.size(), bytes, options.quiet);
  for (size_t i = 0; i < items.size(); i++) {
    const FolderItem& item = items[i];
    ZipEntry e;
    e.name = names[i];
    DosTime(EntryTime(options, item.mtime), e.time, e.date);
    e.externalAttributes = item.folder ? DOS_ATTRIBUTE_FOLDER : DOS_ATTRIBUTE_ARCHIVE;
    e.dataOffset = at;
    if (!item.folder) {
      if (!PackFile(options, item, spool, in, packed, e, options.level > 0)) return false;
      if (e.method == 8 && e.compressedSize >= e.uncompressedSize) {
        // Deflate did not pay: store the file over what was written.
        if (fseeko(spool, static_cast<off_t>(at), SEEK_SET) != 0)
          return Fail(std::string("cannot seek in the temporary file: ") + std::strerror(errno));
        if (!PackFile(options, item, spool, in, packed, e, false)) return false;
      }
      at += e.compressedSize;
      if (fseeko(spool, static_cast<off_t>(at), SEEK_SET) != 0)
        return Fail(std::string("cannot seek in the temporary file: ") + std::strerror(errno));
    }
    archive.totalSize += e.uncompressedSize;
    ListEntry(options, e);
    archive.entries.push_back(std::move(e));
    ProgressAdvance(0, true);
  }
  ProgressEnd();
  if (std::fflush(spool) != 0) return Fail(std::string("cannot write the temporary file: ") + std::strerror(errno));
  if (!CheckEntryNames(archive.entries)) return false;
  return CheckArchiveLimits(archive);
}
