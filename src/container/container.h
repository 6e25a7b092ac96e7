// The self-extractor container: the configuration header in the stub's
// initialised data, the configuration strings and the ZIP archive that the
// builder appends in the last PE section, the checks that the file is whole,
// and the packed message catalogue.
#pragma once

#include "container/messages.h"  // generated from messages.txt: enum MessageId
#include "platform/files.h"

#pragma pack(push, 1)
// 60 bytes inside the stub's initialised data; the builder finds it by its
// magic and fills it after linking. All fields little-endian.
struct SfxHeaderRecord {
  BYTE magic[8];            // "QVR" 01 "sfx" 02
  DWORD stubCrc;            // CRC-32 of the stub region; 0: no check
  DWORD zipOffset;          // first byte of the ZIP archive
  DWORD stringsOffset;      // configuration strings; 0: none stored
  DWORD endRecordOffset;    // end-of-central-directory record; 0: no probe
  DWORD totalSize;          // sum of uncompressed sizes (100 % of the meter)
  DWORD flags;              // SfxFlags
  DWORD reserved32;
  DWORD reserved36;
  WORD reserved40;
  WORD completeMarker;      // 0: the builder did not finish the file
  DWORD reserved44;
  DWORD reserved48;
  WORD reserved52;
  DWORD expectedEntryPoint; // AddressOfEntryPoint of the finished file
  WORD reserved58;
};
#pragma pack(pop)
static_assert(sizeof(SfxHeaderRecord) == 60, "the header is 60 bytes");
static_assert(offsetof(SfxHeaderRecord, completeMarker) == 42, "completeMarker at 42");
static_assert(offsetof(SfxHeaderRecord, expectedEntryPoint) == 54, "entry point at 54");

// SfxFlags: bits not listed here are ignored.
enum SfxFlags : DWORD {
  SFX_OVERWRITE = 0x00000002,
  SFX_CUSTOM_CAPTION = 0x00000010,
  SFX_ASK_PASSWORD = 0x00000100,
  SFX_AUTO_UNZIP = 0x00000200,
  SFX_CRC_SKIPS_HEADERS = 0x00000800,
  SFX_SPANNED = 0x00001000,
  SFX_SPANNED_EXE = 0x00008000,
  SFX_CAPTION_AS_TITLE = 0x00040000,
  SFX_PROMPT_CHOICE = 0x00080000,
  SFX_PROMPT_OKCANCEL = 0x00100000,
  // Bits of this builder's own, beyond the original set (docs/container.md).
  // A self-extractor built without them behaves as before.
  SFX_UTF8_NAMES = 0x01000000,    // names flagged UTF-8 (bit 11) are honoured
  SFX_EXIT_CODES = 0x02000000,    // an exit code per outcome; /AUTO never waits
  SFX_EXPAND_FOLDER = 0x04000000, // %NAME% in DefaultFolder is expanded
};

// The header as the program reads it. The builder patches the file after
// linking, so the compiler must never see the link-time contents: every read
// goes through a pointer whose target it cannot know.
const SfxHeaderRecord& SfxHeader();
// Writable view for the host build, where no loader places the header: host
// tests stage one, and the builder's test and extract commands load a file's.
SfxHeaderRecord& SfxHeaderForTests();

// Limits of the configuration strings.
enum {
  SFX_STRINGS_MAX = 1256,
  PATH_BUFFER = 261,        // 260 characters and a zero
  CAPTION_BUFFER = 65,
  INFO_TEXT_BUFFER = 512,
  PROMPT_BUFFER = 514,
};

// Spanned-set flags, copied from the header at start-up.
extern int SpannedSet;
extern int SpannedExe;

// Reads DefaultFolder, StartupPrompt, Caption and InfoText.
void ReadSfxStrings();

// ZIP record signatures, assembled at run time so that none occurs in the
// stub's file (only the last three bytes of each are stored).
enum { SIG_LOCAL, SIG_CENTRAL, SIG_END, SIG_SPANNED_ONE, SIG_DESCRIPTOR, SIG_COUNT };
extern BYTE RecordSignatures[SIG_COUNT][4];
void AssembleSignatures();
bool SignatureIs(const BYTE* bytes, int which);

// Integrity checks, each at its own start-up step.
void CheckStubCrc();     // ReportHeaderCorrupt on failure
void ProbeEndRecord();   // Report(MSG_DAMAGED) on failure
bool CheckEntryPoint();  // false on any failure; start-up shows MSG_DAMAGED
bool IsComplete();       // completeMarker != 0

// Message catalogue: texts 0..51, the main dialog template as entry 52
// (MAIN_TEMPLATE), and texts 53..54 after it; MessageId names each entry.
enum { CATALOGUE_ENTRIES = 55, CATALOGUE_BLOCK = 5619,
       TEMPLATE_COPY = 1024, PASSWORD_TEMPLATE_BUFFER = 600 };
extern BYTE* MessageCatalogue;
void UnpackCatalogue();
// UnpackCatalogue's work on a given stream, so host tests can feed it
// damaged ones.
void UnpackCatalogueStream(const BYTE* packed, DWORD size);
char* MessageText(MessageId id);
// Unpacks the password dialog template into out, PASSWORD_TEMPLATE_BUFFER
// zero-filled bytes (MemoryMode protocol; never writes past them).
void UnpackPasswordTemplate(BYTE* out);

// Generated at build time from the readable sources (tools/pack-resources).
extern const DWORD CatalogueOffsets[CATALOGUE_ENTRIES];
extern const BYTE PackedCatalogue[];
extern const DWORD PackedCatalogueSize;
extern const BYTE PackedPasswordTemplate[];
extern const DWORD PackedPasswordTemplateSize;
