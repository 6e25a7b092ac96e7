// Stub: whether the CRC may use SSE registers.
#include "decode/decode.h"
#include "platform/display.h"

// Every 64-bit Windows saves them. Older 32-bit systems the stub still loads
// on (Windows 95, NT 4) neither save them nor enable the instructions, which
// then fault as invalid whatever the processor says. IsProcessorFeaturePresent
// is missing on Windows 95 and says yes only where the system enables SSE2.
bool SystemKeepsSseRegisters() {
#ifdef __x86_64__
  return true;
#else
  typedef BOOL(WINAPI * FeatureProc)(DWORD);
  FeatureProc present = (FeatureProc)(void*)GetProcAddress(GetModuleHandleA("KERNEL32.DLL"),
                                                          "IsProcessorFeaturePresent");
  return present && present(PF_XMMI64_INSTRUCTIONS_AVAILABLE);
#endif
}
