// Inputs the builder must refuse: it exits non-zero with a message that
// names the entry or option and the reason, and leaves no output file (nor
// a temporary one) behind. Guards against self-extractors that write
// outside their target folder, that the stub cannot read, or that come out
// half-written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support.h"

// Writes a one-entry archive with Python's zipfile: name, data, method.
static void PythonZip(const std::string& out, const std::string& name, const std::string& data = "data",
                      const std::string& method = "ZIP_DEFLATED", const std::string& extra = "") {
  std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w'" + extra + ") as z:\n"
      "    z.writestr(zipfile.ZipInfo(sys.argv[2]), sys.argv[3].encode(), zipfile." + method + ")\n";
  RunResult r = RunProgram({PYTHON3, "-c", script, out, name, data});
  ASSERT_EQ(r.status, 0) << r.output;
}

struct NameCase {
  const char* name;
  const char* reason;  // part of the message
};

static const NameCase BAD_NAMES[] = {
    {"../evil.txt", "'..' component"},
    {"docs/../../evil.txt", "'..' component"},
    {"docs\\..\\..\\evil.txt", "'..' component"},
    {"//etc/evil.txt", "absolute path"},
    {"\\\\server\\share\\evil.txt", "absolute path"},
    {"C:evil.txt", "drive letter"},
    {"C:\\evil.txt", "drive letter"},
    {"notes.txt:hidden", "stream"},
    {"CON", "device name"},
    {"nul.txt", "device name"},
    {"docs/com1.log", "device name"},
    {"LPT9", "device name"},
    {"aux .txt", "device name"},
    {"", "empty"},
    {"CONIN$", "device name"},
    {"dir/conout$.txt", "device name"},
    {"CLOCK$", "device name"},
    {"x/.", "'.' as the last component"},
    {"a//b.txt", "empty component"},
    {"trailing.", "ending in a dot or a blank"},
    {"dir /a.txt", "ending in a dot or a blank"},
    {"what?.txt", "cannot create"},
    {"a|b", "cannot create"},
    {"<tag>", "cannot create"},
};

class BadNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(BadNameTest, IsRefusedWithTheEntryNamed) {
  TempDir dir;
  PythonZip(dir / "in.zip", GetParam().name);
  RunResult r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "out.exe", dir / "in.zip"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("entry \"" + std::string(GetParam().name) + "\""), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(GetParam().reason), std::string::npos) << r.output;
  EXPECT_EQ(FolderNames(dir.path), (std::vector<std::string>{"in.zip"}));
}

INSTANTIATE_TEST_SUITE_P(Names, BadNameTest, testing::ValuesIn(BAD_NAMES));

TEST(Names, NamesThatOnlyLookLikeDevicesOrDotsAreAccepted) {
  for (const char* name : {"console.txt", "COM10", "LPT0.txt", "a..b.txt", "dir/.hidden", "nul_device.txt",
                           "conin.txt", " leading blank.txt", "/etc/fine.txt", "\\fine.txt", "x/./y.txt"}) {
    TempDir dir;
    PythonZip(dir / "in.zip", name);
    RunResult r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "out.exe", dir / "in.zip"});
    EXPECT_EQ(r.status, 0) << name << "\n" << r.output;
  }
}

// Writes an archive of empty entries with these names (Python's zipfile).
static void PythonZipNames(const std::string& out, const std::vector<std::string>& names) {
  std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    for n in sys.argv[2:]: z.writestr(zipfile.ZipInfo(n), b'' if n.endswith('/') else b'x')\n";
  std::vector<std::string> args = {PYTHON3, "-c", script, out};
  args.insert(args.end(), names.begin(), names.end());
  RunResult r = RunProgram(args);
  ASSERT_EQ(r.status, 0) << r.output;
}

