// The engine's file calls on Windows (declared and described in files.h):
// each is the Win32 call the program has always made, inline, so the layer
// adds no function and no byte to the stub.
#pragma once

inline HFILE FileOpenToRead(const char* path, bool othersMayWrite) {
  return _lopen(path, OF_READ | (othersMayWrite ? OF_SHARE_DENY_NONE : OF_SHARE_DENY_WRITE));
}
inline UINT FileRead(HFILE file, void* buffer, UINT count) { return _lread(file, buffer, count); }
inline LONG FileSeek(HFILE file, LONG offset, int origin) { return _llseek(file, offset, origin); }

// _lcreat empties a file of the name; CREATE_NEW fails where the name is in
// use, without a question between the probe and the creation.
inline HFILE FileCreate(const char* path, bool mustBeNew) {
  if (!mustBeNew) return _lcreat(path, 0);
  return (HFILE)(INT_PTR)CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, 0, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, 0);
}
inline UINT FileWrite(HFILE file, const void* bytes, UINT count) {
  return _lwrite(file, (LPCSTR)bytes, count);
}
// The DOS stamp is local time; the file system wants UTC.
inline void FileStamp(HFILE file, WORD dosDate, WORD dosTime) {
  FILETIME local, utc;
  if (DosDateTimeToFileTime(dosDate, dosTime, &local) && LocalFileTimeToFileTime(&local, &utc))
    SetFileTime((HANDLE)(INT_PTR)file, &utc, &utc, &utc);
}
inline void FileClose(HFILE file) { _lclose(file); }
// Windows 95 has no MoveFileEx: the old file goes first, then the new one
// takes its name.
inline bool FileReplace(const char* temporary, const char* target) {
  DeleteFileA(target);
  return MoveFileA(temporary, target) != 0;
}
inline void FileDelete(const char* path) { DeleteFileA(path); }

inline bool FindName(const char* path, WIN32_FIND_DATAA* found) {
  HANDLE find = FindFirstFileA(path, found);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}
inline bool MakeFolder(const char* path, bool* nameTaken) {
  if (CreateDirectoryA(path, 0)) return true;
  if (nameTaken) *nameTaken = GetLastError() == ERROR_ALREADY_EXISTS;
  return false;
}
inline DWORD PathAttributes(const char* path) { return GetFileAttributesA(path); }
inline bool DriveExists(const char* root) { return GetDriveTypeA(root) > DRIVE_NO_ROOT_DIR; }
inline bool ReadVolumeLabel(const char* root, char* label, DWORD size) {
  return GetVolumeInformationA(root, label, size, nullptr, nullptr, nullptr, nullptr, 0) != 0;
}
