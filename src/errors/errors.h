// Fatal errors and the abort path.
//
// A failure the program cannot continue from is shown once in a message box;
// control then returns to the recovery point in force with an abort code.
// Two kinds of recovery point exist: the one start-up establishes before it
// opens the container, and the one each extraction run establishes for its
// duration. They nest; the innermost one is in force.
#pragma once

#include <stdarg.h>

#include "container/messages.h"
#include "platform/win32.h"

#ifdef _WIN32
// No C runtime in the stub: GCC's builtin non-local jump needs none.
typedef void* RecoveryContext[5];
#define RECOVERY_SETJMP(ctx) __builtin_setjmp(ctx)
#define RECOVERY_LONGJMP(ctx) __builtin_longjmp(ctx, 1)
#else
// The host build uses the C library's jump, which the sanitizers understand.
#include <setjmp.h>
typedef jmp_buf RecoveryContext;
#define RECOVERY_SETJMP(ctx) setjmp(ctx)
#define RECOVERY_LONGJMP(ctx) longjmp(ctx, 1)
#endif

struct RecoveryPoint {
  RecoveryContext context;
  RecoveryPoint* outer;  // the point that was in force before this one
  // Set while an abort here cannot jump: the start-up point while the main
  // dialog's modal loop (system frames) lies between it and the failure.
  // An abort then ends the process with exit code 0 instead.
  int endsProcess;
};

// Abort codes delivered to a recovery point.
enum { ABORT_CANCELLED = 1, ABORT_FATAL = 2 };

extern RecoveryPoint* RecoveryInForce;
extern int AbortCode;

// Composition buffer for messages with arguments (fixed global memory).
enum { MESSAGE_BUFFER_SIZE = 500 };
extern char* MessageBuffer;

extern const char ProgramCaption[];      // caption of every message box
extern const char HeaderCorruptText[];   // needed before the catalogue exists
extern const char NotEnoughMemoryText[];
extern const char NoMemoryForResourcesText[];

// Makes rp the point in force and records the context. Evaluates to 0 when
// established and to the abort code (1 or 2) when an abort comes back.
// Must be used in the function whose frame the point belongs to.
#define ESTABLISH_RECOVERY_POINT(rp) \
  (EnterRecoveryPoint(&(rp)), RECOVERY_SETJMP((rp).context) ? AbortCode : 0)

void EnterRecoveryPoint(RecoveryPoint* rp);
// Restores the point that was in force before rp.
void LeaveRecoveryPoint(RecoveryPoint* rp);

[[noreturn]] void AbortToRecoveryPoint(int code);

// The boxes of the catalogue's texts, by name. The text of id is formatted
// into MessageBuffer with the arguments its conversions take; a read error
// (MSG_READ_ERROR) takes its read site after the path and shows it as
// " <site>" after the text. Ask returns the answer (IDOK, IDYES, ...);
// Report shows an error box, then aborts to the recovery point in force.
int Ask(MessageId id, UINT style, ...);
// Report's body takes the id as an int: va_start must follow a parameter
// that does not undergo promotion, and an enum does. The inline template
// keeps the callers naming a MessageId and costs no byte.
[[noreturn]] void ReportMessage(int id, ...);
template <typename... Args>
[[noreturn]] inline void Report(MessageId id, Args... args) {
  ReportMessage(id, args...);
}
void ComposeMessage(MessageId id, va_list args);
// The platform's half of both, ShowMessage, is platform/display.h's.

// MessageBoxA for every box of the program (Ask's and Report's too, on
// Windows), unless nobody is to be asked (NobodyToAsk, startup.h): then it
// shows nothing and takes the answer that changes nothing (No, Cancel,
// Abort; OK for a message).
int ShowBox(HWND owner, const char* text, const char* caption, UINT style);

// A box with a fixed text (the few shown before the catalogue exists).
[[noreturn]] void ReportFatal(const char* text);
[[noreturn]] void ReportHeaderCorrupt();
[[noreturn]] void ReportReadError(int code);
[[noreturn]] void AbortRun();
// The run ends on the user's answer to a question (a disk not inserted, the
// abort question confirmed): a failure event names the question, and no
// further box is shown.
[[noreturn]] void AbortAfterQuestion(MessageId question);

// Read sites of ReportReadError.
enum {
  READ_ENTRY_NAME = 1,
  READ_ENTRY_DATA = 2,
  READ_LOCAL_HEADER_NEXT_DISK = 3,
  READ_LOCAL_HEADER = 4,
  READ_CENTRAL_HEADER = 6,
  READ_END_RECORD = 7,
  READ_SIGNATURE_NEXT_DISK = 8,
  READ_SIGNATURE = 9,
  READ_ENCRYPTION_HEADER = 14,
};
