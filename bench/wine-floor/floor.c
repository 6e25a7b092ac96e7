/* The wine floor of the extraction benchmark: what any Win32 program pays
 * under wine to unpack an archive the way the self-extractor writes it.
 *
 *   floor.exe STORED.zip OUTPUT-FOLDER [--window]
 *
 * It walks the local entries of a ZIP archive whose entries are all stored
 * (method 0: the same tree as the benchmark's deflated archive, so no
 * decoding), and for each entry does the Win32 calls the self-extractor
 * cannot avoid: a folder entry is one CreateDirectoryA; a file entry is one
 * FindFirstFileA on its path (the overwrite check), CreateFileA, the data in
 * 2048-byte ReadFile and WriteFile calls with one PeekMessageA after every
 * write, the DOS time converted and set with SetFileTime, and CloseHandle.
 * No windows, no decoding, no CRC. Exit code 0 when every entry was written.
 *
 * With --window it first shows one plain window, as a program with a
 * progress window must: under wine, PeekMessageA on a thread that owns a
 * window also polls the X display, so this is the floor of any program
 * that shows its progress while it writes.
 */
#include <windows.h>
#include <stdio.h>
#include <string.h>

#define BLOCK 2048

#pragma pack(push, 1)
typedef struct {
  WORD version, flags, method, time, date;
  DWORD crc, compressedSize, uncompressedSize;
  WORD nameLength, extraLength;
} LocalHeader;
#pragma pack(pop)

static HANDLE archive;
static char path[1024];
static BYTE block[BLOCK];

static int ReadExactly(void* buffer, DWORD size) {
  DWORD got = 0;
  return ReadFile(archive, buffer, size, &got, NULL) && got == size;
}

static int Fail(const char* what) {
  fprintf(stderr, "floor: %s: %s (error %lu)\n", what, path, GetLastError());
  return 1;
}

static int WriteEntry(const LocalHeader* header) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(path, &found);
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return Fail("cannot create");
  DWORD left = header->compressedSize;
  while (left > 0) {
    DWORD chunk = left < BLOCK ? left : BLOCK;
    DWORD written = 0;
    if (!ReadExactly(block, chunk)) return Fail("cannot read the data of");
    if (!WriteFile(file, block, chunk, &written, NULL) || written != chunk)
      return Fail("cannot write");
    MSG message;
    if (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    left -= chunk;
  }
  FILETIME local, utc;
  if (DosDateTimeToFileTime(header->date, header->time, &local) &&
      LocalFileTimeToFileTime(&local, &utc))
    SetFileTime(file, &utc, &utc, &utc);
  CloseHandle(file);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[3], "--window") == 0) {
    HWND window = CreateWindowExA(0, "STATIC", "floor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                  400, 120, NULL, NULL, NULL, NULL);
    if (!window) return Fail("cannot make the window for");
    UpdateWindow(window);
  } else if (argc != 3) {
    fprintf(stderr, "usage: floor.exe STORED.zip OUTPUT-FOLDER [--window]\n");
    return 2;
  }
  archive = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  strcpy(path, argv[1]);
  if (archive == INVALID_HANDLE_VALUE) return Fail("cannot open");
  CreateDirectoryA(argv[2], NULL);
  size_t prefix = strlen(argv[2]);
  for (;;) {
    DWORD signature;
    LocalHeader header;
    if (!ReadExactly(&signature, 4) || signature != 0x04034b50) break;  /* "PK\3\4" */
    if (!ReadExactly(&header, sizeof header) || prefix + 1 + header.nameLength >= sizeof path)
      return Fail("bad local header in");
    if (header.method != 0 || (header.flags & 8)) return Fail("not a stored entry in");
    strcpy(path, argv[2]);
    path[prefix] = '\\';
    char* name = path + prefix + 1;
    if (!ReadExactly(name, header.nameLength)) return Fail("cannot read a name in");
    name[header.nameLength] = 0;
    for (char* p = name; *p; ++p)
      if (*p == '/') *p = '\\';
    SetFilePointer(archive, header.extraLength, NULL, FILE_CURRENT);
    if (header.nameLength > 0 && name[header.nameLength - 1] == '\\') {
      CreateDirectoryA(path, NULL);
    } else if (WriteEntry(&header)) {
      return 1;
    }
  }
  CloseHandle(archive);
  return 0;
}
