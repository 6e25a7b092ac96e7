// The engine's events on the host (platform/events.h): the last failure is
// kept (and its outcome, as the program keeps it for its exit code), and
// each event goes to its listener when one is set.
#include "platform/host/host.h"

HostFailure HostLastFailure;
HostEventListeners HostEvents;

void HostResetEvents() {
  HostLastFailure = HostFailure();
  HostEvents = HostEventListeners();
}

void RaiseFailure(const FailureEvent& event) {
  HostLastFailure.raised = true;
  HostLastFailure.message = event.message;
  HostLastFailure.fixedText = event.fixedText != nullptr;
  HostLastFailure.site = event.site;
  HostLastFailure.disk = event.disk;
  HostLastFailure.entry = event.entry ? event.entry : "";
  KeepFailureOutcome(event.message, event.fixedText);
  if (HostEvents.failure) HostEvents.failure(event);
}

void RaiseEntryRead(const EntryReadEvent& event) {
  if (HostEvents.entryRead) HostEvents.entryRead(event);
}

void RaiseDiskWanted(const DiskWantedEvent& event) {
  if (HostEvents.diskWanted) HostEvents.diskWanted(event);
}
