// Local entries: folder and file entries, data descriptors, the overwrite
// policy, the password hook, and the refusal of names that would leave the
// target folder. Faults guarded against: data skipped by the wrong amount
// (the walk then loses step), a question asked or not asked, a file touched
// that the user kept, anything written outside UnzipFolder.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "extract_fixture.h"

namespace extract_test {
namespace {

const char kInvalidHeader[] = "Invalid ZIP header.  Possible cause: file transfer error.";
const char kNameTooLong[] =
    "Zip contains filenames longer than are allowed by\nWindows. Ombrex Self-Extractor cannot "
    "process this\nZip file.";

ZipEntry Folder(const std::string& name, long long compressed, long long uncompressed,
                const std::string& data = "") {
  ZipEntry e = Stored(name, data);
  e.compressedSize = compressed;
  e.uncompressedSize = uncompressed;
  e.crc = 0;
  return e;
}

class EntryTest : public ExtractTest {};

struct EntryCase {
  const char* what;
  std::vector<ZipEntry> entries;
  int code;
  std::string box;
  std::vector<std::string> folders;
  std::vector<std::pair<std::string, std::string>> files;
};

TEST_F(EntryTest, FolderAndFileEntries) {
  ZipEntry described = Stored("d.txt", "described");
  described.flags = 8;
  ZipEntry describedFolder = Folder("dd/", 0, 0);
  describedFolder.flags = 8;
  ZipEntry next = Stored("next.txt", "next");
  const std::vector<EntryCase> cases = {
      {"folder entry with sizes 0 and 0", {Folder("docs/", 0, 0), next}, 0, "",
       {"C:\\OUT\\docs"}, {{"C:\\OUT\\next.txt", "next"}}},
      {"folder entry with a backslash", {Folder("docs\\", 0, 0), next}, 0, "", {"C:\\OUT\\docs"}, {}},
      {"nested folder entry creates every level", {Folder("a/b/c/", 0, 0)}, 0, "",
       {"C:\\OUT\\a", "C:\\OUT\\a\\b", "C:\\OUT\\a\\b\\c"}, {}},
      {"empty deflated stream under a folder name is skipped",
       {Folder("docs/", 2, 0, std::string("\3\0", 2)), next}, 0, "", {"C:\\OUT\\docs"},
       {{"C:\\OUT\\next.txt", "next"}}},
      {"folder entry with uncompressed data keeps it in place",
       {Folder("docs/", 5, 5, "abcde"), next}, 2, kInvalidHeader, {"C:\\OUT\\docs"}, {}},
      {"file in a folder, backslash separator", {Stored("docs\\a.txt", "A")}, 0, "", {"C:\\OUT\\docs"},
       {{"C:\\OUT\\docs\\a.txt", "A"}}},
      {"file in nested folders, slash separator", {Stored("x/y/z.txt", "Z")}, 0, "",
       {"C:\\OUT\\x\\y"}, {{"C:\\OUT\\x\\y\\z.txt", "Z"}}},
      {"data descriptor after a file is skipped", {described, next}, 0, "", {},
       {{"C:\\OUT\\d.txt", "described"}, {"C:\\OUT\\next.txt", "next"}}},
      {"data descriptor after a folder is skipped", {describedFolder, next}, 0, "", {"C:\\OUT\\dd"},
       {{"C:\\OUT\\next.txt", "next"}}},
      {"name of 201 bytes", {Stored(std::string(201, 'n'), "x")}, 2, kNameTooLong, {}, {}},
      {"one leading separator is dropped", {Stored("/docs/a.txt", "A"), Stored("\\b.txt", "B")}, 0, "",
       {"C:\\OUT\\docs"}, {{"C:\\OUT\\docs\\a.txt", "A"}, {"C:\\OUT\\b.txt", "B"}}},
      {"'.' components name the folder they stand in",
       {Folder("./", 0, 0), Folder("./d/", 0, 0), Stored("./d/./a.txt", "A"), Stored(".\\b.txt", "B")}, 0, "",
       {"C:\\OUT\\d"}, {{"C:\\OUT\\d\\a.txt", "A"}, {"C:\\OUT\\b.txt", "B"}}},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    WriteSelfExtractor(Zip(c.entries));
    EXPECT_EQ(RunExtraction(), c.code);
    if (c.box.empty())
      EXPECT_TRUE(HostBoxes.empty()) << BoxTexts();
    else
      EXPECT_EQ(BoxTexts(), "[" + c.box + "]");
    for (const std::string& f : c.folders) EXPECT_TRUE(IsFolder(f)) << f;
    for (const auto& f : c.files) EXPECT_EQ(ReadHostFile(f.first), f.second) << f.first;
  }
}

TEST_F(EntryTest, FolderEntriesAreNotCountedOrWritten) {
  WriteSelfExtractor(Zip({Folder("docs/", 0, 0), Stored("docs/a.txt", "A")}));
  ASSERT_EQ(RunExtraction(), 0);
  EXPECT_EQ(EntriesDone, 1u);
  std::vector<std::string> expected = {"C", "C/OUT", "C/OUT/docs", "C/OUT/docs/a.txt", "C/SETUP.EXE"};
  EXPECT_EQ(Tree(), expected);
}

struct OverwriteCase {
  const char* what;
  int overwriteFlag;
  std::vector<int> answers;
  int code;
  int boxes;
  std::string a;       // a.txt afterwards
  bool bWritten;       // the entry after it was written
};

// Per entry a run probes only the folders that the previous entry's chain
// does not hold; the drive is checked once. A new file is made where
// nothing of its name exists, without a probe of its own. A second run
// probes its folders afresh.
TEST_F(EntryTest, FoldersAreProbedOncePerChain) {
  WriteSelfExtractor(Zip({Folder("d/", 0, 0), Stored("d/1", "1"), Stored("d/2", "2"),
                          Stored("d/e/3", "3"), Stored("d/e/4", "4"), Stored("f/5", "5")}));
  ASSERT_EQ(RunExtraction(), 0);
  EXPECT_TRUE(HostBoxes.empty()) << BoxTexts();
  // Folders: C:, C:\OUT, d; then d\e; then f. Files: made new, no probe.
  EXPECT_EQ(HostFileCalls.findFirstFile, 5);
  EXPECT_EQ(HostFileCalls.createNew, 5);
  EXPECT_EQ(HostFileCalls.lcreat, 0);
  EXPECT_EQ(HostFileCalls.createDirectory, 4);
  EXPECT_EQ(HostFileCalls.getDriveType, 1);
  EXPECT_EQ(ReadHostFile("C:\\OUT\\d\\e\\4"), "4");
  EXPECT_EQ(ReadHostFile("C:\\OUT\\f\\5"), "5");

  HostReset();
  OverwriteWithoutPrompt = 1;
  ASSERT_EQ(RunExtraction(), 0);
  EXPECT_EQ(HostFileCalls.findFirstFile, 5) << "the folders again, no file probes";
  EXPECT_EQ(HostFileCalls.createDirectory, 0);
}

TEST_F(EntryTest, OverwritePolicy) {
  const std::vector<OverwriteCase> cases = {
      {"Yes writes the file", 0, {IDYES}, 0, 1, "new contents", true},
      {"No skips exactly the entry's data", 0, {IDNO}, 0, 1, "old", true},
      {"Cancel ends the run with code 1", 0, {IDCANCEL}, 1, 1, "old", false},
      {"overwrite without prompting", 1, {}, 0, 0, "new contents", true},
      {"a box that could not be shown ends the run", 0, {0}, 2, 1, "old", false},
  };
  for (const OverwriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    WriteHostFile("C:\\OUT\\a.txt", "old");
    WriteSelfExtractor(Zip({Stored("a.txt", "new contents"), Stored("b.txt", "bee")}));
    OverwriteWithoutPrompt = c.overwriteFlag;
    for (int answer : c.answers) HostAnswers.push_back(answer);
    EXPECT_EQ(RunExtraction(), c.code);
    ASSERT_EQ((int)HostBoxes.size(), c.boxes) << BoxTexts();
    if (c.boxes) {
      EXPECT_EQ(HostBoxes[0].text, "File C:\\OUT\\a.txt already exists.  Overwrite file?");
      EXPECT_EQ(HostBoxes[0].caption, "Ombrex Self-Extractor");
      EXPECT_EQ(HostBoxes[0].style, (unsigned)MB_YESNOCANCEL) << "no icon";
    }
    EXPECT_EQ(ReadHostFile("C:\\OUT\\a.txt"), c.a);
    EXPECT_EQ(Exists("C:\\OUT\\b.txt"), c.bWritten);
    EXPECT_EQ(OutputFile, 0);
  }
}

TEST_F(EntryTest, AFolderOfTheSameNameLeadsToTheQuestion) {
  ASSERT_TRUE(std::filesystem::create_directories(Host("C:\\OUT\\a.txt")));
  WriteSelfExtractor(Zip({Stored("a.txt", "x"), Stored("b.txt", "bee")}));
  HostAnswers.push_back(IDNO);
  EXPECT_EQ(RunExtraction(), 0);
  EXPECT_EQ(BoxTexts(), "[File C:\\OUT\\a.txt already exists.  Overwrite file?]");
  EXPECT_TRUE(IsFolder("C:\\OUT\\a.txt"));
  EXPECT_EQ(ReadHostFile("C:\\OUT\\b.txt"), "bee");
}

// A wrong password that gets past an entry's one check byte (one in 256
// does), and what the entry's data decipher to with it.
std::pair<std::string, std::string> PasswordPassingTheCheck(const ZipEntry& e) {
  BYTE check = (BYTE)(e.Crc() >> 24);
  for (int n = 0;; ++n) {
    std::string password = "wrong" + std::to_string(n);
    TestCipher cipher;
    for (char c : password) cipher.Update((BYTE)c);
    std::string plain;
    for (char c : e.data) {
      plain += (char)((BYTE)c ^ cipher.Key());
      cipher.Update((BYTE)plain.back());
    }
    if ((BYTE)plain[11] == check) return {password, plain.substr(12)};
  }
}

TEST_F(EntryTest, EncryptedEntries) {
  ZipEntry entry = EncryptedStored("a.txt", "the plain text", "secret");
  const std::pair<std::string, std::string> passing = PasswordPassingTheCheck(entry);
  struct Case {
    const char* what;
    const char* password;      // null: none entered
    int answer;                // to the overwrite question, 0: no question
    int code;
    std::string box;
    std::string a;             // a.txt afterwards ("old" when untouched)
  };
  const Case cases[] = {
      {"no password entered", nullptr, IDYES, 2, "No password specified", "old"},
      {"wrong password", "wrong", IDYES, 2, "Incorrect password specified", "old"},
      {"right password", "secret", IDYES, 0, "", "the plain text"},
      {"declined entry is never checked", nullptr, IDNO, 0, "", "old"},
      // The data decipher to garbage; the file they were to replace stays.
      {"wrong password that passes the check byte", passing.first.c_str(), IDYES, 2,
       CrcText("C:\\OUT\\a.txt", ZlibCrc(passing.second), ZlibCrc("the plain text")), "old"},
  };
  static char password[32];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    WriteHostFile("C:\\OUT\\a.txt", "old");
    WriteSelfExtractor(Zip({entry, Stored("b.txt", "bee")}));
    if (c.password) {
      CopyText(password, c.password, sizeof password);
      Password = password;
    }
    HostAnswers.push_back(c.answer);
    EXPECT_EQ(RunExtraction(), c.code);
    std::string expected = "[File C:\\OUT\\a.txt already exists.  Overwrite file?]";
    if (!c.box.empty()) expected += "[" + c.box + "]";
    EXPECT_EQ(BoxTexts(), expected);
    EXPECT_EQ(ReadHostFile("C:\\OUT\\a.txt"), c.a);
    EXPECT_EQ(Exists("C:\\OUT\\b.txt"), c.code == 0);
    ExpectNoReplacementLeft();
  }
}

// Folders first, then the password, also for a folder taken on trust that
// was removed during the run (while the entry before it was written): the
// folder is there again before the password is checked, right or wrong.
TEST_F(EntryTest, AnEncryptedEntryGetsItsRemovedFolderBeforeThePasswordCheck) {
  const std::pair<const char*, std::string> cases[] = {
      {"secret", ""},
      {"wrong", "[Incorrect password specified]"},
  };
  static char password[32];
  static bool removed;
  static std::string folder;
  folder = Host("C:\\OUT\\d");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    TearDown();
    SetUp();
    WriteSelfExtractor(Zip({Stored("d/1.txt", "one"), EncryptedStored("d/2.txt", "two", "secret")}));
    CopyText(password, c.first, sizeof password);
    Password = password;
    removed = false;
    HostFileObserver = [](int call, const char*, HFILE, UINT) {
      if (call != HOST_WRITE || removed) return;
      removed = true;
      std::filesystem::remove_all(folder);
    };
    EXPECT_EQ(RunExtraction(), c.second.empty() ? 0 : 2);
    EXPECT_TRUE(removed);
    EXPECT_EQ(BoxTexts(), c.second);
    EXPECT_TRUE(IsFolder("C:\\OUT\\d"));
    EXPECT_EQ(Exists("C:\\OUT\\d\\2.txt"), c.second.empty());
  }
}

