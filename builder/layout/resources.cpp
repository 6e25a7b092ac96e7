// The resources of a PE image: the tree the resource data directory points
// to, read into a list and written again as a section of its own.
//
// The tree has three levels: type, name, language. Each level is a
// directory (16 bytes; the counts of named and of numbered entries at 12
// and 14) followed by 8-byte entries: the id, then the offset of a
// subdirectory (high bit set) or of a data entry. A data entry (16 bytes)
// holds the RVA and the size of the resource's bytes. Offsets inside the
// tree count from the tree's first byte; the data's RVA from the image base.
#include <algorithm>
#include <map>
#include <tuple>

#include "layout/layout.h"

enum : uint32_t {
  DIRECTORY_SIZE = 16,
  DIRECTORY_NAMED_COUNT = 12,
  DIRECTORY_ID_COUNT = 14,
  ENTRY_SIZE = 8,
  DATA_ENTRY_SIZE = 16,
  SUBDIRECTORY = 0x80000000u,
  TREE_LEVELS = 3,
  // Initialised data, readable.
  RESOURCE_CHARACTERISTICS = 0x00000040u | 0x40000000u,
};
const char RESOURCE_SECTION[] = ".rsrc";

namespace {

struct TreeReader {
  const uint8_t* file;
  size_t size;
  const PeImage* pe;
  uint32_t treeAt;     // file offset of the root directory
  uint32_t treeRva;
  uint32_t treeSize;
  std::vector<Resource>* out;
  uint32_t visited;    // directories read, against loops
};

bool ReadDirectory(TreeReader& r, uint32_t offset, int level, uint16_t ids[TREE_LEVELS]) {
  if (++r.visited > 4096) return Fail("the resource tree is too large or loops");
  if (offset + static_cast<uint64_t>(DIRECTORY_SIZE) > r.treeSize) return Fail("a resource directory lies outside the tree");
  const uint8_t* dir = r.file + r.treeAt + offset;
  uint32_t named = Get16(dir + DIRECTORY_NAMED_COUNT), numbered = Get16(dir + DIRECTORY_ID_COUNT);
  if (named != 0) return Fail("the executable has resources with names; only numbered resources are supported");
  if (offset + DIRECTORY_SIZE + static_cast<uint64_t>(numbered) * ENTRY_SIZE > r.treeSize)
    return Fail("a resource directory lies outside the tree");
  for (uint32_t i = 0; i < numbered; i++) {
    const uint8_t* entry = dir + DIRECTORY_SIZE + i * ENTRY_SIZE;
    ids[level] = static_cast<uint16_t>(Get32(entry));
    uint32_t target = Get32(entry + 4);
    bool subdirectory = (target & SUBDIRECTORY) != 0;
    if (subdirectory != (level + 1 < static_cast<int>(TREE_LEVELS))) return Fail("the resource tree does not have three levels");
    if (subdirectory) {
      if (!ReadDirectory(r, target & ~SUBDIRECTORY, level + 1, ids)) return false;
      continue;
    }
    if (target + static_cast<uint64_t>(DATA_ENTRY_SIZE) > r.treeSize) return Fail("a resource lies outside the tree");
    const uint8_t* data = r.file + r.treeAt + target;
    uint32_t rva = Get32(data), length = Get32(data + 4), at = 0;
    if (!RvaToFileOffset(r.file, r.size, *r.pe, rva, length, at))
      return Fail("resource " + std::to_string(ids[0]) + "/" + std::to_string(ids[1]) + " lies outside the file");
    r.out->push_back({ids[0], ids[1], ids[2], Bytes(r.file + at, r.file + at + length)});
  }
  return true;
}

size_t DirectoryBytes(size_t entries) { return DIRECTORY_SIZE + ENTRY_SIZE * entries; }

void PutDirectoryHeader(Bytes& tree, size_t at, size_t entries) {
  Put16(tree.data() + at + DIRECTORY_ID_COUNT, static_cast<uint16_t>(entries));
}

void PutEntry(Bytes& tree, size_t directoryAt, size_t index, uint16_t id, uint32_t target) {
  uint8_t* entry = tree.data() + directoryAt + DIRECTORY_SIZE + index * ENTRY_SIZE;
  Put32(entry, id);
  Put32(entry + 4, target);
}

}  // namespace

