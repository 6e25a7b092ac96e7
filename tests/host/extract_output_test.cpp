// Entry output: stored and deflated data reach the file whole, the last
// partial block is written without a progress step, time stamps are
// repaired and set, and every failure row ends the run with its message
// while what was written stays on disk.
#include "extract_fixture.h"

namespace extract_test {
namespace {

class OutputTest : public ExtractTest {};

std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = (char)((i * 7 + i / 251) & 0xFF);
  return s;
}

TEST_F(OutputTest, StoredAndDeflatedDataArriveWhole) {
  const size_t sizes[] = {0, 1, 2047, 2048, 2049, 5000, 70000};
  for (size_t size : sizes) {
    for (int method : {0, 8}) {
      SCOPED_TRACE(std::to_string(size) + (method ? " deflated" : " stored"));
      TearDown();
      SetUp();
      std::string data = Pattern(size);
      WriteSelfExtractor(Zip({method ? Deflated("f.bin", data) : Stored("f.bin", data), Stored("g", "g")}));
      EXPECT_EQ(RunExtraction(), 0) << BoxTexts();
      EXPECT_TRUE(HostBoxes.empty()) << BoxTexts();
      EXPECT_EQ(ReadHostFile("C:\\OUT\\f.bin"), data);
      EXPECT_EQ(EntriesDone, 2u);
      // Only full 2048-byte flushes count towards the meter.
      EXPECT_EQ(ProgressState.bytesDone, (DWORD)(size / 2048 * 2048));
    }
  }
}

TEST_F(OutputTest, StatusLineShowsTheBaseNameOfEntriesWithData) {
  WriteSelfExtractor(Zip({Stored("docs/readme.txt", "text")}));
  ASSERT_EQ(RunExtraction(), 0);
  EXPECT_STREQ(HostEntryStatus, "Unzipping readme.txt");

  TearDown();
  SetUp();
  WriteSelfExtractor(Zip({Stored("empty.txt", "")}));
  ASSERT_EQ(RunExtraction(), 0);
  EXPECT_STREQ(HostEntryStatus, "") << "an empty entry does not change the status line";

  TearDown();
  SetUp();
  ProgressState.meterVisible = 1;
  WriteSelfExtractor(Zip({Stored("docs/readme.txt", "text")}));
  ASSERT_EQ(RunExtraction(), 0);
  EXPECT_STREQ(HostEntryStatus, "") << "a visible meter paints the name itself";
}

TEST_F(OutputTest, FormatEntryStatusStaysWithinItsBuffer) {
  std::string longName = "C:\\OUT\\" + std::string(250, 'z');
  CopyText(DisplayPath, longName.c_str(), sizeof DisplayPath);
  char text[ENTRY_STATUS_BUFFER + 8];
  memset(text, '#', sizeof text);
  FormatEntryStatus(text);
  EXPECT_EQ(strlen(text), (size_t)ENTRY_STATUS_BUFFER - 1);
  EXPECT_EQ(text[ENTRY_STATUS_BUFFER], '#');
}

time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return mktime(&tm);
}

time_t ModificationTime(const std::string& hostPath) {
  struct stat st;
  EXPECT_EQ(stat(hostPath.c_str(), &st), 0);
  return st.st_mtime;
}

TEST_F(OutputTest, CrcMismatchLeavesTheWholeStampedFile) {
  ZipEntry bad = Stored("a.txt", "written whole");
  bad.crc = 0x1234ABCD;
  bad.time = DosTime(10, 20, 30);
  bad.date = DosDate(2001, 2, 3);
  WriteSelfExtractor(Zip({bad, Stored("b.txt", "never")}));
  EXPECT_EQ(RunExtraction(), 2);
  EXPECT_EQ(BoxTexts(), "[" + CrcText("C:\\OUT\\a.txt", ZlibCrc("written whole"), 0x1234ABCD) + "]");
  EXPECT_EQ(ReadHostFile("C:\\OUT\\a.txt"), "written whole");
  EXPECT_EQ(ModificationTime(Host("C:\\OUT\\a.txt")), LocalTime(2001, 2, 3, 10, 20, 30));
  EXPECT_EQ(EntriesDone, 1u);
  EXPECT_EQ(OutputFile, 0);
  EXPECT_FALSE(Exists("C:\\OUT\\b.txt"));
}

