// Fatal errors: one box, then back to the recovery point in force.
#include "errors/errors.h"

#include "container/container.h"
#include "errors/format.h"
#include "startup/startup.h"
#include "ui/ui.h"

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
  if (!rp || rp->endsProcess) ExitProcess(0);
  RECOVERY_LONGJMP(rp->context);
  __builtin_unreachable();
}

void ReportFatal(const char* text) {
  MessageBoxA(MainDialog, text, ProgramCaption, MB_OK | MB_ICONERROR);
  AbortToRecoveryPoint(ABORT_FATAL);
}

void ReportHeaderCorrupt() { ReportFatal(HeaderCorruptText); }

// Message 36 with the own path, then " <code>" naming the read site.
void ReportReadError(int code) {
  char site[16];
  FormatText(site, sizeof site, " <%d>", code);
  FormatText(MessageBuffer, MESSAGE_BUFFER_SIZE, MessageText(36), OwnPath);
  AppendText(MessageBuffer, site, MESSAGE_BUFFER_SIZE);
  ReportFatal(MessageBuffer);
}

void AbortRun() { AbortToRecoveryPoint(ABORT_FATAL); }

bool AskOkCancel(const char* text) {
  return MessageBoxA(MainDialog, text, ProgramCaption, MB_OKCANCEL) == IDOK;
}
