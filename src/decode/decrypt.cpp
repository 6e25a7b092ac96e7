// The traditional ZIP cipher: three keys driven by the plain bytes, a
// keystream byte drawn from key 2, and the 12-byte header that checks the
// password.
#include "decode/decode.h"
#include "errors/errors.h"
#include "extract/extract.h"

CryptKeysRecord CryptKeys;
char* Password;

enum { ENCRYPTION_HEADER = 12 };

void InitKeys(const char* password) {
  CryptKeys.key0 = 0x12345678;
  CryptKeys.key1 = 0x23456789;
  CryptKeys.key2 = 0x34567890;
  for (const char* p = password; *p; p++) UpdateKeys((BYTE)*p);
}

void UpdateKeys(BYTE plain) {
  CryptKeys.key0 = CrcStep(CryptKeys.key0, plain);
  CryptKeys.key1 = (CryptKeys.key1 + (CryptKeys.key0 & 0xFF)) * 134775813u + 1;
  CryptKeys.key2 = CrcStep(CryptKeys.key2, (BYTE)(CryptKeys.key1 >> 24));
}

BYTE DecryptByte() {
  DWORD t = (CryptKeys.key2 & 0xFFFF) | 2;
  return (BYTE)(((t * (t ^ 1)) & 0xFFFF) >> 8);
}

// Deciphers in place; the keys advance over every byte, in order.
void DecryptInput(BYTE* bytes, int count) {
  for (int i = 0; i < count; i++) {
    BYTE plain = (BYTE)(bytes[i] ^ DecryptByte());
    UpdateKeys(plain);
    bytes[i] = plain;
  }
}

// The header is read straight from the archive, never through the byte
// source, and the keys it leaves behind go on to decipher the entry's data.
int VerifyEntryPassword() {
  if (!Password) return 0;
  BYTE header[ENCRYPTION_HEADER];
  ReadRecordPart(header, ENCRYPTION_HEADER, READ_ENCRYPTION_HEADER, READ_ENCRYPTION_HEADER);
  // A size below the header's own is damage; counting down to 0 keeps the
  // byte source from reading on into the records behind the entry.
  DWORD size = LocalEntryHeader.compressedSize;
  LocalEntryHeader.compressedSize = size > ENCRYPTION_HEADER ? size - ENCRYPTION_HEADER : 0;
  InitKeys(Password);
  DecryptInput(header, ENCRYPTION_HEADER);
  // With a data descriptor the CRC is not known when the header is written,
  // so the check byte comes from the modification time instead.
  BYTE check = HasDataDescriptor ? (BYTE)(LocalEntryHeader.time >> 8)
                                 : (BYTE)(LocalEntryHeader.crc >> 24);
  return header[ENCRYPTION_HEADER - 1] == check;
}