TEST_F(EntryTest, EncryptedEntryWithDescriptorChecksTheTimeByte) {
  static char password[] = "pw";
  Password = password;
  ZipEntry e = EncryptedStored("a.txt", "described", "pw", true);
  WriteSelfExtractor(Zip({e, Stored("b.txt", "bee")}));
  EXPECT_EQ(RunExtraction(), 0) << BoxTexts();
  EXPECT_EQ(ReadHostFile("C:\\OUT\\a.txt"), "described");
  EXPECT_EQ(ReadHostFile("C:\\OUT\\b.txt"), "bee");
}

// Names that would leave the target folder or reach a device: the run ends
// with message 26 naming the entry before anything is created for it.
TEST_F(EntryTest, UnsafeNamesAreRefusedBeforeAnythingIsCreated) {
  const char* names[] = {
      "../evil",     "//abs",      "C:evil",       "..\\evil",  "a/../../evil", "aux.txt",
      "../evildir/", "\\\\server\\share\\x", "a/con/b.txt", "LPT1", "com9.log", "a.txt:stream",
      ".. /evil",    "a/.../b",    "Nul .txt",     "sub/PRN/",   "CONIN$",       "dir/CONOUT$",
      "CLOCK$",      ".",          "./.",          "a/.",        "a//b",         "a.",
      "x /y",        "a*.txt",     "tab\there",   "/../x",      "/",
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    WriteSelfExtractor(Zip({Stored(name, "evil")}));
    EXPECT_EQ(RunExtraction(), 2);
    EXPECT_EQ(BoxTexts(), std::string("[Zip contains an unsafe file name:\n") + name +
                              "\nOmbrex Self-Extractor cannot process this Zip file.]");
    std::vector<std::string> expected = {"C", "C/SETUP.EXE"};
    EXPECT_EQ(Tree(), expected);
    EXPECT_EQ(EntriesDone, 0u);
  }
}

