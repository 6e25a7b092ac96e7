// Entries of an input archive deflated anew: entries in a method the
// self-extractor cannot read (bzip2, LZMA, xz, Zstandard, PPMd, and WinZip
// AES encryption with the password), and with --recompress deflated entries
// that a better deflate makes smaller.
//
// libarchive decodes one entry at a time: it is handed a local header made
// from the entry's fields (sizes in place, no data descriptor), then the
// entry's data read from the input, and reads it as a streamed ZIP of one
// entry. It checks AES's authentication code and, where the method has one,
// its own checks; the CRC of what it gives is checked here against the
// input's. The data are deflated on the folder's deflate threads at the
// build's level, into a spool file that then holds every entry's data (the
// others copied byte for byte), so the archive is written from it as a
// zipped folder is. Names, times, attributes, comments and extra fields stay
// as they were, but for the AES field, which goes with the encryption.
//
// The self-extractor reads traditional ZIP encryption only, and the builder
// does not write it: an encrypted entry that must be decoded comes out
// unencrypted, which --decrypt has to allow.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "build/build.h"
#include "folder/folder.h"
#include "zip/zip.h"
#include "zip/zip_format.h"

enum : size_t { FEED_CHUNK = 1 << 18 };

static bool EntryFail(const ZipEntry& e, const std::string& reason) {
  return Fail("entry " + Quoted(e.name) + ": " + reason);
}

// The AES field's data in an extra field list, or null.
static const uint8_t* AesField(const Bytes& extra) {
  for (size_t at = 0; at + EXTRA_HEADER_SIZE <= extra.size();) {
    uint16_t id = Get16(&extra[at + EXTRA_ID]), length = Get16(&extra[at + EXTRA_LENGTH]);
    if (at + EXTRA_HEADER_SIZE + length > extra.size()) break;
    if (id == EXTRA_AES && length >= AES_SIZE) return &extra[at + EXTRA_HEADER_SIZE];
    at += EXTRA_HEADER_SIZE + length;
  }
  return nullptr;
}

// The method the entry's data are compressed with (under AES, the field's).
static uint16_t DataMethod(const ZipEntry& e) {
  if (e.method != METHOD_AES) return e.method;
  const uint8_t* aes = AesField(e.localExtra);
  return aes ? Get16(aes + AES_METHOD) : 0;
}

bool NeedsTranscoding(const ZipEntry& e) { return e.method != METHOD_STORED && e.method != METHOD_DEFLATED; }

static std::string MethodText(uint16_t method) {
  return MethodName(method) ? MethodName(method) : "method " + std::to_string(method);
}

// What the entry is, for notes: "bzip2", "LZMA, AES-encrypted".
static std::string EntryKind(const ZipEntry& e) {
  std::string kind = MethodText(DataMethod(e));
  if (e.method == METHOD_AES) return kind + ", WinZip AES-encrypted";
  if (e.flags & ENTRY_FLAG_ENCRYPTED) return kind + ", encrypted";
  return kind;
}

// ---- one entry through libarchive --------------------------------------------

// What libarchive reads: a local header, then the entry's data.
struct Feed {
  InputFile* in;
  const ZipEntry* e;
  Bytes header, buffer;
  uint64_t done = 0;  // of the data
  bool headerGiven = false, failed = false;
};

static la_ssize_t FeedRead(struct archive*, void* data, const void** block) {
  Feed& f = *static_cast<Feed*>(data);
  if (!f.headerGiven) {
    f.headerGiven = true;
    *block = f.header.data();
    return static_cast<la_ssize_t>(f.header.size());
  }
  size_t n = static_cast<size_t>(std::min<uint64_t>(f.buffer.size(), f.e->compressedSize - f.done));
  if (n > 0 && !ReadAt(*f.in, f.e->dataOffset + f.done, f.buffer.data(), n)) {
    f.failed = true;
    return -1;
  }
  f.done += n;
  *block = f.buffer.data();
  return static_cast<la_ssize_t>(n);
}

// The local header libarchive is given: the entry's own, sizes in place
// and no data descriptor.
static void FeedHeader(const ZipEntry& e, Bytes& out) {
  ZipEntry inPlace = e;
  inPlace.flags = static_cast<uint16_t>(e.flags & ~ENTRY_FLAG_DESCRIPTOR);
  out.clear();
  AppendLocalHeader(out, inPlace);
}

