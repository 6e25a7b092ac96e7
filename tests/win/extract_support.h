// Comparing what a self-extractor wrote with what Info-ZIP unzip extracted
// from the same archive: the same folders and files, the same bytes, the
// same modification times.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>

#include "robot.h"

namespace extract_test {

struct Item {
  bool folder = false;
  std::string bytes;
  FILETIME written = {};
};

// Every item below `folder`, keyed by its path relative to it.
inline void Collect(const std::string& folder, const std::string& relative, std::map<std::string, Item>* items) {
  std::string pattern = folder + (relative.empty() ? "" : "\\" + relative) + "\\*";
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    std::string path = relative.empty() ? name : relative + "\\" + name;
    Item item;
    item.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    item.written = data.ftLastWriteTime;
    if (!item.folder) {
      EXPECT_TRUE(ReadTestFile(folder + "\\" + path, &item.bytes));
    }
    (*items)[path] = item;
    if (item.folder) Collect(folder, path, items);
  } while (FindNextFileA(find, &data));
  FindClose(find);
}

// Every item under `expected` (of which there are `count`) is under
// `extracted` with the same bytes and, for files, the same write time;
// nothing else is.
inline void ExpectSameTree(const std::string& expectedFolder, const std::string& extractedFolder, size_t count) {
  std::map<std::string, Item> expected, extracted;
  Collect(expectedFolder, "", &expected);
  Collect(extractedFolder, "", &extracted);
  ASSERT_EQ(expected.size(), count) << "the reference extraction is not the fixture's content";
  for (const auto& e : expected) {
    SCOPED_TRACE(e.first);
    auto found = extracted.find(e.first);
    ASSERT_NE(found, extracted.end()) << "not extracted";
    EXPECT_EQ(found->second.folder, e.second.folder);
    if (e.second.folder) continue;   // folders are not stamped
    EXPECT_EQ(found->second.bytes.size(), e.second.bytes.size());
    EXPECT_TRUE(found->second.bytes == e.second.bytes) << "contents differ";
    EXPECT_EQ(CompareFileTime(&found->second.written, &e.second.written), 0)
        << "modification times differ";
  }
  EXPECT_EQ(extracted.size(), expected.size()) << "extra items extracted";
}

// Runs fixture `exe` (a file name in OMBREX_FIXTURES) with -auto into the
// fresh folder <work>\<name>, which it returns, and expects exit code 0 (no
// box on success, the dialog closes by itself).
inline void ExtractUnattended(const std::string& exe, const std::string& name, std::string* out) {
  std::string fixtures = TestFolder("OMBREX_FIXTURES");
  std::string work = TestFolder("OMBREX_WORK");
  ASSERT_FALSE(fixtures.empty()) << "OMBREX_FIXTURES is not set";
  ASSERT_FALSE(work.empty()) << "OMBREX_WORK is not set";
  std::string program = fixtures + "\\" + exe;
  ASSERT_NE(GetFileAttributesA(program.c_str()), INVALID_FILE_ATTRIBUTES)
      << program << " is missing (scripts/wine-fixtures*.sh make it)";
  *out = work + "\\" + name;
  ASSERT_TRUE(FreshFolder(*out));
  RobotProcess stub;
  ASSERT_TRUE(StartProgram("\"" + program + "\" -auto " + *out, work.c_str(), &stub));
  DWORD code = 1;
  ASSERT_TRUE(WaitForExit(&stub, &code));
  EndProgram(&stub);
  ASSERT_EQ(code, 0u) << "the self-extractor failed";
}

}  // namespace extract_test
