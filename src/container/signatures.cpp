// ZIP record signatures, assembled at start-up.
//
// No complete signature may occur in the file before the archive (the
// builder refuses such a stub), or a ZIP tool scanning the file might take
// the stub's bytes for records. Only the last three bytes of each are stored
// here, and they are read through an opaque pointer so that the compiler
// cannot fold the whole signature into an instruction's immediate operand.
#include "container/container.h"

BYTE RecordSignatures[SIG_COUNT][4];

static const BYTE SignatureTails[SIG_COUNT][3] = {
    {'K', 3, 4}, {'K', 1, 2}, {'K', 5, 6}, {'K', '0', '0'}, {'K', 7, 8}};

void AssembleSignatures() {
  const BYTE* tails = &SignatureTails[0][0];
  __asm__("" : "+r"(tails));
  for (int i = 0; i < SIG_COUNT; i++) {
    RecordSignatures[i][0] = 'P';
    for (int j = 0; j < 3; j++) RecordSignatures[i][j + 1] = tails[i * 3 + j];
  }
}

bool SignatureIs(const BYTE* bytes, int which) {
  const BYTE* s = RecordSignatures[which];
  return bytes[0] == s[0] && bytes[1] == s[1] && bytes[2] == s[2] && bytes[3] == s[3];
}
