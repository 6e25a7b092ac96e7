// The test and extract commands, and the build's check: a self-extractor
// read by the program's own code (src/, built for Linux against
// src/platform/host), so what they report and write is what the program does
// on Windows: the same start-up checks, walker, name rule, decryption,
// inflate, CRC check and file times. One Session (session.h) runs it; the
// message boxes of the program become the printed messages.
#include "unpack/unpack.h"

#include <cstdio>

#include "unpack/session.h"

int Unpack(const UnpackOptions& options, const SessionSettings& settings, RunOutcome& outcome) {
  Session session(options, settings);
  outcome = RunOutcome();
  if (!session.Open()) {
    outcome.end = RUN_NOT_OPENED;
    return 1;
  }
  outcome = session.Run();
  int status = outcome.end == RUN_PASSED ? 0 : 1;
  if (status) session.Complain(outcome.problem);
  if (outcome.end == RUN_REFUSED_AT_STARTUP && !settings.gathered && SignedAfterStrictBuild(options.file))
    session.Complain(SIGNED_AFTER_STRICT_BUILD);
  for (const std::string& path : session.leftAsTheyWere)
    session.Complain(path + " exists and was left as it was (--overwrite replaces it)");
  if (!session.leftAsTheyWere.empty()) status = 1;
  if (status == 0 && !options.quiet) {
    std::string where = options.folder.empty() ? "the current folder" : options.folder;
    std::printf("%s: %s %s, %llu bytes%s\n", options.file.c_str(),
                settings.extracting ? "extracted" : "OK: start-up checks pass, CRC-32 agrees for",
                Counted(EntriesDone, "file", "files").c_str(), HostBytesWritten,
                settings.extracting ? (" into " + where).c_str() : "");
  }
  return status;
}

namespace {

int Unpack(const UnpackOptions& options, bool extracting) {
  SessionSettings settings;
  settings.extracting = extracting;
  RunOutcome outcome;
  return Unpack(options, settings, outcome);
}

}  // namespace

bool LoadProgramHeader(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  uint64_t at = 0;
  bool found = LoadHeader(file, at);
  std::fclose(file);
  return found;
}

// test also reports a signature: who signed, and whether it verifies. One
// that does not means the file changed after it was signed.
int TestSelfExtractor(const UnpackOptions& options) {
  int status = Unpack(options, false);
  SignatureReport signature = CheckSignature(options.file);
  if (!signature.present) return status;
  std::string who = signature.signer.empty() ? "" : " by " + signature.signer;
  if (signature.inFirstVolume) {
    std::fprintf(stderr, "ombrex-sfx: %s: %s\n", options.file.c_str(), SIGNED_IN_FIRST_VOLUME);
    status = 1;
  }
  if (signature.checked && !signature.verified) {
    std::fprintf(stderr, "ombrex-sfx: %s: signed%s, but the signature %s\n", options.file.c_str(), who.c_str(),
                 signature.detail.c_str());
    return 1;
  }
  if (!options.quiet)
    std::printf("%s: signed%s; %s\n", options.file.c_str(), who.c_str(),
                !signature.checked ? signature.detail.c_str()
                : signature.trusted ? "the signature verifies"
                                    : ("the signature verifies; " + signature.detail).c_str());
  return status;
}
int ExtractSelfExtractor(const UnpackOptions& options) { return Unpack(options, true); }

// The start-up check that refuses the file, each made on its own as
// inspect makes them; empty when none does alone.
static std::string RefusingStartupCheck(const UnpackOptions& options) {
  ProgramFindings found;
  InspectWithProgram(options, found);
  const std::pair<const FoundCheck*, const char*> checks[] = {
      {&found.container, "opening the file and its message catalogue"},
      {&found.stubCrcCheck, "the stub CRC check"},
      {&found.strings, "reading the strings block"},
      {&found.endRecord, "the end record probe"},
      {&found.entryPoint, "the entry point check"},
      {&found.complete, "the completeness marker"}};
  for (const auto& check : checks)
    if (check.first->made && !check.first->passed) return check.second;
  return "";
}

bool SelfExtractorPassesTest(const std::string& file, int codepage, std::string& failure, bool& layoutFault) {
  UnpackOptions options;
  options.file = file;
  options.codepage = codepage;
  options.quiet = true;
  failure.clear();
  SessionSettings settings;
  settings.gathered = &failure;
  // The builder has no password: encrypted entries are checked up to their
  // data, which are passed over.
  settings.passEncryptedData = true;
  RunOutcome outcome;
  int status = Unpack(options, settings, outcome);
  layoutFault = status != 0 && (outcome.end == RUN_STOPPED_AT_DISK || outcome.end == RUN_REFUSED_AT_STARTUP);
  // The program's own words for a start-up refusal blame a disk or a
  // transfer; the file was just written, so the check that refuses it says more.
  if (layoutFault && outcome.end == RUN_REFUSED_AT_STARTUP) {
    std::string check = RefusingStartupCheck(options);
    if (!check.empty()) failure = "refused at start-up by " + check;
  }
  return status == 0;
}
