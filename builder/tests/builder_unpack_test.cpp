// `test` and `extract`: the program's own code run on Linux. Guards against:
// a test that calls damaged entry data intact, a failure that does not name
// its entry, a start-up check that test skips, an extract that writes
// outside its folder (through a link planted there, a hard link, a name
// with ".."), and an existing file replaced without -o.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support.h"

namespace fs = std::filesystem;

// A self-extractor of the tree, from an archive zip makes: a.txt first,
// stored (deflate does not pay for 6 bytes), sub/seq.txt deflated.
static std::string BuildZipSample(const TempDir& dir, const std::string& password = "") {
  MakeTree(dir / "src");
  std::string zip = "zip -q -r" + (password.empty() ? "" : " -P " + password);
  RunResult zipped = Shell("cd '" + dir / "src" + "' && " + zip + " '" + dir / "in.zip" + "' a.txt sub");
  EXPECT_EQ(zipped.status, 0) << zipped.output;
  RunResult built = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-q", "-o",
                                dir / "out.exe", dir / "in.zip"});
  EXPECT_EQ(built.status, 0) << built.output;
  return dir / "out.exe";
}

static std::vector<std::string> SortedNames(const std::string& folder) {
  std::vector<std::string> names = FolderNames(folder);
  std::sort(names.begin(), names.end());
  return names;
}

// Where a local entry's header and data lie, found by walking the local
// headers from zipOffset.
struct EntrySpot {
  size_t header = 0, data = 0;
  uint32_t packed = 0;
};
static EntrySpot FindEntry(const Sfx& sfx, const std::string& name) {
  const Bytes& f = sfx.file;
  for (size_t at = sfx.zipOffset; at + 30 <= f.size() && Le32(f, at) == 0x04034b50;) {
    EntrySpot spot{at, at + 30 + Le16(f, at + 26) + Le16(f, at + 28), Le32(f, at + 18)};
    if (std::string(f.begin() + at + 30, f.begin() + at + 30 + Le16(f, at + 26)) == name) return spot;
    at = spot.data + spot.packed + ((Le16(f, at + 6) & 8) ? 16 : 0);
  }
  ADD_FAILURE() << "no entry " << name;
  return {};
}

// Whether a password gets past the 12-byte encryption header of the first
// entry. zip draws the header at random, and its one check byte lets one
// wrong password in 256 through (the data then fail instead); the check
// byte is either the CRC's high byte or, for a streamed entry, the time's.
static bool PasswordPassesCheckByte(const Sfx& sfx, const std::string& password) {
  uint32_t table[256];
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  uint32_t keys[3] = {0x12345678, 0x23456789, 0x34567890};
  auto update = [&](uint8_t plain) {
    keys[0] = (keys[0] >> 8) ^ table[(keys[0] ^ plain) & 0xFF];
    keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813u + 1;
    keys[2] = (keys[2] >> 8) ^ table[(keys[2] ^ (keys[1] >> 24)) & 0xFF];
  };
  for (char ch : password) update((uint8_t)ch);
  const Bytes& f = sfx.file;
  size_t at = sfx.zipOffset;
  size_t data = at + 30 + Le16(f, at + 26) + Le16(f, at + 28);
  uint8_t plain = 0;
  for (size_t i = 0; i < 12; i++) {
    uint32_t t = (keys[2] & 0xFFFF) | 2;
    plain = (uint8_t)(f[data + i] ^ (((t * (t ^ 1)) & 0xFFFF) >> 8));
    update(plain);
  }
  return plain == (uint8_t)(Le32(f, at + 14) >> 24) || plain == (uint8_t)(Le16(f, at + 10) >> 8);
}

struct TestCase {
  const char* label;
  const char* password;  // of the archive; "" for none
  std::vector<std::string> options;
  void (*spoil)(Sfx& sfx);
  int status;
  const char* report;    // printed by test
};

static void FlipByte(Bytes& f, size_t at) { f.at(at) ^= 0x20; }

