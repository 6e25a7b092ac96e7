// Target paths, folder creation and the default folder.
//
// Paths are NUL-terminated bytes in the ANSI code page. "\" and "/" both
// separate on input; paths built here for files use "\" only. Paths are
// walked character by character (CharNextA): in the double-byte code pages
// the second byte of a character may be "\" (Shift-JIS 0x95 0x5C), and it
// is part of that character, as CreateFileA takes it. "/" is never a
// second byte.
#include "extract/extract.h"
#include "errors/errors.h"
#include "errors/format.h"
#include "container/container.h"

char UnzipFolder[261];

enum { JOIN_BUFFER = 520, CANDIDATE_BUFFER = 264 };

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

static bool EndsWithSeparator(const char* path) {
  return IsFolderName(path, TextLength(path));
}

// The next separator at or after p, or the terminating zero.
static char* NextSeparator(char* p) {
  while (*p && !IsSeparator(*p)) p = CharNextA(p);
  return p;
}

const char* BaseName(const char* path) {
  // A separator in the first position is not taken, so "\c" is its own
  // base name.
  const char* base = path;
  for (const char* p = path; *p; p = CharNextA(p))
    if (p > path && IsSeparator(*p)) base = p + 1;
  return base;
}

void AppendSeparator(char* path) {
  if (!EndsWithSeparator(path)) AppendText(path, "\\", TextLength(path) + 2);
}

void TrimTrailingSeparator(char* path) {
  // A root ("C:\") or a doubled separator keeps its backslash.
  int length = TextLength(path);
  if (length > 2 && path[length - 1] == '\\' && path[length - 2] != '\\' &&
      path[length - 2] != ':')
    path[length - 1] = 0;
}

bool HasUnsupportedChars(const char* path) {
  if (!path || !path[0]) return false;
  // A double-byte character with a separator as one of its bytes would be
  // cut apart by the byte-wise path handling.
  for (const char* p = path; *p;) {
    const char* next = CharNextA(p);
    if (next - p > 1 && (IsSeparator(p[0]) || IsSeparator(p[1]))) return true;
    if (next == p) break;
    p = next;
  }
  return false;
}

bool PathExists(const char* path, int* isFolder) {
  // FindFirstFileA takes "*" and "?" as wildcards, so such names match
  // other items.
  if (isFolder) *isFolder = 0;
  WIN32_FIND_DATAA found;
  if (!FindName(path, &found)) return false;
  if (isFolder && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) *isFolder = 1;
  return true;
}

bool CreateFolder(const char* path) { return MakeFolder(path, nullptr); }

