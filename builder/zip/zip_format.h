// The ZIP records the builder reads and writes: each record's size and each
// field's offset, named once. Offsets count from the record's first byte,
// its four-byte signature, so a field of the record at p is at p + OFFSET.
// The program reads the same records through the structures of
// extract/records.h (the bytes after the signature); the checks at the end
// tie the two together.
#pragma once

#include <cstddef>
#include <cstdint>

#include "extract/records.h"

enum : uint32_t {
  SIGNATURE_SIZE = 4,

  // Local file header: "PK\3\4", then the name and the extra field.
  LOCAL_SIZE = 30,
  LOCAL_VERSION_NEEDED = 4,
  LOCAL_FLAGS = 6,
  LOCAL_METHOD = 8,
  LOCAL_TIME = 10,
  LOCAL_DATE = 12,
  LOCAL_CRC = 14,
  LOCAL_COMPRESSED_SIZE = 18,
  LOCAL_UNCOMPRESSED_SIZE = 22,
  LOCAL_NAME_LENGTH = 26,
  LOCAL_EXTRA_LENGTH = 28,

  // Central directory header: "PK\1\2", then the name, the extra field and
  // the comment.
  CENTRAL_SIZE = 46,
  CENTRAL_VERSION_MADE_BY = 4,
  CENTRAL_VERSION_NEEDED = 6,
  CENTRAL_FLAGS = 8,
  CENTRAL_METHOD = 10,
  CENTRAL_TIME = 12,
  CENTRAL_DATE = 14,
  CENTRAL_CRC = 16,
  CENTRAL_COMPRESSED_SIZE = 20,
  CENTRAL_UNCOMPRESSED_SIZE = 24,
  CENTRAL_NAME_LENGTH = 28,
  CENTRAL_EXTRA_LENGTH = 30,
  CENTRAL_COMMENT_LENGTH = 32,
  CENTRAL_DISK_START = 34,
  CENTRAL_INTERNAL_ATTRIBUTES = 36,
  CENTRAL_EXTERNAL_ATTRIBUTES = 38,
  CENTRAL_LOCAL_OFFSET = 42,

  // End of central directory record: "PK\5\6", then the comment.
  END_SIZE = 22,
  END_THIS_DISK = 4,
  END_CENTRAL_DISK = 6,
  END_ENTRIES_ON_DISK = 8,
  END_ENTRIES_TOTAL = 10,
  END_CENTRAL_SIZE = 12,
  END_CENTRAL_OFFSET = 16,
  END_COMMENT_LENGTH = 20,

  // Data descriptor with its signature "PK\7\8": CRC and both sizes.
  DESCRIPTOR_SIZE = 16,
  DESCRIPTOR_CRC = 4,
  DESCRIPTOR_COMPRESSED_SIZE = 8,
  DESCRIPTOR_UNCOMPRESSED_SIZE = 12,

  // ZIP64 end of central directory locator: "PK\6\7" and 16 bytes.
  ZIP64_LOCATOR_SIZE = 20,

  // ZIP64 end of central directory record: "PK\6\6", without extensible
  // data (as every writer makes it); counts, sizes and offsets in 64 bits.
  ZIP64_END_SIZE = 56,
  ZIP64_END_THIS_DISK = 16,
  ZIP64_END_CENTRAL_DISK = 20,
  ZIP64_END_ENTRIES_ON_DISK = 24,
  ZIP64_END_ENTRIES_TOTAL = 32,
  ZIP64_END_CENTRAL_SIZE = 40,
  ZIP64_END_CENTRAL_OFFSET = 48,

  // An extra field is a list of fields, each a 2-byte id and a 2-byte length
  // followed by that many bytes of data; offsets count from the field's id.
  EXTRA_HEADER_SIZE = 4,
  EXTRA_ID = 0,
  EXTRA_LENGTH = 2,

  // The compression methods the self-extractor reads.
  METHOD_STORED = 0,
  METHOD_DEFLATED = 8,
  // Methods other tools write, which the builder decodes (Deflate64 aside)
  // and deflates anew; 99 marks WinZip AES encryption, whose field (id
  // 0x9901: a version, 1 for AE-1 with a CRC, 2 for AE-2 without, the
  // vendor "AE", the key strength, then the data's own method) follows.
  METHOD_DEFLATE64 = 9,
  METHOD_BZIP2 = 12,
  METHOD_LZMA = 14,
  METHOD_ZSTANDARD = 93,
  METHOD_XZ = 95,
  METHOD_PPMD = 98,
  METHOD_AES = 99,
  EXTRA_AES = 0x9901,
  AES_VERSION = 0,
  AES_METHOD = 5,
  AES_SIZE = 7,
  AES_WITHOUT_CRC = 2,

  // The 12 bytes in front of a traditionally encrypted entry's data.
  ENCRYPTION_HEADER_SIZE = 12,
  // A spanned set's stream starts with the marker "PK\7\8" alone.
  SPAN_MARKER_SIZE = 4,
};

inline constexpr uint8_t LOCAL_SIGNATURE[4] = {'P', 'K', 3, 4};
inline constexpr uint8_t CENTRAL_SIGNATURE[4] = {'P', 'K', 1, 2};
inline constexpr uint8_t END_SIGNATURE[4] = {'P', 'K', 5, 6};
// Also the spanning marker.
inline constexpr uint8_t DESCRIPTOR_SIGNATURE[4] = {'P', 'K', 7, 8};
inline constexpr uint8_t ZIP64_LOCATOR_SIGNATURE[4] = {'P', 'K', 6, 7};
inline constexpr uint8_t ZIP64_END_SIGNATURE[4] = {'P', 'K', 6, 6};

// The program's structures are the same records without their signature.
static_assert(LOCAL_SIZE == SIGNATURE_SIZE + sizeof(LocalHeaderRecord), "local header");
static_assert(LOCAL_FLAGS == SIGNATURE_SIZE + offsetof(LocalHeaderRecord, flags), "local flags");
static_assert(LOCAL_CRC == SIGNATURE_SIZE + offsetof(LocalHeaderRecord, crc), "local CRC");
static_assert(LOCAL_NAME_LENGTH == SIGNATURE_SIZE + offsetof(LocalHeaderRecord, nameLength), "local name length");
static_assert(CENTRAL_SIZE == SIGNATURE_SIZE + sizeof(CentralHeaderRecord), "central header");
static_assert(CENTRAL_NAME_LENGTH == SIGNATURE_SIZE + offsetof(CentralHeaderRecord, nameLength), "central name length");
static_assert(CENTRAL_LOCAL_OFFSET == SIGNATURE_SIZE + offsetof(CentralHeaderRecord, localHeaderOffset),
              "central local offset");
static_assert(END_SIZE == SIGNATURE_SIZE + sizeof(EndRecordRecord), "end record");
static_assert(END_COMMENT_LENGTH == SIGNATURE_SIZE + offsetof(EndRecordRecord, commentLength), "end comment length");
static_assert(DESCRIPTOR_SIZE == static_cast<uint32_t>(DATA_DESCRIPTOR_SIZE), "data descriptor");