struct FailureCase {
  const char* what;
  std::vector<ZipEntry> entries;
  std::string box;
  std::vector<std::pair<std::string, std::string>> left;   // files and contents that stay
  std::vector<std::pair<std::string, std::string>> before; // files there before the run
};

TEST_F(OutputTest, FailureRows) {
  ZipEntry empty = Stored("e.txt", "");
  empty.crc = 0x00000001;
  ZipEntry method12 = Stored("m.bin", "");
  method12.method = 12;
  ZipEntry method12Data = Stored("m.bin", "x");
  method12Data.method = 12;
  ZipEntry tooLong = Stored("e.txt", "longer than stated");
  tooLong.uncompressedSize = 4;
  // An existing file is replaced only by data that proved right: the
  // replacement goes, and the file stays as it was.
  const std::vector<std::pair<std::string, std::string>> old = {{"C:\\OUT\\e.txt", "old"}};
  const std::vector<std::pair<std::string, std::string>> oldM = {{"C:\\OUT\\m.bin", "old"}};
  const std::vector<FailureCase> cases = {
      {"empty entry with a nonzero CRC", {empty}, CrcText("C:\\OUT\\e.txt", 0, 1), {{"C:\\OUT\\e.txt", ""}}, {}},
      {"method 12 with data", {method12Data, Stored("n.txt", "n")}, "Unsupported compression method",
       {{"C:\\OUT\\m.bin", ""}}, {}},
      {"a bad CRC over an existing file", {empty, Stored("n.txt", "n")},
       CrcText("C:\\OUT\\e.txt", 0, 1), old, old},
      {"more data than stated over an existing file", {tooLong, Stored("n.txt", "n")},
       "ZIP damaged: file C:\\OUT\\e.txt: Bad size (should be 4 bytes).  Possible cause: file transfer error.",
       old, old},
      {"method 12 with data over an existing file", {method12Data, Stored("n.txt", "n")},
       "Unsupported compression method", oldM, oldM},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    for (const auto& f : c.before) WriteHostFile(f.first, f.second);
    OverwriteWithoutPrompt = !c.before.empty();
    WriteSelfExtractor(Zip(c.entries));
    EXPECT_EQ(RunExtraction(), 2);
    EXPECT_EQ(BoxTexts(), "[" + c.box + "]");
    for (const auto& f : c.left) EXPECT_EQ(ReadHostFile(f.first), f.second) << f.first;
    EXPECT_FALSE(Exists("C:\\OUT\\n.txt"));
    ExpectNoReplacementLeft();
  }
  // Without data the method is never looked at.
  TearDown();
  SetUp();
  WriteSelfExtractor(Zip({method12, Stored("n.txt", "n")}));
  EXPECT_EQ(RunExtraction(), 0) << BoxTexts();
  EXPECT_TRUE(Exists("C:\\OUT\\m.bin"));
  EXPECT_EQ(EntriesDone, 2u);
}

std::string SizeText(const std::string& path, DWORD stated) {
  return "ZIP damaged: file " + path + ": Bad size (should be " + std::to_string(stated) +
         " bytes).  Possible cause: file transfer error.";
}

