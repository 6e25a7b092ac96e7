// host-extract FILE ROOT: unpacks FILE (a ZIP archive, or a self-extractor
// whose header gives the archive's offset) with the stub's engine on the
// host into ROOT/C/OUT, answering every question with Yes and giving the
// password "secret". Prints the boxes the run showed on stderr; exits with
// the run's result (0, or the abort code). Used by the differential check.
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "container/container.h"
#include "decode/decode.h"
#include "errors/errors.h"
#include "errors/format.h"
#include "extract/extract.h"
#include "fake_host.h"
#include "startup/startup.h"
#include "ui/ui.h"
#include "unpack/unpack.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: host-extract FILE ROOT\n");
    return 64;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return 65;
  HostReset();
  HostSetRoot(argv[2]);
  std::ofstream(std::string(argv[2]) + "/C/IN.EXE", std::ios::binary) << bytes;
  // The header as the builder's test and extract load it; a bare archive
  // has none and starts at offset 0.
  if (!LoadProgramHeader(argv[1])) SfxHeaderForTests().zipOffset = 0;
  HostPrepareEngine();
  UnpackCatalogue();
  CopyText(OwnPath, "C:\\IN.EXE", sizeof OwnPath);
  CopyText(UnzipFolder, "C:\\OUT", sizeof UnzipFolder);
  static char password[] = "secret";
  Password = password;
  OverwriteWithoutPrompt = 1;
  CurrentDisk = 1;
  ArchiveFile = FileOpenToRead("C:\\IN.EXE", false);
  if (ArchiveFile == HFILE_ERROR) return 66;
  int code = RunExtraction();
  for (const HostBox& box : HostBoxes) fprintf(stderr, "box: %s\n", box.text.c_str());
  printf("%lu file(s) unzipped\n", (unsigned long)EntriesDone);
  return code;
}