// Decodes an entry, handing its bytes to `sink` in order; checks the CRC
// the input gives (AES's second version stores none: its authentication
// code, checked by libarchive, stands for it). `crc` receives the data's.
static bool DecodeEntry(InputFile& in, const ZipEntry& e, const BuildOptions& options,
                        const std::function<bool(const uint8_t*, size_t)>& sink, uint32_t& crc) {
  crc = 0;
  // An empty entry has nothing to decode (libarchive fails on Python's
  // empty LZMA streams); unless its password is to be checked, its CRC
  // must be 0.
  if (e.uncompressedSize == 0 && !(e.flags & ENTRY_FLAG_ENCRYPTED))
    return e.crc == 0 || EntryFail(e, "CRC mismatch (no data, but the header gives " + Hex32(e.crc) + ")");
  Feed feed {&in, &e, {}, Bytes(FEED_CHUNK)};
  FeedHeader(e, feed.header);
  struct archive* a = archive_read_new();
  if (!a) return Fail("out of memory");
  archive_read_support_format_zip_streamable(a);
  if (options.hasPassword) archive_read_add_passphrase(a, options.password.c_str());
  std::string problem;
  struct archive_entry* entry = nullptr;
  uint64_t produced = 0;
  crc = 0;
  bool sunk = true;
  if (archive_read_open(a, &feed, nullptr, FeedRead, nullptr) != ARCHIVE_OK ||
      archive_read_next_header(a, &entry) != ARCHIVE_OK) {
    problem = archive_error_string(a) ? archive_error_string(a) : "not readable";
  } else {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int status = ARCHIVE_OK;
    while (sunk && (status = archive_read_data_block(a, &block, &size, &offset)) == ARCHIVE_OK) {
      if (static_cast<uint64_t>(offset) != produced) {
        problem = "a gap in the decoded data";
        break;
      }
      crc = Crc32(static_cast<const uint8_t*>(block), size, crc);
      produced += size;
      sunk = produced <= e.uncompressedSize && sink(static_cast<const uint8_t*>(block), size);
    }
    if (sunk && problem.empty() && status != ARCHIVE_EOF)
      problem = archive_error_string(a) ? archive_error_string(a) : "damaged data";
  }
  archive_read_free(a);
  if (feed.failed) return false;
  if (!sunk && produced > e.uncompressedSize)
    return EntryFail(e, "unpacks to more than the " + std::to_string(e.uncompressedSize) + " bytes its header declares");
  if (!sunk) return false;
  if (!problem.empty()) {
    if (e.method == METHOD_AES && !options.hasPassword) problem += "; give its password with --password";
    return EntryFail(e, "cannot be read as " + EntryKind(e) + ": " + problem);
  }
  if (produced != e.uncompressedSize)
    return EntryFail(e, "unpacks to " + std::to_string(produced) + " bytes but its header declares " +
                            std::to_string(e.uncompressedSize));
  const uint8_t* aes = e.method == METHOD_AES ? AesField(e.localExtra) : nullptr;
  bool crcStored = !(aes && Get16(aes + AES_VERSION) == AES_WITHOUT_CRC);
  if (crcStored && crc != e.crc)
    return EntryFail(e, "CRC mismatch (data give " + Hex32(crc) + ", header " + Hex32(e.crc) + ")");
  return true;
}

// ---- writing the spool ----------------------------------------------------

struct Recoding {
  const BuildOptions& options;
  InputFile& in;
  FILE* spool;
  uint64_t at = 0;  // where the next entry's data start in the spool
  Bytes copy;
};

static bool SpoolOut(FILE* spool, const uint8_t* data, size_t size) {
  if (size > 0 && std::fwrite(data, 1, size, spool) != size)
    return Fail(std::string("cannot write the temporary file: ") + std::strerror(errno));
  return true;
}

static bool SpoolSeek(FILE* spool, uint64_t at) {
  if (fseeko(spool, static_cast<off_t>(at), SEEK_SET) != 0)
    return Fail(std::string("cannot seek in the temporary file: ") + std::strerror(errno));
  return true;
}

// Writes the oldest deflated chunk; `written` counts the entry's bytes.
static bool RetireChunk(Recoding& r, uint64_t& written, const ZipEntry& e) {
  PackJob& job = PackOldest();
  bool ok = job.failure.empty() ? SpoolOut(r.spool, job.data.data(), job.packed) : EntryFail(e, job.failure);
  written += job.packed;
  PackRetire();
  return ok;
}