bool ReadResources(const uint8_t* file, size_t size, const PeImage& pe, std::vector<Resource>& resources) {
  resources.clear();
  uint32_t rva = DirectoryField(file, pe, DIRECTORY_RESOURCES, 0);
  uint32_t length = DirectoryField(file, pe, DIRECTORY_RESOURCES, 1);
  if (rva == 0 || length == 0) return true;
  uint32_t at = 0;
  if (!RvaToFileOffset(file, size, pe, rva, length, at)) return Fail("the resource tree lies outside the file");
  TreeReader reader{file, size, &pe, at, rva, length, &resources, 0};
  uint16_t ids[TREE_LEVELS] = {};
  return ReadDirectory(reader, 0, 0, ids);
}

// Directories first (root, then every type's, then every name's), then the
// data entries, then the data, each on an 8-byte boundary.
Bytes WriteResourceTree(std::vector<Resource> resources, uint32_t treeRva) {
  std::sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
    return std::tie(a.type, a.id, a.language) < std::tie(b.type, b.id, b.language);
  });
  std::map<uint16_t, std::map<uint16_t, std::vector<size_t>>> byType;
  for (size_t i = 0; i < resources.size(); i++) byType[resources[i].type][resources[i].id].push_back(i);
  size_t size = DirectoryBytes(byType.size());
  for (const auto& type : byType) {
    size += DirectoryBytes(type.second.size());
    for (const auto& name : type.second) size += DirectoryBytes(name.second.size());
  }
  size_t dataEntries = size;
  size += DATA_ENTRY_SIZE * resources.size();
  Bytes tree(size, 0);
  size_t typeAt = DirectoryBytes(byType.size());
  size_t nameAt = typeAt;
  for (const auto& type : byType) nameAt += DirectoryBytes(type.second.size());
  size_t dataEntryAt = dataEntries;
  PutDirectoryHeader(tree, 0, byType.size());
  size_t typeIndex = 0;
  for (const auto& type : byType) {
    PutEntry(tree, 0, typeIndex++, type.first, static_cast<uint32_t>(typeAt) | SUBDIRECTORY);
    PutDirectoryHeader(tree, typeAt, type.second.size());
    size_t nameIndex = 0;
    for (const auto& name : type.second) {
      PutEntry(tree, typeAt, nameIndex++, name.first, static_cast<uint32_t>(nameAt) | SUBDIRECTORY);
      PutDirectoryHeader(tree, nameAt, name.second.size());
      for (size_t l = 0; l < name.second.size(); l++) {
        const Resource& resource = resources[name.second[l]];
        PutEntry(tree, nameAt, l, resource.language, static_cast<uint32_t>(dataEntryAt));
        tree.resize(AlignUp(tree.size(), 8), 0);
        Put32(tree.data() + dataEntryAt, treeRva + static_cast<uint32_t>(tree.size()));
        Put32(tree.data() + dataEntryAt + 4, static_cast<uint32_t>(resource.data.size()));
        tree.insert(tree.end(), resource.data.begin(), resource.data.end());
        dataEntryAt += DATA_ENTRY_SIZE;
      }
      nameAt += DirectoryBytes(name.second.size());
    }
    typeAt += DirectoryBytes(type.second.size());
  }
  return tree;
}

bool PlaceResources(Bytes& image, PeImage& pe, const std::vector<Resource>& resources) {
  std::vector<SectionInfo> sections = ReadSections(image.data(), image.size(), pe);
  const SectionInfo& last = sections.back();
  // The stub's own resource section, when it is the last one, is replaced;
  // otherwise a new section follows the last.
  bool replace = DirectoryField(image.data(), pe, DIRECTORY_RESOURCES, 0) == last.virtualAddress &&
                 last.rawStart + last.rawSize == pe.rawEnd && last.rawSize > 0;
  uint16_t index = replace ? static_cast<uint16_t>(pe.sectionCount - 1) : pe.sectionCount;
  uint32_t rawStart = replace ? last.rawStart : static_cast<uint32_t>(AlignUp(pe.rawEnd, pe.fileAlignment));
  uint32_t rva = replace ? last.virtualAddress : pe.virtualEnd;
  Bytes tree = WriteResourceTree(resources, rva);
  image.resize(rawStart, 0);
  image.insert(image.end(), tree.begin(), tree.end());
  image.resize(AlignUp(image.size(), pe.fileAlignment), 0);
  if (!PutSection(image, pe, index, RESOURCE_SECTION, rva, rawStart, static_cast<uint32_t>(tree.size()),
                  RESOURCE_CHARACTERISTICS))
    return false;
  PutDirectory(image, pe, DIRECTORY_RESOURCES, rva, static_cast<uint32_t>(tree.size()));
  return ReadPeImage(image.data(), image.size(), pe);
}
