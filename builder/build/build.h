// The build command: its options, the stub, and the program image that a
// single self-extractor and a spanned set's first disk share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/base.h"
#include "layout/layout.h"
#include "output/output.h"
#include "zip/zip.h"

struct BuildOptions {
  std::string input, output, stubFile;
  int arch = 32;                // 32 or 64: which built-in stub
  SfxTexts texts;
  uint32_t flags = 0;
  bool noStubCrc = false;
  bool strictCrc = false;       // --strict-crc: the check covers the PE headers
  // Resources the builder writes into the image.
  std::string elevation = "asInvoker";
  std::vector<VersionField> versionInfo;
  std::string iconFile;
  // --sign: osslsigncode's key and certificate, where the password comes
  // from (a file or an environment variable), and what goes into the
  // signature.
  struct Signing {
    std::string pkcs12, certificate, key, passwordFile, passwordVariable, timestampUrl, description, url;
    bool wanted() const { return !pkcs12.empty() || !certificate.empty() || !key.empty(); }
  } sign;
  bool quiet = false;           // no summary, no progress
  bool verbose = false;         // list the entries
  // Folder input.
  int level = 12;               // deflate level, libdeflate's 1 to 12; 0 stores
  int threads = 0;              // deflating threads, 0: DefaultThreads()
  int64_t mtime = -1;           // every entry's time (seconds since 1970), or -1
  int codepage = 0;             // Windows code page for names and texts, 0: as given
  bool followLinks = false;     // pack what links outside the folder point to
  std::vector<std::string> exclude;  // --exclude: shell patterns of paths left out
  // ZIP input: entries deflated anew (zip/transcode.cpp).
  bool recompress = false;      // deflated entries too, when that makes them smaller
  bool decrypt = false;         // encrypted entries that must be decoded come out unencrypted
  bool hasPassword = false;
  std::string password;         // of encrypted entries that must be decoded
  // Spanned sets.
  uint64_t spanSize = 0;        // --span: bytes per disk; 0 makes one file
  bool spanZipVolumes = false;  // --span-volumes zip
};
bool BuildSelfExtractor(const BuildOptions& options);
// Runs the program's own code over a finished self-extractor (disk 1's
// program of a spanned set) before it takes the output's place; false,
// with the entry and the reason, when `ombrex-sfx test` would fail it.
bool PassesOwnTest(const BuildOptions& options, const std::string& file, const ZipArchive& archive);

// Pieces of a build that the spanned set shares (build.cpp): the texts, the
// stub and the archive, its entries' data readable from `data`.
struct BuildStart {
  Bytes stub, strings;
  PeImage pe;
  size_t headerAt = 0;
  InputFile data;
  ZipArchive archive;
  uint32_t flags = 0;   // the options' flags and what the archive asks for
};
bool StartBuild(const BuildOptions& options, const OutputFile& out, BuildStart& start);
void NoteArchive(const ZipArchive& archive);
struct ProgramFields {
  uint32_t endRecordOffset = 0, flags = 0;
  uint16_t diskCount = 0;
};
uint64_t ProgramZipOffset(const BuildStart& start);
// The whole file's size with archiveSize bytes from zipOffset on, padded.
uint64_t ProgramFileSize(const BuildStart& start, uint64_t archiveSize);
// The program up to zipOffset, for archiveSize archive bytes after it: the
// stub padded, the payload section, the strings, the header filled and sealed.
bool MakeProgram(const BuildOptions& options, const BuildStart& start, uint64_t archiveSize,
                 const ProgramFields& fields, Bytes& image);
// The stubs built into the program (generated at build time); size 0 when
// this ombrex-sfx was built without them.
struct EmbeddedStub {
  const uint8_t* data;
  size_t size;
};
extern const EmbeddedStub EMBEDDED_STUB_I686, EMBEDDED_STUB_X86_64;
// The stub image for the options: the --stub file or the built-in one.
bool LoadStub(const BuildOptions& options, Bytes& stub);
// The resources of the self-extractor written into the stub image
// (program_resources.cpp): the stub's own, the manifest, the version
// resource and the packager's icon.
bool AddProgramResources(const BuildOptions& options, Bytes& stub, PeImage& pe);

// Signing (sign.cpp): the finished file signed by osslsigncode in place,
// then the signature verified; false with osslsigncode's words. fileSize
// becomes the signed file's.
bool SignOutput(const BuildOptions& options, const OutputFile& out, uint64_t& fileSize);
