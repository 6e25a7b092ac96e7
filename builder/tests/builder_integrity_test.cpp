// The integrity fields the builder writes, against the checks the stub
// makes at start-up, as `inspect` repeats them. Guards against a stub CRC
// over the wrong region (with and without SFX_CRC_SKIPS_HEADERS), an end
// record offset that does not point at the end record, and an inspect that
// calls a damaged file intact.
#include <gtest/gtest.h>

#include "support.h"

// A finished self-extractor of the tree, built with `options`.
static std::string BuildSample(const TempDir& dir, const StubFile& stub, std::vector<std::string> options) {
  MakeTree(dir / "src");
  std::vector<std::string> argv = {Builder(), "build", "--stub", stub.path, "--info", "Information", "-o",
                                   dir / "out.exe", dir / "src"};
  // The extra options are placed after the source folder argument.
  argv.insert(argv.end(), options.begin(), options.end());
  RunResult r = RunProgram(argv);
  EXPECT_EQ(r.status, 0) << r.output;
  // The path is returned even when the build failed; the EXPECT records the failure and the caller
  // carries on.
  return dir / "out.exe";
}

// Where to change one byte, as an offset in the finished file.
enum class Spot { PeChecksum, DosHeader, SectionTable, StringsBlock, ArchiveData, EntryPoint };

struct ChangeCase {
  const char* label;
  bool skipHeaders;
  Spot spot;
  bool crcAgrees;
};

static size_t SpotOffset(const Sfx& sfx, Spot spot) {
  // e_lfanew at offset 60 locates the PE signature. After the 4-byte signature and the 20-byte
  // file header comes the optional header at nt + 24. In that header, offset 64 holds CheckSum and
  // offset 16 (nt + 40) holds AddressOfEntryPoint. SizeOfOptionalHeader at nt + 20 leads past it
  // to the section table, where +1 is a byte of the first section's name.
  uint32_t nt = Le32(sfx.file, 60);
  switch (spot) {
    case Spot::PeChecksum: return nt + 24 + 64;
    case Spot::DosHeader: return 2;
    case Spot::SectionTable: return nt + 24 + Le16(sfx.file, nt + 20) + 1;
    case Spot::StringsBlock: return sfx.zipOffset - 3;  // inside InfoText
    case Spot::ArchiveData: return sfx.endRecordOffset - 30;  // a central directory byte
    case Spot::EntryPoint: return nt + 40;
  }
  // Never reached, since the switch returns for every enumerator; it keeps the function from
  // ending without a value.
  return 0;
}

// crcAgrees says whether the stored stub CRC still matches after the byte changes. The PE checksum
// and the DOS header count only with --strict-crc. The section table and the strings block count
// in both modes, and the archive never counts.
static const ChangeCase CHANGES[] = {
    {"checksum_counts", false, Spot::PeChecksum, false},
    {"checksum_skipped", true, Spot::PeChecksum, true},
    {"dos_header_skipped", true, Spot::DosHeader, true},
    {"dos_header_counts", false, Spot::DosHeader, false},
    {"section_table_counts_when_skipping", true, Spot::SectionTable, false},
    {"strings_count", false, Spot::StringsBlock, false},
    {"strings_count_when_skipping", true, Spot::StringsBlock, false},
    {"archive_not_covered", false, Spot::ArchiveData, true},
};

// Each change is crossed with each stub under test.
class ChangeTest : public testing::TestWithParam<std::tuple<ChangeCase, StubFile>> {};

TEST_P(ChangeTest, StubCrcCoversExactlyItsRegion) {
  const ChangeCase& c = std::get<0>(GetParam());
  TempDir dir;
  std::vector<std::string> options;
  // Leaving the headers out is the default.
  if (!c.skipHeaders) options.push_back("--strict-crc");
  std::string out = BuildSample(dir, std::get<1>(GetParam()), options);
  RunResult before = RunProgram({Builder(), "inspect", out});
  ASSERT_EQ(before.status, 0) << before.output;

  Sfx sfx;
  ASSERT_TRUE(ReadSfx(out, sfx));
  // Before any change, the builder's stored CRC must equal the test's own computation of the
  // region.
  EXPECT_EQ(sfx.stubCrc, ExpectedStubCrc(sfx));
  size_t at = SpotOffset(sfx, c.spot);
  // Flips one bit, then recomputes the CRC over the changed bytes. This checks the table against
  // the test's rule independently of what inspect says.
  sfx.file.at(at) ^= 0x20;
  WriteBytes(out, sfx.file);
  EXPECT_EQ(sfx.stubCrc == ExpectedStubCrc(sfx), c.crcAgrees) << "the rule itself, at " << at;

  RunResult after = RunProgram({Builder(), "inspect", out});
  // In the agreeing case only the report line is checked, not the exit status.
  if (c.crcAgrees) {
    EXPECT_NE(after.output.find("stub CRC             agrees"), std::string::npos) << after.output;
  } else {
    EXPECT_EQ(after.status, 1);
    EXPECT_NE(after.output.find("stub CRC             MISMATCH"), std::string::npos) << after.output;
    EXPECT_NE(after.output.find("result: DAMAGED"), std::string::npos);
  }
}

