// A self-extractor's Authenticode signature, as test, inspect and build
// --sign report it: whether the file carries one, who signed it, and whether
// osslsigncode verifies it. Verification is made twice when needed: against
// this machine's trusted certificates, and, when that fails, against the
// certificates the signature itself carries, which tells a file changed
// since signing from a signer this machine does not know (a self-signed or
// company certificate).
//
// And the one case in which a signature breaks the program: a file whose
// stub CRC covers the PE headers (built with --strict-crc, or by an earlier
// builder), signed afterwards. Signing changes the headers' CheckSum and
// certificate table entry and nothing else before the archive, so the CRC
// with those two fields as the builder wrote them tells that case apart.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "container/container.h"
#include "layout/layout.h"
#include "output/output.h"
#include "unpack/unpack.h"

const char OSSLSIGNCODE_MISSING[] = "osslsigncode is not installed (Debian: apt-get install osslsigncode)";

namespace {

// The first `limit` bytes of a file (fewer when it is shorter): the headers,
// without reading a large archive into memory.
bool ReadFront(const std::string& path, size_t limit, Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes.resize(limit);
  bytes.resize(std::fread(bytes.data(), 1, limit, f));
  std::fclose(f);
  return true;
}

// Room for the DOS and PE headers and the section table.
const size_t HEADERS_READ = 64 * 1024;
// At most this much of the stub region is read for its CRC; a header that
// says more is damaged anyway.
const size_t STUB_REGION_READ = 16 * 1024 * 1024;

// The signer's subject as osslsigncode shows it.
std::string SignerIn(const std::string& said) {
  size_t at = said.find("Signer #0:");
  at = at == std::string::npos ? at : said.find("Subject: ", at);
  if (at == std::string::npos) return "";
  at += 9;
  return said.substr(at, said.find('\n', at) - at);
}

// The certificates the file's signature carries, in a file of the scratch
// folder; "" when they cannot be had (no openssl).
std::string OwnCertificates(const std::string& tool, const std::string& file, const std::string& scratch) {
  std::string openssl = FindProgram("openssl");
  std::string signature = scratch + "/" + SCRATCH_NAMES[1], certificates = scratch + "/" + SCRATCH_NAMES[2];
  std::string said;
  int status = 0;
  bool ok = !openssl.empty() &&
            RunTool(tool, {"extract-signature", "-pem", "-in", file, "-out", signature}, "", said, status) &&
            status == 0 &&
            RunTool(openssl, {"pkcs7", "-print_certs", "-in", signature, "-out", certificates}, "", said,
                    status) &&
            status == 0;
  return ok ? certificates : "";
}

// The last line osslsigncode printed that says what failed.
std::string WhyNot(const std::string& said) {
  for (const char* mark : {"MISMATCH", "Error: ", "error"}) {
    size_t at = said.find(mark);
    if (at == std::string::npos) continue;
    size_t start = said.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    std::string line = said.substr(start, said.find('\n', at) - start);
    while (!line.empty() && (line[0] == '\t' || line[0] == ' ')) line.erase(0, 1);
    return line;
  }
  return "osslsigncode verify failed";
}

}  // namespace

SignatureReport CheckSignature(const std::string& file) {
  SignatureReport report;
  Bytes bytes;
  PeImage pe;
  if (!ReadFront(file, HEADERS_READ, bytes) || !ReadPeImage(bytes.data(), bytes.size(), pe) || pe.certificateSize == 0)
    return report;
  report.present = true;
  report.at = pe.certificateAt;
  report.size = pe.certificateSize;
  report.inFirstVolume = LoadProgramHeader(file) && (SfxHeader().flags & SFX_SPANNED) &&
                         (SfxHeader().flags & SFX_SPANNED_EXE);
  std::string tool = FindProgram("osslsigncode");
  if (tool.empty()) {
    report.detail = std::string("not verified: ") + OSSLSIGNCODE_MISSING;
    return report;
  }
  std::string said;
  int status = 0;
  if (!RunTool(tool, {"verify", "-in", file}, "", said, status)) {
    report.detail = "not verified: " + FailureText;
    return report;
  }
  report.checked = true;
  report.signer = SignerIn(said);
  if (status == 0) {
    report.verified = report.trusted = true;
    return report;
  }
  std::string untrusted = said, scratch, own;
  if (!OpenScratchFolder("", scratch)) {
    report.checked = false;
    report.detail = "not verified: " + FailureText;
    return report;
  }
  own = OwnCertificates(tool, file, scratch);
  bool ran = !own.empty() && RunTool(tool, {"verify", "-CAfile", own, "-in", file}, "", said, status);
  CloseScratchFolder();
  if (!ran) {
    // Without them a changed file cannot be told from an unknown signer.
    report.checked = false;
    report.detail = "not verified: " + WhyNot(untrusted) +
                    " (openssl, which takes out the signature's own certificates, is missing or failed)";
  } else if (status == 0) {
    report.verified = true;
    report.detail = "the signer's certificate is not trusted here (" + WhyNot(untrusted) + ")";
  } else {
    report.detail = "does NOT verify: " + WhyNot(said);
  }
  return report;
}

bool SignedAfterStrictBuild(const std::string& file) {
  Bytes bytes;
  PeImage pe;
  if (!LoadProgramHeader(file) || (SfxHeader().flags & SFX_CRC_SKIPS_HEADERS) || SfxHeader().stubCrc == 0 ||
      !ReadFront(file, std::min<size_t>(SfxHeader().zipOffset, STUB_REGION_READ), bytes) ||
      !ReadPeImage(bytes.data(), bytes.size(), pe) || pe.certificateSize == 0)
    return false;
  size_t headerAt = FindBytes(bytes.data(), bytes.size(), HEADER_MAGIC, sizeof HEADER_MAGIC);
  Put32(bytes.data() + pe.checksumAt, 0);
  PutDirectory(bytes, pe, DIRECTORY_CERTIFICATES, 0, 0);
  uint32_t crc = 0;
  return headerAt != NOT_FOUND &&
         StubRegionCrc(bytes.data(), bytes.size(), headerAt, SfxHeader().zipOffset, false, crc) &&
         crc == SfxHeader().stubCrc;
}

const char SIGNED_AFTER_STRICT_BUILD[] =
    "this file was signed after it was built, and its own check covers the PE headers, which signing changes "
    "(built with --strict-crc, or by an ombrex-sfx from before signing was supported): build it again without "
    "--strict-crc and sign that, or sign while building with build --sign";

const char SIGNED_IN_FIRST_VOLUME[] =
    "this is disk 1's program of a spanned set with .EXE volumes: it ends in the set's first volume, which the "
    "program reads to the end of the file, so the signature appended to it is read as archive data; sign only a "
    "set built with --span-volumes zip, whose disk 1 holds the program apart from the first volume";
