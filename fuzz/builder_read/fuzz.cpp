// The builder's ZIP reader, its check of the entries' data and the decoding
// of entries in other methods over arbitrary bytes: they must end on every
// input without reading outside it, and every archive they accept must be
// one the self-extractor can write safely: names that pass the name rule,
// are at most 200 bytes and do not clash when case is ignored, entry data
// inside the input (or the scratch file decoded entries went to), methods 0
// and 8 only.
#include <stdio.h>
#include <stdlib.h>

#include <set>
#include <string>

#include "build/build.h"
#include "zip/zip.h"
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
  if (size == 0) return 0;
  InputFile in;
  in.path = "fuzz.zip";
  in.stream = fmemopen((void*)data, size, "rb");
  if (!in.stream) abort();
  in.size = size;
  ZipArchive archive;
  BuildOptions options;
  options.quiet = true;
  options.threads = 1;
  OutputFile out;  // its scratch file goes to $TMPDIR
  out.path = "-";
  out.toStdout = true;
  bool accepted =
      ReadArchive(in, archive, 0) && CheckEntries(in, archive, options) && RecodeArchive(options, out, in, archive);
  // After decoding, `in` is the scratch file, of in.size bytes.
  size = static_cast<size_t>(in.size);
  fclose(in.stream);
  if (!accepted) return 0;
  std::set<std::string> files;
  for (const ZipEntry& e : archive.entries) {
    if (e.name.size() > MAX_ENTRY_NAME) abort();
    if (IsUnsafeEntryName(e.name.data(), (int)e.name.size())) abort();
    if (e.method != 0 && e.method != 8) abort();
    if (e.dataOffset + e.compressedSize > size) abort();
    bool folder = e.name.back() == '/' || e.name.back() == '\\';
    if (!folder && !files.insert(Folded(e.name)).second) abort();
  }
  return 0;
}
