// ombrex-sfx: turns a ZIP archive (or a folder) into a self-extractor and
// inspects finished self-extractors.
//
// The builder is ordinary portable C++17: plain records, free functions,
// process-wide state for what one run of the program needs. Every file
// format is read and written with the explicit little-endian helpers below,
// so the code does not depend on the host's byte order or on packed structs.
// Failures are returned as false after Fail() has stored a message that
// names what was refused and why; main() prints it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "unpack.h"

using Bytes = std::vector<uint8_t>;

// ---- failures and notes (bytes.cpp) ----------------------------------------

// The message of the last failure, without the program name.
extern std::string FailureText;
// Stores the message and returns false, so callers can `return Fail(...)`.
bool Fail(const std::string& message);
// A remark printed on stderr that does not stop the build.
void Note(const std::string& message);
// Entry names and strings shown in messages: quoted, control bytes and
// bytes that are not UTF-8 escaped ("\x94").
std::string Quoted(const std::string& text);
// Counted(): "1 entry", "2 entries" (declared in unpack.h, which test and
// extract share without this header).
// True when text is valid UTF-8 and holds a character beyond ASCII.
bool IsUtf8Beyond7Bit(const std::string& text);

// ---- bytes, files, CRC (bytes.cpp) -----------------------------------------

uint16_t Get16(const uint8_t* p);
uint32_t Get32(const uint8_t* p);
void Put16(uint8_t* p, uint16_t value);
void Put32(uint8_t* p, uint32_t value);
void Append16(Bytes& out, uint16_t value);
void Append32(Bytes& out, uint32_t value);
void AppendText(Bytes& out, const std::string& text);

// CRC-32 of the ZIP format, continued from `crc` (0 to start).
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

enum : size_t { NOT_FOUND = static_cast<size_t>(-1) };
// First position of `needle` in data[0, size), or NOT_FOUND.
size_t FindBytes(const uint8_t* data, size_t size, const uint8_t* needle, size_t length);
// First position at which a complete ZIP record signature ("PK" followed by
// 3 4, 1 2, 5 6, 7 8 or "00") starts in data[0, size), or NOT_FOUND.
size_t FindRecordSignature(const uint8_t* data, size_t size);
// The signature names shown in messages ("PK\3\4", ...) for a hit.
std::string SignatureName(const uint8_t* at);

bool ReadWholeFile(const std::string& path, Bytes& out);
// "a folder", "a character device", "a FIFO (named pipe)" ... for messages.
std::string FileKindName(mode_t mode);
// Eight upper-case hex digits.
std::string Hex32(uint32_t value);
// True when every byte of text is below 0x80.
bool IsAscii(const std::string& text);
// value rounded up to a multiple of alignment.
uint64_t AlignUp(uint64_t value, uint32_t alignment);

// A file read piece by piece at any offset.
struct InputFile {
  std::string path;
  FILE* stream = nullptr;
  uint64_t size = 0;
  uint64_t position = 0;  // of the stream, to spare seeks
};
// Opens a regular file; refuses folders, devices and FIFOs.
bool OpenInput(const std::string& path, InputFile& in);
// Exactly `size` bytes from `offset`; a short read is a failure.
bool ReadAt(InputFile& in, uint64_t offset, uint8_t* data, size_t size);
void CloseInput(InputFile& in);

// ---- the output (output.cpp) -------------------------------------------------

// The self-extractor being written: to a temporary file beside its target,
// renamed over the target when complete, or to standard output for "-".
struct OutputFile {
  std::string path;       // as given
  std::string target;     // the file replaced: path with its symbolic links followed
  std::string temporary;  // where the bytes go until CommitOutput
  FILE* stream = nullptr;
  bool toStdout = false;
  bool exists = false;    // the target exists; its identity and permissions:
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  uint64_t written = 0;
};
// Decides where the output goes before anything is read or written:
// refuses a device, FIFO, socket or folder, and "-" on a terminal.
bool PrepareOutput(const std::string& path, OutputFile& out);
// True when `st` describes the existing output file.
bool IsOutputFile(const OutputFile& out, const struct stat& st);
// Creates the temporary file; from here on SIGINT, SIGTERM, SIGHUP and
// SIGPIPE remove it.
bool OpenOutput(OutputFile& out);
bool WriteOutput(OutputFile& out, const uint8_t* data, size_t size);
bool WriteZeros(OutputFile& out, uint64_t count);
// Flushes, syncs, closes and renames over the target.
bool CommitOutput(OutputFile& out);
// Closes and removes the temporary file; safe to call more than once.
void DiscardOutput(OutputFile& out);
// An anonymous scratch file for zipping a folder or staging a spanned set's
// stream, in the output's folder (or $TMPDIR for standard output); null
// after Fail(). Nothing of it outlives the process.
FILE* OpenSpool(const OutputFile& out);
// A moment at which a test may signal the builder: the test build
// (ombrex-sfx-checked) stops there when asked; elsewhere it is nothing.
#ifdef OMBREX_PAUSE_POINTS
void PausePoint(const char* step);
#else
inline void PausePoint(const char*) {}
#endif