static const TestCase TESTS[] = {
    {"good", "", {}, [](Sfx&) {}, 0, "OK: start-up checks pass, CRC-32 agrees for 5 files"},
    {"stored_data_byte", "", {}, [](Sfx& s) { FlipByte(s.file, FindEntry(s, "a.txt").data + 1); }, 1,
     "entry \"a.txt\": ZIP damaged: file a.txt: Bad CRC"},
    {"deflated_data_byte", "", {},
     [](Sfx& s) {
       EntrySpot e = FindEntry(s, "sub/seq.txt");
       FlipByte(s.file, e.data + e.packed / 2);
     },
     1, "entry \"sub/seq.txt\": ZIP damaged: file sub/seq.txt: Bad CRC"},
    {"crc_field", "", {}, [](Sfx& s) { FlipByte(s.file, FindEntry(s, "sub/rand.bin").header + 14); }, 1,
     "entry \"sub/rand.bin\": ZIP damaged"},
    {"method_field", "", {}, [](Sfx& s) { SetLe16(s.file, FindEntry(s, "sub/seq.txt").header + 8, 12); }, 1,
     "entry \"sub/seq.txt\": Unsupported compression method"},
    {"truncated_archive", "", {}, [](Sfx& s) { s.file.resize(FindEntry(s, "sub/rand.bin").data + 100); }, 1,
     "refused at start-up: Zip file is damaged, truncated, or has been changed since it was created."},
    {"strings_byte", "", {}, [](Sfx& s) { FlipByte(s.file, s.zipOffset - 2); }, 1,
     "refused at start-up: Ombrex Self-Extractor header corrupt."},
    {"incomplete", "", {},
     [](Sfx& s) {
       // The marker lies in the stub region: the CRC is made to agree, so
       // the completeness test is the one that refuses.
       SetLe16(s.file, s.headerAt + 42, 0);
       SetLe32(s.file, s.headerAt + 8, ExpectedStubCrc(s));
     },
     1,
     "refused at start-up: This is an incomplete self-extractor; please re-create the file and try again."},
    {"encrypted_good", "secret", {"--password", "secret"}, [](Sfx&) {}, 0, "CRC-32 agrees for 5 files"},
    {"encrypted_wrong_password", "secret", {"--password", "public"}, [](Sfx&) {}, 1,
     "entry \"a.txt\": Incorrect password specified"},
    {"encrypted_no_password", "secret", {}, [](Sfx&) {}, 1,
     "entry \"a.txt\": No password specified (give it with --password)"},
    {"encrypted_data_byte", "secret", {"--password", "secret"},
     [](Sfx& s) {
       EntrySpot e = FindEntry(s, "sub/rand.bin");
       FlipByte(s.file, e.data + e.packed - 5);
     },
     1, "entry \"sub/rand.bin\": ZIP damaged"},
};

class TestCommand : public testing::TestWithParam<TestCase> {};

TEST_P(TestCommand, ReportsTheFirstFailureWithItsEntry) {
  const TestCase& c = GetParam();
  TempDir dir;
  std::string out = BuildZipSample(dir, c.password);
  Sfx sfx;
  ASSERT_TRUE(ReadSfx(out, sfx));
  // A wrong password is to be reported as such: a sample whose random header
  // happens to let it through is made again.
  if (*c.password) {
    EXPECT_TRUE(PasswordPassesCheckByte(sfx, c.password)) << "the archive's own password";
  }
  auto given = std::find(c.options.begin(), c.options.end(), "--password");
  for (int tries = 0; *c.password && given != c.options.end() && given[1] != c.password &&
                      PasswordPassesCheckByte(sfx, given[1]) && tries < 20;
       tries++) {
    fs::remove(dir / "in.zip");   // zip would keep the entries it has
    out = BuildZipSample(dir, c.password);
    ASSERT_TRUE(ReadSfx(out, sfx));
  }
  c.spoil(sfx);
  WriteBytes(out, sfx.file);
  std::vector<std::string> argv = {Builder(), "test"};
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  argv.push_back(out);
  RunResult r = RunProgram(argv);
  EXPECT_EQ(r.status, c.status) << r.output;
  EXPECT_NE(r.output.find(c.report), std::string::npos) << r.output;

  // inspect runs the same code with the same options: the same verdict, and
  // test's message (a start-up refusal at the check that makes it). Without
  // a password it passes over encrypted entries' data, as the build's check
  // does, and checks the rest.
  argv[1] = "inspect";
  RunResult inspected = RunProgram(argv);
  bool passedOver = *c.password && given == c.options.end();
  EXPECT_EQ(inspected.status, passedOver ? 0 : r.status) << inspected.output;
  std::string report = c.report;
  const std::string refused = "refused at start-up: ";
  if (report.compare(0, refused.size(), refused) == 0) report = report.substr(refused.size());
  if (c.status == 0) report = "result: intact";
  if (passedOver) report = "CRC-32 agrees for 0 files; the data of 5 encrypted entries not checked (give --password)";
  EXPECT_NE(inspected.output.find(report), std::string::npos) << inspected.output;

  // Nothing is written anywhere: the work folder holds what the test made.
  EXPECT_EQ(SortedNames(dir.path), (std::vector<std::string>{"in.zip", "out.exe", "src"}));
}

