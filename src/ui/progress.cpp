// Progress reporting: how far a run is, and when the meter moves.
//
// The arithmetic lives here, built for both platforms; the window calls sit
// behind SendMeterPosition (platform/display.h).
#include "ui/ui.h"
#include "container/container.h"
#include "extract/extract.h"
#include "platform/display.h"

ProgressStateRecord ProgressState;

// The meter moves at most once per this many bytes written.
static const DWORD PROGRESS_STEP = 0x10000;
// A run whose end record lies at or beyond this offset shows the meter at
// once; a smaller one waits for the first tick of timer 69.
static const DWORD TIMER_THRESHOLD = 0x80000;

// bytesDone x 100 / totalSize. The product needs more than 32 bits once more
// than 42,949,672 bytes are done, and a division of 64 bits would bring the
// compiler's support routines (and their unwind tables) into the 32-bit
// stub. So: the whole multiples of totalSize in 32 bits, then the hundredths
// of the rest, below 100, one bit at a time against totalSize shifted. A
// totalSize of 0 has no percentage: the meter then shows an empty bar.
WORD MeterPercent() {
  DWORD total = SfxHeader().totalSize;
  if (total == 0) return 0;
  DWORD done = ProgressState.bytesDone;
  unsigned long long rest = (unsigned long long)(done % total) * 100u;
  DWORD hundredths = 0;
  for (int bit = 6; bit >= 0; bit--) {
    unsigned long long step = (unsigned long long)total << bit;
    if (rest >= step) {
      rest -= step;
      hundredths |= 1u << bit;
    }
  }
  return (WORD)(done / total * 100u + hundredths);
}

// The meter's picture is its position and the current entry's name. The run
// sends METER_SETPOS, on which the meter repaints itself at once, only when
// one of the two has changed since the run last sent it; a paint of the same
// picture is dear on some systems and shows nothing new. The rest of the
// dialog is painted by the message pump after the write that follows.
static void ShowProgress() {
  WORD position = MeterPercent();
  DWORD entry = EntriesDone + 1;
  if (position == ProgressState.shownPosition && entry == ProgressState.shownEntry) return;
  ProgressState.shownPosition = position;
  ProgressState.shownEntry = entry;
  SendMeterPosition(position);
}

void AdvanceProgress(DWORD count) {
  ProgressState.bytesDone += count;
  // Written as a difference, so the test stays right when the sum of
  // lastReported and the step would wrap.
  if (ProgressState.bytesDone - ProgressState.lastReported < PROGRESS_STEP) return;
  ProgressState.lastReported = ProgressState.bytesDone;
  if (ProgressState.meterVisible) ShowProgress();
}

void RefreshMeter() {
  if (!ProgressState.meterVisible) return;
  ProgressState.shownEntry = 0;   // the question names the entry: repaint in any case
  ShowProgress();
  // After "No" the next entry has the same number as the one asked about;
  // the caption must not go on naming the declined entry (ShowMeterEntry).
  ProgressState.shownEntry = 0;
}

void ShowMeterEntry() {
  // Only a caption that no entry has been shown in since the run began or
  // since a question: once per entry would repaint the meter for every
  // small file.
  if (ProgressState.shownEntry == 0) ShowProgress();
}

bool MeterTimerWanted() {
  return SfxHeader().endRecordOffset < TIMER_THRESHOLD && !(SfxHeader().flags & SFX_SPANNED);
}

// Once a third of the run is written, the meter is not worth showing any more.
bool MeterShownOnTick() {
  return Extracting && ProgressState.bytesDone < SfxHeader().totalSize / 3;
}
