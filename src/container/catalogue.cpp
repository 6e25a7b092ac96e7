// The packed message catalogue: texts 0..51 and the main dialog template,
// unpacked once at start-up into a block that lives until shutdown; and the
// password dialog template, unpacked on demand.
//
// Both streams are raw deflate, generated at build time by
// tools/pack-resources (build/generated/resources.cpp).
#include "container/container.h"
#include "decode/decode.h"
#include "errors/errors.h"

BYTE* MessageCatalogue;

enum {
  // The unpacked catalogue must end before these two guard bytes; output
  // that reaches them means the packed stream is not the one we built.
  GUARD_FIRST = CATALOGUE_BLOCK - 2,
  GUARD_SECOND = CATALOGUE_BLOCK - 1,
  GUARD_FIRST_VALUE = 0xDE,
  GUARD_SECOND_VALUE = 0xAD,
};

void UnpackCatalogue() { UnpackCatalogueStream(PackedCatalogue, PackedCatalogueSize); }

void UnpackCatalogueStream(const BYTE* packed, DWORD size) {
  BYTE* buffer = (BYTE*)LocalAlloc(LMEM_ZEROINIT, CATALOGUE_BLOCK);
  if (!buffer) ReportHeaderCorrupt();
  buffer[GUARD_FIRST] = GUARD_FIRST_VALUE;
  buffer[GUARD_SECOND] = GUARD_SECOND_VALUE;
  // The decoder's result is not consulted: a stream that stops early leaves
  // zeros. Its output is bounded by the buffer, so a damaged stream can
  // overwrite the guards but nothing beyond them.
  UnpackFromMemoryBounded(packed, size, buffer, CATALOGUE_BLOCK);
  if (buffer[GUARD_FIRST] != GUARD_FIRST_VALUE || buffer[GUARD_SECOND] != GUARD_SECOND_VALUE) {
    LocalFree(buffer);
    ReportHeaderCorrupt();
  }
  // Texts are stored in the OEM code page; the template after them is
  // binary and must not be converted. Texts 53 and up follow the template
  // unconverted: every text is 7-bit, where both code pages agree.
  OemToCharBuffA((LPCSTR)buffer, (LPSTR)buffer, CatalogueOffsets[MAIN_TEMPLATE]);
  BYTE* block = (BYTE*)GlobalLock(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, CATALOGUE_BLOCK));
  if (!block) {
    // Without the block every later MessageText would read through a null
    // pointer; end start-up the way a failed unpacking buffer does.
    LocalFree(buffer);
    ReportHeaderCorrupt();
  }
  for (int i = 0; i < CATALOGUE_BLOCK; i++) block[i] = buffer[i];
  MessageCatalogue = block;
  LocalFree(buffer);
}

char* MessageText(MessageId id) {
  return (char*)(MessageCatalogue + CatalogueOffsets[id]);
}

void UnpackPasswordTemplate(BYTE* out) {
  UnpackFromMemoryBounded(PackedPasswordTemplate, PackedPasswordTemplateSize, out, PASSWORD_TEMPLATE_BUFFER);
}
