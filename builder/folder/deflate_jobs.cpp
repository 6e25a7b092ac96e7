// Deflate on several threads, with output that does not depend on them.
//
// A file is cut into chunks of PACK_CHUNK bytes at fixed offsets, and each
// chunk is deflated on its own by libdeflate, which compresses a whole buffer
// at once (smaller output than zlib's at a third of its time, measured in
// docs/benchmarks.md) but neither takes a preset dictionary nor stops short
// of a final block. So a chunk that is not its file's last is made to go on:
// zlib's inflate, stopping at every block boundary (Z_BLOCK), finds where the
// last block's header starts and where its end code ends; that block's
// "final" bit is cleared and an empty stored block appended, which pads to a
// byte boundary as a sync flush does. The chunks' outputs put end to end are
// then one raw deflate stream, and the bytes depend only on the data and the
// level: the same for any number of threads, on any machine with the same
// libdeflate. A chunk starts without the 32 KiB before it, which costs a
// file larger than a chunk a few hundred bytes a chunk.
//
// The jobs live in a ring of slots that the caller fills and retires in
// order; workers take queued jobs in order and mark them done. Memory is the
// ring (a chunk, 4 MiB, a slot: its input, then its output in the same
// memory; a slot that held small files only holds their size) and per worker
// a compressor and the buffer it deflates into, whatever the input. With one
// thread there are no workers: a job runs as it is queued.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <libdeflate.h>
#include <sched.h>
#include <zlib.h>

#include "folder/folder.h"

static struct {
  std::mutex lock;
  std::condition_variable queued;   // workers wait here for a job (or stop)
  std::condition_variable finished; // the caller waits here for the oldest job
  std::vector<PackJob> slots;
  std::vector<bool> done;
  uint64_t retired = 0, taken = 0, queuedCount = 0;  // job numbers: retired <= taken <= queuedCount
  bool stop = false;
  int level = 9;
  std::vector<std::thread> workers;
} Pool;

// What a thread deflates with: libdeflate's compressor, the buffer it
// deflates into (then copied over the job's input), and an inflate stream
// that finds a chunk's last block.
struct Deflater {
  libdeflate_compressor* compressor = nullptr;
  Bytes out;
  z_stream inflater {};
  bool inflaterReady = false;
  Bytes scratch;  // inflate's output, thrown away
};

static bool OpenDeflater(Deflater& d) {
  d.compressor = libdeflate_alloc_compressor(Pool.level);
  d.inflaterReady = inflateInit2(&d.inflater, -15) == Z_OK;
  d.scratch.resize(1 << 16);
  return d.compressor && d.inflaterReady;
}

static void CloseDeflater(Deflater& d) {
  if (d.compressor) libdeflate_free_compressor(d.compressor);
  if (d.inflaterReady) inflateEnd(&d.inflater);
  d = Deflater();
}

static Deflater Own;  // the caller's when there are no workers

int DefaultThreads() {
  // The cores this process may run on (taskset, cpusets), else all of them.
  cpu_set_t allowed;
  int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
  if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores, 1, static_cast<int>(DEFAULT_THREADS_MAX));
}

// Workers do not touch FailureText: the failure waits in the job until the
// job is written, in entry order.
static bool JobFails(PackJob& job, const char* why) {
  job.failure = why;
  return false;
}

// The bit where the stream's last block starts and the bit after its end
// code, found by inflating with a stop at every block boundary. At a stop
// just after a block's end code, data_type has 128 set, 64 too when that
// block was the last, and in its low bits the bits of the last byte read
// that are not yet used.
static bool FindLastBlock(Deflater& d, const uint8_t* stream, size_t size, uint64_t& lastBlock, uint64_t& end) {
  z_stream& z = d.inflater;
  if (inflateReset(&z) != Z_OK) return false;
  z.next_in = const_cast<uint8_t*>(stream);
  z.avail_in = static_cast<uInt>(size);
  lastBlock = 0;
  for (;;) {
    z.next_out = d.scratch.data();
    z.avail_out = static_cast<uInt>(d.scratch.size());
    if (inflate(&z, Z_BLOCK) != Z_OK) return false;
    uint64_t at = (size - z.avail_in) * 8 - (z.data_type & 7);
    if (z.data_type & 128) {
      if (z.data_type & 64) {
        end = at;
        return true;
      }
      lastBlock = at;
    }
  }
}

// Makes a complete deflate stream go on: its last block is no longer final,
// and an empty stored block (3 header bits, padding, 00 00 FF FF) brings the
// end to a byte boundary, where the next chunk's stream begins.
static bool LeaveOpen(Deflater& d, PackJob& job) {
  uint64_t lastBlock = 0, end = 0;
  Bytes& out = d.out;
  if (!FindLastBlock(d, out.data(), job.packed, lastBlock, end)) return false;
  static const uint8_t STORED_END[] = {0x00, 0x00, 0xFF, 0xFF};
  out[lastBlock / 8] &= static_cast<uint8_t>(~(1u << (lastBlock % 8)));
  size_t bytes = static_cast<size_t>((end + 3 + 7) / 8);
  out.resize(std::max(out.size(), bytes + sizeof STORED_END));
  out[end / 8] &= static_cast<uint8_t>((1u << (end % 8)) - 1);
  std::fill(out.begin() + static_cast<ptrdiff_t>(end / 8 + 1), out.begin() + static_cast<ptrdiff_t>(bytes), 0);
  std::copy(STORED_END, STORED_END + sizeof STORED_END, out.begin() + static_cast<ptrdiff_t>(bytes));
  job.packed = bytes + sizeof STORED_END;
  return true;
}

