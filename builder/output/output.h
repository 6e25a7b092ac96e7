// Output handling: the self-extractor file being written, the scratch files
// beside it, and what the packager sees while a build runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "base/base.h"

struct BuildOptions;
struct ZipEntry;

// ---- the output (output.cpp) -------------------------------------------------

// The self-extractor being written: to a temporary file beside its target,
// renamed over the target when complete, or to standard output for "-".
struct OutputFile {
  std::string path;       // as given
  std::string target;     // the file replaced: path with its symbolic links followed
  std::string temporary;  // where the bytes go until CommitOutput
  FILE* stream = nullptr;
  bool toStdout = false;
  bool exists = false;    // the target exists; its identity and permissions:
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  uint64_t written = 0;
};
// Decides where the output goes before anything is read or written:
// refuses a device, FIFO, socket or folder, and "-" on a terminal.
bool PrepareOutput(const std::string& path, OutputFile& out);
// True when `st` describes the existing output file.
bool IsOutputFile(const OutputFile& out, const struct stat& st);
// Creates the temporary file; from here on SIGINT, SIGTERM, SIGHUP and
// SIGPIPE remove it.
bool OpenOutput(OutputFile& out);
bool WriteOutput(OutputFile& out, const uint8_t* data, size_t size);
bool WriteZeros(OutputFile& out, uint64_t count);
// Flushes the bytes written so far into the temporary file, for a check.
bool FlushOutput(OutputFile& out);
// Flushes, syncs, closes and renames over the target; for standard output,
// copies the temporary file out and removes it.
bool CommitOutput(OutputFile& out);
// Closes and removes the temporary file; safe to call more than once.
void DiscardOutput(OutputFile& out);
// An anonymous scratch file for zipping a folder or staging a spanned set's
// stream, in the output's folder (or $TMPDIR for standard output); null
// after Fail(). Nothing of it outlives the process.
FILE* OpenSpool(const OutputFile& out);
// A private folder (DIR/.ombrex-sfx-scratch-XXXXXX; $TMPDIR or /tmp when
// parent is empty) for files that other programs make, which must not
// exist before: SCRATCH_NAMES only. From here on SIGINT, SIGTERM, SIGHUP
// and SIGPIPE remove it; CloseScratchFolder removes it with those files.
// One at a time.
constexpr const char* SCRATCH_NAMES[] = {"signed.exe", "signature.pem", "certificates.pem"};
bool OpenScratchFolder(const std::string& parent, std::string& folder);
void CloseScratchFolder();
// Where the output's scratch files go: beside it, or $TMPDIR for standard
// output.
std::string OutputScratchParent(const OutputFile& out);
// A spanned set is written whole into a staging folder DIR/.STEM.tmp-XXXXXX
// beside its place, as disk folders STEM.diskN holding the names in `files`
// (at most three); from here on SIGINT, SIGTERM, SIGHUP and SIGPIPE remove
// it, and nothing of it outlives a failed build.
bool OpenStagedSet(const std::string& folder, const std::string& stem, const std::vector<std::string>& files,
                   std::string& staging);
// Disk folder N in the staging folder (the caller makes it).
std::string StagedDiskFolder(size_t disk);
// Puts disk folders 1..disks in DIR, in place of an earlier set's folders
// 1..earlierDisks, which are removed (they hold nothing but `files`); the
// signals wait meanwhile, so the set in DIR is the earlier one or the new
// one, never a mix. The staging folder is removed either way.
bool PutStagedSetInPlace(const std::string& folder, size_t disks, size_t earlierDisks);
void DiscardStagedSet();
// Removes DIR/STEM.disk1..count with the staged set's stem and names.
void RemoveDiskFolders(const std::string& folder, size_t count);
// A moment at which a test may signal the builder: the test build
// (ombrex-sfx-checked) stops there when asked; elsewhere it is nothing.
#ifdef OMBREX_PAUSE_POINTS
void PausePoint(const char* step);
#else
inline void PausePoint(const char*) {}
#endif

// ---- what the packager sees while it runs (progress.cpp) ---------------------

// Where summaries and -v lists go: stdout, or stderr when the
// self-extractor itself goes to stdout.
extern FILE* Report;
// --progress: the progress line also without a terminal, as plain lines.
extern bool ProgressLines;
// A progress line on a terminal (stderr) for work that lasts over a second.
void ProgressStart(const char* verb, uint64_t entries, uint64_t bytes, bool quiet);
void ProgressAdvance(uint64_t bytes, bool entryDone);
void ProgressEnd();
// The -v line of an entry.
void ListEntry(const BuildOptions& options, const ZipEntry& e);
// A line of the -v list.
void Verbose(const BuildOptions& options, const char* format, ...);

