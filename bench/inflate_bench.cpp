// Inflate throughput: the program's decoder (MemoryMode into one big buffer)
// against zlib's raw inflate on the same raw deflate stream; then CRC-32
// over the file, ours against zlib's.
//
//   inflate_bench FILE [level] [repeats] [ours|zlib|ours-crc|zlib-crc]
//
// FILE is compressed with zlib at the given level (default 6) before any
// timing. Each decoder runs `repeats` times (default 5); the best time is
// reported as MB/s of output (1 MB = 10^6 bytes). Naming one decoder or CRC
// runs only that one, once, for instruction counts under callgrind.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <zlib.h>

#include <vector>

#include "decode/decode.h"

static double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

static std::vector<BYTE> ReadAll(const char* path) {
  std::vector<BYTE> data;
  FILE* f = fopen(path, "rb");
  if (!f) {
    perror(path);
    exit(2);
  }
  BYTE block[1 << 16];
  size_t n;
  while ((n = fread(block, 1, sizeof block, f)) > 0) data.insert(data.end(), block, block + n);
  fclose(f);
  return data;
}

static std::vector<BYTE> RawDeflate(const std::vector<BYTE>& data, int level) {
  z_stream z = {};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::vector<BYTE> out(deflateBound(&z, data.size()));
  z.next_in = const_cast<BYTE*>(data.data());
  z.avail_in = (uInt)data.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) exit(3);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

static size_t ZlibInflate(const std::vector<BYTE>& packed, BYTE* out, size_t capacity) {
  z_stream z = {};
  inflateInit2(&z, -15);
  z.next_in = const_cast<BYTE*>(packed.data());
  z.avail_in = (uInt)packed.size();
  z.next_out = out;
  z.avail_out = (uInt)capacity;
  int rc = inflate(&z, Z_FINISH);
  size_t n = z.total_out;
  inflateEnd(&z);
  return rc == Z_STREAM_END ? n : 0;
}

static size_t OurInflate(const std::vector<BYTE>& packed, BYTE* out, size_t capacity) {
  int rc = UnpackFromMemoryBounded(packed.data(), (DWORD)packed.size(), out, (DWORD)capacity);
  return rc == INFLATE_OK ? capacity : 0;
}

typedef size_t (*Decoder)(const std::vector<BYTE>&, BYTE*, size_t);

// Best of `repeats` runs, in seconds; checks the output every time.
static double Time(Decoder decode, const std::vector<BYTE>& packed, const std::vector<BYTE>& data,
                   std::vector<BYTE>& out, int repeats) {
  double best = 1e9;
  for (int i = 0; i < repeats; i++) {
    memset(out.data(), 0, out.size());
    double start = Now();
    size_t n = decode(packed, out.data(), data.size());
    double elapsed = Now() - start;
    if (n != data.size() || memcmp(out.data(), data.data(), data.size()) != 0) {
      fprintf(stderr, "decoded output differs from the input\n");
      exit(4);
    }
    if (elapsed < best) best = elapsed;
  }
  return best;
}

// CRC-32 of the whole data in the 2048-byte runs of the output sink.
static __attribute__((noinline)) DWORD OurCrc(const std::vector<BYTE>& data) {
  Crc32.value = 0xFFFFFFFF;
  for (size_t at = 0; at < data.size(); at += IO_BLOCK) {
    size_t n = data.size() - at < (size_t)IO_BLOCK ? data.size() - at : (size_t)IO_BLOCK;
    CrcUpdate(data.data() + at, (DWORD)n);
  }
  return ~Crc32.value;
}

static __attribute__((noinline)) DWORD ZlibCrc(const std::vector<BYTE>& data) {
  return (DWORD)crc32(0, data.data(), (uInt)data.size());
}

typedef DWORD (*Checksum)(const std::vector<BYTE>&);

// Best of `repeats` runs, in seconds; both CRCs must agree.
static double TimeCrc(Checksum crc, const std::vector<BYTE>& data, int repeats) {
  double best = 1e9;
  for (int i = 0; i < repeats; i++) {
    double start = Now();
    DWORD value = crc(data);
    double elapsed = Now() - start;
    if (value != ZlibCrc(data)) {
      fprintf(stderr, "CRC-32 differs from zlib's\n");
      exit(5);
    }
    if (elapsed < best) best = elapsed;
  }
  return best;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FILE [level] [repeats] [ours|zlib]\n", argv[0]);
    return 1;
  }
  int level = argc > 2 ? atoi(argv[2]) : 6;
  int repeats = argc > 3 ? atoi(argv[3]) : 5;
  const char* only = argc > 4 ? argv[4] : 0;

  static BYTE window[WINDOW_BUFFER], input[IO_BUFFER], output[IO_BUFFER];
  SlidingWindow = window;
  ByteSource.buffer = input;
  OutputSink.buffer = output;
  BuildCrcTable();

  std::vector<BYTE> data = ReadAll(argv[1]);
  std::vector<BYTE> packed = RawDeflate(data, level);
  std::vector<BYTE> out(data.size() + 1);
  double mb = data.size() / 1e6;
  printf("input %.1f MB, level %d, packed %.1f MB (%.1f%%)\n", mb, level, packed.size() / 1e6,
         100.0 * packed.size() / data.size());
  if (only && strstr(only, "crc")) {
    printf("crc %08x\n", (unsigned)(strcmp(only, "zlib-crc") == 0 ? ZlibCrc(data) : OurCrc(data)));
    return 0;
  }
  if (only) {
    Decoder d = strcmp(only, "zlib") == 0 ? ZlibInflate : OurInflate;
    Time(d, packed, data, out, 1);
    return 0;
  }
  double ours = Time(OurInflate, packed, data, out, repeats);
  double zlib = Time(ZlibInflate, packed, data, out, repeats);
  printf("ours  %8.1f MB/s  (%.3f s)\n", mb / ours, ours);
  printf("zlib  %8.1f MB/s  (%.3f s)\n", mb / zlib, zlib);
  printf("ours/zlib speed ratio %.2f\n", zlib / ours);
  double crcOurs = TimeCrc(OurCrc, data, repeats);
  double crcZlib = TimeCrc(ZlibCrc, data, repeats);
  printf("crc ours  %8.1f MB/s  (%.3f s)\n", mb / crcOurs, crcOurs);
  printf("crc zlib  %8.1f MB/s  (%.3f s)\n", mb / crcZlib, crcZlib);
  printf("crc ours/zlib speed ratio %.2f\n", crcZlib / crcOurs);
  return 0;
}
