// Process entry point of the stub, and the few C library functions that the
// compiler may emit calls to (there is no C runtime).
#include "startup/startup.h"

extern "C" __attribute__((force_align_arg_pointer)) void StubEntry() {
  char* tail = SkipProgramName(GetCommandLineA());
  ExitProcess((UINT)StubMain(GetModuleHandleA(nullptr), nullptr, tail, 0));
}

// Built with -fno-tree-loop-distribute-patterns, so these loops are never
// turned back into calls of themselves.
extern "C" void* memset(void* dst, int value, size_t n) {
  BYTE* d = (BYTE*)dst;
  while (n--) *d++ = (BYTE)value;
  return dst;
}

extern "C" void* memcpy(void* dst, const void* src, size_t n) {
  BYTE* d = (BYTE*)dst;
  const BYTE* s = (const BYTE*)src;
  while (n--) *d++ = *s++;
  return dst;
}

extern "C" void* memmove(void* dst, const void* src, size_t n) {
  BYTE* d = (BYTE*)dst;
  const BYTE* s = (const BYTE*)src;
  if (d < s) {
    while (n--) *d++ = *s++;
  } else {
    while (n--) d[n] = s[n];
  }
  return dst;
}

extern "C" int memcmp(const void* a, const void* b, size_t n) {
  const BYTE* x = (const BYTE*)a;
  const BYTE* y = (const BYTE*)b;
  for (; n; n--, x++, y++)
    if (*x != *y) return *x - *y;
  return 0;
}
