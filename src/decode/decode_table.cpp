// Decoding tables for canonical Huffman codes (RFC 1951, 3.2.2).
//
// A code is decoded by indexing a root table with the next `root` stream
// bits. A code longer than the root width continues in a sub-table linked
// from the root entry; a sub-table may link to a deeper one in turn. Codes
// are stored bit-reversed, the first stream bit lowest, so that the low bits
// of the bit buffer index the table directly. A code shorter than its table
// fills every index whose low bits match it.
//
// Every table is one LocalAlloc block with a header entry in front; the
// headers chain the blocks of one code in allocation order so that
// FreeDecodeTables can release them all from the root table's address.
#include "decode/inflate.h"
#include "errors/errors.h"

// The work of one build: counts per length, the symbols in code order, and
// the table stack from the root down to the table being filled.
struct TableBuild {
  DWORD count[MAX_CODE_LENGTH + 1];  // codes per length, then those still to place
  WORD sorted[LENGTH_CODES];         // symbols with a length, shortest code first
  unsigned used;                     // entries of sorted
  DecodeEntry* first;                // root table, start of the chain
  DecodeEntry* lastHeader;           // header of the block allocated last
  DecodeEntry* table[MAX_CODE_LENGTH + 1];
  unsigned shift[MAX_CODE_LENGTH + 1];   // code bits decoded above this table
  unsigned width[MAX_CODE_LENGTH + 1];   // index bits of this table
  DWORD prefix[MAX_CODE_LENGTH + 1];     // low shift bits shared by its codes
};

void FreeDecodeTables(DecodeEntry* table) {
  while (table) {
    DecodeEntry* header = table - 1;
    DecodeEntry* next = (DecodeEntry*)header->value;
    LocalFree(header);
    table = next;
  }
}

// Allocates a table of 2^width entries behind its header and chains it. When
// memory runs out the tables of this code are released before the fatal
// message, which does not return.
static DecodeEntry* AllocateTable(TableBuild* b, unsigned width) {
  DecodeEntry* header =
      (DecodeEntry*)LocalAlloc(LPTR, (((size_t)1 << width) + 1) * sizeof(DecodeEntry));
  if (!header) {
    FreeDecodeTables(b->first);
    ReportFatal(NotEnoughMemoryText);
  }
  DecodeEntry* table = header + 1;
  if (b->lastHeader) b->lastHeader->value = (DecodeValue)table;
  else b->first = table;
  b->lastHeader = header;
  return table;
}

// Width of a sub-table whose codes start after `shift` bits, opened for the
// first code of length k that does not fit above. The table is as narrow as
// the codes under its prefix allow: 2^(k - shift) patterns unless fewer codes
// of length k remain, then widened bit by bit (each bit doubles the free
// patterns) until the codes of the next length fill what is free, never
// beyond the root width or the longest length.
static unsigned SubTableWidth(const TableBuild* b, unsigned k, unsigned shift,
                              unsigned longest, unsigned root) {
  unsigned j = k - shift;
  if (j >= root) return root;
  unsigned limit = longest - shift < root ? longest - shift : root;
  DWORD patterns = (DWORD)1 << j;
  if (patterns <= b->count[k]) return j;
  patterns -= b->count[k];
  while (j < limit) {
    j++;
    patterns <<= 1;
    if (patterns <= b->count[shift + j]) break;
    patterns -= b->count[shift + j];
  }
  return j;
}

// Opens tables below the current one until a code of length k fits, linking
// each from the entry of its parent that the code's bits select.
static int OpenTables(TableBuild* b, int level, DWORD code, unsigned k, unsigned longest,
                      unsigned root) {
  while (k > b->shift[level] + b->width[level]) {
    unsigned shift = b->shift[level] + b->width[level];
    unsigned width = SubTableWidth(b, k, shift, longest, root);
    DecodeEntry* table = AllocateTable(b, width);
    DecodeEntry* link = b->table[level] + ((code >> b->shift[level]) & BitMask[b->width[level]]);
    link->kind = (BYTE)(KIND_LITERAL + width);
    link->bits = (BYTE)b->width[level];
    link->value = (DecodeValue)table;
    level++;
    b->table[level] = table;
    b->shift[level] = shift;
    b->width[level] = width;
    b->prefix[level] = code & BitMask[shift];
  }
  return level;
}

