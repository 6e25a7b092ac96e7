// The message catalogue for tests that need its texts. It is unpacked once
// with zlib, so that a fault in our own decoder cannot hide behind a broken
// message in a test of something else.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include "container/container.h"

inline void LoadTestCatalogue() {
  static BYTE block[CATALOGUE_BLOCK];
  static bool loaded;
  if (!loaded) {
    z_stream z = {};
    ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
    z.next_in = const_cast<BYTE*>(PackedCatalogue);
    z.avail_in = PackedCatalogueSize;
    z.next_out = block;
    z.avail_out = CATALOGUE_BLOCK - 2;
    ASSERT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    inflateEnd(&z);
    loaded = true;
  }
  MessageCatalogue = block;
}
