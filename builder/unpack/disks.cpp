// The disks of a spanned set as the builder reads it back: folders, each put
// in the archive drive with its volume label when the program asks for its
// disk (session.cpp). A set is read from the folders the builder wrote, FILE
// being DIR/NAME.disk1/NAME.EXE, or from the folders given with --disk in
// order. A folder named as the builder names them (NAME.diskN) carries the
// label "PKBACK# 00N" of disk N wherever it is given; any other folder
// carries the label of its place in the list.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "unpack/session.h"

namespace {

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

void AddDisk(const std::filesystem::path& folder, std::vector<Disk>& disks) {
  size_t named = DiskInName(folder);
  disks.push_back({folder.string(), named ? named : disks.size() + 1});
}

}  // namespace

bool FindDisks(const std::string& programFolder, const std::vector<std::string>& given, std::vector<Disk>& disks,
               std::string& problem) {
  std::error_code ec;
  std::filesystem::path folder(programFolder);
  if (!given.empty()) {
    for (const std::string& disk : given) {
      std::filesystem::path path = std::filesystem::path(disk).lexically_normal();
      if (path.filename().empty()) path = path.parent_path();
      if (!std::filesystem::is_directory(path, ec)) {
        problem = "--disk " + disk + ": no such folder";
        return false;
      }
      AddDisk(path, disks);
    }
    if (std::filesystem::equivalent(given[0], folder, ec)) return true;
    problem = "the first --disk folder is disk 1, the one that holds the program (" + folder.string() + ")";
    return false;
  }
  std::string first = folder.filename().string();
  const std::string suffix = ".disk1";
  if (first.size() <= suffix.size() || first.compare(first.size() - suffix.size(), suffix.size(), suffix) != 0) {
    problem =
        "a spanned set is read from the disk folders the builder wrote (give DIR/NAME.disk1/NAME.EXE), "
        "or from the folders given with --disk in order";
    return false;
  }
  std::string stem = first.substr(0, first.size() - 1);
  for (size_t disk = 1; std::filesystem::is_directory(folder.parent_path() / (stem + std::to_string(disk)), ec); disk++)
    AddDisk(folder.parent_path() / (stem + std::to_string(disk)), disks);
  return true;
}

std::string DiskLabel(size_t disk) {
  char label[32];
  std::snprintf(label, sizeof label, "PKBACK# %03zu", disk);
  return label;
}
