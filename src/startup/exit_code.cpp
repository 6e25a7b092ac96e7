// The exit code of a self-extractor built with SFX_EXIT_CODES: one code per
// outcome, for a deployment tool that runs it unattended. Without the bit
// the exit code is 0 on every path.
#include "startup/startup.h"
#include "container/container.h"
#include "platform/events.h"

int ExitOutcome;

// The outcome of each catalogue message a failure event can name: the
// program's damage, a password, a disk, the user's abort; any other message
// is about an entry or the folder that could not be written.
struct OutcomeTable {
  BYTE of[CATALOGUE_ENTRIES];
};
static constexpr OutcomeTable MakeOutcomeTable() {
  OutcomeTable t{};
  for (BYTE& outcome : t.of) outcome = EXIT_ENTRY_FAILED;
  const MessageId damage[] = {MSG_INCOMPLETE, MSG_DAMAGED,  MSG_READ_ERROR,
                              MSG_INVALID_HEADER, MSG_IO_ERROR, MSG_NAME_TOO_LONG};
  for (MessageId id : damage) t.of[id] = EXIT_DAMAGED;
  t.of[MSG_NO_PASSWORD] = t.of[MSG_WRONG_PASSWORD] = EXIT_PASSWORD;
  t.of[MSG_INSERT_DISK] = t.of[MSG_WRONG_DISK] = EXIT_DISK_MISSING;
  // Questions that end the run when declined are failures too.
  t.of[MSG_ABORT_QUESTION] = t.of[MSG_OVERWRITE_QUESTION] = EXIT_ABORTED;
  return t;
}
static constexpr OutcomeTable Outcomes = MakeOutcomeTable();

// A fixed text is the header-corrupt or an out-of-memory box, or the
// start-up prompt's own text when it was declined.
void KeepFailureOutcome(MessageId message, const char* fixedText) {
  if (fixedText)
    ExitOutcome = fixedText == StartupPrompt ? EXIT_PROMPT_DECLINED : EXIT_DAMAGED;
  else
    ExitOutcome = Outcomes.of[message];
}

int ExitCode() { return (SfxHeader().flags & SFX_EXIT_CODES) ? ExitOutcome : 0; }
