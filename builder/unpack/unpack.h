// The commands that read a finished self-extractor: test and extract
// (unpack.cpp) and inspect (inspect.cpp), each over one Session of the
// program's own code (session.h). This header stays free of the program's
// own headers: session.h includes those, and base/base.h declares names
// (Crc32) that the program uses for other things.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/counted.h"

struct UnpackOptions {
  std::string file;            // the self-extractor
  std::string folder;          // extract: where to unpack; empty: the current folder
  std::string password;        // for encrypted entries, when hasPassword
  bool hasPassword = false;
  bool overwrite = false;      // extract: replace files that exist
  bool quiet = false;          // no summary line
  int codepage = 0;            // the users' Windows code page; 0: 1252
  // A spanned set's disk folders in order, disk 1 (FILE's folder) first
  // (--disk); empty: DIR/NAME.disk1, DIR/NAME.disk2, ... beside FILE.
  std::vector<std::string> disks;
};

// Both return the exit status: 0 when every entry was read (and, for
// extract, written), 1 when the file is damaged, an entry fails or a file
// was left as it was.
// A spanned set is read from its disk folders: FILE is DIR/NAME.disk1/NAME.EXE.
int TestSelfExtractor(const UnpackOptions& options);
int ExtractSelfExtractor(const UnpackOptions& options);
// test run quietly over a finished self-extractor, for the build: false
// with what test would print (without the program and file names) in
// `failure`. Encrypted entries' data are passed over (there is no password);
// everything else about them is checked. layoutFault: the run stopped at a
// disk of the set or at start-up, whose checks look at the file's layout
// only (a start-up refusal is then named by its check).
bool SelfExtractorPassesTest(const std::string& file, int codepage, std::string& failure, bool& layoutFault);
// The code page the program's own code (name rule, folder walker) takes
// names in when the builder runs it: the packager's --codepage, else 1252.
void SetProgramCodePage(int codepage);

// Prints what the program's own code finds in the self-extractor
// (inspect.cpp); returns the exit status: 0 intact, 1 damaged, not read to
// the end or not a self-extractor.
int InspectSelfExtractor(const UnpackOptions& options);

// What inspect shows: what the program's own code finds in a
// self-extractor, each start-up check made on its own and then the run that
// test makes, with the entries as the walker reads them.
struct FoundEntry {
  uint16_t flags, method;
  uint32_t crc, packed, size;
  std::string name;              // the stored bytes
};
struct FoundCheck {
  bool made = false;             // the header asks for it
  bool passed = false;
  std::string refusal;           // the program's message when it failed
};
struct FoundDisk {
  std::string folder;
  std::string label;             // the volume label it is put in the drive with
};
struct ProgramFindings {
  bool header = false;           // a configuration header was found
  uint64_t headerAt = 0;
  uint32_t stubCrc = 0, zipOffset = 0, stringsOffset = 0, endRecordOffset = 0, totalSize = 0, flags = 0;
  uint32_t expectedEntryPoint = 0;
  uint16_t completeMarker = 0;
  uint16_t diskCount = 0;        // the builder's note in a reserved field
  std::vector<FoundDisk> disks;  // a spanned set's, disk 1 first
  // Start-up: opening the file and the catalogue (and disk 1's label in a
  // spanned set) with every check below switched off in the header, then
  // each check alone, then the two the program makes after the container.
  FoundCheck container, stubCrcCheck, strings, endRecord, entryPoint, complete;
  // The strings as the program takes them (cut to its buffers), when read:
  // DefaultFolder, StartupPrompt, Caption (null: not taken, no
  // SFX_CUSTOM_CAPTION), InfoText.
  std::string defaultFolder, startupPrompt, caption, infoText;
  bool captionTaken = false;
  // The run: the entries the walker read, in order, and how it ended.
  std::vector<FoundEntry> entries;
  bool walked = false;           // start-up passed and the walk began
  bool completed = false;        // the run read every entry
  uint16_t centralRecords = 0;   // the end record's count, when it was read
  bool endRecordRead = false;
  unsigned long files = 0;       // files decoded with their CRC-32 checked
  unsigned long long bytes = 0;
  std::string failure;           // what test prints; empty when it passes
  bool passwordStop = false;     // the run stopped at a password: none or a wrong one
  // Encrypted entries whose data were passed over (no --password): all
  // else about them is checked.
  unsigned long encryptedPassed = 0;
  bool diskWanted = false;       // the run stopped for want of a disk
};
// Returns test's exit status; findings.header false: no header (nothing
// else is filled).
int InspectWithProgram(const UnpackOptions& options, ProgramFindings& findings);

// Loads the configuration header of the file at path where the program's
// code reads it (the first copy of its magic, as the stub CRC check finds
// it). False when there is none.
bool LoadProgramHeader(const std::string& path);

// The volume label of disk n of a spanned set: "PKBACK# 001" and on.
std::string DiskLabel(size_t disk);

// A file's Authenticode signature (signature.cpp), checked with
// osslsigncode: present or not; verified: the file is as it was signed;
// trusted: this machine also trusts the signer's certificate chain.
struct SignatureReport {
  bool present = false;
  bool checked = false;          // osslsigncode could be run
  bool verified = false, trusted = false;
  uint32_t at = 0, size = 0;     // the certificate table in the file
  std::string signer;            // the signer's certificate subject
  std::string detail;            // why not verified or not trusted
  // Disk 1's program of a spanned set with .EXE volumes: it ends in the
  // first volume, which the program reads to the end of the file, so the
  // certificate table is read as archive data.
  bool inFirstVolume = false;
};
extern const char SIGNED_IN_FIRST_VOLUME[];
SignatureReport CheckSignature(const std::string& file);
// True for a file whose own check covers its PE headers and that was
// signed afterwards: its stub CRC fails only because of the signature.
bool SignedAfterStrictBuild(const std::string& file);
// The words for a machine without osslsigncode.
extern const char OSSLSIGNCODE_MISSING[];
// What test and inspect say about such a file.
extern const char SIGNED_AFTER_STRICT_BUILD[];
