// The configuration strings: five NUL-terminated strings back to back at
// stringsOffset, up to zipOffset.
#include "container/container.h"
#include "errors/errors.h"
#include "errors/format.h"
#include "extract/extract.h"
#include "startup/startup.h"

// Copies the string at p (ending at its NUL or at the block's end) into dst,
// cut to room bytes with its terminator; returns where the next one starts.
// dst may be null to skip the string.
static const char* TakeString(const char* p, const char* end, char* dst, int room) {
  int n = 0;
  for (; p < end && *p; p++)
    if (dst && n < room - 1) dst[n++] = *p;
  if (dst) dst[n] = 0;
  return p < end ? p + 1 : end;
}

// %NAME% in the default folder names a variable of the user's environment
// (%ProgramFiles%, %LOCALAPPDATA%), expanded only when the builder asked: in
// an older self-extractor a "%" is part of the folder's name. A name the
// system does not know stays as it is; a result that does not fit leaves the
// folder as stored.
static void ExpandDefaultFolder() {
  char expanded[PATH_BUFFER];
  DWORD length = ExpandEnvironmentStringsA(UnzipFolder, expanded, PATH_BUFFER);
  if (length && length <= PATH_BUFFER) CopyText(UnzipFolder, expanded, PATH_BUFFER);
}

void ReadSfxStrings() {
  const SfxHeaderRecord& h = SfxHeader();
  if (h.stringsOffset == 0) return;
  // A block that runs backwards or past the largest the builder writes
  // cannot be a real one.
  if (h.stringsOffset > h.zipOffset || h.zipOffset - h.stringsOffset > SFX_STRINGS_MAX)
    ReportHeaderCorrupt();
  int length = (int)(h.zipOffset - h.stringsOffset);
  if (SpannedSet) OpenVolume(1, TRUE);
  if (FileSeek(ArchiveFile, (LONG)h.stringsOffset, FILE_BEGIN) != (LONG)h.stringsOffset)
    ReportHeaderCorrupt();
  char block[SFX_STRINGS_MAX];
  if ((int)FileRead(ArchiveFile, block, (UINT)length) != length) ReportHeaderCorrupt();

  const char* end = block + length;
  const char* p = TakeString(block, end, UnzipFolder, PATH_BUFFER);
  if (h.flags & SFX_EXPAND_FOLDER) ExpandDefaultFolder();
  p = TakeString(p, end, nullptr, 0);
  if (p < end && *p) {
    StartupPrompt = (char*)LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, PROMPT_BUFFER);
    p = TakeString(p, end, StartupPrompt, StartupPrompt ? PROMPT_BUFFER : 0);
  } else {
    p = TakeString(p, end, nullptr, 0);
  }
  bool custom = (h.flags & SFX_CUSTOM_CAPTION) != 0;
  p = TakeString(p, end, custom ? Caption : nullptr, CAPTION_BUFFER);
  TakeString(p, end, InfoText, INFO_TEXT_BUFFER);
}
