// Progress reporting: how far a run is, and when the meter moves.
//
// The arithmetic lives here, built for both platforms; the window calls sit
// behind SendMeterPosition and RepaintMeter (meter_win.cpp, meter_host.cpp).
#include "ui/ui.h"
#include "container/container.h"
#include "extract/extract.h"

ProgressStateRecord ProgressState;

// The meter moves at most once per this many bytes written.
static const DWORD PROGRESS_STEP = 0x10000;
// A run whose end record lies at or beyond this offset shows the meter at
// once; a smaller one waits for the first tick of timer 69.
static const DWORD TIMER_THRESHOLD = 0x80000;

// bytesDone x 100 / totalSize. The product needs more than 32 bits once more
// than 42,949,672 bytes are done, so it is formed in 64 bits. A totalSize of
// 0 has no percentage: the meter then shows an empty bar.
WORD MeterPercent() {
  DWORD total = SfxHeader().totalSize;
  if (total == 0) return 0;
  unsigned long long scaled = (unsigned long long)ProgressState.bytesDone * 100u;
  return (WORD)(scaled / total);
}

void AdvanceProgress(DWORD count) {
  ProgressState.bytesDone += count;
  // Written as a difference, so the test stays right when the sum of
  // lastReported and the step would wrap.
  if (ProgressState.bytesDone - ProgressState.lastReported < PROGRESS_STEP) return;
  ProgressState.lastReported = ProgressState.bytesDone;
  if (ProgressState.meterVisible) SendMeterPosition(MeterPercent());
  RepaintMeter();
}

void RefreshMeter() {
  if (!ProgressState.meterVisible) return;
  SendMeterPosition(MeterPercent());
  RepaintMeter();
}

bool MeterTimerWanted() {
  return SfxHeader().endRecordOffset < TIMER_THRESHOLD && !(SfxHeader().flags & SFX_SPANNED);
}

// Once a third of the run is written, the meter is not worth showing any more.
bool MeterShownOnTick() {
  return Extracting && ProgressState.bytesDone < SfxHeader().totalSize / 3;
}