TEST_F(EntryTest, UnsafeNameClassification) {
  struct Case {
    std::string name;
    int fault;
  };
  const Case cases[] = {
      {"a.txt", NAME_FINE},
      {"docs/a.txt", NAME_FINE},
      {"a..b.txt", NAME_FINE},
      {"..a", NAME_FINE},
      {"...txt", NAME_FINE},
      {".hidden", NAME_FINE},
      {"docs/", NAME_FINE},
      {"docs\\sub\\", NAME_FINE},
      {" leading blank", NAME_FINE},
      {"console.txt", NAME_FINE},
      {"com10.txt", NAME_FINE},
      {"lpt0", NAME_FINE},
      {"auxiliary/x", NAME_FINE},
      {"conx", NAME_FINE},
      {"nul_/", NAME_FINE},
      {"conin", NAME_FINE},
      {"CONIN$x", NAME_FINE},
      {"clock", NAME_FINE},
      {"\x83\x7C.txt", NAME_FINE},   // Shift-JIS: | as a second byte
      {"a\x7F", NAME_FINE},
      {"", NAME_EMPTY},
      {std::string("safe.txt\0/../../x", 17), NAME_CONTROL_CHAR},
      {std::string("a\0", 2), NAME_CONTROL_CHAR},
      {"tab\there", NAME_CONTROL_CHAR},
      {"a\x1F", NAME_CONTROL_CHAR},
      {"/", NAME_ABSOLUTE},
      {"//a", NAME_ABSOLUTE},
      {"\\\\server\\share", NAME_ABSOLUTE},
      {"\\a", NAME_FINE},
      {"/docs/a.txt", NAME_FINE},
      {"C:", NAME_COLON},
      {"a:b", NAME_COLON},
      {"a*", NAME_RESERVED_CHAR},
      {"a?.txt", NAME_RESERVED_CHAR},
      {"<a>", NAME_RESERVED_CHAR},
      {"say\"hi\"", NAME_RESERVED_CHAR},
      {"a|b", NAME_RESERVED_CHAR},
      {"|", NAME_RESERVED_CHAR},
      {"a//b", NAME_EMPTY_COMPONENT},
      {"a\\/b", NAME_EMPTY_COMPONENT},
      {"a//", NAME_EMPTY_COMPONENT},
      {".", NAME_CURRENT_FOLDER},
      {"a/.", NAME_CURRENT_FOLDER},
      {"./.", NAME_CURRENT_FOLDER},
      {"./a.txt", NAME_FINE},
      {"a/./b", NAME_FINE},
      {"./", NAME_FINE},
      {"/./", NAME_FINE},
      {"./../a", NAME_PARENT_FOLDER},
      {".//a", NAME_EMPTY_COMPONENT},
      {"..", NAME_PARENT_FOLDER},
      {"a/..", NAME_PARENT_FOLDER},
      {"a/../b", NAME_PARENT_FOLDER},
      {"...", NAME_PARENT_FOLDER},
      {". .", NAME_PARENT_FOLDER},
      {"a/b..", NAME_TRAILING_DOT},
      {"a.", NAME_TRAILING_DOT},
      {"dir./x", NAME_TRAILING_DOT},
      {"a ", NAME_TRAILING_DOT},
      {"dir /x", NAME_TRAILING_DOT},
      {" ", NAME_TRAILING_DOT},
      {"cOm1", NAME_DEVICE},
      {"Aux", NAME_DEVICE},
      {"aux.tar.gz", NAME_DEVICE},
      {"x/prn.txt", NAME_DEVICE},
      {"lpt9 .doc", NAME_DEVICE},
      {"con/", NAME_DEVICE},
      {"CONIN$", NAME_DEVICE},
      {"dir/conout$", NAME_DEVICE},
      {"CLOCK$.txt", NAME_DEVICE},
      {"COM\xB9", NAME_DEVICE},
      {"lpt\xB2.txt", NAME_DEVICE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EntryNameFault(c.name.data(), (int)c.name.size()), c.fault) << "\"" << c.name << "\"";
}

TEST_F(EntryTest, CleanNamesAreWrittenInsideTheTarget) {
  const std::pair<std::string, std::string> cases[] = {
      {"a/b.txt", "a/b.txt"}, {"./a/b", "a/b"},   {"/a/b", "a/b"},       {"\\a\\.\\b", "a\\b"},
      {"././a", "a"},         {"./", ""},         {"/./d/", "d/"},       {"a./b", "a./b"},
      {".a/b", ".a/b"},       {"a/.b", "a/.b"},   {"a/./", "a/"},        {"x/./././y", "x/y"},
  };
  for (const auto& c : cases) {
    char name[64];
    CopyText(name, c.first.c_str(), sizeof name);
    int length = CleanEntryName(name, (int)c.first.size());
    EXPECT_EQ(std::string(name), c.second) << c.first;
    EXPECT_EQ(length, (int)c.second.size()) << c.first;
  }
}

// In code page 932 a second byte 0x5C belongs to its character (Shift-JIS
// 表 is 0x95 0x5C), in the name rule and in the folders made: 表だよ is one
// folder, not a folder named by its first byte. In 1252 the same bytes are
// a character and a separator.
TEST_F(EntryTest, DoubleByteCharactersKeepABackslashSecondByte) {
  const std::string hyou = "\x95\x5C", so = "\x83\x5C", nou = "\x94\x5C", juu = "\x8F\x5C";
  const std::string hyouDayo = hyou + "\x82\xBE\x82\xE6", ichiran = "\x88\xEA\x97\x97" + hyou;
  struct Case {
    std::string name;
    int fault;
    bool folder;
  };
  const Case cases932[] = {
      {hyouDayo + "/" + ichiran + ".txt", NAME_FINE, false},
      {so, NAME_FINE, false},
      {nou + "/", NAME_FINE, true},
      {juu + "\\" + hyou + ".txt", NAME_FINE, false},
      {hyou + "\\\\x", NAME_EMPTY_COMPONENT, false},
      {"./" + hyou, NAME_FINE, false},
      {hyou + "/..", NAME_PARENT_FOLDER, false},
      {hyou + ".", NAME_TRAILING_DOT, false},
      {"\x83\x7C\x83X.txt", NAME_FINE, false},  // ポス: a second byte "|" is no wildcard either
  };
  HostSetCodePage(932);
  for (const Case& c : cases932) {
    EXPECT_EQ(EntryNameFault(c.name.data(), (int)c.name.size()), c.fault) << c.name;
    EXPECT_EQ(IsFolderName(c.name.data(), (int)c.name.size()), c.folder) << c.name;
  }
  char cleaned[32];
  CopyText(cleaned, ("./" + hyou + "/./x").c_str(), sizeof cleaned);
  EXPECT_EQ(std::string(cleaned, CleanEntryName(cleaned, TextLength(cleaned))), hyou + "/x");

  WriteSelfExtractor(Zip({Folder(nou + "/", 0, 0), Stored(hyouDayo + "/" + ichiran + ".txt", "list"), Stored(so, "so"),
                          Stored(juu + "\\" + hyou + ".txt", "ten")}));
  ASSERT_EQ(RunExtraction(), 0) << BoxTexts();
  EXPECT_TRUE(IsFolder("C:\\OUT\\" + nou));
  EXPECT_EQ(ReadHostFile("C:\\OUT\\" + hyouDayo + "\\" + ichiran + ".txt"), "list");
  EXPECT_EQ(ReadHostFile("C:\\OUT\\" + so), "so");
  EXPECT_EQ(ReadHostFile("C:\\OUT\\" + juu + "\\" + hyou + ".txt"), "ten");
  std::vector<std::string> tree = Tree();
  EXPECT_EQ(std::count(tree.begin(), tree.end(), "C/OUT/\x95"), 0) << "a folder named by a lead byte";

  // The same bytes in code page 1252: "\x95" and a separator.
  HostSetCodePage(1252);
  EXPECT_TRUE(IsFolderName(hyou.data(), (int)hyou.size()));
  EXPECT_EQ(EntryNameFault((hyou + "x").data(), 3), NAME_FINE);
}

// With no target folder the names are relative to the current folder; a
// leading separator does not reach the root of the drive.
TEST_F(EntryTest, ALeadingSeparatorStaysInTheCurrentFolder) {
  UnzipFolder[0] = 0;
  WriteSelfExtractor(Zip({Folder("/d/", 0, 0), Stored("/d/a.txt", "A")}));
  ASSERT_TRUE(MakeFolder("C:\\HERE", nullptr));
  char* before = getcwd(nullptr, 0);
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\HERE"));
  int code = RunExtraction();
  ASSERT_EQ(chdir(before), 0);
  free(before);
  ASSERT_EQ(code, 0) << BoxTexts();
  EXPECT_EQ(EntriesDone, 1u);
  EXPECT_EQ(ReadHostFile("C:\\HERE\\d\\a.txt"), "A");
  EXPECT_FALSE(Exists("C:\\d"));
}

// The stored name length counts: a name with a NUL inside is not written
// under the part in front of the NUL, and an empty name is not written as the
// target folder itself.
TEST_F(EntryTest, NamesCutShortOrEmptyAreRefused) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {std::string("safe.txt\0/../../x", 17), "safe.txt"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    TearDown();
    SetUp();
    WriteSelfExtractor(Zip({Stored(c.name, "evil")}));
    EXPECT_EQ(RunExtraction(), 2);
    EXPECT_EQ(BoxTexts(), "[Zip contains an unsafe file name:\n" + c.shown +
                              "\nOmbrex Self-Extractor cannot process this Zip file.]");
    std::vector<std::string> expected = {"C", "C/SETUP.EXE"};
    EXPECT_EQ(Tree(), expected);
  }
}