// The entry for the next code: a symbol in code order, or, once the symbols
// are used up, one of the patterns an incomplete code leaves free.
static DecodeEntry MakeEntry(TableBuild* b, unsigned bits, unsigned* next, unsigned s,
                             const WORD* bases, const BYTE* extra) {
  DecodeEntry e;
  e.bits = (BYTE)bits;
  e.kind = KIND_INVALID;
  e.value = 0;
  if (*next >= b->used) return e;
  unsigned symbol = b->sorted[(*next)++];
  if (symbol < s) {
    e.kind = symbol < 256 ? KIND_LITERAL : KIND_END_OF_BLOCK;
    e.value = symbol;
  } else {
    e.kind = extra[symbol - s];
    e.value = bases[symbol - s];
  }
  return e;
}

// The next canonical code of k bits, in bit-reversed form: add one at the
// top bit, carrying downwards.
static DWORD NextReversedCode(DWORD code, unsigned k) {
  DWORD bit = (DWORD)1 << (k - 1);
  while (code & bit) bit >>= 1;
  return bit ? (code & (bit - 1)) | bit : 0;
}

// Counts the lengths, checks the code against the space of its longest
// length and sorts the symbols. Returns the unused patterns (added to the
// count of the longest length), or -1 when the code is over-subscribed.
static LONG CountCode(TableBuild* b, const WORD* lengths, unsigned n, unsigned shortest,
                      unsigned longest) {
  LONG unused = (LONG)1 << shortest;
  for (unsigned k = shortest; k < longest; k++) {
    unused -= (LONG)b->count[k];
    if (unused < 0) return -1;
    unused <<= 1;
  }
  unused -= (LONG)b->count[longest];
  if (unused < 0) return -1;

  WORD offset[MAX_CODE_LENGTH + 1];
  offset[1] = 0;
  for (unsigned k = 1; k < MAX_CODE_LENGTH; k++) offset[k + 1] = (WORD)(offset[k] + b->count[k]);
  for (unsigned symbol = 0; symbol < n; symbol++)
    if (lengths[symbol]) b->sorted[offset[lengths[symbol]]++] = (WORD)symbol;
  b->used = offset[MAX_CODE_LENGTH];
  b->count[longest] += (DWORD)unused;
  return unused;
}

int BuildDecodeTable(const WORD* lengths, unsigned n, unsigned s, const WORD* bases,
                     const BYTE* extra, DecodeEntry** table, int* root) {
  TableBuild b;
  for (unsigned k = 0; k <= MAX_CODE_LENGTH; k++) b.count[k] = 0;
  for (unsigned symbol = 0; symbol < n; symbol++) b.count[lengths[symbol]]++;
  *table = 0;
  if (b.count[0] == n) {
    *root = 0;
    return TABLE_COMPLETE;
  }
  unsigned shortest = 1;
  while (!b.count[shortest]) shortest++;
  unsigned longest = MAX_CODE_LENGTH;
  while (!b.count[longest]) longest--;
  unsigned width = (unsigned)*root;
  if (width < shortest) width = shortest;
  if (width > longest) width = longest;
  *root = (int)width;

  LONG unused = CountCode(&b, lengths, n, shortest, longest);
  if (unused < 0) return TABLE_OVERSUBSCRIBED;

  b.first = 0;
  b.lastHeader = 0;
  b.table[0] = AllocateTable(&b, width);
  b.shift[0] = 0;
  b.width[0] = width;
  b.prefix[0] = 0;
  int level = 0;
  DWORD code = 0;
  unsigned next = 0;
  for (unsigned k = shortest; k <= longest; k++) {
    for (; b.count[k] > 0; b.count[k]--) {
      // Leave the tables whose prefix this code no longer shares.
      while (level > 0 && (code & BitMask[b.shift[level]]) != b.prefix[level]) level--;
      level = OpenTables(&b, level, code, k, longest, width);
      unsigned shift = b.shift[level];
      DecodeEntry e = MakeEntry(&b, k - shift, &next, s, bases, extra);
      DecodeEntry* t = b.table[level];
      unsigned size = 1u << b.width[level];
      for (unsigned i = code >> shift; i < size; i += 1u << (k - shift)) t[i] = e;
      code = NextReversedCode(code, k);
    }
  }
  *table = b.first;
  // A lone code of one bit is complete enough: RFC 1951 allows a single
  // distance code, and its free pattern decodes as invalid.
  return unused != 0 && longest != 1 ? TABLE_INCOMPLETE : TABLE_COMPLETE;
}
