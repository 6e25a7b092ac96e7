// Inflate decoder (being written).
#include "decode/decode.h"

int Inflate() { return INFLATE_BAD; }
