// The record walker: every read site of a run with its read-error code, the
// signature table outside and inside a spanned set, name-length limits, and
// what a run returns. Faults guarded against: a wrong code or message at a
// read site, a record read past its end, a signature taken in the wrong set.
#include "extract_fixture.h"

namespace extract_test {
namespace {

const char kInvalidHeader[] = "Invalid ZIP header.  Possible cause: file transfer error.";
const char kNameTooLong[] =
    "Zip contains filenames longer than are allowed by\nWindows. Ombrex Self-Extractor cannot "
    "process this\nZip file.";

struct WalkCase {
  const char* what;
  std::string archive;   // bytes after the stub
  int code;              // RunExtraction's result
  std::string box;       // the one box shown, or "" for none
  std::vector<std::string> files;  // files that must exist afterwards
};

class WalkTest : public ExtractTest {};

TEST_F(WalkTest, RecordsAndReadSitesOfAnUnspannedArchive) {
  std::string full = Zip({A(), B()}, "archive comment");
  std::string locals = Locals({A(), B()});
  std::string central = CentralRecord(A(), 0);
  ZipEntry name200 = Stored(std::string(200, 'n'), "x");
  ZipEntry name201 = Stored(std::string(201, 'n'), "x");
  const std::vector<WalkCase> cases = {
      {"whole archive with a commented end record", full, 0, "", {"C:\\OUT\\a.txt", "C:\\OUT\\b.txt"}},
      {"local entries only, then the file ends", locals, 2, ReadError(9),
       {"C:\\OUT\\a.txt", "C:\\OUT\\b.txt"}},
      {"a signature cut after 3 bytes", locals + "PK\5", 2, ReadError(9), {"C:\\OUT\\b.txt"}},
      {"local header cut short", std::string("PK\3\4") + LocalHeaderFields(A()).substr(0, 20), 2,
       ReadError(4), {}},
      {"entry name cut short", std::string("PK\3\4") + LocalHeaderFields(A()) + "a.t", 2, ReadError(1), {}},
      {"central header cut short", locals + central.substr(0, 30), 2, ReadError(6), {"C:\\OUT\\b.txt"}},
      {"central name cut short", locals + central.substr(0, 46 + 2), 2, ReadError(1), {"C:\\OUT\\b.txt"}},
      {"end record cut short", locals + central + std::string("PK\5\6") + "0123456789", 2, ReadError(7),
       {"C:\\OUT\\b.txt"}},
      {"end record without central directory", locals + EndRecordBytes(0, 0, 0), 0, "", {"C:\\OUT\\b.txt"}},
      {"unknown signature", locals + "PK\x09\x09" + central, 2, kInvalidHeader, {"C:\\OUT\\b.txt"}},
      {"spanning marker outside a spanned set", std::string("PK\7\x08") + full, 2, kInvalidHeader, {}},
      {"single-disk spanning marker is passed over", std::string("PK00") + full, 0, "", {"C:\\OUT\\b.txt"}},
      {"local name of 200 bytes", Zip({name200}), 0, "", {"C:\\OUT\\" + std::string(200, 'n')}},
      {"local name of 201 bytes", Zip({name201}), 2, kNameTooLong, {}},
      {"central name of 200 bytes is only skipped", locals + CentralRecord(name200, 0) + EndRecordBytes(1, 0, 0),
       0, "", {"C:\\OUT\\b.txt"}},
      {"central name of 201 bytes", locals + CentralRecord(name201, 0) + EndRecordBytes(1, 0, 0), 2,
       kNameTooLong, {"C:\\OUT\\b.txt"}},
      {"extra field and central comment are skipped",
       [] {
         ZipEntry e = A();
         e.extra = "UT\5\0\1abcd";
         return LocalRecord(e) + CentralRecord(e, 0, "a comment") + EndRecordBytes(1, 0, 0);
       }(),
       0, "", {"C:\\OUT\\a.txt"}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    WriteSelfExtractor(c.archive);
    EXPECT_EQ(RunExtraction(), c.code);
    if (c.box.empty()) {
      EXPECT_TRUE(HostBoxes.empty()) << BoxTexts();
    } else {
      ASSERT_EQ(HostBoxes.size(), 1u) << BoxTexts();
      EXPECT_EQ(HostBoxes[0].text, c.box);
      EXPECT_EQ(HostBoxes[0].caption, "Ombrex Self-Extractor");
      EXPECT_EQ(HostBoxes[0].style, (unsigned)(MB_OK | MB_ICONERROR));
    }
    for (const std::string& f : c.files) EXPECT_TRUE(Exists(f)) << f;
    EXPECT_EQ(Extracting, 0);
    EXPECT_EQ(OutputFile, 0);
    EXPECT_EQ(RecoveryInForce, nullptr) << "the run's recovery point must not outlive the run";
  }
  EXPECT_EQ(ReadHostFile("C:\\OUT\\a.txt"), "alpha");
}

TEST_F(WalkTest, RecordPartsAreReadWithOneReadEach) {
  ZipEntry e = A();
  e.extra = "xyz";
  WriteSelfExtractor(Zip({e}, "comment"));
  ASSERT_EQ(RunExtraction(), 0);
  // signature, header, name; data through the byte source; signature,
  // central header, name; signature, end record.
  std::vector<unsigned> expected = {4, 26, 5, 5, 4, 42, 5, 4, 18};
  EXPECT_EQ(HostReadRequests, expected);
}

// A read that fails at any read site of an ordinary archive is a read error
// with that site's code.
TEST_F(WalkTest, AReadThatFailsIsAReadErrorAtEverySite) {
  // The reads of RecordPartsAreReadWithOneReadEach, in order.
  const int codes[] = {READ_SIGNATURE, READ_LOCAL_HEADER, READ_ENTRY_NAME, READ_ENTRY_DATA, READ_SIGNATURE,
                       READ_CENTRAL_HEADER, READ_ENTRY_NAME, READ_SIGNATURE, READ_END_RECORD};
  for (long read = 0; read < (long)(sizeof codes / sizeof codes[0]); ++read) {
    SCOPED_TRACE("read " + std::to_string(read));
    TearDown();
    SetUp();
    WriteSelfExtractor(Zip({A()}, "comment"));
    HostFailReadAfter(read);
    EXPECT_EQ(RunExtraction(), ABORT_FATAL);
    EXPECT_EQ(BoxTexts(), "[" + ReadError(codes[read]) + "]");
  }
}

TEST_F(WalkTest, SeekToTheArchiveThatDoesNotArriveIsMessage37) {
  WriteSelfExtractor(Zip({A()}));
  SfxHeaderForTests().zipOffset = 0x80000000u;   // beyond what a seek can reach
  EXPECT_EQ(RunExtraction(), 2);
  ASSERT_EQ(HostBoxes.size(), 1u);
  EXPECT_EQ(HostBoxes[0].text, "I/O error on file.  Possible cause: file transfer error.");
  EXPECT_FALSE(Exists("C:\\OUT"));
}

TEST_F(WalkTest, ASecondRunStartsAgainAtTheArchive) {
  WriteSelfExtractor(Zip({A()}));
  ASSERT_EQ(RunExtraction(), 0);
  OverwriteWithoutPrompt = 1;
  EXPECT_EQ(RunExtraction(), 0);
  EXPECT_TRUE(HostBoxes.empty()) << BoxTexts();
}

// A size above 2 GiB in a damaged header: the skip goes forward and ends in
// a short read, instead of a backward seek that would walk the same records
// again and again.
TEST_F(WalkTest, HugeSkipMovesForward) {
  ZipEntry dir = Stored("d/", "");
  dir.compressedSize = 0xFFFFFFE0u;   // -32 as a signed offset
  dir.uncompressedSize = 0;
  WriteSelfExtractor(LocalRecord(dir) + Zip({A()}));
  EXPECT_EQ(RunExtraction(), 2);
  ASSERT_EQ(HostBoxes.size(), 1u);
  EXPECT_EQ(HostBoxes[0].text, ReadError(9));
}

class SpannedWalkTest : public ExtractTest {};

TEST_F(SpannedWalkTest, StrayBytesAndMarkersArePassedOverAndCentralDirectoryEndsTheWalk) {
  // The central record's name claims 201 bytes: reading it would stop the
  // run with message 50, so a clean result shows it was never read.
  ZipEntry bad = Stored(std::string(201, 'c'), "");
  std::string archive = std::string("PK\7\x08") + LocalRecord(A()) + "JUNK" + "PK00" + LocalRecord(B()) +
                        CentralRecord(bad, 0) + EndRecordBytes(2, 0, 0);
  SpannedSet = 1;
  SpannedExe = 1;
  WriteSelfExtractor(archive);
  HostSetVolumeLabel('C', "PKBACK# 001");
  EXPECT_EQ(RunExtraction(), 0) << BoxTexts();
  EXPECT_TRUE(HostBoxes.empty()) << BoxTexts();
  EXPECT_EQ(ReadHostFile("C:\\OUT\\a.txt"), "alpha");
  EXPECT_EQ(ReadHostFile("C:\\OUT\\b.txt"), "bravo!");
  EXPECT_EQ(CurrentDisk, 1);
}

// A declined encrypted entry of a spanned set is passed over; being the
// last local entry, it leaves Encrypted set, so the next Unzip asks for the
// password again.
TEST_F(SpannedWalkTest, ADeclinedEncryptedLastEntryStillNeedsAPassword) {
  SpannedSet = 1;
  SpannedExe = 1;
  WriteSelfExtractor(std::string("PK\7\x08") + LocalRecord(A()) +
                     LocalRecord(EncryptedStored("b.txt", "secret data", "pw")) + CentralRecord(A(), 0));
  HostSetVolumeLabel('C', "PKBACK# 001");
  WriteHostFile("C:\\OUT\\b.txt", "old");
  HostAnswers.push_back(IDNO);
  EXPECT_EQ(RunExtraction(), 0) << BoxTexts();
  EXPECT_EQ(ReadHostFile("C:\\OUT\\b.txt"), "old");
  EXPECT_EQ(Encrypted, 1);
}

TEST_F(SpannedWalkTest, ZipVolumesAreReadFromTheirFirstByte) {
  SpannedSet = 1;
  SpannedExe = 0;
  WriteSelfExtractor("not read");   // the ".EXE" holds no archive for this set
  WriteHostFile("C:\\SETUP.ZIP", std::string("PK\7\x08") + Locals({A()}) + CentralRecord(A(), 0));
  HostSetVolumeLabel('C', "PKBACK# 001");
  SfxHeaderForTests().zipOffset = 0x80000000u;   // a seek here would fail
  EXPECT_EQ(RunExtraction(), 0) << BoxTexts();
  EXPECT_EQ(ReadHostFile("C:\\OUT\\a.txt"), "alpha");
}

TEST_F(SpannedWalkTest, MissingVolumeFileIsHeaderCorrupt) {
  SpannedSet = 1;
  SpannedExe = 0;
  WriteSelfExtractor(Zip({A()}));
  HostSetVolumeLabel('C', "PKBACK# 001");
  EXPECT_EQ(RunExtraction(), 2);
  ASSERT_EQ(HostBoxes.size(), 1u);
  EXPECT_EQ(HostBoxes[0].text,
            "Ombrex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error");
  EXPECT_EQ(ArchiveFile, 0);
}

// A short read in a spanned set moves to the next disk and reads the rest
// of the record part there; short again is code 8 (signature) or 3 (local
// header). Disk 2, put in at the prompt for it, holds an empty volume, so
// the part is short on both reads.
TEST_F(SpannedWalkTest, ShortAgainOnTheNextDisk) {
  const std::pair<std::string, int> cases[] = {
      {"PK\7", 8},
      {std::string("PK\3\4") + "0123456789", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    TearDown();
    SetUp();
    SpannedSet = 1;
    SpannedExe = 0;
    WriteSelfExtractor("");
    InsertDisk({"PKBACK# 001", {{"SETUP.ZIP", c.first}}});
    SwapDisksAtPrompts({{"PKBACK# 002", {{"SETUP.ZIP", ""}}}});
    EXPECT_EQ(RunExtraction(), 2);
    EXPECT_EQ(BoxTexts(), "[Please insert disk 2 in drive C:.][" + ReadError(c.second) + "]");
    EXPECT_EQ(CurrentDisk, 2);
  }
}

// Other tools cut a set wherever a volume is full, also inside a record: a
// signature, a local header, a name, an extra field, an encryption header, a
// data descriptor. Every read and skip goes on at the start of the next
// volume, so a cut at any byte of the entries gives the same files, and
// the walk never gets out of step with the records.
TEST_F(SpannedWalkTest, ACutAtAnyByteOfTheEntriesContinuesOnTheNextDisk) {
  static char password[] = "pw";
  ZipEntry extra = A();
  extra.extra = "UT\5\0\1abcd";
  std::string described(100, 'e');
  std::string deflated = "deflated " + std::string(300, 'd');
  std::string locals = std::string("PK\7\x08") + LocalRecord(extra) +
                       LocalRecord(EncryptedStored("c.txt", described, "pw", true)) +
                       LocalRecord(Deflated("d.txt", deflated)) + LocalRecord(B());
  std::string stream = locals + CentralRecord(A(), 0);
  for (size_t cut = 1; cut <= locals.size(); ++cut) {
    SCOPED_TRACE("cut after byte " + std::to_string(cut));
    TearDown();
    SetUp();
    SpannedSet = 1;
    SpannedExe = 0;
    Password = password;
    WriteSelfExtractor("program");
    InsertDisk({"PKBACK# 001", {{"SETUP.EXE", "program"}, {"SETUP.ZIP", stream.substr(0, cut)}}});
    SwapDisksAtPrompts({{"PKBACK# 002", {{"SETUP.ZIP", stream.substr(cut)}}}});
    ASSERT_EQ(RunExtraction(), 0) << BoxTexts();
    EXPECT_EQ(BoxTexts(), "[Please insert disk 2 in drive C:.]");
    EXPECT_EQ(ReadHostFile("C:\\OUT\\a.txt"), "alpha");
    EXPECT_EQ(ReadHostFile("C:\\OUT\\c.txt"), described);
    EXPECT_EQ(ReadHostFile("C:\\OUT\\d.txt"), deflated);
    EXPECT_EQ(ReadHostFile("C:\\OUT\\b.txt"), "bravo!");
  }
}

struct VolumeCase {
  const char* ownPath;
  int exe;
  const char* volume;   // the file that must be opened
};

int VolumeExe;

TEST_F(SpannedWalkTest, VolumePathReplacesTheLastExtension) {
  const VolumeCase cases[] = {
      {"C:\\SETUP.EXE", 0, "C:\\SETUP.ZIP"},
      {"C:\\SETUP.EXE", 1, "C:\\SETUP.EXE"},
      {"C:\\DIR.V1\\SETUP", 0, "C:\\DIR.ZIP"},   // the folder's dot counts
      {"C:\\SETUP", 1, "C:\\SETUP.EXE"},          // no dot at all: appended
  };
  for (const VolumeCase& c : cases) {
    SCOPED_TRACE(c.ownPath);
    TearDown();
    SetUp();
    WriteHostFile(c.volume, "volume");
    CopyText(OwnPath, c.ownPath, sizeof OwnPath);
    HostSetVolumeLabel('C', "PKBACK# 003");
    VolumeExe = c.exe;
    EXPECT_EQ(Guarded([] { OpenVolume(3, VolumeExe); }), 0);
    EXPECT_TRUE(HostBoxes.empty()) << BoxTexts();
    ASSERT_NE(ArchiveFile, 0);
    char got[8] = {};
    EXPECT_EQ(FileRead(ArchiveFile, got, 6), 6u);
    EXPECT_STREQ(got, "volume");
    EXPECT_EQ(CurrentDisk, 3);
  }
}

}  // namespace
}  // namespace extract_test