// ---- the self-extractor header and strings (layout.cpp) --------------------

// Byte offsets of the header fields and the header's size; taken from the
// stub's own definition of the header so both always agree.
extern const size_t HEADER_SIZE, HEADER_STUB_CRC, HEADER_ZIP_OFFSET,
    HEADER_STRINGS_OFFSET, HEADER_END_RECORD_OFFSET, HEADER_TOTAL_SIZE,
    HEADER_FLAGS, HEADER_RESERVED32, HEADER_COMPLETE_MARKER,
    HEADER_EXPECTED_ENTRY_POINT;
// The number of disks of a spanned set, for inspect: kept in a reserved
// 16-bit field, which the self-extractor does not read.
extern const size_t HEADER_DISK_COUNT;
extern const uint8_t HEADER_MAGIC[8];
// NT headers as the integrity checks see them: 248 bytes from e_lfanew,
// AddressOfEntryPoint at 40. The same numbers hold for PE32+ files.
enum : uint32_t { NT_HEADERS_CHECKED = 248, NT_ENTRY_POINT = 40 };

struct FlagName {
  uint32_t bit;
  const char* name;
};
extern const FlagName FLAG_NAMES[];
extern const size_t FLAG_NAME_COUNT;

// The four strings the packager chooses; the second string of the block is
// always stored empty.
struct SfxTexts {
  std::string defaultFolder, startupPrompt, caption, infoText;
};
// Checks every string against its room and for ZIP record signatures, then
// lays out the block of five NUL-terminated strings.
bool MakeStringsBlock(const SfxTexts& texts, Bytes& block);
// Splits a stored block into its five strings; false when it does not hold
// five terminated strings or exceeds the 1256-byte limit.
bool SplitStringsBlock(const uint8_t* data, size_t size, std::vector<std::string>& strings);
extern const size_t STRINGS_BLOCK_MAX;

// CRC of the stub region [start, zipOffset) with the 4 stubCrc bytes of the
// header at `headerAt` counted as zero; start is 0, or e_lfanew + 248 with
// SFX_CRC_SKIPS_HEADERS. False when the region is not inside `file`.
bool StubRegionCrc(const uint8_t* file, size_t size, size_t headerAt, uint32_t zipOffset,
                   bool skipHeaders, uint32_t& crc);

// ---- PE images (pe.cpp) ----------------------------------------------------

struct PeImage {
  uint32_t ntHeaders = 0;       // e_lfanew
  bool pe32Plus = false;
  uint16_t sectionCount = 0;
  uint32_t sectionTable = 0;    // file offset of the first section header
  uint32_t fileAlignment = 0;
  uint32_t sectionAlignment = 0;
  uint32_t sizeOfHeaders = 0;
  uint32_t entryPoint = 0;      // AddressOfEntryPoint
  uint32_t firstRawData = 0;    // lowest PointerToRawData of any section
  uint32_t rawEnd = 0;          // end of the last section's raw data
  uint32_t virtualEnd = 0;      // end of the last section in memory, aligned
  uint16_t machine = 0;
};
enum : uint32_t { SECTION_HEADER_SIZE = 40 };
extern const char PAYLOAD_SECTION[9];  // "_ombrex_"

bool ReadPeImage(const uint8_t* file, size_t size, PeImage& pe);
// The name of the architecture: "x86_64", "i686" or "unknown".
const char* MachineName(const PeImage& pe);
// Adds the payload section as the last section of `image` (the stub copy,
// already padded to `rawStart`): section header, NumberOfSections,
// SizeOfImage; clears the PE CheckSum, which no longer fits the file.
bool AddPayloadSection(Bytes& image, const PeImage& pe, uint32_t rawStart, uint32_t payloadSize);
// The section headers of a finished file, for inspect and tests.
struct SectionInfo {
  std::string name;
  uint32_t virtualSize, virtualAddress, rawSize, rawStart, characteristics;
};
std::vector<SectionInfo> ReadSections(const uint8_t* file, size_t size, const PeImage& pe);

