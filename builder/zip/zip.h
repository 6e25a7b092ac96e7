// ZIP archives: reading and checking an input archive, the entry name rule,
// and writing the self-extractor's archive. Record sizes and field offsets
// are in zip_format.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/base.h"
#include "output/output.h"

struct BuildOptions;

// ---- ZIP archives (zip_read.cpp, zip_write.cpp, zip_check.cpp, names.cpp) -

// One entry as the self-extractor will store it.
struct ZipEntry {
  std::string name;
  uint16_t versionNeeded = 20, flags = 0, method = 0, time = 0, date = 0;
  uint32_t crc = 0, compressedSize = 0, uncompressedSize = 0;
  Bytes localExtra;             // local extra field as it will be written
  uint16_t versionMadeBy = 20, internalAttributes = 0;
  uint32_t externalAttributes = 0;
  Bytes centralExtra, comment;  // central directory extra field and comment
  uint64_t dataOffset = 0;        // where its compressedSize bytes of data start in the input
  bool keepsDescriptor = false;   // written with a 16-byte data descriptor
  bool rewritten = false;         // came streamed; sizes moved into the local header
  std::string utf8Name;           // the name in UTF-8 when the archive gives one beyond ASCII
  bool usedZip64 = false;         // came with ZIP64 fields, dropped since every value fits
};
struct ZipArchive {
  std::vector<ZipEntry> entries;
  Bytes comment;                // the end record's comment
  uint64_t totalSize = 0;       // sum of uncompressed sizes
  size_t rewrittenCount = 0;
  std::string utf8Name;         // the first name given in UTF-8 that is not ASCII
  bool usedZip64 = false;       // came with ZIP64 records, written without them
  size_t cleanedCount = 0;      // names written without a leading separator or "." components
  std::string cleanedFirst;     // the first of them, as the input had it
  bool encrypted = false;       // some entry is encrypted
  bool packedHere = false;      // zipped from a folder by this program: no need to check its data
};

enum : uint32_t {
  MAX_ENTRIES = 0xFFFE,  // 0xFFFF in the end record would mean ZIP64
  MAX_CENTRAL_DIRECTORY = 24u << 20,
};

// Reads and checks an archive's central directory and local headers (not
// its data): everything the self-extractor cannot read is either rewritten
// (streamed entries) or refused with a message naming the entry.
// Names given in UTF-8 are converted to `codepage` (0: kept as they are).
bool ReadArchive(InputFile& in, ZipArchive& archive, int codepage);
// The entry count and the 32-bit total size.
bool CheckArchiveLimits(const ZipArchive& archive);
// "N bytes; the self-extractor counts in 32 bits ...": for sizes of 4 GiB or
// more, from a folder or an archive.
std::string SizeLimitProblem(uint64_t bytes);
// The same for a sum of sizes, naming the largest, which a packager may
// most easily leave out.
std::string TotalSizeProblem(uint64_t bytes, const std::string& largest, uint64_t largestSize);
// Why an entry name is refused ("" when it is fine): the stub's name rule
// (names that would land outside the target folder, that Windows cannot
// create or would strip, device names) and over-long names (names.cpp).
std::string EntryNameProblem(const std::string& name);
// Fails naming every entry whose name is refused, or, when all are fine on
// their own, every pair that Windows would take for one name (case ignored;
// a file where another entry needs a folder). Names are then as the
// self-extractor writes them ("./a/b" as "a/b"; "./" goes). With the users'
// `codepage` (0: not known) case is ignored for all its letters, not only
// ASCII ones.
bool CheckEntryNames(ZipArchive& archive, int codepage);
// The name of a compression method ("bzip2"), or null for a number not known.
const char* MethodName(uint16_t method);
// What to tell a packager whose archive uses a method that cannot go in.
std::string MethodProblem(uint16_t method);
// Decodes every entry that is not encrypted (and needs no transcoding) and refuses one whose data do
// not give its sizes and CRC (zip_check.cpp).
struct BuildOptions;
bool CheckEntries(InputFile& in, const ZipArchive& archive, const BuildOptions& options);

// Where the archive's pieces lie, counted from its first byte.
struct ArchivePlan {
  uint64_t centralAt = 0, centralSize = 0, endRecordAt = 0;
  uint64_t size = 0;     // to the end of the end record's own comment
  uint32_t padding = 0;  // zeros after the comment, counted in its length
};
void PlanArchive(const ZipArchive& archive, ArchivePlan& plan);
// The entry's local header, name and local extra field, as written.
void AppendLocalHeader(Bytes& out, const ZipEntry& e);
// Writes the archive at offset `base` of the output, the entries' data read
// from `data`.
// ---- entries deflated anew (transcode.cpp) --------------------------------

// True for an entry in a method other than stored and deflated.
bool NeedsTranscoding(const ZipEntry& e);
// Decodes the entries that need it (and with --recompress the deflated
// ones) and deflates them into a spool file, which then holds every entry's
// data and replaces `data`; refuses, naming the entry, what cannot be
// decoded or would lose its encryption without --decrypt. Does nothing
// when no entry needs it.
bool RecodeArchive(const BuildOptions& options, const OutputFile& out, InputFile& data, ZipArchive& archive);

bool WriteArchive(const ZipArchive& archive, const ArchivePlan& plan, uint64_t base, InputFile& data, OutputFile& out,
                  const BuildOptions& options);
