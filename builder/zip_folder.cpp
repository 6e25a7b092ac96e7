// Zipping a folder, for packagers who have no archive yet. Every entry has
// its sizes and CRC in its local header (no data descriptors), folders are
// entries whose names end in "/", and times are the files' modification
// times in local time, as ZIP tools store them.
#include <algorithm>
#include <ctime>
#include <filesystem>

#include <sys/stat.h>
#include <zlib.h>

#include "builder.h"

namespace fs = std::filesystem;

enum : uint32_t { DOS_ATTRIBUTE_FOLDER = 0x10, DOS_ATTRIBUTE_ARCHIVE = 0x20 };

// DOS date and time: years from 1980, two-second resolution.
static void DosTime(const std::string& path, uint16_t& time, uint16_t& date) {
  struct stat st {};
  std::time_t t = stat(path.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
  std::tm local {};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  if (local.tm_year < 80) {
    time = 0;
    date = (1 << 5) | 1;  // 1980-01-01
    return;
  }
  time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  date = static_cast<uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
}

// Raw deflate at the best level; false when it does not pay, so the entry
// is stored instead.
static bool Deflate(const Bytes& in, Bytes& out) {
  z_stream z {};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  out.resize(deflateBound(&z, static_cast<uLong>(in.size())) + 16);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return result == Z_STREAM_END && out.size() < in.size();
}

bool ZipFolder(const std::string& folder, Bytes& zip) {
  std::error_code ec;
  fs::path root(folder);
  std::vector<std::pair<std::string, fs::path>> items;  // entry name, file
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    std::string name = p.lexically_relative(root).generic_string();
    if (it->is_symlink(ec) && it->is_directory(ec))
      return Fail(p.string() + ": a symbolic link to a folder; zip the folder yourself or copy it in");
    if (it->is_directory(ec)) {
      items.emplace_back(name + "/", p);
    } else if (it->is_regular_file(ec)) {
      items.emplace_back(name, p);
    } else {
      return Fail(p.string() + ": neither a file nor a folder");
    }
  }
  if (ec) return Fail(folder + ": cannot read the folder: " + ec.message());
  std::sort(items.begin(), items.end());

  ZipArchive archive;
  std::vector<Bytes> data(items.size());
  for (size_t i = 0; i < items.size(); i++) {
    ZipEntry e;
    e.name = items[i].first;
    std::string path = items[i].second.string();
    DosTime(path, e.time, e.date);
    if (e.name.back() == '/') {
      e.externalAttributes = DOS_ATTRIBUTE_FOLDER;
    } else {
      Bytes content;
      if (!ReadWholeFile(path, content)) return false;
      if (content.size() > UINT32_MAX) return Fail(path + ": 4 GiB or more, too large for the self-extractor");
      e.crc = Crc32(content.data(), content.size());
      e.uncompressedSize = static_cast<uint32_t>(content.size());
      e.externalAttributes = DOS_ATTRIBUTE_ARCHIVE;
      if (Deflate(content, data[i])) {
        e.method = 8;
      } else {
        data[i] = std::move(content);
      }
      e.compressedSize = static_cast<uint32_t>(data[i].size());
    }
    e.data = data[i].data();
    archive.entries.push_back(std::move(e));
  }
  if (archive.entries.size() > 0xFFFE) return Fail(folder + ": more than 65534 files and folders");
  uint64_t bytes = 0;
  for (const ZipEntry& e : archive.entries) bytes += 2 * (46 + e.name.size()) + e.compressedSize;
  if (bytes > UINT32_MAX) return Fail(folder + ": the archive would take 4 GiB or more");
  zip = ArchiveBytes(archive);
  return true;
}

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
