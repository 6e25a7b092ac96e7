// The commands that read a finished self-extractor: test and extract
// (unpack.cpp) and inspect (inspect.cpp). This header stays free of the
// program's own headers: unpack.cpp includes those, and base/base.h declares
// names (Crc32) that the program uses for other things.
#pragma once

#include <cstdint>
#include <string>

#include "base/counted.h"

struct UnpackOptions {
  std::string file;            // the self-extractor
  std::string folder;          // extract: where to unpack; empty: the current folder
  std::string password;        // for encrypted entries, when hasPassword
  bool hasPassword = false;
  bool overwrite = false;      // extract: replace files that exist
  bool quiet = false;          // no summary line
  int codepage = 0;            // the users' Windows code page; 0: 1252
};

// Both return the exit status: 0 when every entry was read (and, for
// extract, written), 1 when the file is damaged, an entry fails or a file
// was left as it was.
// A spanned set is read from its disk folders: FILE is DIR/NAME.disk1/NAME.EXE.
int TestSelfExtractor(const UnpackOptions& options);
int ExtractSelfExtractor(const UnpackOptions& options);
// test run quietly over a finished self-extractor, for the build: false
// with what test would print (without the program and file names) in
// `failure`.
bool SelfExtractorPassesTest(const std::string& file, int codepage, std::string& failure);
// The code page the program's own code (name rule, folder walker) takes
// names in when the builder runs it: the packager's --codepage, else 1252.
void SetProgramCodePage(int codepage);

// Prints the container's fields and checks; returns the exit status:
// 0 intact, 1 damaged or not a self-extractor.
int InspectSelfExtractor(const std::string& path);

// The volume label of disk n of a spanned set: "PKBACK# 001" and on.
std::string DiskLabel(size_t disk);
