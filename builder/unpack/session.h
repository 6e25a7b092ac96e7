// One run of the program's own code over a finished self-extractor, for
// test and extract (unpack.cpp), the build's check and inspect
// (inspect.cpp). Inside unpack/ only: it brings in the program's headers,
// which unpack.h keeps out.
//
// A Session installs the host's hooks when it is made (the answers to the
// boxes, the engine's events, the form of paths in the boxes' texts, failed
// opens and gathered writes, the write mode, the code page) and removes them
// when it ends. Open finds the file and puts its folder (disk 1 of a set) in
// the archive drive; Run makes the program's start-up checks and one
// extraction run, and says how it ended. The program's state is process-wide
// (its recovery points jump over locals), and so is the one session in force.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container/container.h"
#include "errors/errors.h"
#include "extract/extract.h"
#include "platform/host/host.h"
#include "unpack/unpack.h"

// One disk of a spanned set: its folder and the disk its label names.
struct Disk {
  std::string folder;
  size_t label;
};

// The disk folders of a spanned set whose program is in folder (disks.cpp):
// the ones given with --disk, disk 1 first, which must be folder; else folder
// is DIR/NAME.disk1, and DIR/NAME.disk2 and on follow while they exist.
// False with the reason in problem.
bool FindDisks(const std::string& folder, const std::vector<std::string>& given, std::vector<Disk>& disks,
               std::string& problem);

// What a session is for.
struct SessionSettings {
  bool extracting = false;        // extract: writes confined below the folder; else discarded
  bool passEncryptedData = false; // encrypted entries' data passed over (no password to try)
  std::string* gathered = nullptr;  // problems gathered here ("; " between); null: printed
  void (*entryRead)(const EntryReadEvent& event) = nullptr;  // inspect's list of entries
};

// How a run ended.
enum RunEnd {
  RUN_NOT_OPENED,          // Open failed (its message given)
  RUN_PASSED,
  RUN_STOPPED_AT_DISK,     // a disk of the set is missing, refused, or its volume file unopened
  RUN_REFUSED_AT_STARTUP,  // a start-up check refused the file
  RUN_FAILED,              // a record or an entry failed, or the run was aborted
};
struct RunOutcome {
  RunEnd end = RUN_PASSED;
  std::string problem;         // what test prints for it; empty when it passed
  bool passwordStop = false;   // the run stopped at a password: none or a wrong one
  bool diskWanted = false;     // the run stopped for want of a disk
  bool walked = false;         // start-up passed and the walk began
};

class Session {
 public:
  Session(const UnpackOptions& options, const SessionSettings& settings);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Finds the header and puts the file's folder (disk 1) in the drive;
  // for extract, makes the folder the current directory. False with a
  // message given to Complain.
  bool Open();
  // The start-up checks, then one extraction run.
  RunOutcome Run();
  // The program's start-up up to its open container; false with its
  // refusal (the program's message, or the disk it could not go on with).
  bool ContainerOpens(std::string& refusal);
  // Back to the state Open left: disk 1 in the drive, nothing noted.
  void Rewind();

  // A problem, printed with the file's name or gathered.
  void Complain(const std::string& text) const;

  const UnpackOptions& options;
  const SessionSettings settings;
  bool headerFound = false;                 // a configuration header was found
  uint64_t headerAt = 0;                    // where it was found
  std::vector<Disk> disks;                  // a spanned set's disks, disk 1 first
  std::vector<std::string> leftAsTheyWere;  // files that existed (extract without -o)

 private:
  friend struct SessionHooks;
  void ListenToEvents();
  void InsertDisk(size_t disk);
  std::string DiskProblem() const;
  std::string ShownPath(const char* programPath) const;
  std::string PrintedFailure() const;

  std::vector<HostBox> boxes_;   // the boxes the program showed, in order
  size_t failureBox_ = 0;        // the box of the failure raised last
  size_t inDrive_ = 0;           // the disk whose folder is in the drive, or 0
  unsigned long wantedDisk_ = 0; // the disk the program asks for last, or 0
  unsigned long missingDisk_ = 0;  // the disk asked for that has no folder, or 0
  unsigned long refusedDisk_ = 0;  // the disk whose folder's label the program refused, or 0
  std::string unopened_;         // the program path of a file the run could not open, or empty
  int openError_ = 0;            // its errno
};

// A session's run over options.file as test and extract report it: the
// failure, the files left as they were and the summary line, printed or
// gathered. Returns the exit status; outcome says how the run ended.
int Unpack(const UnpackOptions& options, const SessionSettings& settings, RunOutcome& outcome);

// The configuration header of an open file: the first copy of its magic,
// where the program's own stub CRC check finds it too, loaded where the
// program reads it. False when there is none.
bool LoadHeader(FILE* file, uint64_t& headerAt);
