// Start-up, shutdown, command line and run modes.
#pragma once

#include "platform/win32.h"

extern HINSTANCE Instance;
extern HFONT EastAsianFont;
extern HCURSOR WaitCursor;
extern HCURSOR ArrowCursor;
extern HMODULE Shell32Module;
extern DWORD WindowsVersion;   // GetVersion at start-up

extern char* Caption;          // 65 bytes, fixed global memory
extern char* InfoText;         // 512 bytes, fixed global memory
extern char* StartupPrompt;    // 514 bytes of local memory, or null
extern char OwnPath[261];

extern int UnattendedMode;
extern int VersionAtLeast4;
// Built with SFX_EXIT_CODES and unattended: no box waits for a person.
extern int NobodyToAsk;

// Exit codes of a self-extractor built with SFX_EXIT_CODES, one per outcome
// (docs/container.md); without the bit the exit code is 0 on every path.
enum SfxExitCode {
  EXIT_ALL_WRITTEN = 0,      // every file written (also -info)
  EXIT_FILES_KEPT = 1,       // done, but existing files were kept, not replaced
  EXIT_DAMAGED = 2,          // the program or its archive is damaged or incomplete
  EXIT_ENTRY_FAILED = 3,     // an entry failed its CRC or could not be written
  EXIT_ABORTED = 4,          // aborted by the user, or closed without unzipping
  EXIT_PROMPT_DECLINED = 5,  // the start-up prompt was declined
  EXIT_PASSWORD = 6,         // no password, or a wrong one
  EXIT_DISK_MISSING = 7,     // a disk of a spanned set was not inserted
};
// The outcome so far: failure events set it (platform/events.h), the main
// dialog sets it from a run's result, a kept file from ConfirmOverwrite.
extern int ExitOutcome;
// ExitOutcome with SFX_EXIT_CODES, else 0.
int ExitCode();

// Splits the program name off a command line; returns the command tail.
char* SkipProgramName(char* line);

// The main routine: runs every start-up step, the main dialog and shutdown.
// Returns ExitCode(): 0 on every path unless the builder set SFX_EXIT_CODES.
int StubMain(HINSTANCE instance, HINSTANCE previous, char* tail, int show);

// Command line and run modes.
bool TailHasInfoSwitch(const char* tail);
void ShowInfoText();                    // InfoText in an MB_OK box, no owner
bool ApplyVersionRule(DWORD version);   // false: refuse (MSG_NEEDS_WIN32 shown)
bool AskStartupPrompt();                // false: the user declined
bool ParseSwitches(char* tail);         // false: an AUTO folder too long (MSG_BAD_FOLDER shown)

// Two start-up steps that the builder's test and extract commands also run
// (on the host), so they check a file exactly as the program does.
// Caption, InfoText and MessageBuffer: fixed global memory for the process.
void AllocateStringBuffers();
// Opens OwnPath as ArchiveFile and prepares the container: signatures, CRC
// table, stub CRC check, buffers, message catalogue, strings, end-record
// probe. Failures go to the recovery point in force.
void OpenContainer();

// Releases what start-up acquired.
void Shutdown();
