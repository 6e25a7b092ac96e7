// The symbol loop's fast path, and the copies of matches inside the window.
//
// While the source holds FAST_INPUT bytes at the read position and the window
// has room for the longest match, DecodeFast refills the bit buffer a word at
// a time and decodes symbols without looking at the window's end, the source's
// end or the filler. The careful loop of DecodeSymbols takes the few symbols
// at the end of each input block and of the window.
#include "decode/inflate.h"

static inline BitWord LoadWord(const BYTE* p) {
  BitWord w;
  __builtin_memcpy(&w, p, sizeof w);
  return w;
}

// Tops the buffer up to at least BIT_WORD_BITS - 8 bits with one word load,
// consuming only the bytes that fit whole. The next byte, which fits only in
// part, also lands above `count`; those are its own bits, so when the next
// refill loads it again it ORs the same values in.
static inline void Refill(BitWord& buffer, unsigned& count, const BYTE*& in) {
  buffer |= LoadWord(in) << count;
  in += (BIT_WORD_BITS - 1 - count) >> 3;
  count |= BIT_WORD_BITS - 8;
}

// The entry of the next code, down the links to sub-tables; its own bits not
// yet dropped. Null for an invalid code. The buffer holds the bits of any code.
static inline const DecodeEntry* Lookup(BitWord& buffer, unsigned& count,
                                        const DecodeEntry* table, BitWord mask) {
  const DecodeEntry* e = table + (buffer & mask);
  while (e->kind > KIND_LITERAL) {
    if (e->kind == KIND_INVALID) return 0;
    buffer >>= e->bits;
    count -= e->bits;
    e = (const DecodeEntry*)e->value + (buffer & BitMask[e->kind - KIND_LITERAL]);
  }
  return e;
}

// The entry of the next code with its bits dropped, or null for an invalid code.
static inline const DecodeEntry* TakeCode(BitWord& buffer, unsigned& count,
                                          const DecodeEntry* table, BitWord mask) {
  const DecodeEntry* e = Lookup(buffer, count, table, mask);
  if (e) {
    buffer >>= e->bits;
    count -= e->bits;
  }
  return e;
}

// Copies n bytes ascending, eight at a time, from a source at least 8 bytes
// behind the destination (an overlapping copy then repeats what it has just
// written) or at least 8 bytes ahead of it. The last step may run up to 7
// bytes past the copy, over window history that later matches may still
// reach: those bytes are kept and put back. The window's 8 spare bytes
// behind its end take the overrun of a copy that ends there.
static inline void CopyWords(BYTE* to, const BYTE* from, unsigned n) {
  BYTE* end = to + n;
  BYTE kept[8];
  __builtin_memcpy(kept, end, 8);
  do {
    __builtin_memcpy(to, from, 8);
    to += 8;
    from += 8;
  } while (to < end);
  __builtin_memcpy(end, kept, 8);
}

// A distance below 8 repeats the last `distance` bytes. After 8 bytes copied
// one at a time, the output so far holds the pattern from PatternStep[d]
// bytes back, the first multiple of d from 8 on, so words can take the rest.
static const BYTE PatternStep[8] = {0, 8, 8, 9, 8, 10, 12, 14};

static inline void CopyPattern(BYTE* to, unsigned n, unsigned distance) {
  const BYTE* from = to - distance;
  if (n <= 8) {
    for (; n > 0; n--) *to++ = *from++;
    return;
  }
  for (unsigned i = 0; i < 8; i++) to[i] = from[i];
  CopyWords(to + 8, to + 8 - PatternStep[distance], n - 8);
}

// A match whose destination ends before the window's end. Its source is
// either behind it, or wrapped round to the window's end; a wrapped source
// that crosses the end, or lies less than 8 bytes ahead, takes CopyMatch.
static inline unsigned CopyMatchFast(BYTE* window, unsigned pos, unsigned length,
                                     unsigned distance) {
  if (distance <= pos) {
    if (distance >= 8) CopyWords(window + pos, window + pos - distance, length);
    else CopyPattern(window + pos, length, distance);
    return pos + length;
  }
  unsigned from = pos + WINDOW_SIZE - distance;
  if (from + length > WINDOW_SIZE || from - pos < 8) return CopyMatch(window, pos, length, distance);
  CopyWords(window + pos, window + from, length);
  return pos + length;
}

