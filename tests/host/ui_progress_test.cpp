// Progress reporting: the meter percentage without 32-bit overflow, the
// 64 KiB step at which the meter moves, and the rules that decide whether
// the meter is shown at all.
#include "ui_test_support.h"

namespace {

using ProgressTest = UiTest;

struct PercentCase {
  DWORD bytesDone;
  DWORD totalSize;
  WORD percent;
};

const PercentCase PercentCases[] = {
    {0, 100, 0},
    {50, 100, 50},
    {65536, 131072, 50},
    {42949672, 42949672, 100},      // the last count whose x 100 fits 32 bits
    {42949673, 100000000, 42},      // x 100 needs 33 bits
    {3000000000u, 4000000000u, 75},
    {0xFFFFFFFFu, 0xFFFFFFFFu, 100},
    {0xFFFFFFFEu, 0xFFFFFFFFu, 99},   // the hundredths of a remainder just below the total
    {4000000000u, 0xFFFFFFFFu, 93},
    {250, 100, 250},                // whole multiples and no remainder
    {150, 100, 150},                // past the total: passed on unclamped
    {0xFFFFFFFFu, 1, 0xFF9C},       // low 16 bits of 429,496,729,500
    {12345, 0, 0},                  // no total: an empty bar, no division
};

TEST_F(ProgressTest, MeterPercentTable) {
  for (const PercentCase& c : PercentCases) {
    ProgressState.bytesDone = c.bytesDone;
    SfxHeaderForTests().totalSize = c.totalSize;
    EXPECT_EQ(MeterPercent(), c.percent) << c.bytesDone << " of " << c.totalSize;
  }
}

// 32 flushes of 2048 bytes make the 64 KiB step: the 32nd moves a visible
// meter to 50 % of 131,072 bytes, the 64th to 100 %.
TEST_F(ProgressTest, TheThirtySecondFlushMovesAVisibleMeter) {
  SfxHeaderForTests().totalSize = 131072;
  ProgressState.meterVisible = 1;
  for (int flush = 1; flush <= 31; ++flush) AdvanceProgress(2048);
  EXPECT_EQ(HostMeterLog.positionsSent, 0);
  AdvanceProgress(2048);
  EXPECT_EQ(HostMeterLog.positionsSent, 1);
  EXPECT_EQ(HostMeterLog.lastPosition, 50);
  EXPECT_EQ(ProgressState.lastReported, 65536u);
  for (int flush = 33; flush <= 64; ++flush) AdvanceProgress(2048);
  EXPECT_EQ(HostMeterLog.positionsSent, 2);
  EXPECT_EQ(HostMeterLog.lastPosition, 100);
  EXPECT_EQ(ProgressState.bytesDone, 131072u);
}

// A hidden meter is not moved; the dialog is painted by the message pump.
TEST_F(ProgressTest, AHiddenMeterIsNotMoved) {
  SfxHeaderForTests().totalSize = 131072;
  for (int flush = 1; flush <= 32; ++flush) AdvanceProgress(2048);
  EXPECT_EQ(HostMeterLog.positionsSent, 0);
  EXPECT_EQ(ProgressState.lastReported, 65536u) << "the step is taken all the same";
}

// The meter is sent its position only when the picture changes: a new
// percentage, or a new entry whose name the caption shows. 100 MB of one
// entry make 1,600 steps of 64 KiB but only 101 pictures.
TEST_F(ProgressTest, TheSamePictureIsNotSentAgain) {
  SfxHeaderForTests().totalSize = 100 * 1024 * 1024;
  ProgressState.meterVisible = 1;
  int steps = 0;
  for (DWORD done = 0; done < 100u * 1024 * 1024; done += 2048) {
    DWORD before = ProgressState.lastReported;
    AdvanceProgress(2048);
    if (ProgressState.lastReported != before) ++steps;
  }
  EXPECT_EQ(steps, 1600);
  EXPECT_EQ(HostMeterLog.positionsSent, 101) << "0 % with the entry's name, then 1 to 100";
  EXPECT_EQ(HostMeterLog.lastPosition, 100);

  // Same percentage, next entry: its name is new, so the meter is sent again
  // (once per entry, not once per step).
  SfxHeaderForTests().totalSize = 0xFFFFFFFFu;
  ProgressState = ProgressStateRecord{};
  ProgressState.meterVisible = 1;
  HostMeterLog = HostMeterLogRecord{};
  const DWORD entryOfStep[] = {0, 0, 1, 1, 1, 2, 5, 5};
  for (DWORD entry : entryOfStep) {
    EntriesDone = entry;
    for (int flush = 0; flush < 32; ++flush) AdvanceProgress(2048);
  }
  EXPECT_EQ(HostMeterLog.positionsSent, 4);
  EXPECT_EQ(HostMeterLog.lastPosition, 0);
  EntriesDone = 0;
}

TEST_F(ProgressTest, LessThanOneStepNeverMovesTheMeter) {
  SfxHeaderForTests().totalSize = 70000;
  ProgressState.meterVisible = 1;
  for (int flush = 0; flush < 31; ++flush) AdvanceProgress(2048);
  EXPECT_EQ(HostMeterLog.positionsSent, 0);
}

TEST_F(ProgressTest, ZeroTotalSizeShowsAnEmptyBar) {
  SfxHeaderForTests().totalSize = 0;
  ProgressState.meterVisible = 1;
  for (int flush = 0; flush < 96; ++flush) AdvanceProgress(2048);
  EXPECT_EQ(HostMeterLog.positionsSent, 1) << "the entry's name once; the bar stays empty";
  EXPECT_EQ(HostMeterLog.lastPosition, 0);
}

// The step test must not be fooled when lastReported + 64 KiB passes 2^32.
TEST_F(ProgressTest, StepTestNearTheTopOfTheCounter) {
  SfxHeaderForTests().totalSize = 0xFFFFFFFFu;
  ProgressState.meterVisible = 1;
  ProgressState.bytesDone = 0xFFFF8000u;
  ProgressState.lastReported = 0xFFFF8000u;
  AdvanceProgress(2048);
  EXPECT_EQ(HostMeterLog.positionsSent, 0) << "only 2 KiB since the last step";
}

TEST_F(ProgressTest, RefreshMeterMovesOnlyAVisibleMeter) {
  SfxHeaderForTests().totalSize = 1000;
  ProgressState.bytesDone = 250;
  RefreshMeter();
  EXPECT_EQ(HostMeterLog.positionsSent, 0);
  ProgressState.meterVisible = 1;
  RefreshMeter();
  EXPECT_EQ(HostMeterLog.positionsSent, 1);
  EXPECT_EQ(HostMeterLog.lastPosition, 25);
  RefreshMeter();
  EXPECT_EQ(HostMeterLog.positionsSent, 2) << "before every question, also with the same picture";
}

// After "No" at an overwrite question the next entry has the same number as
// the declined one; the caption names it all the same once it is unzipped,
// and is not repainted again for that entry or the next.
TEST_F(ProgressTest, TheCaptionLeavesTheDeclinedEntry) {
  SfxHeaderForTests().totalSize = 1000;
  ProgressState.meterVisible = 1;
  EntriesDone = 3;
  CopyText(DisplayPath, "C:\\OUT\\declined.txt", sizeof DisplayPath);
  RefreshMeter();
  EXPECT_STREQ(HostMeterLog.lastCaption, "Unzipping declined.txt");
  CopyText(DisplayPath, "C:\\OUT\\next.txt", sizeof DisplayPath);
  ShowEntryName();
  EXPECT_EQ(HostMeterLog.positionsSent, 2);
  EXPECT_STREQ(HostMeterLog.lastCaption, "Unzipping next.txt");
  EntriesDone = 4;
  CopyText(DisplayPath, "C:\\OUT\\small.txt", sizeof DisplayPath);
  ShowEntryName();
  EXPECT_EQ(HostMeterLog.positionsSent, 2) << "no paint per entry";
  EntriesDone = 0;
  DisplayPath[0] = 0;
}

struct TimerCase {
  DWORD endRecordOffset;
  DWORD flags;
  bool timer;
};

const TimerCase TimerCases[] = {
    {0, 0, true},
    {0x7FFFF, 0, true},
    {0x80000, 0, false},                 // large: meter at once
    {0x200000, 0, false},
    {0x1000, SFX_SPANNED, false},        // spanned: meter at once, whatever the size
    {0x1000, SFX_SPANNED_EXE, true},     // the .EXE flag alone is no spanned set
};

TEST_F(ProgressTest, TimerOnlyForSmallSingleFileSets) {
  for (const TimerCase& c : TimerCases) {
    SfxHeaderForTests().endRecordOffset = c.endRecordOffset;
    SfxHeaderForTests().flags = c.flags;
    EXPECT_EQ(MeterTimerWanted(), c.timer) << std::hex << c.endRecordOffset << " flags " << c.flags;
  }
}

struct TickCase {
  int extracting;
  DWORD bytesDone;
  DWORD totalSize;
  bool shown;
};

const TickCase TickCases[] = {
    {1, 0, 3000, true},
    {1, 999, 3000, true},
    {1, 1000, 3000, false},   // a third done: not worth showing any more
    {0, 0, 3000, false},      // the run is over
    {1, 0, 2, false},         // a third of 2 is 0
    {1, 0, 0, false},
};

TEST_F(ProgressTest, FirstTickShowsTheMeterWhileLessThanAThirdIsDone) {
  for (const TickCase& c : TickCases) {
    Extracting = c.extracting;
    ProgressState.bytesDone = c.bytesDone;
    SfxHeaderForTests().totalSize = c.totalSize;
    EXPECT_EQ(MeterShownOnTick(), c.shown)
        << c.bytesDone << " of " << c.totalSize << ", extracting " << c.extracting;
  }
}

}  // namespace
