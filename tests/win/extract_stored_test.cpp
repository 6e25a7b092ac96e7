// The real stub under wine extracts a stored Info-ZIP archive exactly as
// Info-ZIP unzip does: the same folders and files, the same bytes, the same
// modification times. The archive (scripts/wine-fixtures-extract.sh) has
// nested folders with folder entries, an empty file, a file of exactly one
// 2048-byte block (no last partial write) and one of a block and a byte.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>

#include "robot.h"

namespace {

struct Item {
  bool folder = false;
  std::string bytes;
  FILETIME written = {};
};

// Every item below `folder`, keyed by its path relative to it.
void Collect(const std::string& folder, const std::string& relative, std::map<std::string, Item>* items) {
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

TEST(ExtractStored, MatchesInfoZipUnzip) {
  std::string fixtures = TestFolder("OMBREX_FIXTURES");
  std::string work = TestFolder("OMBREX_WORK");
  ASSERT_FALSE(fixtures.empty()) << "OMBREX_FIXTURES is not set";
  ASSERT_FALSE(work.empty()) << "OMBREX_WORK is not set";
  std::string exe = fixtures + "\\extract-stored.exe";
  ASSERT_NE(GetFileAttributesA(exe.c_str()), INVALID_FILE_ATTRIBUTES)
      << exe << " is missing (scripts/wine-fixtures-extract.sh makes it)";
  std::string out = work + "\\extract-stored";
  ASSERT_TRUE(FreshFolder(out));

  // Unattended into `out`: no box on success, the dialog closes by itself.
  RobotProcess stub;
  ASSERT_TRUE(StartProgram("\"" + exe + "\" -auto " + out, work.c_str(), &stub));
  DWORD code = 1;
  ASSERT_TRUE(WaitForExit(&stub, &code));
  EXPECT_EQ(code, 0u);
  EndProgram(&stub);

  std::map<std::string, Item> expected, extracted;
  Collect(fixtures + "\\extract-unzip", "", &expected);
  Collect(out, "", &extracted);
  ASSERT_EQ(expected.size(), 9u) << "the reference extraction is not the fixture's content";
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

}  // namespace
