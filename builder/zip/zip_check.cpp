// Decoding every entry before it goes into a self-extractor, so an archive
// whose sizes, CRC or data disagree is refused here, with the entry's name,
// and not halfway through a user's setup.
//
// The stub trusts the local header: it inflates until the stream ends, and
// relies on the stream ending exactly at the compressed size to find the
// next record. So an entry passes only when its deflate stream ends exactly
// at its last compressed byte, yields exactly the uncompressed size, and has
// the CRC the header gives. Decoding goes through a fixed window and stops as
// soon as the output passes the declared size, so a stream that unpacks to
// gigabytes costs no memory and little time. Encrypted entries cannot be
// decoded without the password; their data are taken as they are.
#include <zlib.h>

#include "build/build.h"
#include "zip/zip.h"
#include "zip/zip_format.h"
#include "extract/records.h"

enum : size_t { CHECK_CHUNK = 1 << 18 };

static std::string Count(uint64_t n, const char* unit) {
  return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

static bool EntryProblem(const ZipEntry& e, const std::string& problem) {
  return Fail("entry " + Quoted(e.name) + ": " + problem +
              "; the archive is damaged or was written wrongly, re-create it");
}

static bool CheckStored(InputFile& in, const ZipEntry& e, Bytes& buffer) {
  if (e.compressedSize != e.uncompressedSize)
    return EntryProblem(e, "stored with " + Count(e.compressedSize, "byte") + " of data but declares " +
                               Count(e.uncompressedSize, "byte") + " uncompressed");
  uint32_t crc = 0;
  for (uint64_t done = 0; done < e.compressedSize;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), e.compressedSize - done));
    if (!ReadAt(in, e.dataOffset + done, buffer.data(), n)) return false;
    crc = Crc32(buffer.data(), n, crc);
    done += n;
    ProgressAdvance(n, false);
  }
  if (crc != e.crc) return EntryProblem(e, "CRC mismatch (data give " + Hex32(crc) + ", header " + Hex32(e.crc) + ")");
  return true;
}

static bool CheckDeflated(InputFile& in, const ZipEntry& e, Bytes& packed, Bytes& window) {
  z_stream z {};
  if (inflateInit2(&z, -15) != Z_OK) return Fail("out of memory");
  uint64_t consumed = 0, produced = 0;
  uint32_t crc = 0;
  int result = Z_OK;
  std::string problem;
  // A call that fills the window may stop with input consumed and output
  // still to come (the last bytes of a long run expand past the window):
  // inflate is called again, without new input, until it has no more.
  bool windowFilled = false;
  while (result != Z_STREAM_END && problem.empty()) {
    if (z.avail_in == 0 && !windowFilled) {
      if (consumed == e.compressedSize) {
        problem = "the deflate stream is cut short: it needs more than its " + Count(e.compressedSize, "byte");
        break;
      }
      size_t n = static_cast<size_t>(std::min<uint64_t>(packed.size(), e.compressedSize - consumed));
      if (!ReadAt(in, e.dataOffset + consumed, packed.data(), n)) {
        inflateEnd(&z);
        return false;
      }
      consumed += n;
      ProgressAdvance(n, false);
      z.next_in = packed.data();
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = window.data();
    z.avail_out = static_cast<uInt>(window.size());
    result = inflate(&z, Z_NO_FLUSH);
    size_t out = window.size() - z.avail_out;
    windowFilled = z.avail_out == 0;
    crc = Crc32(window.data(), out, crc);
    produced += out;
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
      problem = std::string("damaged deflate data (") + (z.msg ? z.msg : "error " + std::to_string(result)) + ")";
    else if (produced > e.uncompressedSize)
      problem = "unpacks to more than the " + Count(e.uncompressedSize, "byte") + " its header declares";
  }
  uint64_t unused = z.avail_in + (e.compressedSize - consumed);
  inflateEnd(&z);
  if (!problem.empty()) return EntryProblem(e, problem);
  if (unused > 0)
    return EntryProblem(e, "the deflate stream ends " + Count(unused, "byte") + " before its declared compressed size");
  if (produced != e.uncompressedSize)
    return EntryProblem(e, "unpacks to " + Count(produced, "byte") + " but its header declares " +
                               Count(e.uncompressedSize, "byte"));
  if (crc != e.crc) return EntryProblem(e, "CRC mismatch (data give " + Hex32(crc) + ", header " + Hex32(e.crc) + ")");
  return true;
}

bool CheckEntries(InputFile& in, const ZipArchive& archive, const BuildOptions& options) {
  Bytes packed(CHECK_CHUNK), window(CHECK_CHUNK);
  uint64_t bytes = 0;
  for (const ZipEntry& e : archive.entries) bytes += e.compressedSize;
  ProgressStart("checking", archive.entries.size(), bytes, options.quiet);
  bool ok = true;
  for (const ZipEntry& e : archive.entries) {
    // Entries in other methods are checked as they are decoded.
    if ((e.flags & ENTRY_FLAG_ENCRYPTED) || NeedsTranscoding(e)) {
      ProgressAdvance(e.compressedSize, true);
      continue;
    }
    ok = e.method == METHOD_STORED ? CheckStored(in, e, packed) : CheckDeflated(in, e, packed, window);
    if (!ok) break;
    ProgressAdvance(0, true);
  }
  ProgressEnd();
  return ok;
}
