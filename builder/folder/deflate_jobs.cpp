// Deflate on several threads, with output that does not depend on them.
//
// A file is cut into chunks of PACK_CHUNK bytes at fixed offsets. Each chunk
// is deflated on its own: primed with the 32 KiB before it
// (deflateSetDictionary), so matches reach back as far as in one stream, and
// ended with Z_SYNC_FLUSH, which closes the last block and pads to a byte
// boundary, except the file's last chunk, which ends with Z_FINISH. The
// chunks' outputs put end to end are then one raw deflate stream, and the
// bytes depend only on the data and the level: the same for any number of
// threads, on any machine with the same zlib.
//
// The jobs live in a ring of slots that the caller fills and retires in
// order; workers take queued jobs in order and mark them done. Memory is the
// ring (a few hundred KiB a slot) and one deflate state per worker, whatever
// the input. With one thread there are no workers: a job runs as it is
// queued.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sched.h>
#include <zlib.h>

#include "folder/folder.h"

static_assert(PACK_WINDOW == 1 << 15, "deflate's window is 32 KiB (windowBits 15)");
static_assert(PACK_CHUNK >= PACK_WINDOW, "a chunk's dictionary is taken from the chunk before it alone");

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
  z_stream own {};                   // the caller's stream when there are no workers
  bool ownReady = false;
} Pool;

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

static bool DeflateChunk(z_stream& z, PackJob& job) {
  job.crc = Crc32(job.in.data() + job.dictionary, job.size);
  if (deflateReset(&z) != Z_OK ||
      (job.dictionary > 0 &&
       deflateSetDictionary(&z, job.in.data(), static_cast<uInt>(job.dictionary)) != Z_OK))
    return JobFails(job, "deflate failed");
  int flush = job.last ? Z_FINISH : Z_SYNC_FLUSH;
  z.next_in = job.in.data() + job.dictionary;
  z.avail_in = static_cast<uInt>(job.size);
  // deflateBound covers Z_FINISH; a sync flush adds an empty stored block.
  job.out.resize(std::max<size_t>(job.out.size(), deflateBound(&z, job.size) + 16));
  job.packed = 0;
  for (;;) {
    z.next_out = job.out.data() + job.packed;
    z.avail_out = static_cast<uInt>(job.out.size() - job.packed);
    int status = deflate(&z, flush);
    job.packed = job.out.size() - z.avail_out;
    if (status == Z_STREAM_END) return true;
    // Room left over means the flush is complete; a full buffer, that more
    // output is waiting.
    if (z.avail_out > 0 || (status != Z_OK && status != Z_BUF_ERROR))
      return (status == Z_OK && flush == Z_SYNC_FLUSH) || JobFails(job, "deflate failed");
    job.out.resize(job.out.size() * 2);
  }
}

static bool StartStream(z_stream& z) {
  z = z_stream();
  return deflateInit2(&z, Pool.level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

static void RunJob(z_stream* z, PackJob& job) {
  if (job.kind != PackJob::CHUNK) return;
  if (z)
    DeflateChunk(*z, job);
  else
    JobFails(job, "out of memory");
}

static void Worker() {
  z_stream z {};
  bool ready = StartStream(z);
  std::unique_lock<std::mutex> hold(Pool.lock);
  for (;;) {
    Pool.queued.wait(hold, [] { return Pool.stop || Pool.taken < Pool.queuedCount; });
    if (Pool.stop) break;
    uint64_t number = Pool.taken++;
    PackJob& job = Pool.slots[number % Pool.slots.size()];
    hold.unlock();
    RunJob(ready ? &z : nullptr, job);
    hold.lock();
    Pool.done[number % Pool.slots.size()] = true;
    Pool.finished.notify_one();
  }
  if (ready) deflateEnd(&z);
}

bool PackStart(int level, int threads) {
  Pool.level = level;
  Pool.stop = false;
  Pool.retired = Pool.taken = Pool.queuedCount = 0;
  // Twice as many slots as workers, and two more: the workers always find a
  // job while the caller reads the next chunk and writes the oldest.
  size_t count = threads > 1 ? 2 * static_cast<size_t>(threads) + 2 : 1;
  Pool.slots.assign(count, PackJob());
  Pool.done.assign(count, false);
  if (threads <= 1) {
    Pool.ownReady = level > 0 && StartStream(Pool.own);
    return level == 0 || Pool.ownReady || Fail("out of memory");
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
  job.dictionary = job.size = job.packed = 0;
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
  RunJob(Pool.ownReady ? &Pool.own : nullptr, Pool.slots[number % Pool.slots.size()]);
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
  if (Pool.ownReady) deflateEnd(&Pool.own);
  Pool.ownReady = false;
  Pool.slots.clear();
  Pool.done.clear();
}