// Deflates the decoded entry into the spool, in PACK_CHUNK jobs on the
// deflate threads; the last job may be empty (its stream an empty final
// block), so a chunk is queued as soon as more data follow it.
static bool DeflateDecoded(Recoding& r, const ZipEntry& e, uint64_t& written, uint32_t& crc) {
  written = 0;
  PackJob* job = nullptr;
  auto next = [&]() {
    while (!(job = PackFree()))
      if (!RetireChunk(r, written, e)) return false;
    job->kind = PackJob::CHUNK;
    job->data.resize(PACK_CHUNK);
    return true;
  };
  auto sink = [&](const uint8_t* data, size_t size) {
    while (size > 0) {
      if (!job && !next()) return false;
      if (job->size == PACK_CHUNK) {
        PackQueue();
        if (!next()) return false;
      }
      size_t n = std::min(size, PACK_CHUNK - job->size);
      std::memcpy(job->data.data() + job->size, data, n);
      job->size += n, data += n, size -= n;
      ProgressAdvance(n, false);
    }
    return true;
  };
  bool ok = DecodeEntry(r.in, e, r.options, sink, crc) && (job || next());
  if (ok) {
    job->last = true;
    PackQueue();
  }
  // Jobs already queued are written (or dropped) either way, so the ring is
  // empty for the next entry.
  while (!PackIdle()) ok = RetireChunk(r, written, e) && ok;
  return ok;
}

static bool CopyInput(Recoding& r, uint64_t offset, uint64_t size) {
  for (uint64_t done = 0; done < size;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(r.copy.size(), size - done));
    if (!ReadAt(r.in, offset + done, r.copy.data(), n) || !SpoolOut(r.spool, r.copy.data(), n)) return false;
    done += n;
  }
  return true;
}

// The entry without what belonged to its old encoding: AES's field and
// method, the encryption flag, a data descriptor.
static void Unencrypted(ZipEntry& e) {
  if (e.method == METHOD_AES) {
    Bytes kept;
    for (Bytes* extra : {&e.localExtra, &e.centralExtra}) {
      kept.clear();
      for (size_t at = 0; at + EXTRA_HEADER_SIZE <= extra->size();) {
        size_t length = Get16(&(*extra)[at + EXTRA_LENGTH]);
        size_t end = std::min(extra->size(), at + EXTRA_HEADER_SIZE + length);
        if (Get16(&(*extra)[at + EXTRA_ID]) != EXTRA_AES) kept.insert(kept.end(), extra->begin() + at, extra->begin() + end);
        at = end;
      }
      *extra = kept;
    }
  }
  e.flags = static_cast<uint16_t>(e.flags & ~(ENTRY_FLAG_ENCRYPTED | ENTRY_FLAG_DESCRIPTOR));
  e.keepsDescriptor = false;
}

// Decodes an entry and deflates it; stored instead when deflate does not
// pay (or at -0), and for --recompress kept as it was unless smaller.
static bool Recode(Recoding& r, ZipEntry& e, bool recompressing) {
  uint64_t written = 0;
  uint32_t crc = 0;
  bool deflated = r.options.level > 0;
  if (deflated && !DeflateDecoded(r, e, written, crc)) return false;
  if (recompressing && written >= e.compressedSize) {
    // Not smaller: the entry's own bytes, as without --recompress.
    return SpoolSeek(r.spool, r.at) && CopyInput(r, e.dataOffset, e.compressedSize);
  }
  if (!deflated || written >= e.uncompressedSize) {
    auto sink = [&r](const uint8_t* data, size_t size) { return SpoolOut(r.spool, data, size); };
    if (!SpoolSeek(r.spool, r.at) || !DecodeEntry(r.in, e, r.options, sink, crc)) return false;
    written = e.uncompressedSize;
    deflated = false;
  }
  Unencrypted(e);
  e.method = deflated ? METHOD_DEFLATED : METHOD_STORED;
  e.crc = crc;
  e.compressedSize = static_cast<uint32_t>(written);
  e.versionNeeded = 20;
  return true;
}

// Why an entry that must be decoded cannot be: the method libarchive lacks,
// a password missing, or an encryption the output cannot keep.
static bool CannotRecode(const BuildOptions& options, const ZipEntry& e, std::string& why) {
  uint16_t method = DataMethod(e);
  static const uint16_t READ[] = {METHOD_STORED, METHOD_DEFLATED, METHOD_BZIP2, METHOD_LZMA,
                                  METHOD_ZSTANDARD, METHOD_XZ, METHOD_PPMD};
  if (e.method == METHOD_AES && !AesField(e.localExtra)) {
    why = MethodProblem(METHOD_AES);
    return true;
  }
  if (std::find(std::begin(READ), std::end(READ), method) == std::end(READ)) {
    why = MethodProblem(e.method == METHOD_AES ? method : e.method);
    return true;
  }
  if (!(e.flags & ENTRY_FLAG_ENCRYPTED)) return false;
  std::string kind = e.method == METHOD_AES ? "WinZip AES encryption" : "traditional encryption in " + MethodText(method);
  if (!options.hasPassword)
    why = kind + ", which the self-extractor cannot read; give the password with --password (or --password-file) "
                 "and --decrypt to store it unencrypted, or re-create the archive with traditional ZIP encryption "
                 "and deflate (zip -e, or 7z a -tzip -mem=ZipCrypto -mm=Deflate)";
  else if (!options.decrypt)
    why = kind + ", which the self-extractor cannot read, and ombrex-sfx writes no encryption: with --decrypt "
                 "it is stored unencrypted, or re-create the archive with traditional ZIP encryption and deflate "
                 "(zip -e, or 7z a -tzip -mem=ZipCrypto -mm=Deflate)";
  return !why.empty();
}

