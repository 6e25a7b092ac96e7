// The builder's ZIP reader over arbitrary bytes: it must end on every input
// without reading outside it, and every archive it accepts must be one the
// self-extractor can write safely: names that pass the name rule, are at
// most 200 bytes and do not clash when case is ignored, entry data inside
// the input, methods 0 and 8 only, and an archive that lays out again.
#include <stdlib.h>

#include <set>
#include <string>

#include "builder.h"
#include "extract/names.h"
#include "extract/records.h"

static std::string Folded(std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  }
  return name;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes input(data, data + size);
  ZipArchive archive;
  if (!ReadArchive(input, archive)) return 0;
  std::set<std::string> files;
  for (const ZipEntry& e : archive.entries) {
    if (e.name.size() > MAX_ENTRY_NAME) abort();
    if (IsUnsafeEntryName(e.name.data(), (int)e.name.size())) abort();
    if (e.method != 0 && e.method != 8) abort();
    if (e.compressedSize > 0 &&
        (e.data < input.data() || e.data + e.compressedSize > input.data() + input.size()))
      abort();
    bool folder = e.name.back() == '/' || e.name.back() == '\\';
    if (!folder && !files.insert(Folded(e.name)).second) abort();
  }
  Bytes again = ArchiveBytes(archive);
  if (again.size() < 22) abort();
  return 0;
}