// A folder the existence probe missed may still be there: FindFirstFileA
// needs the right to list the parent, which a user may lack (and wine lacks
// below Z:\dev). Making the folder then fails with the name taken; a file of
// that name counts as present too, as it does for the probe.
static bool MadeOrPresent(const char* path) {
  bool nameTaken = false;
  if (MakeFolder(path, &nameTaken) || nameTaken) return true;
  DWORD attributes = PathAttributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DriveIsValid(const char* path) {
  char root[4] = {path[0], ':', '\\', 0};
  return DriveExists(root);
}

void UseLongFileName(char* path) {
  WIN32_FIND_DATAA found;
  if (!FindName(path, &found)) return;
  // The folders keep their form; only the base name is replaced, and only
  // when the long form fits the path buffer.
  char* base = (char*)BaseName(path);
  int kept = (int)(base - path);
  found.cFileName[MAX_PATH - 1] = 0;
  if (kept + TextLength(found.cFileName) < PATH_BUFFER)
    CopyText(base, found.cFileName, PATH_BUFFER - kept);
}

// A joined path that EntryPath cannot hold. Names are at most 200 bytes, so
// the target folder is what leaves too little room; MSG_NAME_TOO_LONG stays for
// names that are too long on their own.
static void RefuseLongPath(const char* path) {
  if (TextLength(path) < ENTRY_PATH_BUFFER) return;
  Report(MSG_FOLDER_TOO_LONG, UnzipFolder);
}

bool BuildEntryPath() {
  if (UnzipFolder[0]) {
    char join[JOIN_BUFFER];
    CopyText(join, UnzipFolder, sizeof join);
    AppendSeparator(join);
    // One leading separator of the name at most is dropped.
    const char* name = EntryPath;
    if (IsSeparator(name[0])) ++name;
    AppendText(join, name, sizeof join);
    RefuseLongPath(join);
    CopyText(EntryPath, join, sizeof EntryPath);
  }
  for (char* p = EntryPath; *p; ++p)
    if (*p == '/') *p = '\\';
  return true;
}

// The path whose folders CreateFolders makes: a folder entry's bare name
// (it ends with a separator) is joined here, a file entry's path has been
// joined by BuildEntryPath already.
static void FolderWorkPath(char* work, int size) {
  if (!EndsWithSeparator(EntryPath)) {
    CopyText(work, EntryPath, size);
    return;
  }
  CopyText(work, UnzipFolder, size);
  if (work[0] && !EndsWithSeparator(work)) AppendText(work, "\\", size);
  AppendText(work, EntryPath, size);
  RefuseLongPath(work);
}

static void CheckDrive(char* path) {
  if (path[0] == 0 || path[1] != ':' || DriveIsValid(path)) return;
  path[1] = 0;   // the message shows the letter alone
  Report(MSG_INVALID_DRIVE, path);
}

// Where the folders to create begin: past a UNC server and share, which are
// never probed or created, and past a leading separator, so that a drive
// path's first component is the bare drive.
static char* FirstFolder(char* path) {
  char* p = path;
  if (p[0] == '\\' && p[1] == '\\') {
    p = NextSeparator(p + 2);
    if (*p) p = NextSeparator(p + 1);
  }
  if (IsSeparator(*p)) ++p;
  return p;
}

static bool IsBareDrive(const char* path) { return path[0] && path[1] == ':' && path[2] == 0; }

// The folders that this run has made or found: the folder chain of the
// previous entry, ending with a separator, or empty. Archives list an entry's
// neighbours together, so most entries share all or most of that chain, and
// each probe saved is a file-system call (dear under some systems). A folder
// taken on trust that has gone since is caught when the entry's file cannot
// be created (RecheckFolders).
static char KnownFolders[ENTRY_PATH_BUFFER];
static bool FoldersTakenOnTrust;

void ForgetKnownFolders() {
  KnownFolders[0] = 0;
  FoldersTakenOnTrust = false;
}

// How many leading bytes of path, up to end, are folders in KnownFolders:
// the longest common start that ends with a separator. KnownFolders holds
// "\" only; a folder entry's name keeps its "/".
static int KnownLength(const char* path, const char* end) {
  int known = 0;
  for (const char* p = path; p < end;) {
    int i = (int)(p - path);
    const char* next = CharNextA(p);
    if (next == p + 1 && IsSeparator(*p)) {
      if (KnownFolders[i] != '\\') break;
      known = i + 1;
    } else if (KnownFolders[i] != p[0] || (next > p + 1 && KnownFolders[i + 1] != p[1])) {
      break;
    }
    p = next;
  }
  return known;
}

static void RememberFolders(const char* path, const char* end) {
  int length = (int)(end - path);
  if (length >= ENTRY_PATH_BUFFER) length = 0;
  for (int i = 0; i < length; ++i) KnownFolders[i] = path[i];
  KnownFolders[length] = 0;
}

bool CreateFolders() {
  char work[JOIN_BUFFER];
  FolderWorkPath(work, sizeof work);
  char* base = (char*)BaseName(work);
  // A folder entry's own folder (its path ends with a separator) is always
  // probed, so that it exists after its entry even if it was removed since.
  // A known chain has passed the drive check in this run already.
  int known = KnownLength(work, *base || base == work ? base : base - 1);
  FoldersTakenOnTrust = known > 0;
  if (!known) CheckDrive(work);
  char* first = FirstFolder(work);
  if (first < work + known) first = work + known;
  for (char* p = first; p < base; ++p) {
    p = NextSeparator(p);
    *p = 0;
    // Anything of that name counts: an existing file in a folder's place
    // makes the file inside fail later, at its creation.
    if (!PathExists(work, 0) && !IsBareDrive(work) && !MadeOrPresent(work)) {
      // A folder taken on trust above this one may have been removed: the
      // whole path is probed again before the failure counts.
      if (known) {
        ForgetKnownFolders();
        return CreateFolders();
      }
      Report(MSG_CANNOT_CREATE_FOLDER, work);
    }
    *p = '\\';
  }
  RememberFolders(work, base);
  return true;
}

bool RecheckFolders() {
  if (!FoldersTakenOnTrust) return false;
  ForgetKnownFolders();
  CreateFolders();
  return true;
}

void ConfirmEntryFolder() {
  if (!FoldersTakenOnTrust) return;
  // The entry's own folder present means its whole chain is: one probe.
  char folder[ENTRY_PATH_BUFFER];
  CopyText(folder, EntryPath, sizeof folder);
  *(char*)BaseName(folder) = 0;
  TrimTrailingSeparator(folder);
  int isFolder;
  if (!PathExists(folder, &isFolder) || !isFolder) RecheckFolders();
}

bool EnvFolder(const char* name, char* folder) {
  DWORD length = GetEnvironmentVariableA(name, folder, PATH_BUFFER);
  // A value that does not fit is not stored; its needed size comes back.
  return length > 0 && length < PATH_BUFFER && !HasUnsupportedChars(folder);
}

bool EnsureWindowsTemp(char* folder) {
  AppendSeparator(folder);
  AppendText(folder, MessageText(MSG_TEMP_NAME), PATH_BUFFER);
  int isFolder;
  if (PathExists(folder, &isFolder)) return isFolder != 0;
  return CreateFolder(folder);
}

bool WindowsTempFolder(char* folder) {
  enum { WINDOWS_FOLDER_SIZE = 250 };
  UINT length = GetWindowsDirectoryA(folder, WINDOWS_FOLDER_SIZE);
  if (length == 0 || length >= WINDOWS_FOLDER_SIZE) return false;
  if (!EnsureWindowsTemp(folder)) return false;
  return !HasUnsupportedChars(folder);
}

bool ChooseDefaultFolder(char* folder) {
  char candidate[CANDIDATE_BUFFER];
  if (!EnvFolder("TMP", candidate) && !EnvFolder("TEMP", candidate) &&
      !WindowsTempFolder(candidate))
    return false;
  TrimTrailingSeparator(candidate);
  CopyText(folder, candidate, PATH_BUFFER);
  return true;
}