static bool Recompressible(const BuildOptions& options, const ZipEntry& e) {
  // At -0 there is nothing to deflate with: the entries stay as they are.
  return options.recompress && options.level > 0 && e.method == METHOD_DEFLATED && !(e.flags & ENTRY_FLAG_ENCRYPTED);
}

// Notes each transcoded entry's method and what came out unencrypted.
static void NoteRecoded(const std::vector<std::pair<std::string, std::string>>& recoded, size_t decrypted,
                        size_t recompressed, size_t tried) {
  for (const auto& [name, kind] : recoded) Note("entry " + Quoted(name) + ": " + kind);
  if (decrypted > 0)
    Note(std::to_string(decrypted) + (decrypted == 1 ? " encrypted entry comes" : " encrypted entries come") +
         " out unencrypted (--decrypt): the self-extractor reads traditional encryption only, which ombrex-sfx "
         "does not write");
  if (tried > 0)
    Note("--recompress: " + std::to_string(recompressed) + " of " + std::to_string(tried) +
         " deflated entries came out smaller and were replaced");
}

bool RecodeArchive(const BuildOptions& options, const OutputFile& out, InputFile& data, ZipArchive& archive) {
  bool needed = false;
  for (const ZipEntry& e : archive.entries) {
    std::string why;
    if (NeedsTranscoding(e) && CannotRecode(options, e, why)) return EntryFail(e, why);
    needed = needed || NeedsTranscoding(e) || Recompressible(options, e);
  }
  if (!needed) return true;
  FILE* spool = OpenSpool(out);
  if (!spool) return false;
  Recoding r {options, data, spool, 0, Bytes(FEED_CHUNK)};
  int threads = options.threads > 0 ? options.threads : DefaultThreads();
  if (!PackStart(options.level, threads)) return false;
  uint64_t bytes = 0;
  for (const ZipEntry& e : archive.entries) bytes += e.uncompressedSize;
  ProgressStart("recoding", archive.entries.size(), bytes, options.quiet);
  std::vector<std::pair<std::string, std::string>> recoded;
  size_t decrypted = 0, recompressed = 0, tried = 0;
  bool ok = true;
  archive.encrypted = false;
  for (ZipEntry& e : archive.entries) {
    if (NeedsTranscoding(e)) {
      std::string kind = EntryKind(e);
      decrypted += (e.flags & ENTRY_FLAG_ENCRYPTED) ? 1 : 0;
      ok = Recode(r, e, false);
      recoded.emplace_back(e.name, kind + (e.method == METHOD_DEFLATED ? ", now deflated" : ", now stored"));
    } else if (Recompressible(options, e)) {
      uint32_t before = e.compressedSize;
      tried++;
      ok = Recode(r, e, true);
      recompressed += e.compressedSize < before ? 1 : 0;
      ProgressAdvance(0, false);
    } else {
      ok = CopyInput(r, e.dataOffset, e.compressedSize);
      ProgressAdvance(e.uncompressedSize, false);
    }
    if (!ok) break;
    e.dataOffset = r.at;
    r.at += e.compressedSize;
    archive.encrypted = archive.encrypted || (e.flags & ENTRY_FLAG_ENCRYPTED);
    ProgressAdvance(0, true);
  }
  PackStop();
  ProgressEnd();
  if (ok && std::fflush(spool) != 0) ok = Fail(std::string("cannot write the temporary file: ") + std::strerror(errno));
  if (!ok) {
    std::fclose(spool);
    return false;
  }
  CloseInput(data);
  data = InputFile();
  data.path = "the temporary file";
  data.stream = spool;
  data.position = UINT64_MAX;
  data.size = r.at;
  NoteRecoded(recoded, decrypted, recompressed, tried);
  return true;
}
