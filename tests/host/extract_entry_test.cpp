// Local entries: folder and file entries, data descriptors, the overwrite
// policy, the password hook, and the refusal of names that would leave the
// target folder. Faults guarded against: data skipped by the wrong amount
// (the walk then loses step), a question asked or not asked, a file touched
// that the user kept, anything written outside UnzipFolder.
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

// Per entry a run probes what the overwrite question needs and only the
// folders that the previous entry's chain does not hold; the drive is
// checked once. A second run probes its folders afresh.
TEST_F(EntryTest, FoldersAreProbedOncePerChain) {
  WriteSelfExtractor(Zip({Folder("d/", 0, 0), Stored("d/1", "1"), Stored("d/2", "2"),
                          Stored("d/e/3", "3"), Stored("d/e/4", "4"), Stored("f/5", "5")}));
  ASSERT_EQ(RunExtraction(), 0);
  EXPECT_TRUE(HostBoxes.empty()) << BoxTexts();
  // Folders: C:, C:\OUT, d; then d\e; then f. Files: one probe each.
  EXPECT_EQ(HostFileCalls.findFirstFile, 5 + 5);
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

TEST_F(EntryTest, EncryptedEntries) {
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
  };
  static char password[32];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    WriteHostFile("C:\\OUT\\a.txt", "old");
    WriteSelfExtractor(Zip({EncryptedStored("a.txt", "the plain text", "secret"), Stored("b.txt", "bee")}));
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
      "../evil",     "/abs",       "C:evil",       "..\\evil",  "a/../../evil", "aux.txt",
      "../evildir/", "\\\\server\\share\\x", "a/con/b.txt", "LPT1", "com9.log", "a.txt:stream",
      ".. /evil",    "a/.../b",    "Nul .txt",     "sub/PRN/",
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
    const char* name;
    bool unsafe;
  };
  const Case cases[] = {
      {"a.txt", false},       {"docs/a.txt", false},  {"a..b.txt", false},   {"..a", false},
      {"...txt", false},      {"./a.txt", false},     {"docs/", false},      {"", false},
      {"console.txt", false}, {"com10.txt", false},   {"lpt0", false},       {"auxiliary/x", false},
      {"conx", false},        {"nul_/", false},       {"a/b..", false},      {"cOm1", true},
      {"..", true},           {"a/..", true},         {"a/../b", true},      {"...", true},
      {". .", true},          {"/", true},            {"\\a", true},         {"C:", true},
      {"a:b", true},          {"Aux", true},          {"aux.tar.gz", true},  {"x/prn.", true},
      {"lpt9 .doc", true},    {"con/", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsUnsafeEntryName(c.name), c.unsafe) << "\"" << c.name << "\"";
}

// EntryPath holds 263 characters: a longer joined path is refused with
// message 50 before any folder is made; 263 itself is written.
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
      EXPECT_EQ(BoxTexts(), std::string("[") + kNameTooLong + "]");
      std::vector<std::string> expected = {"C", "C/SETUP.EXE"};
      EXPECT_EQ(Tree(), expected);
    }
  }
}

}  // namespace
}  // namespace extract_test