// Every refused entry is named in one run, not only the first; names that
// Windows takes for one another (case ignored, or a file where a folder is
// needed) are refused, naming both entries; repeated folders are fine.
TEST(Names, EveryBadEntryIsNamedAtOnce) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> expected;   // parts of the message, one per problem
    std::vector<std::string> options = {};
  };
  const Case cases[] = {
      {{"ok.txt", "../a", "b.", "CONIN$", "fine/x.txt"},
       {"entry \"../a\": '..'", "entry \"b.\": a component ending", "entry \"CONIN$\": a component is"}},
      {{"Readme.txt", "README.TXT"},
       {"entry \"README.TXT\": names the same file as \"Readme.txt\" when case is ignored"}},
      {{"dup.txt", "dup.txt"}, {"entry \"dup.txt\": names the same file as \"dup.txt\"\n"}},
      {{"docs", "Docs/"}, {"entry \"docs\": is a file, and a folder is named \"Docs/\""}},
      {{"lib", "LIB/x.dll"}, {"entry \"lib\": is a file, and a folder is named \"LIB/\""}},
      // Windows ignores the case of every letter of the users' code page,
      // so with --codepage the names are compared so, and shown as given.
      {{"\u00e9t\u00e9.txt", "\u00c9t\u00e9.txt"},
       {"entry \"\u00c9t\u00e9.txt\": names the same file as \"\u00e9t\u00e9.txt\""}, {"--codepage", "1252"}},
      {{"\u0401\u0436/a.txt", "\u0451\u0416"},
       {"entry \"\u0451\u0416\": is a file, and a folder is named \"\u0401\u0436/\""}, {"--codepage", "1251"}},
      {{"\uff41.txt", "\uff21.txt"}, {"entry \"\uff21.txt\": names the same file as \"\uff41.txt\""},
       {"--codepage", "932"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.front());
    TempDir dir;
    PythonZipNames(dir / "in.zip", c.names);
    std::vector<std::string> build = {Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "out.exe"};
    build.insert(build.end(), c.options.begin(), c.options.end());
    build.push_back(dir / "in.zip");
    RunResult r = RunProgram(build);
    EXPECT_EQ(r.status, 1);
    for (const std::string& part : c.expected) EXPECT_NE(r.output.find(part), std::string::npos) << r.output;
    if (c.expected.size() > 1) {
      EXPECT_NE(r.output.find("(" + std::to_string(c.expected.size()) + "):"), std::string::npos) << r.output;
    }
    EXPECT_EQ(r.output.find("ok.txt"), std::string::npos) << r.output;
    EXPECT_EQ(FolderNames(dir.path), (std::vector<std::string>{"in.zip"}));
  }
  TempDir dir;
  PythonZipNames(dir / "in.zip", {"a/", "A/", "a/b.txt", "A/c.txt", "B.txt", "b/B.txt"});
  RunResult r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "out.exe", dir / "in.zip"});
  EXPECT_EQ(r.status, 0) << r.output;
  // Second bytes that look like letters of another case are no letters:
  // in code page 932 ア is 0x83 0x41 ("A") and ヂ 0x83 0x61 ("a"). Letters
  // without a case of their own fold to nothing else.
  PythonZipNames(dir / "jp.zip", {"\u30a2.txt", "\u30c2.txt"});
  r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "--codepage", "932", "-o",
                  dir / "jp.exe", dir / "jp.zip"});
  EXPECT_EQ(r.status, 0) << r.output;
  PythonZipNames(dir / "de.zip", {"\u00df.txt", "SS.txt", "ss/x.txt"});
  r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "--codepage", "1252", "-o",
                  dir / "de.exe", dir / "de.zip"});
  EXPECT_EQ(r.status, 0) << r.output;
}

// Refusals show names as they are, except control bytes and bytes that are
// not UTF-8 (names in another code page), which would reach the terminal.
TEST(Names, RefusalsShowNamesEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"tab\there.txt", "entry \"tab\\x09here.txt\": a control character"},
      {"bad\x94?.txt", "entry \"bad\\x94?.txt\": one of"},
      {"\x1B[31mred", "entry \"\\x1B[31mred\": a control character"},
      {"caf\xC3\xA9 ?.txt", "entry \"caf\xC3\xA9 ?.txt\": one of"},
  };
  // Python writes a placeholder of the name's length, then the raw bytes
  // replace it: zipfile itself would store a non-ASCII name as UTF-8.
  const char script[] =
      "import os, sys, zipfile\n"
      "raw = os.fsencode(sys.argv[2])\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z: z.writestr('N' * len(raw), b'data')\n"
      "data = open(sys.argv[1], 'rb').read().replace(b'N' * len(raw), raw)\n"
      "open(sys.argv[1], 'wb').write(data)\n";
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(RunProgram({PYTHON3, "-c", script, dir / "in.zip", c.first}).status, 0);
    RunResult r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "out.exe", dir / "in.zip"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(c.second), std::string::npos) << r.output;
  }
}

