// zlib as the tests' reference: raw deflate (no wrapper), as the program's
// packed resources and ZIP entries carry it.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "platform/win32.h"

// Raw deflate of data at a zlib level and strategy.
inline std::vector<BYTE> RawDeflate(const std::vector<BYTE>& data, int level,
                                    int strategy = Z_DEFAULT_STRATEGY) {
  z_stream z = {};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  std::vector<BYTE> out(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<BYTE*>(data.data());
  z.avail_in = (uInt)data.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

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