INSTANTIATE_TEST_SUITE_P(Damage, TestCommand, testing::ValuesIn(TESTS),
                         [](const testing::TestParamInfo<TestCase>& info) { return std::string(info.param.label); });

// inspect decodes the data as test does, and its last line says so; an
// entry the run fails on is the last one listed.
TEST(Inspect, EndsWithASummaryOfTheRun) {
  TempDir dir;
  std::string out = BuildZipSample(dir);
  RunResult r = RunProgram({Builder(), "inspect", out});
  EXPECT_EQ(r.status, 0) << r.output;
  std::string last = r.output.substr(r.output.rfind('\n', r.output.size() - 2) + 1);
  EXPECT_EQ(last, out + ": intact, 7 entries, " + std::to_string(TREE_TOTAL_SIZE) +
                      " bytes unpacked; start-up checks pass, CRC-32 agrees for 5 files\n");

  Sfx sfx;
  ASSERT_TRUE(ReadSfx(out, sfx));
  FlipByte(sfx.file, FindEntry(sfx, "sub/seq.txt").data + 1);
  WriteBytes(out, sfx.file);
  r = RunProgram({Builder(), "inspect", out});
  EXPECT_EQ(r.status, 1) << r.output;
  std::string listed = r.output.substr(0, r.output.find("result: DAMAGED"));
  EXPECT_EQ(listed.substr(listed.rfind('"', listed.size() - 3) + 1), "sub/seq.txt\"\n") << r.output;
  EXPECT_NE(r.output.find("DAMAGED, 1 problem listed above"), std::string::npos) << r.output;
}

// A folder beside the target: nothing may ever appear in it or change.
struct Outside {
  std::string path;
  std::vector<std::string> names;
  explicit Outside(const std::string& p) : path(p) {
    MakeTree(path);
    names = TreeNames(path);
  }
  std::string Changes() const {
    std::string out = TreeNames(path) != names ? "names changed\n" : "";
    if (ReadBytes(path + "/a.txt") != Bytes{'h', 'e', 'l', 'l', 'o', '\n'}) out += "a.txt changed\n";
    return out;
  }
};

TEST(Extract, ALinkPlantedInTheFolderIsNotFollowed) {
  TempDir dir;
  std::string out = BuildZipSample(dir);
  Outside outside(dir / "outside");
  fs::create_directories(dir / "dest");
  fs::create_directory_symlink(dir / "outside/sub", dir / "dest/sub");
  RunResult r = RunProgram({Builder(), "extract", "-o", "-d", dir / "dest", out});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Can't create output file: " + dir / "dest/sub/"), std::string::npos) << r.output;
  EXPECT_EQ(outside.Changes(), "");
  EXPECT_EQ(ReadBytes(dir / "dest/a.txt"), ReadBytes(dir / "src/a.txt"));
}

TEST(Extract, OverwritingReplacesLinksAndNeverWritesThroughThem) {
  TempDir dir;
  std::string out = BuildZipSample(dir);
  Outside outside(dir / "outside");
  fs::create_directories(dir / "dest/sub");
  fs::create_hard_link(dir / "outside/a.txt", dir / "dest/a.txt");
  fs::create_symlink(dir / "outside/sub/seq.txt", dir / "dest/sub/seq.txt");
  fs::create_symlink(dir / "outside/missing", dir / "dest/sub/rand.bin");
  RunResult r = RunProgram({Builder(), "extract", "--overwrite", "-d", dir / "dest", out});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(outside.Changes(), "");
  EXPECT_FALSE(Exists(dir / "outside/missing"));
  for (const char* name : {"a.txt", "sub/seq.txt", "sub/rand.bin"}) {
    EXPECT_FALSE(fs::is_symlink(dir / "dest/" + name)) << name;
    EXPECT_EQ(ReadBytes(dir / "dest/" + name), ReadBytes(dir / "src/" + name)) << name;
  }
}