TEST(Names, UTF8NamesAreBuiltWithAWarning) {
  TempDir dir;
  PythonZip(dir / "in.zip", "caf\xC3\xA9.txt");
  RunResult r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "out.exe", dir / "in.zip"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("have UTF-8 names"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Give --codepage N"), std::string::npos) << r.output;
  // The same for texts, which are stored as given.
  r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "--caption", "Caf\xC3\xA9", "-o",
                  dir / "out.exe", dir / "in.zip"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("--caption \"Caf\xC3\xA9\" is UTF-8"), std::string::npos) << r.output;
  // With the code page, the name is converted and there is no note; a
  // character the page lacks is refused.
  r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "--codepage", "1252", "-o",
                  dir / "out.exe", dir / "in.zip"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("UTF-8"), std::string::npos) << r.output;
  PythonZip(dir / "ru.zip", "\xD0\xBF\xD1\x80\xD0\xB8.txt");
  r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "--codepage", "1252", "-o",
                  dir / "ru.exe", dir / "ru.zip"});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("entry \"\xD0\xBF\xD1\x80\xD0\xB8.txt\": the character \"\xD0\xBF\" has no place in code page 1252"),
            std::string::npos) << r.output;
  EXPECT_FALSE(Exists(dir / "ru.exe"));
  PythonZip(dir / "ascii.zip", "cafe.txt");
  r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "ascii.exe", dir / "ascii.zip"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("UTF-8"), std::string::npos) << r.output;
}

// Info-ZIP's Unicode path field (0x7075: version 1, the CRC-32 of the name
// field, the name in UTF-8) gives the name of an entry whose name field is
// in another code page; it counts only while its CRC matches that field.
TEST(Names, AUnicodePathFieldGivesTheNameWhenItsCrcMatches) {
  struct Case {
    const char* label;
    const char* field;   // Python: the field's data after its id and length
    std::vector<std::string> options;
    std::string name;    // as stored in the self-extractor
    bool noted;          // the note that names --codepage
  };
  const Case cases[] = {
      {"converted", "b'\\x01' + crc + utf8", {"--codepage", "1252"}, "caf\xE9.txt", false},
      {"noted", "b'\\x01' + crc + utf8", {}, "caf\x82.txt", true},
      {"wrong CRC", "b'\\x01' + bytes(4) + utf8", {"--codepage", "1252"}, "caf\x82.txt", false},
      {"other version", "b'\\x02' + crc + utf8", {"--codepage", "1252"}, "caf\x82.txt", false},
      {"no name", "b'\\x01' + crc", {"--codepage", "1252"}, "caf\x82.txt", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // The name field holds "caf\x82.txt", the DOS code page's "café.txt";
    // zipfile writes names as ASCII or UTF-8, so a placeholder is replaced.
    std::string script = std::string(
        "import struct, sys, zipfile, zlib\n"
        "raw = b'caf\\x82.txt'\n"
        "utf8 = 'caf\\u00e9.txt'.encode()\n"
        "crc = struct.pack('<I', zlib.crc32(raw))\n"
        "data = ") + c.field + "\n"
        "info = zipfile.ZipInfo('N' * len(raw))\n"
        "info.extra = struct.pack('<HH', 0x7075, len(data)) + data\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z: z.writestr(info, b'data')\n"
        "zip = open(sys.argv[1], 'rb').read().replace(b'N' * len(raw), raw)\n"
        "open(sys.argv[1], 'wb').write(zip)\n";
    ASSERT_EQ(RunProgram({PYTHON3, "-c", script, dir / "in.zip"}).status, 0) << c.label;
    std::vector<std::string> argv = {Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "out.exe"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(dir / "in.zip");
    RunResult r = RunProgram(argv);
    ASSERT_EQ(r.status, 0) << c.label << ": " << r.output;
    EXPECT_EQ(r.output.find("Give --codepage N") != std::string::npos, c.noted) << c.label << ": " << r.output;
    Sfx sfx;
    ASSERT_TRUE(ReadSfx(dir / "out.exe", sfx)) << c.label;
    StubWalk walk = WalkLikeStub(sfx);
    EXPECT_EQ(walk.error, "") << c.label;
    EXPECT_EQ(walk.names, std::vector<std::string>{c.name}) << c.label;
    // A converted name leaves no field behind that names it otherwise; a
    // field that was not used stays as it came.
    std::string archive(sfx.file.begin() + sfx.zipOffset, sfx.file.end());
    bool converted = c.name != "caf\x82.txt";
    EXPECT_EQ(archive.find("up") == std::string::npos, converted) << c.label;
  }
}

TEST(Names, TwoHundredBytesAreReadAndTwoHundredAndOneRefused) {
  TempDir dir;
  PythonZip(dir / "ok.zip", std::string(196, 'n') + ".txt");
  RunResult ok = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "ok.exe", dir / "ok.zip"});
  EXPECT_EQ(ok.status, 0) << ok.output;
  PythonZip(dir / "long.zip", std::string(197, 'n') + ".txt");
  RunResult r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "long.exe", dir / "long.zip"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("201 bytes long"), std::string::npos) << r.output;
  EXPECT_FALSE(Exists(dir / "long.exe"));
}

