// The window side as the engine asks it: what a platform must answer beyond
// files (platform/files.h) and events (platform/events.h).
//
// Windows: inline, so the stub keeps the code it always had. Host: one
// headless implementation, platform/host/display_host.cpp.
#pragma once

#ifdef _WIN32
// Whether an entry's data are read once the overwrite rule has answered
// for its file (fileWanted): on Windows exactly then, an encrypted entry's
// with the password the dialog asks for.
inline bool EntryDataWanted(bool fileWanted, int encrypted) { return fileWanted; }
#else
// On the host, also not for an encrypted entry while
// HostSetEncryptedDataPassedOver is on: the builder checks a finished file
// without a password, and passes such an entry's data over once its name,
// folders and header have been taken as for any entry.
bool EntryDataWanted(bool fileWanted, int encrypted);
#endif
