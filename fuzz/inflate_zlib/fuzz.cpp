// Differential: every stream zlib's raw inflate accepts must decode here to
// the same bytes with result 0. (The converse does not hold: this decoder
// does not check distances against the output so far, where zlib does.)
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "../fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static BYTE* expected = 0;
  static BYTE* out = 0;
  if (!expected) {
    FuzzAllocateBuffers();
    expected = (BYTE*)malloc(FUZZ_OUTPUT_LIMIT);
    out = (BYTE*)malloc(FUZZ_OUTPUT_LIMIT + 1);
  }
  z_stream z;
  memset(&z, 0, sizeof z);
  if (inflateInit2(&z, -15) != Z_OK) abort();
  z.next_in = (Bytef*)data;
  z.avail_in = (uInt)size;
  z.next_out = expected;
  z.avail_out = FUZZ_OUTPUT_LIMIT;
  int rc = inflate(&z, Z_FINISH);
  size_t expectedSize = z.total_out;
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return 0;

  // One byte more room than zlib needed, so that extra output would show.
  size_t written;
  int result = FuzzInflate(data, size, out, expectedSize + 1, &written);
  if (result != INFLATE_OK) abort();
  if (written != expectedSize) abort();
  if (memcmp(out, expected, expectedSize) != 0) abort();
  return 0;
}
