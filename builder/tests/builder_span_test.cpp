// Spanned sets: where the builder cuts the archive, what each disk holds,
// and the sizes it accepts. Guards against: a cut inside a record the
// self-extractor reads from one volume only (signature, local header with
// name, extra field and encryption header, descriptor, central record, end
// record), a volume larger than a disk, bytes lost or repeated at a cut,
// padding after disk 1's archive part, a wrong header, and volume files
// named other than the program (the program opens NAME.EXE beside a
// setup.exe, which Windows and the disk folders find whatever the case).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support.h"

namespace fs = std::filesystem;

namespace {

struct SpanCase {
  const char* label;
  const char* zipOptions;   // for `zip -X -q -r`
  const char* volumes;      // --span-volumes
  const char* size;         // --span
  uint64_t bytes;           // the same in bytes
  const char* program;      // -o out/PROGRAM
  const char* zipVolume;    // the name of the ".ZIP" volumes
};

const SpanCase SPAN_CASES[] = {
    {"stored_exe", "-0", "exe", "40k", 40960, "SETUP.EXE", "SETUP.ZIP"},
    {"deflated_exe", "-9", "exe", "30000", 30000, "SETUP.EXE", "SETUP.ZIP"},
    {"encrypted_zip", "-0 -P secret", "zip", "25k", 25600, "SETUP.EXE", "SETUP.ZIP"},
    {"stored_zip", "-0", "zip", "0.03M", 30720, "SETUP.EXE", "SETUP.ZIP"},
    {"lower_case_exe", "-9", "exe", "30000", 30000, "setup.exe", "setup.zip"},
    {"dotted_name_zip", "-0", "zip", "25k", 25600, "App-1.0.exe", "App-1.0.zip"},
    {"mixed_case_zip", "-9", "zip", "30000", 30000, "Setup.Exe", "Setup.Zip"},
};

// One record that the self-extractor reads from one volume: [start, end).
struct Record {
  uint64_t start, end;
  std::string what;
};

// Walks the joined archive (offsets from 0) and lists its records.
std::vector<Record> RecordsOf(const Bytes& a) {
  std::vector<Record> out;
  size_t at = 0;
  while (at + 4 <= a.size()) {
    uint32_t sig = Le32(a, at);
    if (sig == 0x04034b50) {
      uint32_t flags = Le16(a, at + 6), packed = Le32(a, at + 18);
      uint64_t head = 30 + Le16(a, at + 26) + Le16(a, at + 28) + ((flags & 1) ? 12 : 0);
      out.push_back({at, at + head, "local header at " + std::to_string(at)});
      at += 30 + Le16(a, at + 26) + Le16(a, at + 28) + packed;
    } else if (sig == 0x08074b50) {
      out.push_back({at - 1, at + 16, "data descriptor at " + std::to_string(at)});   // kept with the data's end
      at += 16;
    } else if (sig == 0x02014b50) {
      uint64_t length = 46 + Le16(a, at + 28) + Le16(a, at + 30) + Le16(a, at + 32);
      out.push_back({at, at + length, "central record at " + std::to_string(at)});
      at += length;
    } else if (sig == 0x06054b50) {
      out.push_back({at, a.size(), "end record"});
      break;
    } else {
      ADD_FAILURE() << "unexpected bytes at " << at;
      break;
    }
  }
  return out;
}

class SpanTest : public testing::TestWithParam<SpanCase> {};

TEST_P(SpanTest, VolumesJoinToTheArchiveAndNoRecordIsCut) {
  const SpanCase& c = GetParam();
  TempDir dir;
  MakeTree(dir / "src");
  RunResult zipped = Shell("cd '" + dir / "src" + "' && zip -X -q -r " + c.zipOptions + " ../in.zip .");
  ASSERT_EQ(zipped.status, 0) << zipped.output;
  Bytes original = ReadBytes(dir / "in.zip");
  std::string stub = StubsUnderTest().front().path;
  const std::string program = c.program, stem = program.substr(0, program.rfind('.'));
  const std::string volume = std::string(c.volumes) == "exe" ? program : c.zipVolume;
  auto diskFolder = [&](size_t disk) { return dir / ("out/" + stem + ".disk" + std::to_string(disk)); };
  RunResult built = RunProgram({Builder(), "build", "--stub", stub, "--span", c.size, "--span-volumes", c.volumes,
                                "-o", dir / ("out/" + program), dir / "in.zip"});
  ASSERT_EQ(built.status, 0) << built.output;
  bool exe = std::string(c.volumes) == "exe";

  // Gather the disks in order; each is listed with its label.
  Bytes joined;
  std::vector<uint64_t> cuts;   // stream offsets where a disk ends
  size_t disks = 0;
  for (size_t disk = 1; fs::exists(diskFolder(disk)); disk++) {
    SCOPED_TRACE("disk " + std::to_string(disk));
    std::string folder = diskFolder(disk);
    std::vector<std::string> names = FolderNames(folder);
    std::sort(names.begin(), names.end());
    uint64_t used = 0;
    for (const std::string& n : names) used += fs::file_size(folder + "/" + n);
    EXPECT_LE(used, c.bytes);
    char label[32];
    std::snprintf(label, sizeof label, "label \"PKBACK# %03zu\"", disk);
    EXPECT_NE(built.output.find(label), std::string::npos) << built.output;
    if (disk == 1) {
      Sfx sfx;
      ASSERT_TRUE(ReadSfx(folder + "/" + program, sfx));
      EXPECT_EQ(sfx.flags, (exe ? 0x9800u : 0x1800u) | (std::string(c.zipOptions).find("-P") != std::string::npos ? 0x100u : 0u));
      EXPECT_EQ(sfx.endRecordOffset, 0u);
      EXPECT_EQ(sfx.totalSize, TREE_TOTAL_SIZE);
      EXPECT_EQ(sfx.stubCrc, ExpectedStubCrc(sfx));
      // The payload section ends with the file, on the file alignment, so
      // no padding follows disk 1's part of the archive.
      EXPECT_EQ(sfx.file.size() % 512, 0u);
      std::vector<std::string> expected = {program};
      if (!exe) expected.push_back(c.zipVolume);
      EXPECT_EQ(names, expected);
      if (exe) joined.insert(joined.end(), sfx.file.begin() + sfx.zipOffset, sfx.file.end());
    } else {
      EXPECT_EQ(names, std::vector<std::string>{volume});
    }
    if (disk > 1 || !exe) {
      Bytes part = ReadBytes(folder + "/" + volume);
      EXPECT_FALSE(part.empty());
      joined.insert(joined.end(), part.begin(), part.end());
    }
    cuts.push_back(joined.size());
    disks = disk;
  }
  EXPECT_GE(disks, 3u) << built.output;
  Sfx first;
  ASSERT_TRUE(ReadSfx(diskFolder(1) + "/" + program, first));
  EXPECT_EQ(Le16(first.file, first.headerAt + 40), disks);   // the disk count inspect shows

  // The set begins with the spanning marker; without it, the disks joined
  // are the original archive byte for byte.
  ASSERT_GE(joined.size(), 4u);
  EXPECT_EQ(std::string(joined.begin(), joined.begin() + 4), "PK\x07\x08");
  Bytes archive(joined.begin() + 4, joined.end());
  EXPECT_TRUE(archive == original) << "joined " << archive.size() << " bytes, original " << original.size();

  // No disk ends inside a record.
  for (const Record& r : RecordsOf(archive)) {
    for (uint64_t cut : cuts) {
      EXPECT_FALSE(cut - 4 > r.start && cut - 4 < r.end) << r.what << " is cut at " << cut - 4;
    }
  }

  // inspect, test and extract read the set from its disk folders, each disk
  // checked by its label as the program checks it, and unpack the tree as
  // it was.
  std::string disk1 = diskFolder(1) + "/" + program;
  std::vector<std::string> password;
  if (std::string(c.zipOptions).find("-P secret") != std::string::npos) password = {"--password", "secret"};
  auto run = [&](std::vector<std::string> argv) {
    argv.insert(argv.begin() + 2, password.begin(), password.end());
    return RunProgram(argv);
  };
  RunResult inspected = run({Builder(), "inspect", disk1});
  EXPECT_EQ(inspected.status, 0) << inspected.output;
  EXPECT_NE(inspected.output.find(std::to_string(disks) + " disks, volume files NAME" + (exe ? ".EXE" : ".ZIP")),
            std::string::npos)
      << inspected.output;
  EXPECT_NE(inspected.output.find("disk " + std::to_string(disks) + "               " + diskFolder(disks) +
                                  "/  label \"PKBACK# 00" + std::to_string(disks) + "\""),
            std::string::npos)
      << inspected.output;
  EXPECT_NE(inspected.output.find("CRC-32 agrees for 5 files"), std::string::npos) << inspected.output;
  RunResult tested = run({Builder(), "test", disk1});
  EXPECT_EQ(tested.status, 0) << tested.output;
  EXPECT_NE(tested.output.find("OK: start-up checks pass, CRC-32 agrees for "), std::string::npos) << tested.output;
  RunResult extracted = run({Builder(), "extract", "-d", dir / "x", disk1});
  EXPECT_EQ(extracted.status, 0) << extracted.output;
  for (const std::string& name : TREE_FILES)
    EXPECT_TRUE(ReadBytes(dir / ("x/" + name)) == ReadBytes(dir / ("src/" + name))) << name;
  // Again: every file exists and is left as it was (the overwrite question
  // answered No). The data of a file left alone continue on the next disk
  // as they do for one written, and the walk goes on after them.
  RunResult again = run({Builder(), "extract", "-d", dir / "x", disk1});
  EXPECT_EQ(again.status, 1) << again.output;
  EXPECT_EQ(again.output.find("missing"), std::string::npos) << again.output;
  for (const std::string& name : TREE_FILES)
    EXPECT_NE(again.output.find(dir / ("x/" + name) + " exists and was left as it was"), std::string::npos)
        << name << "\n" << again.output;

  // Without its last volume file, or its last disk, the set is refused,
  // naming the file the program opens or the disk's folder.
  std::string last = diskFolder(disks);
  fs::rename(last + "/" + volume, dir / "volume");
  RunResult noVolume = run({Builder(), "test", disk1});
  EXPECT_EQ(noVolume.status, 1) << noVolume.output;
  EXPECT_NE(noVolume.output.find("disk " + std::to_string(disks) + ": the program cannot open its volume file \"" +
                                 stem + (exe ? ".EXE" : ".ZIP") + "\" in the folder " + last + "/: "),
            std::string::npos)
      << noVolume.output;
  fs::rename(last, dir / "elsewhere");
  RunResult short1 = run({Builder(), "test", disk1});
  EXPECT_EQ(short1.status, 1) << short1.output;
  EXPECT_NE(short1.output.find("disk " + std::to_string(disks) + " of the set is missing (no folder "),
            std::string::npos)
      << short1.output;
}

INSTANTIATE_TEST_SUITE_P(Builder, SpanTest, testing::ValuesIn(SPAN_CASES),
                         [](const testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.label); });

