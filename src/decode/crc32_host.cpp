// Host: every x86 Linux kernel saves the SSE registers.
#include "decode/decode.h"

bool SystemKeepsSseRegisters() { return true; }