TEST(Extract, ExistingFilesAreLeftAndNamedWithoutOverwrite) {
  TempDir dir;
  std::string out = BuildZipSample(dir);
  fs::create_directories(dir / "dest/sub");
  WriteText(dir / "dest/a.txt", "mine");
  fs::create_symlink(dir / "nowhere", dir / "dest/sub/seq.txt");
  RunResult r = RunProgram({Builder(), "extract", "-d", dir / "dest", out});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(dir / "dest/a.txt exists and was left as it was (--overwrite replaces it)"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find(dir / "dest/sub/seq.txt exists and was left"), std::string::npos) << r.output;
  EXPECT_EQ(ReadBytes(dir / "dest/a.txt"), Bytes({'m', 'i', 'n', 'e'}));
  EXPECT_TRUE(fs::is_symlink(dir / "dest/sub/seq.txt"));
  EXPECT_EQ(ReadBytes(dir / "dest/sub/rand.bin"), ReadBytes(dir / "src/sub/rand.bin"));
}

// A name that climbs out of the folder is refused by the program's name
// rule before anything is made for it; the run stops there.
TEST(Extract, ANameWithDotDotIsRefusedAndNothingLandsOutside) {
  TempDir dir;
  std::string out = BuildZipSample(dir);
  Sfx sfx;
  ASSERT_TRUE(ReadSfx(out, sfx));
  EntrySpot e = FindEntry(sfx, "sub/seq.txt");
  for (size_t i = 0; i < 11; i++) sfx.file[e.header + 30 + i] = static_cast<uint8_t>("../seq.txt!"[i]);
  WriteBytes(out, sfx.file);
  fs::create_directories(dir / "inner/dest");
  RunResult r = RunProgram({Builder(), "extract", "-d", dir / "inner/dest", out});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Zip contains an unsafe file name: ../seq.txt!"), std::string::npos) << r.output;
  EXPECT_EQ(FolderNames(dir / "inner"), std::vector<std::string>{"dest"});
  EXPECT_FALSE(Exists(dir / "seq.txt!"));
}

TEST(Extract, MakesTheFolderAndWritesOnlyThere) {
  TempDir dir;
  std::string out = BuildZipSample(dir);
  RunResult r = RunProgram({Builder(), "extract", "-d", dir / "new/dest", out});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, out + ": extracted 5 files, " + std::to_string(TREE_TOTAL_SIZE) + " bytes into " +
                          dir / "new/dest\n");
  EXPECT_EQ(SortedNames(dir.path), (std::vector<std::string>{"in.zip", "new", "out.exe", "src"}));
  EXPECT_EQ(TreeNames(dir / "new/dest"), (std::vector<std::string>{"a.txt", "sub/", "sub/deeper/",
                                                                   "sub/deeper/name with blanks.txt", "sub/empty.txt",
                                                                   "sub/rand.bin", "sub/seq.txt"}));
}

// A disk that fills up (here a file size limit of 8 or 16 KiB, with
// SIGXFSZ ignored, so the write fails with EFBIG) stops the run at the
// file it hits, with the program's message for it, wherever the file ends:
// inside a block, at a block's end, or past what the host layer gathers
// for one write (128 KiB).
TEST(Extract, AFullDiskStopsTheRunAtTheFileItHits) {
  for (size_t size : {40000, 40960, 300000}) {
    SCOPED_TRACE("big.bin of " + std::to_string(size) + " bytes");
    TempDir dir;
    fs::create_directories(dir / "src");
    Bytes small(1000, 'a'), big(size);
    for (size_t i = 0; i < size; i++) big[i] = static_cast<uint8_t>(i * 7 + i / 300);
    WriteBytes(dir / "src/a.txt", small);
    WriteBytes(dir / "src/big.bin", big);
    WriteText(dir / "src/z.txt", "after");
    RunResult zipped = Shell("cd '" + dir / "src" + "' && zip -q '" + dir / "in.zip" + "' a.txt big.bin z.txt");
    ASSERT_EQ(zipped.status, 0) << zipped.output;
    RunResult built = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-q", "-o",
                                  dir / "out.exe", dir / "in.zip"});
    ASSERT_EQ(built.status, 0) << built.output;
    RunResult r = Shell("trap '' XFSZ; ulimit -f 16 && exec '" + Builder() + "' extract -d '" + dir / "dest" +
                        "' '" + dir / "out.exe" + "'");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("entry \"big.bin\": Error writing to "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("big.bin.  Possible cause: disk full."), std::string::npos) << r.output;
    EXPECT_EQ(ReadBytes(dir / "dest/a.txt"), small);
    EXPECT_FALSE(Exists(dir / "dest/z.txt"));
  }
}