struct ArchiveCase {
  const char* label;
  void (*make)(const std::string& path);
  const char* message;
};

static const ArchiveCase BAD_ARCHIVES[] = {
    {"folder_with_data", [](const std::string& p) { PythonZip(p, "dir/", "data", "ZIP_STORED"); },
     "folder entry that holds data"},
    // zip -y stores the link itself (its target's path, mode S_IFLNK), which
    // unzip makes a link of and the program would write as a file.
    {"symbolic_link", [](const std::string& p) {
       Shell("mkdir '" + p + ".src' && cd '" + p + ".src' && printf x > a.txt && ln -s a.txt link.txt && "
             "zip -q -y '" + p + "' a.txt link.txt && rm -rf '" + p + ".src'");
     }, "entry \"link.txt\": a symbolic link"},
    // An entry of 4.5 GB as its ZIP64 fields give it (the data is not
    // looked at): refused for its size, as a folder's file would be.
    {"zip64_entry_of_4_5_gb", [](const std::string& p) {
       RunProgram({PYTHON3, "-c",
            "import struct, sys, zlib\n"
            "name, data = b'big.bin', b'data'\n"
            "crc = zlib.crc32(data)\n"
            "z64 = struct.pack('<HHQQ', 1, 16, 4500000000, len(data))\n"
            "local = struct.pack('<4sHHHHHIIIHH', b'PK\\3\\4', 45, 0, 0, 0, 0x21, crc, 0xFFFFFFFF, 0xFFFFFFFF,\n"
            "                    len(name), len(z64)) + name + z64 + data\n"
            "central = struct.pack('<4sHHHHHHIIIHHHHHII', b'PK\\1\\2', 45, 45, 0, 0, 0, 0x21, crc, 0xFFFFFFFF,\n"
            "                      0xFFFFFFFF, len(name), len(z64), 0, 0, 0, 0, 0) + name + z64\n"
            "end = struct.pack('<4sHHHHIIH', b'PK\\5\\6', 0, 0, 1, 1, len(central), len(local), 0)\n"
            "open(sys.argv[1], 'wb').write(local + central + end)\n",
            p});
     }, "entry \"big.bin\": the entry holds 4500000000 bytes; the self-extractor counts in 32 bits, so it holds "
        "less than 4 GiB"},
    // Python writes 65,535 entries with the count 0xFFFF and no ZIP64 end
    // record, which unzip reads: refused for the count, not as damaged.
    {"entries_65535", [](const std::string& p) {
       RunProgram({PYTHON3, "-c",
                   "import sys, zipfile\n"
                   "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                   "    for i in range(65535): z.writestr('f%05d' % i, b'')\n",
                   p});
     }, "65535 entries; the self-extractor's archive holds at most 65534"},
    {"not_zip", [](const std::string& p) { WriteText(p, "just some text, long enough to be looked at closely\n"); },
     "not a ZIP archive"},
    {"empty_file", [](const std::string& p) { WriteText(p, ""); }, "not a ZIP archive"},
    {"truncated_end", [](const std::string& p) {
       PythonZip(p, "a.txt", std::string(1000, 'x'));
       Bytes b = ReadBytes(p);
       b.resize(b.size() - 10);
       WriteBytes(p, b);
     }, "no end-of-central-directory record"},
    {"truncated_data", [](const std::string& p) {
       // The end record survives, the entry data does not.
       PythonZip(p, "a.txt", std::string(5000, 'x'), "ZIP_STORED");
       Bytes b = ReadBytes(p);
       Bytes tail(b.end() - 100, b.end());
       b.resize(2000);
       b.insert(b.end(), tail.begin(), tail.end());
       WriteBytes(p, b);
     }, "outside the file"},
};

class BadArchiveTest : public testing::TestWithParam<ArchiveCase> {};

TEST_P(BadArchiveTest, IsRefusedWithoutOutput) {
  TempDir dir;
  GetParam().make(dir / "in.zip");
  RunResult r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "out.exe", dir / "in.zip"});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(GetParam().message), std::string::npos) << r.output;
  EXPECT_EQ(FolderNames(dir.path), (std::vector<std::string>{"in.zip"}));
}