// A header whose uncompressed size disagrees with the data, while the CRC
// is that of the real data. More data than stated is cut at the stated size,
// so a small entry cannot fill the disk; less is found after the file is
// complete. Either way the file is stamped and closed, as for a bad CRC, and
// the run ends with the entry reported damaged.
TEST_F(OutputTest, SizeLiesEndTheRunAndNothingPassesTheStatedSize) {
  auto lie = [](ZipEntry e, long long stated) {
    e.uncompressedSize = stated;
    e.time = DosTime(10, 20, 30);
    e.date = DosDate(2001, 2, 3);
    return e;
  };
  std::string big = Pattern(100000);
  std::string zeros(1 << 22, '\0');
  struct Case {
    const char* what;
    ZipEntry entry;
    size_t kept;     // bytes of the content that stay on disk
    DWORD stated;
  };
  const Case cases[] = {
      {"stored, 100000 bytes stated as 10", lie(Stored("f.bin", big), 10), 10, 10},
      {"stored, 2049 bytes stated as 2048", lie(Stored("f.bin", Pattern(2049)), 2048), 2048, 2048},
      {"stored, 2048 bytes stated as 2049", lie(Stored("f.bin", Pattern(2048)), 2049), 2048, 2049},
      {"deflated, 4 MiB of zeros stated as 1000", lie(Deflated("f.bin", zeros), 1000), 1000, 1000},
      {"deflated, 5 bytes stated as 100000", lie(Deflated("f.bin", "short"), 100000), 5, 100000},
      {"stored, 5 bytes stated as 0", lie(Stored("f.bin", "short"), 0), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    WriteSelfExtractor(Zip({c.entry, Stored("n.txt", "n")}));
    size_t largestWrite = 0;
    static size_t* largest;
    largest = &largestWrite;
    HostFileObserver = [](int call, const char*, HFILE, UINT bytes) {
      if (call == HOST_WRITE) *largest = std::max(*largest, (size_t)bytes);
    };
    EXPECT_EQ(RunExtraction(), 2);
    EXPECT_EQ(BoxTexts(), "[" + SizeText("C:\\OUT\\f.bin", c.stated) + "]");
    EXPECT_EQ(ReadHostFile("C:\\OUT\\f.bin"), c.entry.Content().substr(0, c.kept));
    EXPECT_EQ(ModificationTime(Host("C:\\OUT\\f.bin")), LocalTime(2001, 2, 3, 10, 20, 30));
    EXPECT_LE(largestWrite, (size_t)IO_BLOCK);
    EXPECT_EQ(OutputFile, 0);
    EXPECT_FALSE(Exists("C:\\OUT\\n.txt"));
  }
}

// With a data descriptor the local header's sizes may be placeholders, so
// they bind nothing; the CRC still decides.
TEST_F(OutputTest, SizesBeforeADataDescriptorAreNotEnforced) {
  ZipEntry e = Stored("f.txt", "described");
  e.flags = 8;
  e.uncompressedSize = 0;
  WriteSelfExtractor(Zip({e, Stored("n.txt", "n")}));
  EXPECT_EQ(RunExtraction(), 0) << BoxTexts();
  EXPECT_EQ(ReadHostFile("C:\\OUT\\f.txt"), "described");
  EXPECT_EQ(ReadHostFile("C:\\OUT\\n.txt"), "n");
}

TEST_F(OutputTest, TargetThatCannotBeCreated) {
  // A folder where the file should go.
  ASSERT_TRUE(std::filesystem::create_directories(Host("C:\\OUT\\a.txt")));
  OverwriteWithoutPrompt = 1;
  WriteSelfExtractor(Zip({Stored("a.txt", "x")}));
  EXPECT_EQ(RunExtraction(), 2);
  EXPECT_EQ(BoxTexts(), "[Can't create output file: C:\\OUT\\a.txt]");
  EXPECT_EQ(OutputFile, 0);
  EXPECT_TRUE(IsFolder("C:\\OUT\\a.txt"));
  ExpectNoReplacementLeft();

  // A file where a folder should go: no folder is made and no error is
  // raised there; the file inside cannot be created.
  TearDown();
  SetUp();
  WriteHostFile("C:\\OUT", "a file");
  WriteSelfExtractor(Zip({Stored("a.txt", "x")}));
  EXPECT_EQ(RunExtraction(), 2);
  EXPECT_EQ(BoxTexts(), "[Can't create output file: C:\\OUT\\a.txt]");
  EXPECT_EQ(ReadHostFile("C:\\OUT"), "a file");

  // The old file went but the proven replacement could not take its name:
  // the replacement, now the only copy, stays under its temporary name.
  TearDown();
  SetUp();
  WriteHostFile("C:\\OUT\\a.txt", "old");
  HostFailReplaceAfterDelete();
  OverwriteWithoutPrompt = 1;
  WriteSelfExtractor(Zip({Stored("a.txt", "new"), Stored("n.txt", "n")}));
  EXPECT_EQ(RunExtraction(), 2);
  EXPECT_EQ(BoxTexts(), "[Can't create output file: C:\\OUT\\a.txt]");
  EXPECT_EQ(ReadHostFile("C:\\OUT\\~ox0.tmp"), "new");
  EXPECT_FALSE(Exists("C:\\OUT\\n.txt"));
}

TEST_F(OutputTest, DiskFullLeavesWhatWasWritten) {
  struct Case {
    long budget;
    size_t kept;
  };
  // A short full-block write, and a short last write.
  const Case cases[] = {{100, 100}, {2048 + 10, 2058}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    TearDown();
    SetUp();
    std::string data = Pattern(3000);
    WriteSelfExtractor(Zip({Stored("big.bin", data)}));
    HostLimitWrites(c.budget);
    EXPECT_EQ(RunExtraction(), 2);
    EXPECT_EQ(BoxTexts(), "[Error writing to C:\\OUT\\big.bin.  Possible cause: disk full.]");
    EXPECT_EQ(ReadHostFile("C:\\OUT\\big.bin"), data.substr(0, c.kept));
    EXPECT_EQ(OutputFile, 0) << "the run closes the file it leaves behind";
  }
}

TEST_F(OutputTest, MissingDriveStopsBeforeAnythingIsCreated) {
  CopyText(UnzipFolder, "Q:\\OUT", sizeof UnzipFolder);
  WriteSelfExtractor(Zip({Stored("docs/a.txt", "x")}));
  EXPECT_EQ(RunExtraction(), 2);
  EXPECT_EQ(BoxTexts(), "[Drive Q is not a valid drive, unzip operation cancelled.]");
  std::vector<std::string> expected = {"C", "C/SETUP.EXE"};
  EXPECT_EQ(Tree(), expected);
}

TEST_F(OutputTest, TimeStampsAreRepairedFieldByField) {
  struct Case {
    const char* what;
    WORD date, time;
    int year, month, day, hour, minute, second;
  };
  const Case cases[] = {
      {"ordinary", DosDate(2021, 3, 4), DosTime(5, 6, 8), 2021, 3, 4, 5, 6, 8},
      {"time 0xFFFF", DosDate(2020, 6, 15), 0xFFFF, 2020, 6, 15, 23, 59, 58},
      {"date 0", 0, DosTime(12, 0, 0), 1980, 1, 1, 12, 0, 0},
      {"month 13", (WORD)(((2020 - 1980) << 9) | (13 << 5) | 10), DosTime(1, 2, 4), 2020, 12, 10, 1, 2, 4},
      {"month 0, day 0", (WORD)((2019 - 1980) << 9), 0, 2019, 1, 1, 0, 0, 0},
      {"seconds 60, minutes 60, hours 24", DosDate(2010, 10, 10), (WORD)((24 << 11) | (60 << 5) | 30), 2010,
       10, 10, 23, 59, 58},
      {"29 February of a leap year", DosDate(2020, 2, 29), DosTime(0, 0, 0), 2020, 2, 29, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ZipEntry e = Stored("t.txt", "time");
    e.date = c.date;
    e.time = c.time;
    WriteSelfExtractor(Zip({e}));
    ASSERT_EQ(RunExtraction(), 0) << BoxTexts();
    EXPECT_EQ(ModificationTime(Host("C:\\OUT\\t.txt")),
              LocalTime(c.year, c.month, c.day, c.hour, c.minute, c.second));
  }
}

// The day is not checked against its month, and the system refuses a day
// the month lacks: then no time is set, and the file keeps the time of its
// creation. The run goes on.
TEST_F(OutputTest, ADayTheMonthLacksLeavesTheTimeOfCreation) {
  const WORD dates[] = {DosDate(2021, 2, 31), DosDate(2021, 4, 31), DosDate(2100, 6, 31)};
  for (WORD date : dates) {
    SCOPED_TRACE(date);
    TearDown();
    SetUp();
    ZipEntry e = Stored("t.txt", "time");
    e.date = date;
    WriteSelfExtractor(Zip({e, Stored("next.txt", "next")}));
    time_t before = time(nullptr);
    ASSERT_EQ(RunExtraction(), 0) << BoxTexts();
    time_t stamped = ModificationTime(Host("C:\\OUT\\t.txt"));
    EXPECT_GE(stamped, before - 1);
    EXPECT_LE(stamped, time(nullptr) + 1);
    EXPECT_EQ(ReadHostFile("C:\\OUT\\next.txt"), "next");
  }
}

}  // namespace
}  // namespace extract_test