TEST(SpanOptions, SizesAndRefusals) {
  TempDir dir;
  MakeTree(dir / "src");
  ASSERT_EQ(Shell("cd '" + dir / "src" + "' && zip -X -q -r -0 ../in.zip .").status, 0);
  std::string stub = StubsUnderTest().front().path;
  // Disk 1 with room for 30 bytes of the archive beside the program (the
  // stub with the resources the builder writes, and the strings).
  ASSERT_EQ(RunProgram({Builder(), "build", "-q", "--stub", stub, "-o", dir / "whole.exe", dir / "in.zip"}).status, 0);
  Sfx whole;
  ASSERT_TRUE(ReadSfx(dir / "whole.exe", whole));
  uint64_t program = whole.zipOffset;
  std::string tooSmall = std::to_string(program + 30);
  struct Row {
    std::vector<std::string> options;
    int status;
    const char* says;
  };
  const Row rows[] = {
      {{"--span", "1.5x"}, 2, "--span takes a size such as 1440k"},
      {{"--span", "-5"}, 2, "--span takes a size"},
      {{"--span", "1.5"}, 2, "--span takes a size"},
      {{"--span", "5G"}, 2, "--span takes a size"},
      {{"--span", "40k", "--span-volumes", "rar"}, 2, "--span-volumes takes exe or zip"},
      {{"--span", "100"}, 1, "the program alone takes"},
      {{"--span", tooSmall}, 1, "too little to start the archive"},
      {{"--span", "1440k"}, 0, "written as an ordinary one, not spanned"},
      {{"--span", "1.44M"}, 0, "written as an ordinary one"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> argv = {Builder(), "build", "--stub", stub};
    argv.insert(argv.end(), row.options.begin(), row.options.end());
    argv.insert(argv.end(), {"-o", dir / "out/SETUP.EXE", dir / "in.zip"});
    RunResult r = RunProgram(argv);
    SCOPED_TRACE(row.options[1]);
    EXPECT_EQ(r.status, row.status) << r.output;
    EXPECT_NE(r.output.find(row.says), std::string::npos) << r.output;
  }
  // The ordinary self-extractor went where -o says, and no disk folder.
  EXPECT_TRUE(Exists(dir / "out/SETUP.EXE"));
  EXPECT_FALSE(Exists(dir / "out/SETUP.disk1"));
}

}  // namespace

