// ZIP input in methods the self-extractor cannot read, made by 7z and by
// Python: every entry decoded and deflated anew, with its name, time,
// attributes and folder kept; damage found while decoding refused with the
// entry's name; and --recompress, which replaces a deflated entry only when
// it comes out smaller.
#include <gtest/gtest.h>

#include "support.h"

// Writes the tree in the current folder to OUT with Python's zipfile;
// argv: out, method (ZIP_BZIP2, ZIP_LZMA, ZIP_DEFLATED), level or "".
static const char PYTHON_ZIP[] =
    "import os, sys, zipfile\n"
    "out, method = sys.argv[1], getattr(zipfile, sys.argv[2])\n"
    "level = int(sys.argv[3]) if sys.argv[3] else None\n"
    "with zipfile.ZipFile(out, 'w', method, compresslevel=level) as z:\n"
    "    for root, dirs, files in sorted(os.walk('.')):\n"
    "        for d in sorted(dirs): z.write(os.path.join(root, d)[2:] + '/')\n"
    "        for f in sorted(files): z.write(os.path.join(root, f)[2:])\n";

// One line per entry as Python's zipfile reads it: the values of `fields`,
// a Python expression over the entry `i`, the archive `z` and zlib.
static std::string Listing(const std::string& file, const std::string& fields) {
  RunResult r = RunProgram({PYTHON3, "-c",
                            "import sys, zipfile, zlib\n"
                            "z = zipfile.ZipFile(sys.argv[1])\n"
                            "for i in z.infolist(): print(" + fields + ")\n",
                            file});
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

// Name, date and time, external attributes, size and (`withData`) the
// data's CRC of every entry.
static std::string Entries(const std::string& file, bool withData = true) {
  return Listing(file, std::string("i.filename, i.date_time, hex(i.external_attr), i.file_size") +
                           (withData ? ", hex(zlib.crc32(z.read(i)))" : ""));
}

static std::string ShellOk(const std::string& command) {
  RunResult r = Shell(command);
  EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
  return r.output;
}

struct Transcoded {
  const char* label;
  const char* command;  // in the tree's folder, writes OUT
  const char* method;   // named in the build's notes
  bool aes;             // encrypted with the password "secret"
};

static const Transcoded TRANSCODED[] = {
    {"sevenzip_bzip2", "7z a -bd -tzip -mm=BZip2 OUT . > /dev/null", "bzip2", false},
    {"sevenzip_lzma", "7z a -bd -tzip -mm=LZMA OUT . > /dev/null", "LZMA", false},
    {"sevenzip_ppmd", "7z a -bd -tzip -mm=PPMd OUT . > /dev/null", "PPMd", false},
    {"sevenzip_xz", "7z a -bd -tzip -mm=XZ OUT . > /dev/null", "xz", false},
    {"sevenzip_aes", "7z a -bd -tzip -mem=AES256 -psecret OUT . > /dev/null", "deflate, WinZip AES-encrypted", true},
    {"python_bzip2", "PYTHON SCRIPT OUT ZIP_BZIP2 ''", "bzip2", false},
    {"python_lzma", "PYTHON SCRIPT OUT ZIP_LZMA ''", "LZMA", false},
};

static std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, from.size(), to);
  return s;
}

// The tree zipped by `command`; returns the archive's path.
static std::string MakeArchive(const TempDir& dir, const std::string& command) {
  MakeTree(dir / "src");
  SetTreeTimesToEvenSecond(dir / "src");
  WriteText(dir / "zip.py", PYTHON_ZIP);
  std::string line = Replace(Replace(Replace(command, "OUT", dir / "in.zip"), "SCRIPT", dir / "zip.py"), "PYTHON", PYTHON3);
  ShellOk("cd '" + dir / "src" + "' && " + line);
  return dir / "in.zip";
}

class TranscodeTest : public testing::TestWithParam<Transcoded> {};

