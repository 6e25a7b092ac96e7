// Fatal errors: one box, then back to the recovery point in force.
#include "errors/errors.h"

#include "container/container.h"
#include "errors/format.h"
#include "extract/extract.h"
#include "startup/startup.h"
#include "ui/ui.h"
#include "platform/display.h"

RecoveryPoint* RecoveryInForce;
int AbortCode;
char* MessageBuffer;

const char ProgramCaption[] = "Ombrex Self-Extractor";
const char HeaderCorruptText[] =
    "Ombrex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";
const char NotEnoughMemoryText[] = "not enough memory";
const char NoMemoryForResourcesText[] = "no memory for resources";

void EnterRecoveryPoint(RecoveryPoint* rp) {
  rp->outer = RecoveryInForce;
  rp->endsProcess = 0;
  RecoveryInForce = rp;
}

void LeaveRecoveryPoint(RecoveryPoint* rp) { RecoveryInForce = rp->outer; }

void AbortToRecoveryPoint(int code) {
  AbortCode = code;
  RecoveryPoint* rp = RecoveryInForce;
  // Without a point to return to, or with system frames (the dialog's modal
  // loop) in between, the only clean way out is to end the process.
  if (!rp || rp->endsProcess) ExitProcess((UINT)ExitCode());
  RECOVERY_LONGJMP(rp->context);
  __builtin_unreachable();
}

static int SafeAnswer(UINT style) {
  // MB_OK, MB_OKCANCEL, MB_ABORTRETRYIGNORE, MB_YESNOCANCEL, MB_YESNO,
  // MB_RETRYCANCEL, MB_CANCELTRYCONTINUE, and an unused eighth.
  static const BYTE answers[8] = {IDOK, IDCANCEL, IDABORT, IDNO, IDNO, IDCANCEL, IDCANCEL, IDOK};
  return answers[style & 7];
}

// With NobodyToAsk no box is shown, and each question takes the answer that
// changes nothing (No, Cancel, Abort), by its set of buttons.
int ShowBox(HWND owner, const char* text, const char* caption, UINT style) {
  if (NobodyToAsk) return SafeAnswer(style);
  return MessageBoxA(owner, text, caption, style);
}

void ReportFatal(const char* text) {
  RaiseRunFailure(MessageId(), 0, text);
  ShowBox(MainDialog, text, ProgramCaption, MB_OK | MB_ICONERROR);
  AbortToRecoveryPoint(ABORT_FATAL);
}

void ReportHeaderCorrupt() { ReportFatal(HeaderCorruptText); }

void ComposeMessage(MessageId id, va_list args) {
  if (id != MSG_READ_ERROR) {
    FormatTextV(MessageBuffer, MESSAGE_BUFFER_SIZE, MessageText(id), args);
    return;
  }
  const char* path = va_arg(args, const char*);
  int code = va_arg(args, int);
  char site[16];
  FormatText(site, sizeof site, " <%d>", code);
  FormatText(MessageBuffer, MESSAGE_BUFFER_SIZE, MessageText(id), path);
  AppendText(MessageBuffer, site, MESSAGE_BUFFER_SIZE);
}

int Ask(MessageId id, UINT style, ...) {
  va_list args;
  va_start(args, style);
  int answer = ShowMessage(id, style, args);
  va_end(args);
  return answer;
}

void ReportMessage(int id, ...) {
  va_list args;
  va_start(args, id);
  // A read error's failure, which carries its site, is ReportReadError's.
  if (id != MSG_READ_ERROR) RaiseRunFailure((MessageId)id, 0, nullptr);
  ShowMessage((MessageId)id, MB_OK | MB_ICONERROR, args);
  va_end(args);
  AbortToRecoveryPoint(ABORT_FATAL);
}

// The read-error message with the own path and the read site.
void ReportReadError(int code) {
  RaiseRunFailure(MSG_READ_ERROR, code, nullptr);
  Report(MSG_READ_ERROR, OwnPath, code);
}

void AbortRun() { AbortToRecoveryPoint(ABORT_FATAL); }

void AbortAfterQuestion(MessageId question) {
  RaiseRunFailure(question, 0, nullptr);
  AbortRun();
}
