// ZIP records as the walker reads them: fixed structures filled straight
// from the file, fields little-endian, never converted.
#pragma once

#include "platform/win32.h"

#pragma pack(push, 1)
// The 26 bytes after "PK\3\4".
struct LocalHeaderRecord {
  WORD versionNeeded;
  WORD flags;              // bit 0 encrypted, bit 3 data descriptor follows
  WORD method;             // 0 stored, 8 deflated
  WORD time;               // DOS time
  WORD date;               // DOS date
  DWORD crc;
  DWORD compressedSize;    // counted down in place while the data is read
  DWORD uncompressedSize;
  WORD nameLength;
  WORD extraLength;
};
// The 42 bytes after "PK\1\2".
struct CentralHeaderRecord {
  WORD versionMadeBy;
  WORD versionNeeded;
  WORD flags;
  WORD method;
  WORD time;
  WORD date;
  DWORD crc;
  DWORD compressedSize;
  DWORD uncompressedSize;
  WORD nameLength;
  WORD extraLength;
  WORD commentLength;
  WORD diskStart;
  WORD internalAttributes;
  DWORD externalAttributes;
  DWORD localHeaderOffset;
};
// The 18 bytes after "PK\5\6".
struct EndRecordRecord {
  WORD thisDisk;
  WORD centralDisk;
  WORD entriesOnDisk;
  WORD entriesTotal;
  DWORD centralSize;
  DWORD centralOffset;
  WORD commentLength;
};
#pragma pack(pop)
static_assert(sizeof(LocalHeaderRecord) == 26, "local header is 26 bytes");
static_assert(sizeof(CentralHeaderRecord) == 42, "central header is 42 bytes");
static_assert(sizeof(EndRecordRecord) == 18, "end record is 18 bytes");

enum { ENTRY_FLAG_ENCRYPTED = 0x0001, ENTRY_FLAG_DESCRIPTOR = 0x0008,
       MAX_ENTRY_NAME = 200, ENTRY_PATH_BUFFER = 264,
       DATA_DESCRIPTOR_SIZE = 16 };
