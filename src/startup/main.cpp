// The main routine: every start-up step in its fixed order, the main dialog,
// then shutdown. The exit code is 0 on every path, unless the builder asked
// for one per outcome (SFX_EXIT_CODES, startup/exit_code.cpp).
#include "container/container.h"
#include "decode/decode.h"
#include "errors/errors.h"
#include "errors/format.h"
#include "extract/extract.h"
#include "startup/startup.h"
#include "startup/steps.h"
#include "ui/ui.h"
#include "platform/display.h"

HINSTANCE Instance;
HFONT EastAsianFont;
HCURSOR WaitCursor;
HCURSOR ArrowCursor;
HMODULE Shell32Module;
DWORD WindowsVersion;
char* Caption;
char* InfoText;
char* StartupPrompt;
char OwnPath[261];
int UnattendedMode;
int NobodyToAsk;
int VersionAtLeast4;

// Used when a small process-lifetime block cannot be had, so that no later
// step ever writes through a null pointer.
static char FallbackCaption[CAPTION_BUFFER];
static char FallbackInfoText[INFO_TEXT_BUFFER];
static char FallbackMessageBuffer[MESSAGE_BUFFER_SIZE];

// Fixed, zero-filled global memory, locked once for the whole process.
static char* AllocateFixed(DWORD size, char* fallback) {
  HGLOBAL handle = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
  char* p = handle ? (char*)GlobalLock(handle) : nullptr;
  return p ? p : fallback;
}

static void ReleaseFixed(char* p, char* fallback) {
  if (!p || p == fallback) return;
  HGLOBAL handle = GlobalHandle(p);
  GlobalUnlock(handle);
  GlobalFree(handle);
}

// Makes the executable's folder current: relative paths and the folder
// text "." then mean that folder.
static void EnterOwnFolder(HINSTANCE instance) {
  char path[512];
  DWORD length = GetModuleFileNameA(instance, path, sizeof path);
  if (length == 0) return;
  if (length >= sizeof path) length = sizeof path - 1;
  path[length] = 0;
  // Character by character: in the double-byte code pages a name's second
  // byte may be "\\" (Shift-JIS 0x83 0x5C), which is no separator.
  char* base = (char*)BaseName(path);
  if (base == path) return;
  base[-1] = 0;
  SetCurrentDirectoryA(path);
}

static void LoadShellEntryPoints() {
  Shell32Module = LoadLibraryA("Shell32.dll");
  if (!Shell32Module) return;
  SHBrowseForFolder = (ShBrowseForFolderProc)(void*)GetProcAddress(Shell32Module, "SHBrowseForFolder");
  SHGetMalloc = (ShGetMallocProc)(void*)GetProcAddress(Shell32Module, "SHGetMalloc");
  SHGetPathFromIDList =
      (ShGetPathFromIdListProc)(void*)GetProcAddress(Shell32Module, "SHGetPathFromIDList");
}

// Opens the own file and prepares the container: signatures, CRC table,
// stub check, buffers, catalogue, the first disk of a spanned set, the
// strings. Every failure here returns to the start-up recovery point.
void OpenContainer() {
  AssembleSignatures();
  BuildCrcTable();
  ArchiveFile = FileOpenToRead(OwnPath, false);
  if (ArchiveFile == HFILE_ERROR) {
    ArchiveFile = 0;
    ReportHeaderCorrupt();
  }
  if (SfxHeader().stubCrc != 0) CheckStubCrc();
  SpannedSet = (SfxHeader().flags & SFX_SPANNED) != 0;
  SpannedExe = (SfxHeader().flags & SFX_SPANNED_EXE) != 0;
  SlidingWindow = (BYTE*)LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, WINDOW_BUFFER);
  ByteSource.buffer = (BYTE*)LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, IO_BUFFER);
  OutputSink.buffer = (BYTE*)LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, IO_BUFFER);
  if (!SlidingWindow || !ByteSource.buffer || !OutputSink.buffer) ReportHeaderCorrupt();
  UnpackCatalogue();
  if (SpannedSet) OpenVolume(1, TRUE);
  ReadSfxStrings();
  if (!SpannedSet && SfxHeader().endRecordOffset != 0) ProbeEndRecord();
}

