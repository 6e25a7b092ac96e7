// The packed resources as tests read them: unpacked with zlib, so that a
// fault in our own decoder cannot hide behind a broken message or template
// in a test of something else.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "container/container.h"
#include "zlib_support.h"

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