// Copies length bytes from distance back. The source index wraps modulo the
// window; the copy is split wherever source or destination meets the window's
// end. Ascending, so an overlapping copy repeats what it has just written
// (distance 1 repeats one byte). Where source and destination lie 8 or more
// bytes apart, eight bytes at a time give the same bytes as one at a time.
// The gap is the distance, or, when the source index has wrapped to just
// ahead of the destination (a distance near 32768), what the window has left.
unsigned CopyMatch(BYTE* window, unsigned pos, unsigned length, unsigned distance) {
  unsigned from = pos - distance;
  while (length > 0) {
    from &= WINDOW_SIZE - 1;
    unsigned chunk = WINDOW_SIZE - (from > pos ? from : pos);
    if (chunk > length) chunk = length;
    length -= chunk;
    unsigned gap = from > pos ? from - pos : pos - from;
    if (gap >= 8) {
      CopyAscending(window + pos, window + from, chunk);
      pos += chunk;
      from += chunk;
    } else {
      for (; chunk > 0; chunk--) window[pos++] = window[from++];
    }
    if (pos == WINDOW_SIZE) {
      EmitWindow(WINDOW_SIZE);
      pos = 0;
    }
  }
  return pos;
}

// Decodes symbols until the end of the block, an invalid code, or too little
// input or window room for another round (FAST_STOPPED). After a refill a
// 64-bit buffer holds at least 56 bits: three codes of up to 15 bits, or a
// length and a distance with their extra bits (48 at most), so a round takes
// up to three literals and refills again before a length that follows one. A
// 32-bit buffer takes one literal per round, and is refilled before the
// distance and, if need be, before its extra bits. On the way out the whole
// bytes left in the buffer that this call fetched go back to the source, so
// at most 23 bits stay, as after a careful fetch.
int DecodeFast(BitReader& r, unsigned& pos, const DecodeEntry* lengths,
               const DecodeEntry* distances, unsigned lengthRoot, unsigned distanceRoot) {
  BYTE* window = SlidingWindow;
  BitWord buffer = r.buffer;
  unsigned count = r.count;
  const BYTE* in = r.pos;
  const BYTE* const start = in;
  const BYTE* const end = in + r.available;
  const BYTE* const inLimit = end - FAST_INPUT;
  const BitWord lengthMask = BitMask[lengthRoot];
  const BitWord distanceMask = BitMask[distanceRoot];
  unsigned at = pos;
  int result = INFLATE_BAD;  // unused pattern, symbol 286/287, distance code 30/31
  for (;;) {
    if (in > inLimit || at >= WINDOW_SIZE - FAST_OUTPUT) {
      result = FAST_STOPPED;
      break;
    }
    Refill(buffer, count, in);
    const DecodeEntry* e = TakeCode(buffer, count, lengths, lengthMask);
    if (!e) break;
    if (e->kind == KIND_LITERAL) {
      window[at++] = (BYTE)e->value;
      if (BIT_WORD_BITS < 64) continue;
      if (!(e = TakeCode(buffer, count, lengths, lengthMask))) break;
      if (e->kind == KIND_LITERAL) {
        window[at++] = (BYTE)e->value;
        if (!(e = TakeCode(buffer, count, lengths, lengthMask))) break;
        if (e->kind == KIND_LITERAL) {
          window[at++] = (BYTE)e->value;
          continue;
        }
      }
      Refill(buffer, count, in);
    }
    unsigned kind = e->kind;
    if (kind == KIND_END_OF_BLOCK) {
      result = INFLATE_OK;
      break;
    }
    if (!distances) break;                               // a length in a literal-only block
    unsigned length = (unsigned)e->value + (unsigned)(buffer & BitMask[kind]);
    buffer >>= kind;
    count -= kind;
    if (BIT_WORD_BITS < 64) Refill(buffer, count, in);
    if (!(e = TakeCode(buffer, count, distances, distanceMask))) break;
    kind = e->kind;
    if (BIT_WORD_BITS < 64 && count < kind) Refill(buffer, count, in);
    unsigned distance = (unsigned)e->value + (unsigned)(buffer & BitMask[kind]);
    buffer >>= kind;
    count -= kind;
    at = CopyMatchFast(window, at, length, distance);
  }

  unsigned back = count >> 3;
  if (back > (unsigned)(in - start)) back = (unsigned)(in - start);
  in -= back;
  count -= back * 8;
  r.buffer = buffer & (((BitWord)1 << count) - 1);
  r.count = count;
  r.pos = in;
  r.available = (LONG)(end - in);
  pos = at;
  return result;
}