// The checks and questions after the container is open. False when the program is to end
// without the dialog (the box, if any, has been shown).
static bool DecideRunMode(char* tail) {
  if (!CheckEntryPoint()) {
    RaiseRunFailure(MSG_DAMAGED, 0, nullptr);
    Ask(MSG_DAMAGED, MB_OK | MB_ICONERROR);
    return false;
  }
  if (TailHasInfoSwitch(tail)) {
    ShowInfoText();
    return false;
  }
  if (!ApplyVersionRule(WindowsVersion)) return false;
  // With exit codes an unattended run is known before anything can ask: the
  // switches come before the completeness test and the start-up prompt.
  // Without, the prompt is asked before the switches are read, as it always was.
  UnattendedMode = (SfxHeader().flags & SFX_AUTO_UNZIP) != 0;
  bool switchesFirst = (SfxHeader().flags & SFX_EXIT_CODES) != 0;
  if (switchesFirst) {
    // Set while the switches are read: an AUTO folder too long is refused
    // without a box (the refusal comes only after AUTO).
    NobodyToAsk = 1;
    if (!ParseSwitches(tail)) return false;
    NobodyToAsk = UnattendedMode;
  }
  if (!IsComplete()) {
    RaiseRunFailure(MSG_INCOMPLETE, 0, nullptr);
    Ask(MSG_INCOMPLETE, MB_OK | MB_ICONERROR);
    return false;
  }
  OverwriteWithoutPrompt = (SfxHeader().flags & SFX_OVERWRITE) != 0;
  Encrypted = (SfxHeader().flags & SFX_ASK_PASSWORD) != 0;
  RegisterMeterClass(Instance);
  if (StartupPrompt && !AskStartupPrompt()) return false;
  return switchesFirst || ParseSwitches(tail);
}

void AllocateStringBuffers() {
  Caption = AllocateFixed(CAPTION_BUFFER, FallbackCaption);
  InfoText = AllocateFixed(INFO_TEXT_BUFFER, FallbackInfoText);
  MessageBuffer = AllocateFixed(MESSAGE_BUFFER_SIZE, FallbackMessageBuffer);
}

int StubMain(HINSTANCE instance, HINSTANCE, char* tail, int) {
  CreateEastAsianFont();
  LoadCursors();
  EnterOwnFolder(instance);
  Instance = instance;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  WindowsVersion = GetVersion();
  LoadShellEntryPoints();
  AllocateStringBuffers();
  GetModuleFileNameA(instance, OwnPath, sizeof OwnPath);
  OwnPath[sizeof OwnPath - 1] = 0;
  UseLongFileName(OwnPath);

  RecoveryPoint startup;
  if (ESTABLISH_RECOVERY_POINT(startup)) {
    LeaveRecoveryPoint(&startup);
    return ExitCode();
  }
  OpenContainer();
  if (DecideRunMode(tail)) {
    // From here a fatal error outside a run happens inside the dialog's
    // modal loop, whose system frames a jump must not cross.
    startup.endsProcess = 1;
    // A dialog closed before any run ends unzipping nothing.
    ExitOutcome = EXIT_ABORTED;
    RunMainDialog();
    Shutdown();
  }
  LeaveRecoveryPoint(&startup);
  return ExitCode();
}

void Shutdown() {
  if (SlidingWindow) LocalFree(SlidingWindow);
  if (ByteSource.buffer) LocalFree(ByteSource.buffer);
  if (OutputSink.buffer) LocalFree(OutputSink.buffer);
  SlidingWindow = ByteSource.buffer = OutputSink.buffer = nullptr;
  if (ArchiveFile) FileClose(ArchiveFile);
  ArchiveFile = 0;
  if (OutputFile) FileClose(OutputFile);
  OutputFile = 0;
  ReleaseFixed(Caption, FallbackCaption);
  ReleaseFixed(InfoText, FallbackInfoText);
  ReleaseFixed(MessageBuffer, FallbackMessageBuffer);
  Caption = InfoText = MessageBuffer = nullptr;
  ReleaseFixed((char*)MessageCatalogue, nullptr);
  MessageCatalogue = nullptr;
  if (StartupPrompt) LocalFree(StartupPrompt);
  StartupPrompt = nullptr;
  if (Shell32Module) FreeLibrary(Shell32Module);
  Shell32Module = nullptr;
}