// Names join the case label and the stub label with an underscore.
INSTANTIATE_TEST_SUITE_P(Bytes, ChangeTest, testing::Combine(testing::ValuesIn(CHANGES), testing::ValuesIn(StubsUnderTest())),
                         [](const testing::TestParamInfo<ChangeTest::ParamType>& info) {
                           return std::string(std::get<0>(info.param).label) + "_" + std::get<1>(info.param).label;
                         });

// Damage that each of the other start-up checks catches.
struct DamageCase {
  const char* label;
  void (*spoil)(Sfx& sfx);
  const char* report;
};

// archive_moved inserts 8 zeros in front of the archive, so its recorded offsets point 8 bytes
// short. cut_before_end_record keeps only 2 bytes of the end record. incomplete zeroes the 16-bit
// field at headerAt + 42. entry_point_changed rewrites AddressOfEntryPoint.
static const DamageCase DAMAGE[] = {
    {"cut_before_end_record", [](Sfx& s) { s.file.resize(s.endRecordOffset + 2); },
     "end record probe     FAILED"},
    {"cut_inside_archive", [](Sfx& s) { s.file.resize(s.zipOffset + 100); },
     "end record probe     FAILED"},
    {"entry_point_changed", [](Sfx& s) { SetLe32(s.file, Le32(s.file, 60) + 40, 0x4000); },
     "entry point          FAILED"},
    {"incomplete", [](Sfx& s) { SetLe16(s.file, s.headerAt + 42, 0); }, "complete             NO"},
    {"archive_moved", [](Sfx& s) { s.file.insert(s.file.begin() + s.zipOffset, 8, 0); },
     "end record probe     FAILED"},
};

class DamageTest : public testing::TestWithParam<DamageCase> {};

TEST_P(DamageTest, InspectReportsIt) {
  TempDir dir;
  // With --no-stub-crc the stored CRC is 0, so no CRC failure can hide the check under test;
  // inspect then reports the CRC as not checked.
  std::string out = BuildSample(dir, StubsUnderTest().at(0), {"--no-stub-crc"});
  Sfx sfx;
  ASSERT_TRUE(ReadSfx(out, sfx));
  EXPECT_EQ(sfx.stubCrc, 0u);
  GetParam().spoil(sfx);
  WriteBytes(out, sfx.file);
  RunResult r = RunProgram({Builder(), "inspect", out});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find(GetParam().report), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("stub CRC             not checked"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Files, DamageTest, testing::ValuesIn(DAMAGE),
                         [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.label); });

TEST(Inspect, ShowsTheHeaderFlagsAndStrings) {
  TempDir dir;
  std::string out = BuildSample(dir, StubsUnderTest().at(0),
                                {"--default-folder", "C:\\Program Files\\Demo", "--caption", "Demo", "--auto",
                                 "--overwrite", "--prompt", "Install?", "--prompt-buttons", "yesno"});
  Sfx sfx;
  ASSERT_TRUE(ReadSfx(out, sfx));
  RunResult r = RunProgram({Builder(), "inspect", out});
  ASSERT_EQ(r.status, 0) << r.output;
  // The flags line is matched whole, value and names together, so any change to the flags the
  // options produce fails this test.
  for (const std::string& expected :
       {"zipOffset            " + std::to_string(sfx.zipOffset),
        "endRecordOffset      " + std::to_string(sfx.endRecordOffset),
        "totalSize            " + std::to_string(TREE_TOTAL_SIZE),
        std::string("flags                0x00080A12 SFX_OVERWRITE SFX_CUSTOM_CAPTION SFX_AUTO_UNZIP "
                    "SFX_CRC_SKIPS_HEADERS SFX_PROMPT_CHOICE"),
        std::string("DefaultFolder        \"C:\\Program Files\\Demo\""), std::string("StartupPrompt        \"Install?\""),
        std::string("Caption              \"Demo\""), std::string("InfoText             \"Information\""),
        std::string("completeMarker       0x0000FFFF"), std::string("\"sub/deeper/name with blanks.txt\""),
        std::string("end record after 8 entries; it counts 8 central directory records")})
    EXPECT_NE(r.output.find(expected), std::string::npos) << expected << "\n" << r.output;
}

