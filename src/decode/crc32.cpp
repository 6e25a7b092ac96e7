// CRC-32 of the ZIP format: the 1 KiB byte table, and seven more tables that
// let CrcUpdate take eight bytes per step.
#include "decode/decode.h"

Crc32Record Crc32;

// CrcSlices[k][n]: the CRC register after byte n followed by k + 1 zero
// bytes, from a zero register. One step over eight bytes looks up each byte
// in the table of the number of bytes that follow it, so the eight lookups
// do not wait for each other as the one-byte steps do.
static DWORD CrcSlices[7][256];

// Still, each eight-byte step needs the register of the step before: the
// loads of one step wait for the last, and the processor idles. Braids
// take that wait away. Runs of CRC_BRAIDS machine words are split among as
// many registers, each taking its own word of every run, so the steps of
// the registers overlap. CrcBraid[k][n] is byte n at place k of a word,
// carried to the same word of the next run: past the rest of its word and
// the other registers' words, as zero bytes.
#if __SIZEOF_POINTER__ == 8
typedef unsigned long long CrcWord;
#else
typedef DWORD CrcWord;
#endif
enum {
  CRC_WORD = sizeof(CrcWord),
  CRC_BRAIDS = 5,
  CRC_RUN = CRC_WORD * CRC_BRAIDS,
  CRC_BRAID_SHIFT = CRC_RUN - CRC_WORD,  // zero bytes after the last byte of a word
};
static DWORD CrcBraid[CRC_WORD][256];

// Entry n is the remainder of the single byte n, shifted through the
// reflected polynomial bit by bit from a zero register. Feeding the data bit
// into the test (r ^ d) instead of preloading r = n gives the same table.
// The other tables carry it on through zero bytes.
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
    for (int zeros = 1; zeros < CRC_BRAID_SHIFT + CRC_WORD; zeros++) {
      r = CrcStep(r, 0);
      if (zeros <= 7) CrcSlices[zeros - 1][n] = r;
      if (zeros >= CRC_BRAID_SHIFT) CrcBraid[CRC_BRAID_SHIFT + CRC_WORD - 1 - zeros][n] = r;
    }
  }
}

template <class T>
static inline T Load(const BYTE* p) {
  T v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// The table that carries a byte past `after` more bytes.
static inline const DWORD* SliceTable(int after) {
  return after == 0 ? Crc32.table : CrcSlices[after - 1];
}

// The register after one word, the register folded into its low bytes.
static inline DWORD WordStep(DWORD value, CrcWord word) {
  word ^= value;
  DWORD r = 0;
#pragma GCC unroll 8
  for (int k = 0; k < CRC_WORD; k++) r ^= SliceTable(CRC_WORD - 1 - k)[(word >> (8 * k)) & 0xFF];
  return r;
}

// The loops over words and bytes are unrolled so that the registers stay in
// machine registers.
//
// Every run but the last goes through the braids; the last joins them,
// each register folded in at its own word, since each stands for its
// words' bytes carried just that far. Returns the bytes taken.
static DWORD CrcBraids(DWORD* value, const BYTE* bytes, DWORD length) {
  DWORD runs = length / CRC_RUN;
  DWORD braid[CRC_BRAIDS] = {*value};
  for (DWORD run = 1; run < runs; run++, bytes += CRC_RUN) {
    CrcWord words[CRC_BRAIDS];
#pragma GCC unroll 5
    for (int j = 0; j < CRC_BRAIDS; j++) words[j] = Load<CrcWord>(bytes + j * CRC_WORD) ^ braid[j];
#pragma GCC unroll 5
    for (int j = 0; j < CRC_BRAIDS; j++) {
      DWORD r = 0;
#pragma GCC unroll 8
      for (int k = 0; k < CRC_WORD; k++) r ^= CrcBraid[k][(words[j] >> (8 * k)) & 0xFF];
      braid[j] = r;
    }
  }
  DWORD joined = 0;
#pragma GCC unroll 5
  for (int j = 0; j < CRC_BRAIDS; j++)
    joined = WordStep(joined ^ braid[j], Load<CrcWord>(bytes + j * CRC_WORD));
  *value = joined;
  return runs * CRC_RUN;
}

// The output sink runs every extracted byte through here: braids for runs
// of a few words or more (the sink's are 2048 bytes), eight bytes at a time
// for the rest, and the last few one at a time.
void CrcUpdate(const BYTE* bytes, DWORD length) {
  DWORD value = Crc32.value;
  const DWORD* t = Crc32.table;
  if (length >= 2 * CRC_RUN) {
    DWORD taken = CrcBraids(&value, bytes, length);
    bytes += taken;
    length -= taken;
  }
  for (; length >= 8; length -= 8, bytes += 8) {
    DWORD low = value ^ Load<DWORD>(bytes);
    DWORD high = Load<DWORD>(bytes + 4);
    value = CrcSlices[6][low & 0xFF] ^ CrcSlices[5][(low >> 8) & 0xFF] ^
            CrcSlices[4][(low >> 16) & 0xFF] ^ CrcSlices[3][low >> 24] ^
            CrcSlices[2][high & 0xFF] ^ CrcSlices[1][(high >> 8) & 0xFF] ^
            CrcSlices[0][(high >> 16) & 0xFF] ^ t[high >> 24];
  }
  for (DWORD i = 0; i < length; i++) value = CrcStep(value, bytes[i]);
  Crc32.value = value;
}
