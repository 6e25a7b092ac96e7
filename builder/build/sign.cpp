// build --sign: the finished, checked self-extractor signed with
// Authenticode by osslsigncode, and the signature verified, before the file
// takes its place.
//
// osslsigncode writes the signed copy into a private scratch folder beside
// the output (it makes its output file itself), from where it is copied
// over the temporary output; signals remove both. The password goes
// to it through its standard input or a file it reads, never on a command
// line, where other users could read it.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "build/build.h"
#include "unpack/unpack.h"

// The last lines osslsigncode printed, for a message.
static std::string Said(const std::string& output) {
  std::string text = output;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  size_t lines = 0, at = text.size();
  while (at > 0 && lines < 3) {
    at = text.rfind('\n', at - 1);
    if (at == std::string::npos) {
      at = 0;
      break;
    }
    lines++;
  }
  text = text.substr(at == 0 ? 0 : at + 1);
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text.empty() ? "(nothing)" : text;
}

static bool SignArguments(const BuildOptions::Signing& sign, std::vector<std::string>& args, std::string& input) {
  args = {"sign", "-h", "sha256"};
  if (!sign.pkcs12.empty()) {
    args.insert(args.end(), {"-pkcs12", sign.pkcs12});
  } else {
    if (sign.certificate.empty() || sign.key.empty())
      return Fail("--sign-cert and --sign-key go together (or give --sign PKCS12-FILE)");
    args.insert(args.end(), {"-certs", sign.certificate, "-key", sign.key});
  }
  if (!sign.passwordFile.empty()) {
    if (access(sign.passwordFile.c_str(), R_OK) != 0)
      return Fail("--sign-password-file " + sign.passwordFile + ": " + std::strerror(errno));
    args.insert(args.end(), {"-readpass", sign.passwordFile});
  } else if (!sign.passwordVariable.empty()) {
    const char* password = std::getenv(sign.passwordVariable.c_str());
    if (!password) return Fail("--sign-password-env " + sign.passwordVariable + ": the variable is not set");
    input = std::string(password) + "\n";
    args.insert(args.end(), {"-readpass", "-"});
  }
  if (!sign.description.empty()) args.insert(args.end(), {"-n", sign.description});
  if (!sign.url.empty()) args.insert(args.end(), {"-i", sign.url});
  if (!sign.timestampUrl.empty()) args.insert(args.end(), {"-ts", sign.timestampUrl});
  return true;
}

bool SignOutput(const BuildOptions& options, const OutputFile& out, uint64_t& fileSize) {
  std::string program = FindProgram("osslsigncode");
  if (program.empty()) return Fail("--sign: " + std::string(OSSLSIGNCODE_MISSING));
  std::vector<std::string> args;
  std::string input;
  std::string scratch;
  if (!SignArguments(options.sign, args, input) || !OpenScratchFolder(OutputScratchParent(out), scratch)) return false;
  std::string signedPath = scratch + "/" + SCRATCH_NAMES[0];
  args.insert(args.end(), {"-in", out.temporary, "-out", signedPath});
  std::string said;
  int status = 0;
  PausePoint("signing");
  if (!RunTool(program, args, input, said, status) || status != 0) {
    CloseScratchFolder();
    return status == 0 ? false
                       : Fail("--sign: osslsigncode could not sign the self-extractor, so it was not written: " + Said(said));
  }
  // The signed copy replaces the temporary file's contents.
  FILE* signedCopy = std::fopen(signedPath.c_str(), "rb");
  bool copied = signedCopy && std::fflush(out.stream) == 0 && ftruncate(fileno(out.stream), 0) == 0 &&
                std::fseek(out.stream, 0, SEEK_SET) == 0;
  char buffer[1 << 16];
  size_t n;
  while (copied && (n = std::fread(buffer, 1, sizeof buffer, signedCopy)) > 0)
    copied = std::fwrite(buffer, 1, n, out.stream) == n;
  copied = copied && !std::ferror(signedCopy) && std::fflush(out.stream) == 0;
  int error = errno;
  if (signedCopy) std::fclose(signedCopy);
  CloseScratchFolder();
  if (!copied) return Fail(out.temporary + ": cannot write the signed copy: " + std::strerror(error));
  fileSize = static_cast<uint64_t>(ftello(out.stream));
  SignatureReport report = CheckSignature(out.temporary);
  if (!report.verified)
    return Fail("--sign: the signature osslsigncode made does not verify, so the self-extractor was not written: " +
                report.detail);
  return true;
}
