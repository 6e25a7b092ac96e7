// The packed resources as tests read them: unpacked with zlib, so that a
// fault in our own decoder cannot hide behind a broken message or template
// in a test of something else.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "container/container.h"

// Raw inflate of a whole packed stream, which must end at its last byte.
inline std::vector<BYTE> ZlibInflate(const BYTE* packed, DWORD size) {
  std::vector<BYTE> out(8192);
  z_stream z = {};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  z.next_in = const_cast<BYTE*>(packed);
  z.avail_in = size;
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "the stream must end at its last byte";
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// Points MessageCatalogue at a block holding the unpacked catalogue.
inline void LoadTestCatalogue() {
  static BYTE block[CATALOGUE_BLOCK];
  static bool loaded;
  if (!loaded) {
    std::vector<BYTE> plain = ZlibInflate(PackedCatalogue, PackedCatalogueSize);
    ASSERT_LE(plain.size(), (size_t)CATALOGUE_BLOCK - 2);
    std::memcpy(block, plain.data(), plain.size());
    loaded = true;
  }
  MessageCatalogue = block;
}