// EntryPath holds 263 characters: a longer joined path is refused before
// any folder is made, with the message that blames the target folder (the
// names are within the 200 bytes allowed); 263 itself is written.
TEST_F(EntryTest, JoinedPathLongerThanEntryPathHoldsIsRefused) {
  std::string folder = "C:\\" + std::string(120, 'd') + "\\" + std::string(120, 'e');   // 244
  struct Case {
    std::string name;
    bool fits;
  };
  const Case cases[] = {
      {std::string(18, 'f'), true},           // 244 + 1 + 18 = 263
      {std::string(19, 'f'), false},          // 264
      {std::string(17, 'g') + "/", true},     // a folder entry joined to 263
      {std::string(18, 'g') + "/", false},
      {std::string(150, 'h'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    CopyText(UnzipFolder, folder.c_str(), sizeof UnzipFolder);
    WriteSelfExtractor(Zip({Stored(c.name, "")}));
    EXPECT_EQ(RunExtraction(), c.fits ? 0 : 2);
    if (c.fits) {
      EXPECT_TRUE(HostBoxes.empty()) << BoxTexts();
      EXPECT_TRUE(Exists(folder + "\\" + c.name));
    } else {
      EXPECT_EQ(BoxTexts(), "[The \"Unzip To\" folder " + folder +
                                " is too long for the file names in this Zip file.  Choose a shorter "
                                "folder.]");
      std::vector<std::string> expected = {"C", "C/SETUP.EXE"};
      EXPECT_EQ(Tree(), expected);
    }
  }
}

}  // namespace
}  // namespace extract_test
