// CRC-32 of the ZIP format: the 1 KiB byte table, seven more tables that
// let CrcUpdate take eight bytes per step, and on x86 processors that have
// it, carry-less multiplication over 16-byte blocks.
#include "decode/decode.h"
#include "platform/display.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <wmmintrin.h>
#define CRC_CAN_FOLD 1
#endif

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

// Carry-less multiplication: the register is the remainder of the message
// polynomial (bit-reflected: the first bit is the highest power) modulo the
// CRC polynomial P. Four 128-bit accumulators take the message 64 bytes at
// a time: each step multiplies an accumulator by x^512 mod P, which moves its
// bits to where they stand 64 bytes later, and adds the next 16 bytes. At
// the end they are folded into one, that down to 64 bits, and a Barrett
// reduction leaves the 32-bit remainder. The constants are powers of x
// modulo P, reflected as the bits are (the Intel paper "Fast CRC Computation
// for Generic Polynomials Using PCLMULQDQ"; zlib and libdeflate use the same).
#ifdef CRC_CAN_FOLD
enum { CRC_FOLD_MIN = 64 };  // fewer bytes cost the tables less than the reduction

// The processor has the instructions and the system keeps their registers.
// CPUID exists from the Pentium on; __get_cpuid tests for it first.
static bool ProcessorFolds() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return (c & bit_PCLMUL) && (d & bit_SSE2) && SystemKeepsSseRegisters();
}

// Only these functions use the instructions; the rest of the program keeps
// the baseline instruction set. The 32-bit stack of Windows is aligned to 4
// bytes only, so the 32-bit build aligns it for the 16-byte registers.
#ifdef __x86_64__
#define CRC_FOLD_TARGET __attribute__((target("pclmul,sse2")))
#else
#define CRC_FOLD_TARGET __attribute__((target("pclmul,sse2"), force_align_arg_pointer))
#endif

// x.low * k.low + x.high * k.high + next: the 128 bits of x carried past the
// distance k stands for, added to the bytes found there.
CRC_FOLD_TARGET static inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

CRC_FOLD_TARGET static inline __m128i Load16(const BYTE* p) {
  return _mm_loadu_si128((const __m128i*)p);
}

// The register after length bytes (a multiple of 16, at least 64).
CRC_FOLD_TARGET static DWORD CrcFold(DWORD value, const BYTE* bytes, DWORD length) {
  // x^(512+32) and x^(512-32) mod P, reflected and shifted left by one: 64 bytes.
  const __m128i by64 = _mm_set_epi64x(0x1C6E41596LL, 0x154442BD4LL);
  // x^(128+32) and x^(128-32) mod P: 16 bytes.
  const __m128i by16 = _mm_set_epi64x(0x0CCAA009ELL, 0x1751997D0LL);
  // x^64 mod P: the last 32 bits into 64.
  const __m128i by4 = _mm_set_epi64x(0, 0x163CD6124LL);
  // Barrett: P (reflected, 33 bits) and floor(x^64 / P).
  const __m128i barrett = _mm_set_epi64x(0x1F7011641LL, 0x1DB710641LL);
  const __m128i low32 = _mm_set_epi32(0, -1, 0, -1);
  __m128i x0 = _mm_xor_si128(Load16(bytes), _mm_cvtsi32_si128((int)value));
  __m128i x1 = Load16(bytes + 16), x2 = Load16(bytes + 32), x3 = Load16(bytes + 48);
  for (bytes += 64, length -= 64; length >= 64; bytes += 64, length -= 64) {
    x0 = Fold(x0, by64, Load16(bytes));
    x1 = Fold(x1, by64, Load16(bytes + 16));
    x2 = Fold(x2, by64, Load16(bytes + 32));
    x3 = Fold(x3, by64, Load16(bytes + 48));
  }
  x0 = Fold(Fold(Fold(x0, by16, x1), by16, x2), by16, x3);
  for (; length >= 16; bytes += 16, length -= 16) x0 = Fold(x0, by16, Load16(bytes));
  // 128 bits to 96: the low half carried past the high one.
  x0 = _mm_xor_si128(_mm_srli_si128(x0, 8), _mm_clmulepi64_si128(x0, by16, 0x10));
  // 96 bits to 64: the low 32 carried past the rest.
  x0 = _mm_xor_si128(_mm_srli_si128(x0, 4), _mm_clmulepi64_si128(_mm_and_si128(x0, low32), by4, 0x00));
  // The quotient of the low 32 bits by P, estimated with floor(x^64 / P),
  // times P, leaves the remainder in bits 32 to 63.
  __m128i q = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x0, low32), barrett, 0x10), low32);
  x0 = _mm_xor_si128(x0, _mm_clmulepi64_si128(q, barrett, 0x00));
  return (DWORD)_mm_cvtsi128_si32(_mm_srli_si128(x0, 4));
}
#else
static bool ProcessorFolds() { return false; }
#endif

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
  Crc32.folding = ProcessorFolds();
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

// The output sink runs every extracted byte through here: carry-less
// multiplication where it can, then braids for runs of a few words or more
// (the sink's are 2048 bytes), eight bytes at a time for the rest, and the
// last few one at a time.
void CrcUpdate(const BYTE* bytes, DWORD length) {
  DWORD value = Crc32.value;
  const DWORD* t = Crc32.table;
#ifdef CRC_CAN_FOLD
  if (Crc32.folding && length >= CRC_FOLD_MIN) {
    DWORD taken = length & ~15u;
    value = CrcFold(value, bytes, taken);
    bytes += taken;
    length -= taken;
  }
#endif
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