INSTANTIATE_TEST_SUITE_P(Archives, BadArchiveTest, testing::ValuesIn(BAD_ARCHIVES),
                         [](const testing::TestParamInfo<ArchiveCase>& info) { return std::string(info.param.label); });

struct OptionCase {
  const char* label;
  std::vector<std::string> options;
  int status;
  const char* message;
};

static const OptionCase BAD_OPTIONS[] = {
    {"default_folder_261", {"--default-folder", std::string(261, 'd')}, 1, "--default-folder: 261 bytes"},
    {"prompt_514", {"--prompt", std::string(514, 'p')}, 1, "--prompt: 514 bytes"},
    {"caption_65", {"--caption", std::string(65, 'c')}, 1, "--caption: 65 bytes"},
    {"info_512", {"--info", std::string(512, 'i')}, 1, "--info: 512 bytes"},
    {"block_over_1256",
     {"--default-folder", std::string(260, 'd'), "--prompt", std::string(481, 'p'), "--info", std::string(511, 'i')},
     1, "the strings take 1257 bytes"},
    {"signature_pk00", {"--info", "see PK00 inside"}, 1, "signature PK00"},
    {"signature_local", {"--prompt", "a PK\x03\x04 b"}, 1, "signature PK\\3\\4"},
    {"signature_end", {"--caption", "PK\x05\x06"}, 1, "signature PK\\5\\6"},
    {"signature_descriptor", {"--default-folder", "PK\x07\x08"}, 1, "signature PK\\7\\8"},
    {"signature_central", {"--info", "xPK\x01\x02"}, 1, "signature PK\\1\\2"},
    {"arch", {"--arch", "16"}, 2, "--arch takes 32 or 64"},
    {"buttons", {"--prompt-buttons", "maybe"}, 2, "--prompt-buttons takes ok, yesno or okcancel"},
    {"unknown", {"--spanned"}, 2, "unknown option"},
    {"missing_value", {"--caption"}, 2, "needs a value"},
};

class BadOptionTest : public testing::TestWithParam<OptionCase> {};

TEST_P(BadOptionTest, IsRefusedWithoutOutput) {
  TempDir dir;
  PythonZip(dir / "in.zip", "a.txt");
  std::vector<std::string> argv = {Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "out.exe",
                                   dir / "in.zip"};
  argv.insert(argv.end(), GetParam().options.begin(), GetParam().options.end());
  RunResult r = RunProgram(argv);
  EXPECT_EQ(r.status, GetParam().status) << r.output;
  EXPECT_NE(r.output.find(GetParam().message), std::string::npos) << r.output;
  EXPECT_EQ(FolderNames(dir.path), (std::vector<std::string>{"in.zip"}));
}

INSTANTIATE_TEST_SUITE_P(Options, BadOptionTest, testing::ValuesIn(BAD_OPTIONS),
                         [](const testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.label); });

TEST(Options, StringsAtTheirFullRoomAreStored) {
  TempDir dir;
  PythonZip(dir / "in.zip", "a.txt");
  std::string folder(260, 'd'), caption(64, 'c'), info(511, 'i'), prompt(1256 - 5 - 260 - 64 - 511, 'p');
  RunResult r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "out.exe",
                     "--default-folder", folder, "--caption", caption, "--prompt", prompt, "--info", info,
                     "--caption-as-title", "--prompt-buttons", "okcancel", "--auto", "--overwrite",
                     "--ask-password", "--crc-skips-headers", dir / "in.zip"});
  ASSERT_EQ(r.status, 0) << r.output;
  Sfx sfx;
  ASSERT_TRUE(ReadSfx(dir / "out.exe", sfx));
  EXPECT_EQ(SfxStrings(sfx), (std::vector<std::string>{folder, "", prompt, caption, info}));
  EXPECT_EQ(sfx.zipOffset - sfx.stringsOffset, 1256u);
  // OVERWRITE, CUSTOM_CAPTION, ASK_PASSWORD, AUTO_UNZIP, CRC_SKIPS_HEADERS,
  // CAPTION_AS_TITLE, PROMPT_CHOICE, PROMPT_OKCANCEL.
  EXPECT_EQ(sfx.flags, 0x2u | 0x10u | 0x100u | 0x200u | 0x800u | 0x40000u | 0x80000u | 0x100000u);
  EXPECT_EQ(sfx.stubCrc, ExpectedStubCrc(sfx));
}