// ---- ZIP archives (zip_read.cpp, zip_write.cpp, zip_folder.cpp) ------------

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
// Why an entry name is refused ("" when it is fine): the stub's name rule
// (names that would land outside the target folder, that Windows cannot
// create or would strip, device names) and over-long names (names.cpp).
std::string EntryNameProblem(const std::string& name);
// Fails naming every entry whose name is refused, or, when all are fine on
// their own, every pair that Windows would take for one name (case ignored;
// a file where another entry needs a folder). Names are then as the
// self-extractor writes them ("./a/b" as "a/b"; "./" goes).
bool CheckEntryNames(ZipArchive& archive);
// Decodes every entry that is not encrypted and refuses one whose data do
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
// Writes the archive at offset `base` of the output, the entries' data read
// from `data`.
bool WriteArchive(const ZipArchive& archive, const ArchivePlan& plan, uint64_t base, InputFile& data, OutputFile& out,
                  const BuildOptions& options);

// Zips a folder into `spool` (an open, empty file), entry data only;
// `archive` describes the entries and where their data lie in the spool.
bool ZipFolder(const BuildOptions& options, const OutputFile& out, FILE* spool, ZipArchive& archive);

// ---- deflate on several threads (deflate_jobs.cpp) ----------------------------

// One step of zipping a folder, taken in entry order: a folder entry, a file
// copied as it is, or a chunk of a file to deflate. A file's chunks start
// every PACK_CHUNK bytes; each is deflated primed with the 32 KiB before it,
// so their outputs in order make the file's deflate stream whatever thread
// made each.
enum : size_t { PACK_CHUNK = 128 << 10, PACK_WINDOW = 32 << 10 };
enum { DEFAULT_THREADS_MAX = 8, THREADS_MAX = 32 };
struct PackJob {
  enum Kind { FOLDER, STORE, CHUNK } kind = FOLDER;
  size_t item = 0;              // which file or folder, in entry order
  bool first = false, last = false;  // the file's first and last chunk
  Bytes in;                     // `dictionary` bytes before the chunk, then its `size` bytes
  size_t dictionary = 0, size = 0;
  Bytes out;                    // `packed` bytes of deflate stream
  size_t packed = 0;
  uint32_t crc = 0;             // of the chunk
  std::string failure;          // why it could not be deflated
};
// The cores, at most DEFAULT_THREADS_MAX.
int DefaultThreads();
// Starts `threads` workers deflating at `level`; with one thread, jobs are
// deflated by the caller as they are queued.
bool PackStart(int level, int threads);
// The slot for the next job, or null while every slot is in flight (retire
// the oldest first). Filling it and PackQueue() queue the job.
PackJob* PackFree();
void PackQueue();
// True when every queued job was retired.
bool PackIdle();
// The oldest job not retired, once it is done; PackRetire() frees its slot.
PackJob& PackOldest();
void PackRetire();
// Stops and joins the workers, dropping jobs still queued.
void PackStop();

// ---- what the packager sees while it runs (progress.cpp) ---------------------

// Where summaries and -v lists go: stdout, or stderr when the
// self-extractor itself goes to stdout.
extern FILE* Report;
// --progress: the progress line also without a terminal, as plain lines.
extern bool ProgressLines;
// A progress line on a terminal (stderr) for work that lasts over a second.
void ProgressStart(const char* verb, uint64_t entries, uint64_t bytes, bool quiet);
void ProgressAdvance(uint64_t bytes, bool entryDone);
void ProgressEnd();
// The -v line of an entry.
void ListEntry(const BuildOptions& options, const ZipEntry& e);
// A line of the -v list.
void Verbose(const BuildOptions& options, const char* format, ...);

// Converts UTF-8 text to Windows code page `codepage`; false with a message
// naming the first character it lacks (codepage.cpp).
bool ToCodePage(const std::string& utf8, int codepage, std::string& out, std::string& problem);
// What fixes names and texts in UTF-8, for notes.
extern const char CODEPAGE_ADVICE[];

// ---- the commands (build.cpp, inspect.cpp, options.cpp) --------------------