TEST(Extract, RefusesWhatIsNotASelfExtractor) {
  TempDir dir;
  WriteText(dir / "plain.exe", "MZ not a self-extractor");
  RunResult r = RunProgram({Builder(), "extract", "-d", dir / "dest", dir / "plain.exe"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("not a self-extractor"), std::string::npos) << r.output;
  EXPECT_FALSE(Exists(dir / "dest"));
  EXPECT_EQ(RunProgram({Builder(), "test", dir / "missing.exe"}).status, 1);
  EXPECT_EQ(RunProgram({Builder(), "test", "-d", dir.path, dir / "plain.exe"}).status, 2);
}

// Disk folders given by hand with --disk, in order, disk 1 first: a set
// copied under other names reads as the one the build wrote; a folder in
// the wrong place is refused as the program refuses a disk with another
// label. inspect, test and extract take the option alike.
TEST(Disks, FoldersGivenInOrderAreTheDisks) {
  TempDir dir;
  MakeTree(dir / "src");
  ASSERT_EQ(Shell("cd '" + dir / "src" + "' && zip -X -q -r -0 ../in.zip .").status, 0);
  RunResult made = RunProgram({Builder(), "build", "--stub", StubsUnderTest().front().path, "--span", "40k", "-o",
                                dir / "out/SETUP.EXE", dir / "in.zip"});
  ASSERT_EQ(made.status, 0) << made.output;
  // The disks as the build wrote them, and copied to folders whose names
  // say nothing of their disk.
  std::vector<std::string> built, copies;
  fs::create_directories(dir / "copy");
  for (size_t disk = 1; fs::is_directory(dir / ("out/SETUP.disk" + std::to_string(disk))); disk++) {
    built.push_back(dir / ("out/SETUP.disk" + std::to_string(disk)));
    copies.push_back(dir / ("copy/folder" + std::string(disk, 'x')));
    fs::copy(built.back(), copies.back(), fs::copy_options::recursive);
  }
  ASSERT_GE(built.size(), 3u);
  const std::string disk1 = built[0], disk2 = built[1], disk3 = built[2];
  std::vector<std::string> swapped = built, trailingSlash = built, short1 = copies;
  std::swap(swapped[1], swapped[2]);
  trailingSlash[1] += "/";
  short1.pop_back();
  std::string missing = "disk " + std::to_string(built.size()) + " of the set is missing (" +
                        std::to_string(short1.size()) + " folders given with --disk)";
  std::string single = BuildZipSample(dir);

  struct Row {
    const char* label;
    std::string file;
    std::vector<std::string> disks;
    int status;
    std::string says;  // on the first line of the failure; "" when it passes
  };
  const Row rows[] = {
      {"copied_in_order", copies[0] + "/SETUP.EXE", copies, 0, ""},
      {"built_in_order", disk1 + "/SETUP.EXE", trailingSlash, 0, ""},
      {"built_out_of_order", disk1 + "/SETUP.EXE", swapped, 1,
       "disk 2: the folder " + disk3 + "/ carries the label \"PKBACK# 003\", and the program asks again: "
       "Please insert disk 2 in drive S:."},
      {"disk_1_elsewhere", disk1 + "/SETUP.EXE", {disk2, disk1, disk3}, 1,
       "the first --disk folder is disk 1, the one that holds the program (" + disk1 + ")"},
      {"one_short", copies[0] + "/SETUP.EXE", short1, 1, missing},
      {"no_such_folder", disk1 + "/SETUP.EXE", {disk1, dir / "nowhere"}, 1, "--disk " + dir / "nowhere" + ": no such folder"},
      {"not_spanned", single, {dir.path}, 1, "--disk is for a spanned set; this is a self-extractor in one file"},
  };
  for (const Row& row : rows) {
    for (const char* command : {"inspect", "test", "extract"}) {
      SCOPED_TRACE(std::string(row.label) + ", " + command);
      std::vector<std::string> argv = {Builder(), command};
      if (std::string(command) == "extract") argv.insert(argv.end(), {"-d", dir / ("x-" + std::string(row.label))});
      for (const std::string& disk : row.disks) argv.insert(argv.end(), {"--disk", disk});
      argv.push_back(row.file);
      RunResult r = RunProgram(argv);
      EXPECT_EQ(r.status, row.status) << r.output;
      if (row.status == 0) {
        EXPECT_NE(r.output.find("5 files"), std::string::npos) << r.output;
      } else {
        EXPECT_NE(r.output.find(row.says + "\n"), std::string::npos) << r.output;
      }
    }
  }
  for (const std::string& name : TREE_FILES)
    EXPECT_TRUE(ReadBytes(dir / ("x-copied_in_order/" + name)) == ReadBytes(dir / ("src/" + name))) << name;
}
