// CRC-32 of the ZIP format: the 1 KiB byte table, and seven more tables that
// let CrcUpdate take eight bytes per step.
#include "decode/decode.h"

Crc32Record Crc32;

// CrcSlices[k][n]: the CRC register after byte n followed by k + 1 zero
// bytes, from a zero register. One step over eight bytes looks up each byte
// in the table of the number of bytes that follow it, so the eight lookups
// do not wait for each other as the one-byte steps do.
static DWORD CrcSlices[7][256];

// Entry n is the remainder of the single byte n, shifted through the
// reflected polynomial bit by bit from a zero register. Feeding the data bit
// into the test (r ^ d) instead of preloading r = n gives the same table.
void BuildCrcTable() {
  for (DWORD n = 0; n < 256; n++) {
    DWORD r = 0;
    DWORD d = n;
    for (int bit = 0; bit < 8; bit++) {
      r = ((r ^ d) & 1) ? (r >> 1) ^ CRC_POLYNOMIAL : r >> 1;
      d >>= 1;
    }
    Crc32.table[n] = r;
  }
  for (DWORD n = 0; n < 256; n++) {
    DWORD r = Crc32.table[n];
    for (int k = 0; k < 7; k++) {
      r = CrcStep(r, 0);
      CrcSlices[k][n] = r;
    }
  }
}

static inline DWORD LoadLittle32(const BYTE* p) {
  DWORD v;
  __builtin_memcpy(&v, p, 4);
  return v;
}

// The output sink runs every extracted byte through here. Eight bytes at a
// time: the register is folded into the first four, and each byte's lookup
// carries it past the bytes behind it. The rest one byte at a time.
void CrcUpdate(const BYTE* bytes, DWORD length) {
  DWORD value = Crc32.value;
  const DWORD* t = Crc32.table;
  for (; length >= 8; length -= 8, bytes += 8) {
    DWORD low = value ^ LoadLittle32(bytes);
    DWORD high = LoadLittle32(bytes + 4);
    value = CrcSlices[6][low & 0xFF] ^ CrcSlices[5][(low >> 8) & 0xFF] ^
            CrcSlices[4][(low >> 16) & 0xFF] ^ CrcSlices[3][low >> 24] ^
            CrcSlices[2][high & 0xFF] ^ CrcSlices[1][(high >> 8) & 0xFF] ^
            CrcSlices[0][(high >> 16) & 0xFF] ^ t[high >> 24];
  }
  for (DWORD i = 0; i < length; i++) value = CrcStep(value, bytes[i]);
  Crc32.value = value;
}