struct BuildOptions {
  std::string input, output, stubFile;
  int arch = 32;                // 32 or 64: which built-in stub
  SfxTexts texts;
  uint32_t flags = 0;
  bool noStubCrc = false;
  bool quiet = false;           // no summary, no progress
  bool verbose = false;         // list the entries
  // Folder input.
  int level = 9;                // deflate level, 0 stores
  int threads = 0;              // deflating threads, 0: DefaultThreads()
  int64_t mtime = -1;           // every entry's time (seconds since 1970), or -1
  int codepage = 0;             // Windows code page for names and texts, 0: as given
  bool followLinks = false;     // pack what links outside the folder point to
  std::vector<std::string> exclude;  // --exclude: shell patterns of paths left out
  // Spanned sets.
  uint64_t spanSize = 0;        // --span: bytes per disk; 0 makes one file
  bool spanZipVolumes = false;  // --span-volumes zip
};
bool BuildSelfExtractor(const BuildOptions& options);

// Pieces of a build that the spanned set shares (build.cpp): the texts, the
// stub and the archive, its entries' data readable from `data`.
struct BuildStart {
  Bytes stub, strings;
  PeImage pe;
  size_t headerAt = 0;
  InputFile data;
  ZipArchive archive;
  uint32_t flags = 0;   // the options' flags and what the archive asks for
};
bool StartBuild(const BuildOptions& options, const OutputFile& out, BuildStart& start);
void NoteArchive(const ZipArchive& archive);
struct ProgramFields {
  uint32_t endRecordOffset = 0, flags = 0;
  uint16_t diskCount = 0;
};
uint64_t ProgramZipOffset(const BuildStart& start);
// The whole file's size with archiveSize bytes from zipOffset on, padded.
uint64_t ProgramFileSize(const BuildStart& start, uint64_t archiveSize);
// The program up to zipOffset, for archiveSize archive bytes after it: the
// stub padded, the payload section, the strings, the header filled and sealed.
bool MakeProgram(const BuildOptions& options, const BuildStart& start, uint64_t archiveSize,
                 const ProgramFields& fields, Bytes& image);

// ---- spanned sets (span.cpp) -------------------------------------------------

// "1440k", "1.44M" (M is 1000k, so 1.44M = 1440k), "100M" or plain bytes.
bool ParseSpanSize(const std::string& text, uint64_t& bytes);
bool BuildSpannedSet(const BuildOptions& options);
// Prints the container's fields and checks; returns the exit status:
// 0 intact, 1 damaged or not a self-extractor.
int InspectSelfExtractor(const std::string& path);

// The stubs built into the program (generated at build time); size 0 when
// this ombrex-sfx was built without them.
struct EmbeddedStub {
  const uint8_t* data;
  size_t size;
};
extern const EmbeddedStub EMBEDDED_STUB_I686, EMBEDDED_STUB_X86_64;
// The stub image for the options: the --stub file or the built-in one.
bool LoadStub(const BuildOptions& options, Bytes& stub);

// One option of a command: its long name ("--output", or nullptr), its
// one-letter name ('o', or 0), the name of its value (nullptr for a switch)
// and what it does. `apply` gets the value ("" for a switch) and returns
// false, with a message in `error` when it has one, for a bad value. The
// command's --help is made from its table: every long option gets a row,
// with `help` as its description (lines split by '\n') and `shown` as the
// left column when name and value do not say it ("-0 ... -9, --level N");
// options without a long name are spellings another row shows. A row
// without `apply` is a heading or note of the help text.
struct CommandOption {
  const char* name;
  char letter;
  const char* value;
  std::function<bool(const std::string& value, std::string& error)> apply;
  const char* help = nullptr;
  const char* shown = nullptr;
};
// Reads argv[first, argc) against `options`, collecting the operands.
// Returns -1 when the command should go on, else the exit status: 0 after
// printing --version or `help` (--help, -h), 2 after a usage error or when
// that text could not be written.
int ParseOptions(int argc, char** argv, int first, const std::vector<CommandOption>& options, const char* help,
                 std::vector<std::string>& operands);
// Prints a usage error on stderr and returns 2.
int UsageError(const std::string& message);
// Prints text on stdout; 0, or 2 when it could not be written (a full disk,
// a closed pipe).
int PrintText(const std::string& text);

// Days from 1970-01-01 to a date of the Gregorian calendar.
int64_t DaysFromCivil(int year, int month, int day);

int RunCommandLine(int argc, char** argv);
