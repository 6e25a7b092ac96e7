// Arbitrary bytes through Inflate in MemoryMode into a bounded buffer: the
// decoder must end on every input, with a known result, without reading
// past the input or writing past the buffer, and without leaking tables.
#include <stdlib.h>

#include "../fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static BYTE* out = 0;
  if (!out) {
    FuzzAllocateBuffers();
    out = (BYTE*)malloc(FUZZ_OUTPUT_LIMIT);
  }
  size_t written;
  int result = FuzzInflate(data, size, out, FUZZ_OUTPUT_LIMIT, &written);
  if (result < INFLATE_OK || result > INFLATE_BAD_TYPE) abort();
  if (written > FUZZ_OUTPUT_LIMIT) abort();
  return 0;
}
