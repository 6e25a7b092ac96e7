// Archives made by the ZIP tools people use, turned into self-extractors
// with every stub under test. Guards against: offsets that ZIP tools cannot
// follow, entries the stub cannot read (streamed sizes, descriptors, wrong
// password check byte after rewriting), a damaged stub image, a wrong
// header field, and a section table that does not describe the file.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>

#include "support.h"

namespace fs = std::filesystem;

struct Maker {
  const char* label;
  const char* command;   // in SRC, writes OUT; "" means: the folder itself is the input
  const char* password;  // "" for none
  bool streamed;         // entries come with data descriptors
};

// The python script that writes the tree with zipfile; argv: out, mode
// ("stored", "deflated", or "stream": deflated to a pipe, which forces
// data descriptors).
static const char PYTHON_ZIP[] =
    "import os, sys, zipfile\n"
    "out, mode = sys.argv[1], sys.argv[2]\n"
    "method = zipfile.ZIP_STORED if mode == 'stored' else zipfile.ZIP_DEFLATED\n"
    "target = sys.stdout.buffer if mode == 'stream' else open(out, 'wb')\n"
    "with zipfile.ZipFile(target, 'w', method) as z:\n"
    "    for root, dirs, files in sorted(os.walk('.')):\n"
    "        for d in sorted(dirs): z.write(os.path.join(root, d)[2:] + '/')\n"
    "        for f in sorted(files): z.write(os.path.join(root, f)[2:])\n";

static const Maker MAKERS[] = {
    {"zip_stored", "zip -q -r -0 OUT .", "", false},
    {"zip_6", "zip -q -r -6 OUT .", "", false},
    {"zip_9", "zip -q -r -9 OUT .", "", false},
    {"zip_streamed", "zip -q -r - . | cat > OUT", "", true},
    {"zip_encrypted", "zip -q -r -P secret OUT .", "secret", false},
    {"zip_encrypted_streamed", "zip -q -r -P secret - . | cat > OUT", "secret", true},
    {"sevenzip", "7z a -tzip -bd OUT . > /dev/null", "", false},
    {"python_stored", "PYTHON SCRIPT OUT stored", "", false},
    {"python_deflated", "PYTHON SCRIPT OUT deflated", "", false},
    {"python_streamed", "PYTHON SCRIPT OUT stream | cat > OUT", "", true},
    {"bsdtar", "bsdtar --format zip -cf OUT a.txt sub empty", "", true},
    {"folder", "", "", false},
};

static std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, from.size(), to);
  return s;
}

// The archive that `maker` makes from a fresh tree; returns the input path.
static std::string MakeInput(const TempDir& dir, const Maker& maker) {
  std::string src = dir / "src";
  MakeTree(src);
  SetTreeTimesToEvenSecond(src);
  if (maker.command[0] == 0) return src;
  WriteText(dir / "zip.py", PYTHON_ZIP);
  std::string command = Replace(Replace(maker.command, "OUT", dir / "in.zip"), "SCRIPT", dir / "zip.py");
  command = Replace(command, "PYTHON", PYTHON3);
  RunResult r = Shell("cd '" + src + "' && " + command);
  EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
  return dir / "in.zip";
}

// Section table of a PE, read here without the builder's code.
struct Section {
  std::string name;
  uint32_t virtualSize, virtualAddress, rawSize, rawStart;
};
static std::vector<Section> Sections(const Bytes& f) {
  uint32_t nt = Le32(f, 60);
  uint32_t table = nt + 24 + Le16(f, nt + 20);
  std::vector<Section> out;
  for (uint32_t i = 0; i < Le16(f, nt + 6); i++) {
    size_t s = table + i * 40;
    std::string name(f.begin() + s, f.begin() + s + 8);
    out.push_back({name.c_str(), Le32(f, s + 8), Le32(f, s + 12), Le32(f, s + 16), Le32(f, s + 20)});
  }
  return out;
}