namespace {

// A build replaces the set already at its output whole: the new disk
// folders take the place of the old ones, and old folders beyond the new
// set's last disk, or old volume files the new set does not have, go too;
// a set that now fits on one disk removes the old set once the ordinary
// file is written. A disk folder holding anything else is refused before
// any work, and then, as after any failure, the old set stays as it was.
struct EarlierSetCase {
  const char* label;
  std::vector<std::string> options;    // the new build's
  const char* plant;                   // made in the old set first, or ""
  int status;
  const char* says;
  std::vector<std::string> names;      // below out/ afterwards; empty: the old set unchanged
};

const EarlierSetCase EARLIER_SET_CASES[] = {
    {"fewer_disks_other_volumes", {"--span", "60k", "--span-volumes", "zip"}, "", 0, "wrote a spanned set of 3 disks",
     {"SETUP.disk1/", "SETUP.disk1/SETUP.EXE", "SETUP.disk1/SETUP.ZIP", "SETUP.disk2/", "SETUP.disk2/SETUP.ZIP",
      "SETUP.disk3/", "SETUP.disk3/SETUP.ZIP"}},
    {"fits_on_one_disk", {"--span", "1440k"}, "", 0, "the disk folders of the earlier set, ", {"SETUP.EXE"}},
    {"a_foreign_file", {"--span", "60k"}, "SETUP.disk2/readme.txt", 1, "holds \"readme.txt\", which is not a volume",
     {}},
    // A file named as the disk folder after the old set's last.
    {"a_file_for_a_folder", {"--span", "60k"}, "SETUP.diskNEXT", 1, " is not a folder", {}},
};

TEST(SpanOutput, AnEarlierSetIsReplacedWhole) {
  std::string stub = StubsUnderTest().front().path;
  for (const EarlierSetCase& c : EARLIER_SET_CASES) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    MakeTree(dir / "src");
    ASSERT_EQ(Shell("cd '" + dir / "src" + "' && zip -X -q -r -0 ../in.zip .").status, 0);
    RunResult old = RunProgram({Builder(), "build", "-q", "--stub", stub, "--span", "20k", "-o", dir / "out/SETUP.EXE",
                                dir / "in.zip"});
    ASSERT_EQ(old.status, 0) << old.output;
    size_t disks = 0;
    while (Exists(dir / ("out/SETUP.disk" + std::to_string(disks + 1)))) disks++;
    ASSERT_GT(disks, 3u);
    if (c.plant[0]) {
      std::string plant = c.plant;
      if (plant == "SETUP.diskNEXT") plant = "SETUP.disk" + std::to_string(disks + 1);
      WriteText(dir / ("out/" + plant), "not the builder's");
    }
    std::string before = TreeState(dir / "out");
    std::vector<std::string> argv = {Builder(), "build", "--stub", stub};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {"-o", dir / "out/SETUP.EXE", dir / "in.zip"});
    RunResult built = RunProgram(argv);
    EXPECT_EQ(built.status, c.status) << built.output;
    EXPECT_NE(built.output.find(c.says), std::string::npos) << built.output;
    if (c.names.empty()) {
      EXPECT_EQ(TreeState(dir / "out"), before);
    } else {
      EXPECT_EQ(TreeNames(dir / "out"), c.names);
      std::string program = c.names.size() == 1 ? dir / "out/SETUP.EXE" : dir / "out/SETUP.disk1/SETUP.EXE";
      RunResult tested = RunProgram({Builder(), "test", program});
      EXPECT_EQ(tested.status, 0) << tested.output;
    }
  }
}

}  // namespace
