// What happens in a run, typed: the engine raises an event where it shows a
// box (or would), so a caller decides from the event and never from a box's
// text or arguments. A box says the same thing to a person and is for
// display only.
//
// - a failure: the run or the start-up ends on a message box;
// - an entry read: the walker has read a local entry's header and name;
// - a disk wanted: a spanned set's volume is needed and the drive holds
//   another disk, so the program is about to ask for it.
//
// Windows: each Raise* is an inline function; a failure keeps the run's
// outcome for the exit code, the others have empty bodies, so the stub has
// no other byte of this layer.
// Host: platform/host/events_host.cpp records the last failure and hands
// every event to the listener set for it (platform/host/host.h).
#pragma once

#include "container/messages.h"
#include "extract/records.h"
#include "platform/win32.h"

// A failure that ends the run, or the start-up, with an error box.
struct FailureEvent {
  // The box's catalogue text; or, when fixedText is not null, the fixed
  // text of a box shown without the catalogue (header corrupt, out of
  // memory), and message then means nothing.
  MessageId message;
  const char* fixedText;
  int site;           // the read site of MSG_READ_ERROR (errors.h); 0 otherwise
  WORD disk;          // the disk of a spanned set in use (1 outside a set)
  const char* entry;  // the name of the entry the walker read last ("" before the first)
};

// The walker has read a local entry's header and its name (nameLength
// bytes, as stored), before anything is checked or made for it.
struct EntryReadEvent {
  const LocalHeaderRecord* header;
  const char* name;
};

// Disk `disk` of a spanned set is wanted while the drive holds a volume
// labelled with another number, `inDrive`.
struct DiskWantedEvent {
  WORD disk;
  WORD inDrive;
};

// The program keeps a failure's outcome for its exit code
// (startup/exit_code.cpp); on Windows that is all a failure does here.
void KeepFailureOutcome(MessageId message, const char* fixedText);

#ifdef _WIN32
inline void RaiseFailure(const FailureEvent& event) { KeepFailureOutcome(event.message, event.fixedText); }
inline void RaiseEntryRead(const EntryReadEvent&) {}
inline void RaiseDiskWanted(const DiskWantedEvent&) {}
#else
void RaiseFailure(const FailureEvent& event);
void RaiseEntryRead(const EntryReadEvent& event);
void RaiseDiskWanted(const DiskWantedEvent& event);
#endif
