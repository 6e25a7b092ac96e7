// CRC-32 of the ZIP format: one 1 KiB table, one lookup per byte.
#include "decode/decode.h"

Crc32Record Crc32;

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
}

// The output sink runs every extracted byte through here, so the step is
// kept free of branches: a lookup, a shift and two XORs.
void CrcUpdate(const BYTE* bytes, DWORD length) {
  DWORD value = Crc32.value;
  for (DWORD i = 0; i < length; i++) value = CrcStep(value, bytes[i]);
  Crc32.value = value;
}
