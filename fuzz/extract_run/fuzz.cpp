// A whole extraction run over arbitrary bytes taken as the appended archive:
// walker, local entries, names, folders, overwrite questions (answered Yes),
// decryption with the password "secret", inflate, CRC, sizes and times,
// against a host drive in a temporary folder (in memory under /dev/shm when
// there is one).
//
// It aborts (a crash for libFuzzer) when
// - a file or folder is created anywhere but inside the target C:\T, or a
//   path that reaches the file layer has a ":" after its drive, a device
//   name, a "." or ".." component, a component the system would strip
//   (ending in a dot or a blank) or a control character;
// - more bytes are written for an entry than its header states (when it
//   states its size, no data descriptor);
// - an entry counts as done (a later entry starts, or the run ends without
//   an abort) although its bytes differ from its stated size or CRC;
// - anything appears on the drive outside the target and the archive.
// The checks here are written apart from the program's own name rule, so a
// fault in that rule shows.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "container/container.h"
#include "decode/decode.h"
#include "errors/errors.h"
#include "errors/format.h"
#include "extract/extract.h"
#include "fake_host.h"
#include "startup/startup.h"
#include "ui/ui.h"

namespace {

const char kTarget[] = "C:\\T";
std::string root;

// The entry whose output is being written.
struct WrittenEntry {
  bool open = false;
  bool sizeStated = false;
  DWORD statedSize = 0, statedCrc = 0;
  unsigned long long written = 0;
  uLong crc = 0;
};
WrittenEntry current;

char Upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

bool IsDevice(const std::string& component) {
  std::string stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = Upper(c);
  static const char* const names[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  for (const char* n : names)
    if (stem == n) return true;
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
         ((stem[3] >= '1' && stem[3] <= '9') || (unsigned char)stem[3] == 0xB9 ||
          (unsigned char)stem[3] == 0xB2 || (unsigned char)stem[3] == 0xB3);
}

// A path the program hands to a call that creates something.
void CheckCreatedPath(const char* path) {
  std::string p = path;
  if (p == kTarget) return;   // the target folder itself
  std::string prefix = std::string(kTarget) + "\\";
  if (p.compare(0, prefix.size(), prefix) != 0) abort();
  std::string rest = p.substr(prefix.size());
  if (rest.empty()) abort();
  size_t start = 0;
  for (;;) {
    size_t end = rest.find_first_of("\\/", start);
    std::string c = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    bool last = end == std::string::npos;
    // A final separator may close a folder path; nothing else may be empty.
    if (c.empty() && !(last && start > 0)) abort();
    if (!c.empty()) {
      if (c == "." || c == "..") abort();
      if (c.back() == '.' || c.back() == ' ') abort();
      if (IsDevice(c)) abort();
      for (unsigned char ch : c)
        if (ch < 32 || ch == ':' || ch == '*' || ch == '?') abort();
    }
    if (last) break;
    start = end + 1;
  }
}

// The entry before the one starting now, or the last one of a finished run,
// was accepted: its output must be what its header states.
void CheckFinishedEntry() {
  if (!current.open) return;
  if (current.sizeStated && current.written != current.statedSize) abort();
  if (current.crc != current.statedCrc) abort();
  current.open = false;
}

void Observe(int call, const char* path, HFILE, UINT bytes) {
  if (call == HOST_CREATE_FOLDER) {
    CheckCreatedPath(path);
  } else if (call == HOST_CREATE_FILE) {
    CheckCreatedPath(path);
  } else if (call == HOST_FILE_CREATED) {
    // A create that failed may be tried again (a folder taken on trust is
    // probed anew): only a file that exists starts the next entry.
    CheckFinishedEntry();
    current.open = true;
    current.sizeStated = !(LocalEntryHeader.flags & ENTRY_FLAG_DESCRIPTOR);
    current.statedSize = LocalEntryHeader.uncompressedSize;
    current.statedCrc = LocalEntryHeader.crc;
    current.written = 0;
    current.crc = crc32(0, 0, 0);
  } else if (call == HOST_WRITE) {
    current.written += bytes;
    if (current.sizeStated && current.written > current.statedSize) abort();
    current.crc = crc32(current.crc, OutputSink.buffer, bytes);
  }
}

void SetUpOnce() {
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = base + "/ombrex-fuzz-XXXXXX";
  if (!mkdtemp(&pattern[0])) abort();
  root = pattern;
  HostReset();
  HostSetRoot(root);
  HostPrepareEngine();
  UnpackCatalogue();
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  });
}

// Only the archive and what lies inside the target may be on drive C.
void CheckDrive() {
  for (const auto& item : std::filesystem::directory_iterator(root + "/C")) {
    std::string name = item.path().filename().string();
    if (name != "IN.EXE" && name != "T") abort();
  }
  for (const auto& item : std::filesystem::directory_iterator(root)) {
    if (item.path().filename() != "C") abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (root.empty()) SetUpOnce();
  std::error_code ignored;
  std::filesystem::remove_all(root + "/C/T", ignored);
  HostReset();
  {
    std::ofstream archive(root + "/C/IN.EXE", std::ios::binary | std::ios::trunc);
    archive.write((const char*)data, (std::streamsize)size);
  }
  SfxHeaderForTests().zipOffset = 0;
  CopyText(OwnPath, "C:\\IN.EXE", sizeof OwnPath);
  CopyText(UnzipFolder, kTarget, sizeof UnzipFolder);
  static char password[] = "secret";
  Password = password;
  SpannedSet = 0;
  SpannedExe = 0;
  OverwriteWithoutPrompt = 0;
  Encrypted = 0;
  EntriesDone = 0;
  ProgressState = ProgressStateRecord{};
  MainDialog = 0;
  OutputFile = 0;
  CurrentDisk = 1;
  ByteSource.available = 0;
  OutputSink.fill = 0;
  MemoryMode = 0;
  current = WrittenEntry();
  ArchiveFile = FileOpenToRead("C:\\IN.EXE", false);
  if (ArchiveFile == HFILE_ERROR) abort();
  HostFileObserver = Observe;
  int code = RunExtraction();
  HostFileObserver = 0;
  if (code == 0) CheckFinishedEntry();
  if (OutputFile != 0) abort();   // the run closes what it leaves behind
  FileClose(ArchiveFile);
  ArchiveFile = 0;
  CheckDrive();
  return 0;
}
