// Zipping a folder into the spool, its files deflated on several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/base.h"
#include "output/output.h"
#include "zip/zip.h"

struct BuildOptions;

// ---- the folder zipper (zip_folder.cpp) ---------------------------------------

// Zips a folder into `spool` (an open, empty file), entry data only;
// `archive` describes the entries and where their data lie in the spool.
bool ZipFolder(const BuildOptions& options, const OutputFile& out, FILE* spool, ZipArchive& archive);

// Days from 1970-01-01 to a date of the Gregorian calendar.
int64_t DaysFromCivil(int year, int month, int day);

// ---- deflate on several threads (deflate_jobs.cpp) ----------------------------

// One step of zipping a folder, taken in entry order: a folder entry, a file
// copied as it is, or a chunk of a file to deflate. A file's chunks start
// every PACK_CHUNK bytes; each is deflated on its own and, but for the last,
// left open, so their outputs in order make the file's deflate stream
// whatever thread made each (deflate_jobs.cpp). Each chunk after the first
// starts without the 32 KiB before it, which cost a few hundred bytes at
// level 12; at 4 MiB most files are one chunk (docs/benchmarks.md measured
// 1, 2, 4 and 8 MiB on a real folder).
enum : size_t { PACK_CHUNK = 4 << 20 };
enum { DEFAULT_THREADS_MAX = 8, THREADS_MAX = 32 };
// Deflate levels: libdeflate's 1 to 12, 0 stores.
enum { LEVEL_MAX = 12 };
// A chunk's bytes: memory that is not cleared when it is allocated, so the
// pages a small file does not fill are never touched (and not resident).
// It grows without keeping its bytes.
struct ChunkBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  size_t capacity = 0;
  void resize(size_t size) {
    if (size > capacity) bytes.reset(new uint8_t[size]), capacity = size;
  }
  uint8_t* data() { return bytes.get(); }
  const uint8_t* data() const { return bytes.get(); }
};
struct PackJob {
  enum Kind { FOLDER, STORE, CHUNK } kind = FOLDER;
  size_t item = 0;              // which file or folder, in entry order
  bool first = false, last = false;  // the file's first and last chunk
  ChunkBuffer data;             // the chunk's `size` bytes, once deflated its
  size_t size = 0;              // `packed` bytes of deflate stream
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