TEST(Inspect, StopsAtAnUnreadableEntryLikeTheStub) {
  // A streamed entry left as it was (no compressed size, bit 3): the
  // program takes no data for it and fails its CRC, where a walk of the
  // headers alone would step into the data and meet no record signature.
  // inspect reports what test reports.
  TempDir dir;
  std::string out = BuildSample(dir, StubsUnderTest().at(0), {});
  Sfx sfx;
  ASSERT_TRUE(ReadSfx(out, sfx));
  // Skips the 4-byte signature. local + 2 is the general purpose flags (offset 6), set here to bit
  // 3, and local + 14 is the compressed size (offset 18).
  size_t local = sfx.zipOffset + 4;
  SetLe16(sfx.file, local + 2, 8);
  SetLe32(sfx.file, local + 14, 0);  // compressed size
  WriteBytes(out, sfx.file);
  RunResult tested = RunProgram({Builder(), "test", out});
  EXPECT_EQ(tested.status, 1);
  // test prints the program name and the file before its message; the rest must appear word for
  // word after inspect's "result: DAMAGED" line.
  const std::string prefix = "ombrex-sfx: " + out + ": ";
  ASSERT_EQ(tested.output.compare(0, prefix.size(), prefix), 0) << tested.output;
  std::string message = tested.output.substr(prefix.size());
  EXPECT_NE(message.find("entry \"a.txt\": ZIP damaged: file a.txt: Bad CRC 00000000"), std::string::npos) << message;
  RunResult r = RunProgram({Builder(), "inspect", out});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("result: DAMAGED\n  - " + message), std::string::npos) << r.output;
}

TEST(Inspect, RefusesAFileWithoutHeader) {
  TempDir dir;
  // The file starts with "MZ" but carries nothing a self-extractor needs.
  WriteText(dir / "plain.exe", "MZ nothing here");
  RunResult r = RunProgram({Builder(), "inspect", dir / "plain.exe"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("not a self-extractor"), std::string::npos) << r.output;
}

TEST(Shipped, TheOptimisedProgramBuildsTheSameFile) {
  TempDir dir;
  std::string checked = BuildSample(dir, StubsUnderTest().at(0), {"--caption", "Same"});
  RunResult r = RunProgram({ShippedBuilder(), "build", "--stub", StubsUnderTest().at(0).path, "--info", "Information",
                     "--caption", "Same", "-o", dir / "shipped.exe", dir / "src"});
  ASSERT_EQ(r.status, 0) << r.output;
  // The optimised program must write byte for byte the same file as the checked one from the same
  // input.
  EXPECT_EQ(ReadBytes(dir / "shipped.exe"), ReadBytes(checked));
  // Eleven characters: the program name and the space after it.
  EXPECT_EQ(RunProgram({ShippedBuilder(), "--version"}).output.substr(0, 11), "ombrex-sfx ");
  RunResult help = RunProgram({ShippedBuilder(), "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--crc-skips-headers"), std::string::npos);
}

#if OMBREX_WINDOWS_BUILD
TEST(Shipped, BuiltInStubsMatchTheArchitecture) {
  // 0x14C and 0x8664 are the PE machine types for x86 and x86-64, read from the Machine field just
  // after the PE signature.
  for (const auto& [arch, machine] : {std::pair<const char*, uint16_t>{"32", 0x14C}, {"64", 0x8664}}) {
    TempDir dir;
    MakeTree(dir / "src");
    RunResult r = RunProgram({ShippedBuilder(), "build", "--arch", arch, "-o", dir / "out.exe", dir / "src"});
    ASSERT_EQ(r.status, 0) << r.output;
    Bytes f = ReadBytes(dir / "out.exe");
    EXPECT_EQ(Le16(f, Le32(f, 60) + 4), machine) << arch;
    EXPECT_EQ(RunProgram({"unzip", "-t", "-qq", dir / "out.exe"}).status, 0);
  }
}
#else
TEST(Shipped, WithoutBuiltInStubsAStubFileIsRequired) {
  TempDir dir;
  MakeTree(dir / "src");
  // No --stub is given, so without built-in stubs the build must refuse and name the option.
  RunResult r = RunProgram({ShippedBuilder(), "build", "-o", dir / "out.exe", dir / "src"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("--stub FILE"), std::string::npos) << r.output;
  EXPECT_FALSE(Exists(dir / "out.exe"));
}
#endif
