// Shared set-up of the decoder's fuzz targets: the byte-path blocks that
// start-up would allocate, and a MemoryMode run that reports how much it wrote.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "decode/decode.h"
#include "extract/extract.h"

// Output beyond this is dropped by the bounded sink.
enum { FUZZ_OUTPUT_LIMIT = 1 << 20 };

inline void FuzzAllocateBuffers() {
  static BYTE window[WINDOW_BUFFER], input[IO_BUFFER], output[IO_BUFFER];
  SlidingWindow = window;
  ByteSource.buffer = input;
  OutputSink.buffer = output;
  BuildCrcTable();
}

// The MemoryMode protocol with a bounded sink; *written is the number of
// bytes stored in out (at most capacity).
inline int FuzzInflate(const uint8_t* data, size_t size, BYTE* out, size_t capacity,
                       size_t* written) {
  LocalEntryHeader.compressedSize = 0;
  ByteSource.readPos = data;
  ByteSource.available = (LONG)size;
  OutputSink.writePos = out;
  OutputSink.fill = 0;
  OutputSink.limit = out + capacity;
  MemoryMode = 1;
  int result = Inflate();
  MemoryMode = 0;
  *written = (size_t)(OutputSink.writePos - out);
  OutputSink.limit = 0;
  ByteSource.readPos = 0;
  ByteSource.available = 0;
  return result;
}
