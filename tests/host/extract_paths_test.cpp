// Path helpers, the join of folder and entry name, folder creation on drive
// and UNC paths, and the proposed default folder. Faults guarded against:
// a doubled or missing separator, a separator in the first position taken
// as a folder, server or share treated as folders, a root trimmed to a bare
// drive, a candidate source tried out of order.
#include "extract_fixture.h"

namespace extract_test {
namespace {

class PathsTest : public ExtractTest {};

TEST_F(PathsTest, BaseName) {
  const std::pair<const char*, const char*> cases[] = {
      {"a\\b/c", "c"}, {"\\c", "\\c"}, {"/c", "/c"}, {"abc", "abc"},
      {"C:\\OUT\\", ""}, {"", ""}, {"C:\\OUT\\docs\\a.txt", "a.txt"}, {"x\\\\y", "y"},
  };
  for (const auto& c : cases) EXPECT_STREQ(BaseName(c.first), c.second) << c.first;
}

TEST_F(PathsTest, AppendAndTrimSeparators) {
  const std::pair<const char*, const char*> appended[] = {
      {"", "\\"}, {"C:\\OUT", "C:\\OUT\\"}, {"C:\\", "C:\\"}, {"a/", "a/"}, {"C:", "C:\\"},
  };
  for (const auto& c : appended) {
    char path[16];
    CopyText(path, c.first, sizeof path);
    AppendSeparator(path);
    EXPECT_STREQ(path, c.second) << c.first;
  }
  const std::pair<const char*, const char*> trimmed[] = {
      {"C:\\TMP\\", "C:\\TMP"}, {"C:\\", "C:\\"},   {"ab\\", "ab"},     {"a\\", "a\\"},
      {"\\\\", "\\\\"},         {"x\\\\", "x\\\\"}, {"C:\\TMP/", "C:\\TMP/"}, {"C:\\TMP", "C:\\TMP"},
  };
  for (const auto& c : trimmed) {
    char path[16];
    CopyText(path, c.first, sizeof path);
    TrimTrailingSeparator(path);
    EXPECT_STREQ(path, c.second) << c.first;
  }
}

TEST_F(PathsTest, UnsupportedCharactersInDoubleByteCodePages) {
  HostSetCodePage(932);
  EXPECT_FALSE(HasUnsupportedChars(nullptr));
  EXPECT_FALSE(HasUnsupportedChars(""));
  EXPECT_FALSE(HasUnsupportedChars("C:\\TMP"));
  EXPECT_FALSE(HasUnsupportedChars("C:\\\x82\xA0\\x"));   // second byte not a separator
  EXPECT_TRUE(HasUnsupportedChars("C:\\\x83\x5C"));       // second byte "\"
  EXPECT_TRUE(HasUnsupportedChars("C:\\\x83/x"));         // second byte "/"
  HostSetCodePage(1252);
  EXPECT_FALSE(HasUnsupportedChars("C:\\\x83\x5C")) << "single-byte code page";
}

TEST_F(PathsTest, BuildEntryPath) {
  struct Case {
    const char* folder;
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"C:\\OUT", "docs/a.txt", "C:\\OUT\\docs\\a.txt"},
      {"C:\\", "docs/a.txt", "C:\\docs\\a.txt"},
      {"C:\\OUT", "/docs/a.txt", "C:\\OUT\\docs\\a.txt"},
      {"C:\\OUT/", "a", "C:\\OUT\\a"},
      {"", "docs/a.txt", "docs\\a.txt"},
      {"", "/a.txt", "\\a.txt"},
  };
  for (const Case& c : cases) {
    CopyText(UnzipFolder, c.folder, sizeof UnzipFolder);
    CopyText(EntryPath, c.name, sizeof EntryPath);
    EXPECT_TRUE(BuildEntryPath());
    EXPECT_STREQ(EntryPath, c.path) << c.folder << " + " << c.name;
  }
}

TEST_F(PathsTest, CreateFoldersOnADrivePath) {
  // Created front to back: C: is never created, OUT before OUT\docs, and the
  // file's own name never becomes a folder.
  CopyText(EntryPath, "C:\\OUT\\docs\\a.txt", sizeof EntryPath);
  EXPECT_EQ(Guarded([] { CreateFolders(); }), 0);
  EXPECT_TRUE(HostBoxes.empty()) << BoxTexts();
  std::vector<std::string> expected = {"C", "C/OUT", "C/OUT/docs"};
  EXPECT_EQ(Tree(), expected);

  // A folder entry's bare name is joined here, the last folder included.
  CopyText(UnzipFolder, "C:\\OUT", sizeof UnzipFolder);
  CopyText(EntryPath, "x/y/", sizeof EntryPath);
  EXPECT_EQ(Guarded([] { CreateFolders(); }), 0);
  EXPECT_TRUE(IsFolder("C:\\OUT\\x\\y"));
}

TEST_F(PathsTest, CreateFoldersOnAUncPathLeavesServerAndShareAlone) {
  // Without the share the first folder made is OUT, so the failure names it:
  // server and share were neither probed as folders nor created.
  CopyText(EntryPath, "\\\\srv\\share\\OUT\\sub\\f.txt", sizeof EntryPath);
  EXPECT_EQ(Guarded([] { CreateFolders(); }), 2);
  EXPECT_EQ(BoxTexts(), "[Could not create \"\\\\srv\\share\\OUT\" - unzip operation cancelled.]");
  EXPECT_FALSE(Exists("\\\\srv"));

  HostBoxes.clear();
  std::filesystem::create_directories(Host("\\\\srv\\share"));
  EXPECT_EQ(Guarded([] { CreateFolders(); }), 0);
  EXPECT_TRUE(HostBoxes.empty()) << BoxTexts();
  EXPECT_TRUE(IsFolder("\\\\srv\\share\\OUT\\sub"));
  EXPECT_FALSE(Exists("\\\\srv\\share\\OUT\\sub\\f.txt"));
}

// A parent the user may not list hides its folders from the probe;
// making one then reports the name as taken, and they count as present.
TEST_F(PathsTest, CreateFoldersTakesAFolderTheProbeCannotSee) {
  std::filesystem::create_directories(Host("C:\\locked\\OUT"));
  WriteHostFile("C:\\locked\\file", "x");
  HostHideFromFind("C:\\locked");
  CopyText(EntryPath, "C:\\locked\\OUT\\docs\\a.txt", sizeof EntryPath);
  EXPECT_EQ(Guarded([] { CreateFolders(); }), 0) << BoxTexts();
  EXPECT_TRUE(IsFolder("C:\\locked\\OUT\\docs"));
  // A hidden file in a folder's place counts as present too; the file inside
  // fails later, at its creation.
  CopyText(EntryPath, "C:\\locked\\file\\a.txt", sizeof EntryPath);
  EXPECT_EQ(Guarded([] { CreateFolders(); }), 0) << BoxTexts();
  // A folder that cannot be made is still a failure.
  CopyText(EntryPath, "C:\\locked\\file\\sub\\a.txt", sizeof EntryPath);
  EXPECT_EQ(Guarded([] { CreateFolders(); }), 2);
  EXPECT_EQ(BoxTexts(), "[Could not create \"C:\\locked\\file\\sub\" - unzip operation cancelled.]");
}

TEST_F(PathsTest, CreateFoldersChecksTheDrive) {
  CopyText(EntryPath, "Q:\\OUT\\f.txt", sizeof EntryPath);
  EXPECT_EQ(Guarded([] { CreateFolders(); }), 2);
  EXPECT_EQ(BoxTexts(), "[Drive Q is not a valid drive, unzip operation cancelled.]");
  EXPECT_TRUE(DriveIsValid("C:\\anything"));
  EXPECT_FALSE(DriveIsValid("Q:\\OUT"));
}

// The previous entry's folder chain is taken as present: only the part of a
// path that leaves that chain, at a separator, is probed and created. A
// name that merely starts like a known folder ("a" and "ab") is no part of it.
TEST_F(PathsTest, CreateFoldersTakesThePreviousChainOnTrust) {
  struct Step {
    const char* path;
    int probes;
    int created;
    int driveChecks;
  };
  const Step steps[] = {
      {"C:\\OUT\\a\\b\\1.txt", 4, 3, 1},   // C:, C:\OUT, a, b
      {"C:\\OUT\\a\\b\\2.txt", 0, 0, 0},
      {"C:\\OUT\\a\\c\\3.txt", 1, 1, 0},
      {"C:\\OUT\\ab\\4.txt", 1, 1, 0},
      {"C:\\OUT\\ab\\d\\", 1, 1, 0},       // a folder entry's path, joined already
      {"C:\\OUT\\ab\\d\\5.txt", 0, 0, 0},
      {"C:\\OUT\\ab\\d\\", 1, 0, 0},       // a folder entry's own folder is probed again
      {"C:\\OUT\\ab/d/e/", 1, 1, 0},           // its "/" matches the known "\\"
      {"C:\\OUT\\6.txt", 0, 0, 0},
      {"C:\\OTHER\\7.txt", 1, 1, 0},
  };
  CopyText(UnzipFolder, "", sizeof UnzipFolder);
  for (const Step& step : steps) {
    HostReset();
    CopyText(EntryPath, step.path, sizeof EntryPath);
    EXPECT_EQ(Guarded([] { CreateFolders(); }), 0) << step.path;
    EXPECT_EQ(HostFileCalls.findFirstFile, step.probes) << step.path;
    EXPECT_EQ(HostFileCalls.createDirectory, step.created) << step.path;
    EXPECT_EQ(HostFileCalls.getDriveType, step.driveChecks) << step.path;
  }
  for (const char* folder : {"C:\\OUT\\a\\b", "C:\\OUT\\a\\c", "C:\\OUT\\ab\\d", "C:\\OTHER"})
    EXPECT_TRUE(IsFolder(folder)) << folder;

  // A new run starts afresh.
  ForgetKnownFolders();
  HostReset();
  CopyText(EntryPath, "C:\\OUT\\a\\b\\2.txt", sizeof EntryPath);
  EXPECT_EQ(Guarded([] { CreateFolders(); }), 0);
  EXPECT_EQ(HostFileCalls.findFirstFile, 4);
}

// A folder taken on trust that was removed during the run is made again when
// the file in it cannot be created; one that a file has replaced still ends
// the run with "Can't create output file" and leaves the file alone.
TEST_F(PathsTest, AKnownFolderRemovedDuringTheRunIsMadeAgain) {
  CopyText(EntryPath, "C:\\OUT\\a\\b\\1.txt", sizeof EntryPath);
  ASSERT_EQ(Guarded([] { CreateFolders(); }), 0);
  std::filesystem::remove_all(Host("C:\\OUT\\a"));

  CopyText(EntryPath, "C:\\OUT\\a\\b\\2.txt", sizeof EntryPath);
  HostReset();
  EXPECT_EQ(Guarded([] {
              CreateFolders();
              CreateOutputFile();
            }),
            0);
  EXPECT_TRUE(HostBoxes.empty()) << BoxTexts();
  EXPECT_EQ(HostFileCalls.createNew, 2) << "tried, folders made again, tried once more";
  EXPECT_EQ(HostFileCalls.createDirectory, 2);
  ASSERT_NE(OutputFile, 0);
  FileClose(OutputFile);
  OutputFile = 0;
  EXPECT_TRUE(Exists("C:\\OUT\\a\\b\\2.txt"));

  std::filesystem::remove_all(Host("C:\\OUT\\a\\b"));
  WriteHostFile("C:\\OUT\\a\\b", "a file where the folder was");
  CopyText(EntryPath, "C:\\OUT\\a\\b\\3.txt", sizeof EntryPath);
  HostReset();
  EXPECT_EQ(Guarded([] {
              CreateFolders();
              CreateOutputFile();
            }),
            2);
  EXPECT_EQ(BoxTexts(), "[Can't create output file: C:\\OUT\\a\\b\\3.txt]");
  EXPECT_EQ(ReadHostFile("C:\\OUT\\a\\b"), "a file where the folder was");

  // A new folder below a known one that was removed: the whole path is made
  // again instead of failing at the new folder.
  std::filesystem::remove_all(Host("C:\\OUT\\a"));
  CopyText(EntryPath, "C:\\OUT\\a\\b\\c\\4.txt", sizeof EntryPath);
  HostReset();
  EXPECT_EQ(Guarded([] { CreateFolders(); }), 0);
  EXPECT_TRUE(HostBoxes.empty()) << BoxTexts();
  EXPECT_TRUE(IsFolder("C:\\OUT\\a\\b\\c"));

  // A folder entry's own folder is probed even when it is known, and made
  // again when it has gone.
  std::filesystem::remove_all(Host("C:\\OUT\\a\\b\\c"));
  CopyText(EntryPath, "a/b/c/", sizeof EntryPath);   // joined to UnzipFolder C:\\OUT
  HostReset();
  EXPECT_EQ(Guarded([] { CreateFolders(); }), 0);
  EXPECT_EQ(HostFileCalls.findFirstFile, 1);
  EXPECT_TRUE(IsFolder("C:\\OUT\\a\\b\\c"));

  // A file that cannot be created in folders that were all probed is not
  // tried twice.
  ForgetKnownFolders();
  CopyText(EntryPath, "C:\\NEW\\x", sizeof EntryPath);
  ASSERT_EQ(Guarded([] { CreateFolders(); }), 0);
  std::filesystem::create_directories(Host("C:\\NEW\\x"));
  HostReset();
  EXPECT_EQ(Guarded([] { CreateOutputFile(); }), 2);
  EXPECT_EQ(HostFileCalls.createNew, 1);
}

TEST_F(PathsTest, PathExistsAndCreateFolder) {
  int isFolder = 7;
  EXPECT_FALSE(PathExists("C:\\nothing", &isFolder));
  EXPECT_EQ(isFolder, 0);
  bool nameTaken = false;
  EXPECT_TRUE(CreateFolder("C:\\dir"));
  EXPECT_FALSE(MakeFolder("C:\\dir", &nameTaken)) << "already there";
  EXPECT_TRUE(nameTaken);
  EXPECT_EQ(PathAttributes("C:\\dir"), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(PathAttributes("C:\\nothing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(PathExists("C:\\dir", &isFolder));
  EXPECT_EQ(isFolder, 1);
  WriteHostFile("C:\\file", "x");
  EXPECT_EQ(PathAttributes("C:\\file"), (DWORD)FILE_ATTRIBUTE_ARCHIVE) << "as wine64 reports";
  nameTaken = false;
  EXPECT_FALSE(MakeFolder("C:\\file", &nameTaken));
  EXPECT_TRUE(nameTaken) << "a file of that name, as wine64 reports";
  EXPECT_FALSE(MakeFolder("C:\\none\\sub", &nameTaken));
  EXPECT_FALSE(nameTaken) << "a missing parent";
  EXPECT_TRUE(PathExists("C:\\file", &isFolder));
  EXPECT_EQ(isFolder, 0);
  EXPECT_TRUE(PathExists("C:\\fi*", nullptr)) << "the probe takes wildcards";
}

TEST_F(PathsTest, UseLongFileNameReplacesOnlyTheBaseName) {
  WriteHostFile("C:\\Dir\\SETUP-LONG-NAME.EXE", "x");
  char path[PATH_BUFFER];
  CopyText(path, "C:\\Dir\\SETUP-*.EXE", sizeof path);
  UseLongFileName(path);
  EXPECT_STREQ(path, "C:\\Dir\\SETUP-LONG-NAME.EXE");
  CopyText(path, "C:\\Dir\\missing.exe", sizeof path);
  UseLongFileName(path);
  EXPECT_STREQ(path, "C:\\Dir\\missing.exe");
  // A long form that would not fit the path buffer leaves the path as it is.
  std::string folder = "C:\\" + std::string(200, 'd');
  WriteHostFile(folder + "\\" + std::string(100, 'L'), "x");
  std::string shortForm = folder + "\\L*";
  CopyText(path, shortForm.c_str(), sizeof path);
  UseLongFileName(path);
  EXPECT_EQ(std::string(path), shortForm);
}

struct DefaultFolderCase {
  const char* what;
  const char* tmp;          // null: unset
  const char* temp;
  const char* windowsTemp;  // "folder", "file" or "missing"
  bool found;
  const char* folder;
};

TEST_F(PathsTest, ChooseDefaultFolder) {
  std::string tooLong(300, 'x');
  const DefaultFolderCase cases[] = {
      {"TMP with a trailing separator", "C:\\TMP\\", "C:\\TEMP2", "missing", true, "C:\\TMP"},
      {"TMP at a root keeps its backslash", "C:\\", nullptr, "missing", true, "C:\\"},
      {"empty TMP falls through to TEMP", "", "C:\\TEMP2", "missing", true, "C:\\TEMP2"},
      {"TMP with a double-byte separator falls through", "C:\\\x83\x5C", "C:\\TEMP2", "missing", true,
       "C:\\TEMP2"},
      {"TMP too long falls through", tooLong.c_str(), "C:\\TEMP2", "missing", true, "C:\\TEMP2"},
      {"Windows TEMP is created when missing", nullptr, nullptr, "missing", true, "C:\\WINDOWS\\TEMP"},
      {"Windows TEMP folder is used", nullptr, nullptr, "folder", true, "C:\\WINDOWS\\TEMP"},
      {"a file in Windows TEMP's place", nullptr, nullptr, "file", false, "untouched"},
  };
  for (const DefaultFolderCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    HostSetCodePage(932);
    if (c.tmp) HostSetEnv("TMP", c.tmp);
    if (c.temp) HostSetEnv("TEMP", c.temp);
    std::filesystem::create_directories(Host("C:\\WINDOWS"));
    if (std::string(c.windowsTemp) == "folder") std::filesystem::create_directories(Host("C:\\WINDOWS\\TEMP"));
    if (std::string(c.windowsTemp) == "file") WriteHostFile("C:\\WINDOWS\\TEMP", "x");
    char folder[PATH_BUFFER];
    CopyText(folder, "untouched", sizeof folder);
    EXPECT_EQ(ChooseDefaultFolder(folder), c.found);
    EXPECT_STREQ(folder, c.folder);
    if (c.found && !c.tmp && !c.temp) {
      EXPECT_TRUE(IsFolder("C:\\WINDOWS\\TEMP"));
    }
  }
}

}  // namespace
}  // namespace extract_test
