// The program's code page inside the builder: the name rule tells
// double-byte characters apart through the host layer's CharNextA.
#include "platform/host/host.h"
#include "unpack/unpack.h"

void SetProgramCodePage(int codepage) { HostSetCodePage(codepage ? (UINT)codepage : 1252); }
