// What a build tells the packager while it runs: a progress line on a
// terminal for builds that take longer than about a second, and with -v the
// entries as they are written.
//
// The progress line goes to stderr. On a terminal it is rewritten in place
// with "\r" at most five times a second and erased when the build ends. Logs
// and pipes see nothing of it unless --progress asks for it: then it comes as
// plain lines, one every few seconds and one when each step ends, which a CI
// log keeps readable.
#include <algorithm>
#include <chrono>
#include <cstdarg>

#include <unistd.h>

#include "build/build.h"
#include "output/output.h"

FILE* Report = stdout;
bool ProgressLines = false;

static struct {
  bool shown = false;    // the line may appear
  bool drawn = false;    // the line is on the screen now
  bool plain = false;    // whole lines, for a log: nothing is rewritten
  const char* verb = "";
  uint64_t entries = 0, entriesDone = 0;
  uint64_t bytes = 0, bytesDone = 0;
  std::chrono::steady_clock::time_point start, lastDraw;
} Meter;

enum { DELAY_MS = 1000, REDRAW_MS = 200, PLAIN_MS = 5000 };

static double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

static bool Shown(bool quiet) {
  Meter.plain = !isatty(STDERR_FILENO);
  return !quiet && (ProgressLines || !Meter.plain);
}

void ProgressStart(const char* verb, uint64_t entries, uint64_t bytes, bool quiet) {
  Meter.shown = Shown(quiet);
  Meter.drawn = false;
  Meter.verb = verb;
  Meter.entries = entries;
  Meter.entriesDone = 0;
  Meter.bytes = bytes;
  Meter.bytesDone = 0;
  Meter.start = Meter.lastDraw = std::chrono::steady_clock::now();
}

static void Draw() {
  double seconds = Since(Meter.start);
  double mb = 1024.0 * 1024.0;
  std::fprintf(stderr, "%sombrex-sfx: %s %llu/%s, %.1f of %.1f MB, %.1f MB/s%s", Meter.plain ? "" : "\r", Meter.verb,
               static_cast<unsigned long long>(Meter.entriesDone), Counted(Meter.entries, "entry", "entries").c_str(),
               std::min(Meter.bytesDone, Meter.bytes) / mb, Meter.bytes / mb, seconds > 0 ? Meter.bytesDone / mb / seconds : 0.0,
               Meter.plain ? "\n" : "\x1b[K");
  std::fflush(stderr);
  Meter.drawn = !Meter.plain;
  Meter.lastDraw = std::chrono::steady_clock::now();
}

void ProgressAdvance(uint64_t bytes, bool entryDone) {
  Meter.bytesDone += bytes;
  Meter.entriesDone += entryDone ? 1 : 0;
  if (!Meter.shown) return;
  if (Meter.plain) {
    if (Since(Meter.lastDraw) * 1000 >= PLAIN_MS) Draw();
    return;
  }
  if (Since(Meter.start) * 1000 < DELAY_MS) return;
  if (!Meter.drawn || Since(Meter.lastDraw) * 1000 >= REDRAW_MS) Draw();
}

void ProgressEnd() {
  if (Meter.shown && Meter.plain) Draw();  // where the step ended, for the log
  if (Meter.drawn) {
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
  }
  Meter.shown = Meter.drawn = false;
}

void Verbose(const BuildOptions& options, const char* format, ...) {
  if (!options.verbose) return;
  if (Meter.drawn) {  // a listed line must not land inside the progress line
    std::fputs("\r\x1b[K", stderr);
    Meter.drawn = false;
  }
  va_list args;
  va_start(args, format);
  std::vfprintf(Report, format, args);
  va_end(args);
}