TEST(Options, PromptButtonsChooseTheFlags) {
  // CRC_SKIPS_HEADERS is set by default.
  const std::pair<const char*, uint32_t> cases[] = {{"ok", 0x800u}, {"yesno", 0x80800u}, {"okcancel", 0x180800u}};
  for (const auto& c : cases) {
    TempDir dir;
    PythonZip(dir / "in.zip", "a.txt");
    RunResult r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "--prompt", "Go on?",
                       "--prompt-buttons", c.first, "-o", dir / "out.exe", dir / "in.zip"});
    ASSERT_EQ(r.status, 0) << r.output;
    Sfx sfx;
    ASSERT_TRUE(ReadSfx(dir / "out.exe", sfx));
    EXPECT_EQ(sfx.flags, c.second) << c.first;
  }
}

// Stubs the builder must not use: the header would not be found, or found
// twice, or a ZIP tool would take the stub for the archive.
struct StubCase {
  const char* label;
  void (*spoil)(Bytes& stub, size_t magicAt);
  const char* message;
};

static const StubCase BAD_STUBS[] = {
    {"no_magic", [](Bytes& s, size_t at) { s[at + 3] = 0x09; }, "no self-extractor header"},
    {"magic_twice", [](Bytes& s, size_t at) { std::copy(s.begin() + at, s.begin() + at + 8, s.end() - 16); },
     "more than once"},
    {"signature", [](Bytes& s, size_t) { std::copy_n("PK\x05\x06", 4, s.end() - 8); }, "signature PK\\5\\6"},
    {"not_pe", [](Bytes& s, size_t) { s[0] = 'X'; }, "no MZ header"},
    {"no_pe_signature", [](Bytes& s, size_t) { s[Le32(s, 60)] = 'X'; }, "no PE header"},
};

class BadStubTest : public testing::TestWithParam<StubCase> {};

TEST_P(BadStubTest, IsRefusedWithoutOutput) {
  TempDir dir;
  PythonZip(dir / "in.zip", "a.txt");
  Bytes stub = ReadBytes(StubsUnderTest().at(0).path);
  size_t at = std::search(stub.begin(), stub.end(), "QVR\x01sfx\x02", "QVR\x01sfx\x02" + 8) - stub.begin();
  ASSERT_LT(at, stub.size());
  GetParam().spoil(stub, at);
  WriteBytes(dir / "stub.exe", stub);
  RunResult r = RunProgram({Builder(), "build", "--stub", dir / "stub.exe", "-o", dir / "out.exe", dir / "in.zip"});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(GetParam().message), std::string::npos) << r.output;
  EXPECT_FALSE(Exists(dir / "out.exe"));
}

INSTANTIATE_TEST_SUITE_P(Stubs, BadStubTest, testing::ValuesIn(BAD_STUBS),
                         [](const testing::TestParamInfo<StubCase>& info) { return std::string(info.param.label); });

TEST(Output, AFailedBuildLeavesAnExistingOutputAsItWas) {
  TempDir dir;
  PythonZip(dir / "bad.zip", "../evil.txt");
  WriteText(dir / "out.exe", "the previous build");
  RunResult r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "out.exe", dir / "bad.zip"});
  EXPECT_EQ(r.status, 1);
  Bytes kept = ReadBytes(dir / "out.exe");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "the previous build");
}

TEST(Output, UnwritableOutputsAreReportedWithoutLeftovers) {
  TempDir dir;
  PythonZip(dir / "in.zip", "a.txt");
  // A folder that does not exist, and a folder where the file should go.
  std::filesystem::create_directory(dir / "taken.exe");
  for (const std::string& out : {dir / "missing/out.exe", dir / "taken.exe"}) {
    RunResult r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", out, dir / "in.zip"});
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_NE(r.output.find(out), std::string::npos) << r.output;
  }
  EXPECT_EQ(FolderNames(dir.path).size(), 2u);  // in.zip and the folder taken.exe
  EXPECT_TRUE(FolderNames(dir / "taken.exe").empty());
}

TEST(Output, AMissingInputIsReported) {
  TempDir dir;
  RunResult r = RunProgram({Builder(), "build", "--stub", StubsUnderTest().at(0).path, "-o", dir / "out.exe", dir / "nothing.zip"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("nothing.zip: cannot open"), std::string::npos) << r.output;
  EXPECT_FALSE(Exists(dir / "out.exe"));
}