TEST_P(TranscodeTest, EntriesAreDeflatedAnewAndUnpackAsTheInput) {
  const Transcoded& c = GetParam();
  TempDir dir;
  std::string in = MakeArchive(dir, c.command);
  std::vector<std::string> build = {Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "out.exe"};
  if (c.aes) {
    // Without the password, and with it but without leave to decrypt, the
    // entries are refused: the output could not keep their encryption.
    std::vector<std::string> bare = build;
    bare.push_back(in);
    RunResult r = RunProgram(bare);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("WinZip AES encryption, which the self-extractor cannot read; give the password"),
              std::string::npos) << r.output;
    WriteText(dir / "password", "secret\n");
    build.insert(build.end(), {"--password-file", dir / "password"});
    bare = build;
    bare.push_back(in);
    r = RunProgram(bare);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("with --decrypt it is stored unencrypted"), std::string::npos) << r.output;
    build.push_back("--decrypt");
  }
  build.push_back(in);
  RunResult r = RunProgram(build);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(std::string("entry \"sub/seq.txt\": ") + c.method), std::string::npos) << r.output;
  if (c.aes) {
    EXPECT_NE(r.output.find("out unencrypted (--decrypt)"), std::string::npos) << r.output;
  }

  // Names, times, attributes and sizes as the input has them (Python reads
  // neither PPMd, xz nor AES: the data are compared by extract below).
  EXPECT_EQ(Entries(dir / "out.exe", false), Entries(in, false));
  RunResult test = RunProgram({Builder(), "test", dir / "out.exe"});
  EXPECT_EQ(test.status, 0) << test.output;
  RunResult extract = RunProgram({Builder(), "extract", "-q", "-d", dir / "x", dir / "out.exe"});
  ASSERT_EQ(extract.status, 0) << extract.output;
  EXPECT_EQ(TreeDifferences(dir / "src", dir / "x"), "");
}

INSTANTIATE_TEST_SUITE_P(Makers, TranscodeTest, testing::ValuesIn(TRANSCODED),
                         [](const testing::TestParamInfo<Transcoded>& info) { return info.param.label; });

// A bzip2 entry whose data were damaged is refused with its name; nothing
// is written.
TEST(Transcode, ADamagedBzip2EntryIsRefusedByName) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 20000; i++) text += "line " + std::to_string(i * 7919 % 10007) + " of the damaged file\n";
  ShellOk("mkdir -p '" + dir / "src" + "'");
  WriteText(dir / "src/big.txt", text);
  WriteText(dir / "zip.py", PYTHON_ZIP);
  ShellOk("cd '" + dir / "src" + "' && " + PYTHON3 + " '" + dir / "zip.py" + "' '" + dir / "in.zip" + "' ZIP_BZIP2 ''");
  Bytes zip = ReadBytes(dir / "in.zip");
  size_t data = 30 + Le16(zip, 26) + Le16(zip, 28);
  zip[data + Le32(zip, 18) / 2] ^= 0x55;
  WriteBytes(dir / "in.zip", zip);
  RunResult r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "out.exe", dir / "in.zip"});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("entry \"big.txt\": cannot be read as bzip2"), std::string::npos) << r.output;
  EXPECT_FALSE(Exists(dir / "out.exe"));
}

// A zip -1 archive (a CI job's) gets smaller with --recompress; without it
// the deflated entries are copied as they are.
TEST(Transcode, RecompressReplacesEntriesThatComeOutSmaller) {
  TempDir dir;
  std::string in = MakeArchive(dir, "zip -q -r -1 OUT .");
  std::vector<std::string> build = {Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-q"};
  RunResult plain = RunProgram([&] {
    auto b = build;
    b.insert(b.end(), {"-o", dir / "plain.exe", in});
    return b;
  }());
  ASSERT_EQ(plain.status, 0) << plain.output;
  RunResult again = RunProgram([&] {
    auto b = build;
    b.insert(b.end(), {"--recompress", "-o", dir / "again.exe", in});
    return b;
  }());
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(Listing(dir / "plain.exe", "i.filename, i.compress_size"), Listing(in, "i.filename, i.compress_size"));
  EXPECT_LT(ReadBytes(dir / "again.exe").size(), ReadBytes(dir / "plain.exe").size());
  EXPECT_EQ(Entries(dir / "again.exe"), Entries(in));
  RunResult test = RunProgram({Builder(), "test", dir / "again.exe"});
  EXPECT_EQ(test.status, 0) << test.output;
}
