// The headless window side of the host (platform/display.h).
#include "platform/display.h"

#include "platform/host/host.h"

namespace {
bool encryptedDataPassedOver = false;
}  // namespace

void HostSetEncryptedDataPassedOver(bool on) { encryptedDataPassedOver = on; }
bool EntryDataWanted(bool fileWanted, int encrypted) {
  return fileWanted && !(encrypted && encryptedDataPassedOver);
}
