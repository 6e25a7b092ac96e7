// Program paths on the host: drives, labels, the current directory.
//
// Program paths keep their Windows form; HostPath maps them onto the host:
// "X:\a\b" -> <drive X's folder>/a/b, the folder HostMapDrive gave drive X
// or else <drives>/X, "\\server\share\a" -> <drives>/UNC/server/share/a,
// "\a" -> <drives>/C/a, and a relative path stays relative to the current
// directory. Both separators are accepted. Without a drives folder
// (HostSetDrivesFolder), a drive that was not mapped is not there.
#include <errno.h>
#include <iconv.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "platform/host/files_host.h"

namespace {
std::string root;  // the drives folder, or empty
// Label per drive letter; a missing drive letter has an empty label, "\0"
// alone stands for an unreadable volume.
std::map<char, std::string> volumeLabels;
const std::string kUnreadable(1, '\0');
std::map<char, std::string> driveFolders;
bool decodeNames = false;

std::string Slashes(std::string s) {
  for (size_t i = 0, next; i < s.size(); i = next)
    if (IsSeparatorAt(s, i, next)) s[i] = '/';
  return s;
}
}  // namespace

// Whether the byte at s[i] is a separator: a "\\" that is the second byte
// of a double-byte character (Shift-JIS 0x95 0x5C) is not one, as on
// Windows running that code page.
bool IsSeparatorAt(const std::string& s, size_t i, size_t& next) {
  next = i + 1;
  if (IsDBCSLeadByte((BYTE)s[i]) && i + 1 < s.size()) {
    next = i + 2;
    return false;
  }
  return s[i] == '\\' || s[i] == '/';
}

// A relative name's bytes (of the code page GetACP reports) as the host's
// UTF-8, when names are decoded; a byte the page does not define is kept.
std::string HostName(const std::string& name) {
  if (!decodeNames) return name;
  std::string page = "CP" + std::to_string(GetACP());
  iconv_t cd = iconv_open("UTF-8", page.c_str());
  if (cd == (iconv_t)-1) return name;
  std::string out;
  std::string in = name;
  char* from = &in[0];
  size_t left = in.size();
  while (left > 0) {
    char buffer[1024];
    char* to = buffer;
    size_t room = sizeof buffer;
    size_t result = iconv(cd, &from, &left, &to, &room);
    out.append(buffer, (size_t)(to - buffer));
    if (result == (size_t)-1 && errno != E2BIG) {
      out += *from++;
      left--;
    }
  }
  iconv_close(cd);
  return out;
}

void ResetPaths() {
  volumeLabels.clear();
  decodeNames = false;
}

void HostDecodeNames(bool on) { decodeNames = on; }

void HostSetVolumeLabel(char drive, const char* label) {
  volumeLabels[(char)toupper((unsigned char)drive)] = label ? label : kUnreadable;
}

void HostMapDrive(char letter, const std::string& folder) {
  driveFolders[(char)toupper((unsigned char)letter)] = folder;
}

// The host folder of drive letter X.
static std::string DriveFolder(char letter) {
  char drive = (char)toupper((unsigned char)letter);
  auto mapped = driveFolders.find(drive);
  if (mapped != driveFolders.end()) return mapped->second;
  return root.empty() ? "" : root + "/" + drive;
}

void HostSetDrivesFolder(const std::string& folder) { root = folder; }

const std::string& HostDrivesFolder() { return root; }

std::string HostPath(const char* path) {
  std::string p = path ? path : "";
  if (p.size() >= 2 && p[1] == ':') {
    std::string drive = DriveFolder(p[0]);
    if (drive.empty()) return "";
    return drive + Slashes(p.size() > 2 && p[2] != '\\' && p[2] != '/'
                                            ? "/" + p.substr(2) : p.substr(2));
  }
  if (p.size() >= 2 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/'))
    return root.empty() ? "" : root + "/UNC/" + Slashes(p.substr(2));
  if (!p.empty() && (p[0] == '\\' || p[0] == '/')) return root.empty() ? "" : root + "/C" + Slashes(p);
  return HostName(Slashes(p));
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
  ForgetParentFolder();  // its path is relative to the current directory
  return chdir(HostPath(path).c_str()) == 0;
}

// Reports the current directory in its Windows form when it lies on a drive.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return 0;
  std::string s = cwd;
  if (!root.empty() && s.compare(0, root.size() + 1, root + "/") == 0 && s.size() >= root.size() + 2) {
    std::string rest = s.substr(root.size() + 1);  // "C/..." or "C"
    std::string win = std::string(1, rest[0]) + ":\\" + (rest.size() > 2 ? rest.substr(2) : "");
    for (char& c : win)
      if (c == '/') c = '\\';
    s = win;
  }
  if (s.size() + 1 > size) return (DWORD)s.size() + 1;
  memcpy(buffer, s.c_str(), s.size() + 1);
  return (DWORD)s.size();
}

// A drive exists when its folder does.
static bool DriveFolderExists(const char* rootPath) {
  if (!rootPath || !rootPath[0] || rootPath[1] != ':') return false;
  struct stat st;
  return stat(DriveFolder(rootPath[0]).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixDriveExists(const char* rootPath) { return DriveFolderExists(rootPath); }

bool PosixReadVolumeLabel(const char* rootPath, char* label, DWORD labelSize) {
  if (!DriveFolderExists(rootPath)) return false;
  auto it = volumeLabels.find((char)toupper((unsigned char)rootPath[0]));
  std::string line = it == volumeLabels.end() ? "" : it->second;
  if (line == kUnreadable) return false;
  if (label && labelSize) {
    strncpy(label, line.c_str(), labelSize - 1);
    label[labelSize - 1] = 0;
  }
  return true;
}