class ArchiveTest : public testing::TestWithParam<std::tuple<Maker, StubFile>> {};

TEST_P(ArchiveTest, BuildsAnExecutableThatZipToolsAndTheStubRead) {
  const Maker& maker = std::get<0>(GetParam());
  const StubFile& stub = std::get<1>(GetParam());
  TempDir dir;
  std::string input = MakeInput(dir, maker);
  std::string out = dir / "out.exe";
  RunResult built = RunProgram({Builder(), "build", "--stub", stub.path, "--info", "Made by the tests", "-o", out, input});
  ASSERT_EQ(built.status, 0) << built.output;
  if (maker.streamed) {
    EXPECT_NE(built.output.find("rewritten"), std::string::npos) << built.output;
  }

  // Ordinary ZIP tools open the executable without a warning.
  std::vector<std::string> unzip = {"unzip", "-t", "-qq"};
  if (maker.password[0]) unzip.insert(unzip.end(), {"-P", maker.password});
  unzip.push_back(out);
  RunResult tested = RunProgram(unzip);
  EXPECT_EQ(tested.status, 0) << tested.output;

  Sfx sfx;
  ASSERT_TRUE(ReadSfx(out, sfx));
  const Bytes& f = sfx.file;
  Bytes original = ReadBytes(stub.path);

  // Header fields.
  EXPECT_EQ(sfx.completeMarker, 0xFFFF);
  EXPECT_EQ(sfx.entryPoint, Le32(f, Le32(f, 60) + 40));
  EXPECT_EQ(sfx.totalSize, TREE_TOTAL_SIZE);
  EXPECT_EQ(sfx.stubCrc, ExpectedStubCrc(sfx));
  EXPECT_NE(sfx.stubCrc, 0u);
  // The check leaves the PE headers out; encrypted: asks for the password.
  EXPECT_EQ(sfx.flags, 0x800u | (maker.password[0] ? 0x100u : 0u));
  ASSERT_LE(sfx.zipOffset + 4u, f.size());
  EXPECT_EQ(std::string(f.begin() + sfx.zipOffset, f.begin() + sfx.zipOffset + 4), "PK\x03\x04");
  ASSERT_LE(sfx.endRecordOffset + 22u, f.size());
  EXPECT_EQ(std::string(f.begin() + sfx.endRecordOffset, f.begin() + sfx.endRecordOffset + 4), "PK\x05\x06");
  std::vector<std::string> strings = SfxStrings(sfx);
  EXPECT_EQ(strings, (std::vector<std::string>{"", "", "", "", "Made by the tests"}));
  EXPECT_EQ(sfx.zipOffset - sfx.stringsOffset, 5u + 17u);

  // Layout: the payload section is last and spans strings, archive and
  // zero padding to the end of a 512-byte multiple.
  EXPECT_EQ(f.size() % 512, 0u);
  // Before it, the resources the builder writes: in place of the stub's
  // last section when that holds the stub's resources, else a new section.
  std::vector<Section> sections = Sections(f);
  std::vector<Section> stubSections = Sections(original);
  uint32_t opt = Le32(f, 60) + 24;
  uint32_t resourceEntry = opt + (Le16(f, opt) == 0x20B ? 112 : 96) + 2 * 8;
  bool replaced = Le32(original, resourceEntry) != 0 && Le32(original, resourceEntry) == stubSections.back().virtualAddress;
  ASSERT_EQ(sections.size(), stubSections.size() + (replaced ? 1 : 2));
  const Section& resources = sections[sections.size() - 2];
  EXPECT_EQ(resources.name, ".rsrc");
  EXPECT_EQ(Le32(f, resourceEntry), resources.virtualAddress);
  EXPECT_EQ(resources.rawStart, replaced ? stubSections.back().rawStart
                                         : (stubSections.back().rawStart + stubSections.back().rawSize + 511) / 512 * 512);
  const Section& last = sections.back();
  EXPECT_EQ(last.name, "_ombrex_");
  EXPECT_EQ(last.rawStart, sfx.stringsOffset);
  EXPECT_EQ(last.rawStart + last.rawSize, f.size());
  EXPECT_GE(last.virtualSize, sfx.endRecordOffset + 22 - sfx.stringsOffset);
  const Section& before = sections[sections.size() - 2];
  EXPECT_GE(last.virtualAddress, before.virtualAddress + std::max(before.virtualSize, before.rawSize));
  uint32_t alignment = Le32(f, opt + 32);
  EXPECT_EQ(Le32(f, opt + 56), (last.virtualAddress + last.virtualSize + alignment - 1) / alignment * alignment);
  size_t endOfArchive = sfx.endRecordOffset + 22 + Le16(f, sfx.endRecordOffset + 20);
  for (size_t i = endOfArchive; i < f.size(); i++) ASSERT_EQ(f[i], 0) << "padding byte " << i;

  // The stub image is unchanged except for the fields the builder owns:
  // the header, NumberOfSections, SizeOfImage, CheckSum, the resource
  // directory entry, the section headers of the resources and the payload,
  // and from the resources on.
  std::set<size_t> owned;
  for (size_t i = 0; i < 60; i++) owned.insert(sfx.headerAt + i);
  for (size_t i : {Le32(f, 60) + 6, Le32(f, 60) + 7}) owned.insert(i);
  for (size_t i = 0; i < 4; i++) owned.insert({opt + 56 + i, opt + 64 + i});
  for (size_t i = 0; i < 8; i++) owned.insert(resourceEntry + i);
  size_t newHeaders = opt + Le16(f, Le32(f, 60) + 20) + 40 * (sections.size() - 2);
  for (size_t i = 0; i < 80; i++) owned.insert(newHeaders + i);
  for (size_t i = 0; i < resources.rawStart; i++) {
    uint8_t was = i < original.size() ? original[i] : 0;
    if (!owned.count(i)) {
      ASSERT_EQ(f[i], was) << "stub byte " << i << " changed";
    }
  }

  // No record signature before the archive.
  for (size_t i = 0; i + 4 <= sfx.zipOffset; i++) {
    bool pk = f[i] == 'P' && f[i + 1] == 'K';
    std::string tail(f.begin() + i + 2, f.begin() + i + 4);
    ASSERT_FALSE(pk && (tail == "\x03\x04" || tail == "\x01\x02" || tail == "\x05\x06" || tail == "\x07\x08" ||
                        tail == "00"))
        << "signature at " << i;
  }

  // The stub's own walk reads every file, byte for byte.
  StubWalk walk = WalkLikeStub(sfx, maker.password);
  EXPECT_EQ(walk.error, "");
  EXPECT_EQ(walk.total, TREE_TOTAL_SIZE);
  for (const std::string& name : TREE_FILES)
    EXPECT_NE(std::find(walk.names.begin(), walk.names.end(), name), walk.names.end()) << name;
  // Only encrypted entries keep their descriptor (and its check byte rule).
  if (!maker.password[0]) {
    EXPECT_EQ(walk.descriptors, 0);
  }

  // Extracted by unzip, every file equals its source.
  std::vector<std::string> extract = {"unzip", "-qq", "-o"};
  if (maker.password[0]) extract.insert(extract.end(), {"-P", maker.password});
  extract.insert(extract.end(), {out, "-d", dir / "x"});
  ASSERT_EQ(RunProgram(extract).status, 0);
  for (const std::string& name : TREE_FILES)
    EXPECT_EQ(ReadBytes(dir / "x/" + name), ReadBytes(dir / "src/" + name)) << name;

  // The program's own code, run by `extract`, unpacks the same files, bytes
  // and times as unzip; `test` reads every entry.
  std::vector<std::string> passwordOption;
  if (maker.password[0]) passwordOption = {"--password", maker.password};
  std::vector<std::string> ours = {Builder(), "extract", "-q", "-d", dir / "y"};
  ours.insert(ours.end(), passwordOption.begin(), passwordOption.end());
  ours.push_back(out);
  RunResult extracted = RunProgram(ours);
  ASSERT_EQ(extracted.status, 0) << extracted.output;
  EXPECT_EQ(extracted.output, "");
  EXPECT_EQ(TreeDifferences(dir / "x", dir / "y"), "");
  std::vector<std::string> test = {Builder(), "test"};
  test.insert(test.end(), passwordOption.begin(), passwordOption.end());
  test.push_back(out);
  RunResult checked = RunProgram(test);
  EXPECT_EQ(checked.status, 0) << checked.output;
  EXPECT_NE(checked.output.find("CRC-32 agrees for 5 files, " + std::to_string(TREE_TOTAL_SIZE) + " bytes"),
            std::string::npos)
      << checked.output;

  test[1] = "inspect";
  RunResult inspected = RunProgram(test);
  EXPECT_EQ(inspected.status, 0) << inspected.output;
  EXPECT_NE(inspected.output.find("result: intact"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Tools, ArchiveTest, testing::Combine(testing::ValuesIn(MAKERS), testing::ValuesIn(StubsUnderTest())),
                         [](const testing::TestParamInfo<ArchiveTest::ParamType>& info) {
                           return std::string(std::get<0>(info.param).label) + "_" + std::get<1>(info.param).label;
                         });

// A folder as input: folder entries end in "/", every local header carries
// its sizes, and times are the files' modification times in DOS form.
TEST(FolderInput, EntriesCarryFolderNamesSizesAndModificationTimes) {
  TempDir dir;
  MakeTree(dir / "src");
  // 2021-06-15 12:34:56 local time, for a.txt.
  ASSERT_EQ(Shell("touch -d '2021-06-15 12:34:56' '" + dir / "src/a.txt" + "'").status, 0);
  std::string out = dir / "out.exe";
  RunResult r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", out, dir / "src"});
  ASSERT_EQ(r.status, 0) << r.output;
  Sfx sfx;
  ASSERT_TRUE(ReadSfx(out, sfx));
  std::set<std::string> names;
  for (size_t at = sfx.zipOffset; Le32(sfx.file, at) == 0x04034B50;) {
    uint16_t flags = Le16(sfx.file, at + 6), time = Le16(sfx.file, at + 10), date = Le16(sfx.file, at + 12);
    uint32_t packed = Le32(sfx.file, at + 18);
    uint16_t nameLength = Le16(sfx.file, at + 26), extra = Le16(sfx.file, at + 28);
    std::string name(sfx.file.begin() + at + 30, sfx.file.begin() + at + 30 + nameLength);
    names.insert(name);
    EXPECT_EQ(flags & 8, 0) << name;
    if (name == "a.txt") {
      EXPECT_EQ(time, (12 << 11) | (34 << 5) | (56 / 2));
      EXPECT_EQ(date, ((2021 - 1980) << 9) | (6 << 5) | 15);
    }
    at += 30 + nameLength + extra + packed;
  }
  EXPECT_EQ(names, (std::set<std::string>{"a.txt", "empty/", "sub/", "sub/deeper/", "sub/deeper/name with blanks.txt",
                                          "sub/empty.txt", "sub/rand.bin", "sub/seq.txt"}));
}

TEST(FolderInput, ALinkToAFolderIsRefused) {
  TempDir dir;
  MakeTree(dir / "src");
  fs::create_directory_symlink(dir / "src/sub", dir / "src/link");
  RunResult r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "out.exe", dir / "src"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("link: a symbolic link to a folder"), std::string::npos) << r.output;
  EXPECT_FALSE(Exists(dir / "out.exe"));
}