static bool DeflateChunk(Deflater& d, PackJob& job) {
  job.crc = Crc32(job.data.data(), job.size);
  // The bound plus room for the stored block that leaves the stream open.
  d.out.resize(std::max(d.out.size(), libdeflate_deflate_compress_bound(d.compressor, job.size) + 8));
  job.packed = libdeflate_deflate_compress(d.compressor, job.data.data(), job.size, d.out.data(), d.out.size());
  if (job.packed == 0) return JobFails(job, "deflate failed");
  if (!job.last && !LeaveOpen(d, job)) return JobFails(job, "deflate failed (its stream could not be continued)");
  // The input is done with: its memory takes the output.
  job.data.resize(job.packed);
  std::copy(d.out.begin(), d.out.begin() + static_cast<ptrdiff_t>(job.packed), job.data.data());
  return true;
}

static void RunJob(Deflater* d, PackJob& job) {
  if (job.kind != PackJob::CHUNK) return;
  if (d)
    DeflateChunk(*d, job);
  else
    JobFails(job, "out of memory");
}

static void Worker() {
  Deflater d;
  bool ready = OpenDeflater(d);
  std::unique_lock<std::mutex> hold(Pool.lock);
  for (;;) {
    Pool.queued.wait(hold, [] { return Pool.stop || Pool.taken < Pool.queuedCount; });
    if (Pool.stop) break;
    uint64_t number = Pool.taken++;
    PackJob& job = Pool.slots[number % Pool.slots.size()];
    hold.unlock();
    RunJob(ready ? &d : nullptr, job);
    hold.lock();
    Pool.done[number % Pool.slots.size()] = true;
    Pool.finished.notify_one();
  }
  CloseDeflater(d);
}

bool PackStart(int level, int threads) {
  Pool.level = level;
  Pool.stop = false;
  Pool.retired = Pool.taken = Pool.queuedCount = 0;
  // Twice as many slots as workers, and two more: the workers always find a
  // job while the caller reads the next chunk and writes the oldest.
  size_t count = threads > 1 ? 2 * static_cast<size_t>(threads) + 2 : 1;
  Pool.slots.clear();
  Pool.slots.resize(count);
  Pool.done.assign(count, false);
  if (threads <= 1) {
    if (level == 0 || OpenDeflater(Own)) return true;
    CloseDeflater(Own);
    return Fail("out of memory");
  }
  try {
    for (int i = 0; i < threads; i++) Pool.workers.emplace_back(Worker);
  } catch (const std::system_error& error) {
    PackStop();
    return Fail(std::string("cannot start a deflate thread: ") + error.what());
  }
  return true;
}

PackJob* PackFree() {
  std::lock_guard<std::mutex> hold(Pool.lock);
  if (Pool.queuedCount - Pool.retired == Pool.slots.size()) return nullptr;
  PackJob& job = Pool.slots[Pool.queuedCount % Pool.slots.size()];
  job.kind = PackJob::FOLDER;
  job.first = job.last = false;
  job.size = job.packed = 0;
  job.crc = 0;
  job.failure.clear();
  return &job;
}

void PackQueue() {
  uint64_t number;
  {
    std::lock_guard<std::mutex> hold(Pool.lock);
    number = Pool.queuedCount++;
    Pool.done[number % Pool.slots.size()] = Pool.workers.empty();
  }
  if (!Pool.workers.empty()) {
    Pool.queued.notify_one();
    return;
  }
  Pool.taken++;
  RunJob(Own.compressor ? &Own : nullptr, Pool.slots[number % Pool.slots.size()]);
}

bool PackIdle() {
  std::lock_guard<std::mutex> hold(Pool.lock);
  return Pool.retired == Pool.queuedCount;
}

PackJob& PackOldest() {
  std::unique_lock<std::mutex> hold(Pool.lock);
  size_t slot = Pool.retired % Pool.slots.size();
  Pool.finished.wait(hold, [slot] { return static_cast<bool>(Pool.done[slot]); });
  return Pool.slots[slot];
}

void PackRetire() {
  std::lock_guard<std::mutex> hold(Pool.lock);
  Pool.done[Pool.retired % Pool.slots.size()] = false;
  Pool.retired++;
}

void PackStop() {
  {
    std::lock_guard<std::mutex> hold(Pool.lock);
    Pool.stop = true;
  }
  Pool.queued.notify_all();
  for (std::thread& worker : Pool.workers) worker.join();
  Pool.workers.clear();
  CloseDeflater(Own);
  Pool.slots.clear();
  Pool.done.clear();
}
