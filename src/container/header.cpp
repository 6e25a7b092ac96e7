// The configuration header, in the stub's initialised data.
#include "container/container.h"

// The builder finds this record by its magic (which occurs nowhere else in
// the stub) and fills it in the finished file, after linking.
extern "C" {
__attribute__((section(".data"), used)) SfxHeaderRecord OmbrexSfxHeader = {
    {'Q', 'V', 'R', 0x01, 's', 'f', 'x', 0x02}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

// Hides which object the pointer addresses, so the optimiser can never
// replace a field read by the link-time value.
static SfxHeaderRecord* OpaqueHeader() {
  SfxHeaderRecord* p = &OmbrexSfxHeader;
  __asm__("" : "+r"(p));
  return p;
}

const SfxHeaderRecord& SfxHeader() { return *OpaqueHeader(); }
SfxHeaderRecord& SfxHeaderForTests() { return *OpaqueHeader(); }

int SpannedSet;
int SpannedExe;
