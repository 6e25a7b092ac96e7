// Folder input: the same bytes in every time zone and on every machine,
// times under the packager's control, links and names handled as the
// packager asked, and an archive every ZIP tool reads without a warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "support.h"

namespace fs = std::filesystem;

static RunResult BuildFolder(const TempDir& dir, const std::string& out, std::vector<std::string> options = {},
                             const std::string& env = "") {
  std::string line = env + " " + Builder() + " build --stub '" + StubsUnderTest().at(0).path + "' -o '" + out + "'";
  for (const std::string& o : options) line += " '" + o + "'";
  return Shell(line + " '" + dir / "src" + "'");
}

static void SetTime(const std::string& path, time_t when) {
  struct utimbuf times {when, when};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

// Date and time of every entry as Python's zipfile reads them.
static std::string EntryTimes(const std::string& file) {
  RunResult r = RunProgram({PYTHON3, "-c",
                            "import sys, zipfile\n"
                            "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, i.date_time)\n",
                            file});
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

TEST(Folder, TheSameBytesInEveryTimeZone) {
  TempDir dir;
  MakeTree(dir / "src");
  SetTime(dir / "src/a.txt", 1700000000);  // 2023-11-14 22:13:20 UTC
  Bytes first;
  for (const char* zone : {"UTC", "Asia/Tokyo", "America/Los_Angeles", "Pacific/Chatham"}) {
    std::string out = dir / (std::string("out-") + std::to_string(first.size()) + ".exe");
    RunResult r = BuildFolder(dir, out, {"-q"}, std::string("TZ=") + zone);
    ASSERT_EQ(r.status, 0) << zone << ": " << r.output;
    if (first.empty())
      first = ReadBytes(out);
    else
      EXPECT_EQ(ReadBytes(out), first) << zone;
  }
  WriteBytes(dir / "first.exe", first);
  EXPECT_NE(EntryTimes(dir / "first.exe").find("a.txt (2023, 11, 14, 22, 13, 20)"), std::string::npos)
      << EntryTimes(dir / "first.exe");
}

TEST(Folder, SourceDateEpochCapsTimesAndMtimeSetsThem) {
  TempDir dir;
  MakeTree(dir / "src");
  SetTime(dir / "src/a.txt", 1700000000);           // after the epoch below: capped
  SetTime(dir / "src/sub/seq.txt", 400000000);      // 1982-09-04 15:06:40, before it: kept
  RunResult r = BuildFolder(dir, dir / "sde.exe", {"-q"}, "SOURCE_DATE_EPOCH=946684800");  // 2000-01-01
  ASSERT_EQ(r.status, 0) << r.output;
  std::string times = EntryTimes(dir / "sde.exe");
  EXPECT_NE(times.find("a.txt (2000, 1, 1, 0, 0, 0)"), std::string::npos) << times;
  EXPECT_NE(times.find("sub/seq.txt (1982, 9, 4, 15, 6, 40)"), std::string::npos) << times;

  r = BuildFolder(dir, dir / "mtime.exe", {"-q", "--mtime=2020-02-03T04:05:06"}, "SOURCE_DATE_EPOCH=946684800");
  ASSERT_EQ(r.status, 0) << r.output;
  times = EntryTimes(dir / "mtime.exe");
  EXPECT_NE(times.find("a.txt (2020, 2, 3, 4, 5, 6)"), std::string::npos) << times;
  EXPECT_NE(times.find("sub/seq.txt (2020, 2, 3, 4, 5, 6)"), std::string::npos) << times;
  r = BuildFolder(dir, dir / "seconds.exe", {"-q", "--mtime", "1580702706"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadBytes(dir / "seconds.exe"), ReadBytes(dir / "mtime.exe"));
}

// Method and size of every entry as Python's zipfile reads them.
static std::string EntryMethods(const std::string& file) {
  RunResult r = RunProgram({PYTHON3, "-c",
                            "import sys, zipfile\n"
                            "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                            "  print(i.filename, i.compress_type, i.file_size)\n",
                            file});
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

// The size of the builder's deflate chunks (PACK_CHUNK).
static const size_t CHUNK = 4 << 20;

// Text and noise in stretches of random length, so the builder's chunks end
// inside both kinds.
static Bytes MixedData(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  const std::string words[] = {"archive ", "folder ", "window ", "stream ", "block ", "length ", "\n"};
  Bytes data;
  while (data.size() < size) {
    size_t stretch = 1 + random() % 100000;
    bool noise = random() % 3 == 0;
    for (size_t end = data.size() + stretch; data.size() < end;) {
      if (noise) {
        data.push_back(static_cast<uint8_t>(random()));
      } else {
        const std::string& w = words[random() % 7];
        data.insert(data.end(), w.begin(), w.end());
      }
    }
  }
  data.resize(size);
  return data;
}

// Every entry's data as Python's zipfile (zlib) reads them, against the
// files of `folder`: one line per entry that differs.
static std::string ZlibMismatches(const std::string& file, const std::string& folder) {
  RunResult r = RunProgram({PYTHON3, "-c",
                            "import sys, zipfile\n"
                            "z = zipfile.ZipFile(sys.argv[1])\n"
                            "for i in z.infolist():\n"
                            "  if not i.is_dir() and z.read(i) != open(sys.argv[2] + '/' + i.filename, 'rb').read():\n"
                            "    print('differs:', i.filename)\n",
                            file, folder});
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

// Files are deflated in chunks on several threads; the chunks make one
// stream in entry order, and the bytes do not depend on the thread count.
// At each kind of level (libdeflate's fast, lazy and near-optimal parsers),
// unzip, zlib and the program's own engine read the files back alike.
TEST(Folder, AnyNumberOfThreadsMakesTheSameBytes) {
  TempDir dir;
  std::string src = dir / "src";
  fs::create_directories(src + "/sub");
  fs::create_directories(src + "/empty-folder");
  std::vector<std::pair<std::string, Bytes>> files = {
      {"big.bin", MixedData(CHUNK + (1 << 20), 1)},
      {"noise.bin", {}},  // filled below: does not compress, so it is stored
      {"empty.txt", {}},
      {"one.txt", {'x'}},
      // Around the chunk size: the last chunk full, one byte past it, two full.
      {"sub/chunk.txt", MixedData(CHUNK, 2)},
      {"sub/chunk-and-one.txt", MixedData(CHUNK + 1, 3)},
      {"sub/two-chunks.txt", MixedData(2 * CHUNK, 4)},
  };
  std::mt19937 random(5);
  files[1].second.resize(300000);
  for (uint8_t& b : files[1].second) b = static_cast<uint8_t>(random());
  for (int i = 0; i < 40; i++) files.push_back({"sub/small-" + std::to_string(i) + ".txt", MixedData(i * 97, 10 + i)});
  for (const auto& [name, data] : files) WriteBytes(src + "/" + name, data);

  for (const char* level : {"1", "9", "12"}) {
    SCOPED_TRACE(std::string("--level ") + level);
    Bytes first;
    std::string out;
    for (const char* threads : {"1", "2", "5"}) {
      out = dir / (std::string("level-") + level + "-threads-" + threads + ".exe");
      RunResult r = BuildFolder(dir, out, {"-q", "--level", level, "--threads", threads});
      ASSERT_EQ(r.status, 0) << threads << ": " << r.output;
      if (first.empty())
        first = ReadBytes(out);
      else
        EXPECT_EQ(ReadBytes(out), first) << "--threads " << threads;
    }
    RunResult unzip = RunProgram({"unzip", "-tq", out});
    EXPECT_EQ(unzip.status, 0) << unzip.output;
    std::string unzipped = dir / (std::string("unzip-") + level), extracted = dir / (std::string("extract-") + level);
    ASSERT_EQ(RunProgram({"unzip", "-q", out, "-d", unzipped}).status, 0);
    RunResult extract = RunProgram({Builder(), "extract", "-d", extracted, out});
    ASSERT_EQ(extract.status, 0) << extract.output;
    for (const auto& [name, data] : files) {
      EXPECT_EQ(ReadBytes(unzipped + "/" + name), data) << name;
      EXPECT_EQ(ReadBytes(extracted + "/" + name), data) << name;
    }
    EXPECT_EQ(ZlibMismatches(out, src), "");
    std::string methods = EntryMethods(out);
    EXPECT_NE(methods.find("big.bin 8 " + std::to_string(CHUNK + (1 << 20))), std::string::npos) << methods;
    EXPECT_NE(methods.find("noise.bin 0 300000"), std::string::npos) << methods;
    EXPECT_NE(methods.find("sub/two-chunks.txt 8 " + std::to_string(2 * CHUNK)), std::string::npos) << methods;
    Sfx sfx;
    ASSERT_TRUE(ReadSfx(out, sfx));
    EXPECT_EQ(WalkLikeStub(sfx).error, "");
  }
}

// A file that cannot be read while earlier chunks are still being deflated
// stops the build with its own name, and leaves nothing behind.
TEST(Folder, AReadErrorAmidDeflatingStopsTheBuild) {
  TempDir dir;
  fs::create_directories(dir / "src");
  fs::create_directories(dir / "out");
  WriteBytes(dir / "src/a-big.bin", MixedData(CHUNK + (2 << 20), 6));
  // Memory address 0 is never mapped: reading it fails with EIO.
  fs::create_symlink("/proc/self/mem", dir / "src/b-unreadable");
  WriteBytes(dir / "src/c-after.bin", MixedData(1 << 20, 7));
  for (const char* threads : {"1", "3"}) {
    RunResult r = BuildFolder(dir, dir / "out/setup.exe", {"-q", "--follow-links", "--threads", threads});
    EXPECT_EQ(r.status, 1) << threads << ": " << r.output;
    EXPECT_NE(r.output.find("src/b-unreadable: read error"), std::string::npos) << threads << ": " << r.output;
    EXPECT_EQ(FolderNames(dir / "out"), std::vector<std::string>{}) << threads;
  }
}

// The folder is zipped into a temporary file beside the output first; a
// write to it that fails (here: a file size limit of 1 MiB) ends the build
// with its reason, on one thread or several, and leaves no file behind.
TEST(Folder, AWriteErrorOnTheTemporaryFileStopsTheBuild) {
  TempDir dir;
  fs::create_directories(dir / "src");
  fs::create_directories(dir / "out");
  Bytes noise(3 << 20);
  std::mt19937 random(11);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
  WriteBytes(dir / "src/noise.bin", noise);
  WriteText(dir / "src/z.txt", "after");
  for (const char* threads : {"1", "3"}) {
    RunResult r = BuildFolder(dir, dir / "out/setup.exe", {"-q", "--threads", threads},
                              "trap '' XFSZ; ulimit -f 1024 &&");
    EXPECT_EQ(r.status, 1) << threads << ": " << r.output;
    EXPECT_NE(r.output.find("cannot write the temporary file: File too large"), std::string::npos)
        << threads << ": " << r.output;
    EXPECT_EQ(FolderNames(dir / "out"), std::vector<std::string>{}) << threads;
  }
}

TEST(Folder, LinksOutsideTheFolderNeedFollowLinks) {
  TempDir dir;
  MakeTree(dir / "src");
  WriteText(dir / "outside.txt", "secret");
  fs::create_symlink("a.txt", dir / "src/inside-link.txt");
  RunResult r = BuildFolder(dir, dir / "in.exe", {"-q"});
  ASSERT_EQ(r.status, 0) << "a link to a file inside the folder is packed: " << r.output;
  fs::create_symlink(dir / "outside.txt", dir / "src/outside-link.txt");
  r = BuildFolder(dir, dir / "out.exe");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("outside-link.txt: a symbolic link to " + fs::canonical(dir / "outside.txt").string() +
                          ", outside the folder; copy the file in, or give --follow-links"),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(Exists(dir / "out.exe"));
  r = BuildFolder(dir, dir / "out.exe", {"-q", "--follow-links"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(RunProgram({"unzip", "-p", dir / "out.exe", "outside-link.txt"}).output, "secret");
}

TEST(Folder, AnUnreadableSubfolderIsNamed) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  TempDir dir;
  MakeTree(dir / "src");
  chmod((dir / "src/sub/deeper").c_str(), 0);
  RunResult r = BuildFolder(dir, dir / "out.exe");
  chmod((dir / "src/sub/deeper").c_str(), 0755);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("src/sub/deeper: cannot read the folder"), std::string::npos) << r.output;
}

// The output inside the folder it packs is left out, so a second build
// does not pack the first one.
TEST(Folder, TheOutputIsNotPackedFromItsOwnFolder) {
  TempDir dir;
  MakeTree(dir / "src");
  ASSERT_EQ(BuildFolder(dir, dir / "src/setup.exe", {"-q"}).status, 0);
  RunResult r = BuildFolder(dir, dir / "src/setup.exe", {"-q"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("left out"), std::string::npos) << r.output;
  RunResult list = RunProgram({"unzip", "-Z1", dir / "src/setup.exe"});
  EXPECT_EQ(list.output.find("setup.exe"), std::string::npos) << list.output;
}

TEST(Folder, NonAsciiNamesAreNotedOrConverted) {
  TempDir dir;
  fs::create_directories(dir / "src");
  WriteText(dir / "src/caf\xC3\xA9.txt", "coffee");
  RunResult r = BuildFolder(dir, dir / "raw.exe", {"-q"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("1 name is not ASCII"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("--codepage"), std::string::npos) << r.output;
  // extract writes the UTF-8 bytes as code page 1252 shows them ("cafÃ©"),
  // and names the file by that name when it is there already.
  ASSERT_EQ(RunProgram({Builder(), "extract", "-q", "-d", dir / "x", dir / "raw.exe"}).status, 0);
  RunResult again = RunProgram({Builder(), "extract", "-d", dir / "x", dir / "raw.exe"});
  EXPECT_EQ(again.status, 1) << again.output;
  EXPECT_NE(again.output.find(dir / "x/caf\xC3\x83\xC2\xA9.txt exists and was left as it was"), std::string::npos)
      << again.output;

  r = BuildFolder(dir, dir / "cp1252.exe", {"-q", "--codepage=1252", "--info=Caf\xC3\xA9"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "");
  Sfx sfx;
  ASSERT_TRUE(ReadSfx(dir / "cp1252.exe", sfx));
  StubWalk walk = WalkLikeStub(sfx);
  EXPECT_EQ(walk.error, "");
  EXPECT_EQ(walk.names, std::vector<std::string>{"caf\xE9.txt"});
  EXPECT_EQ(SfxStrings(sfx).at(4), "Caf\xE9");

  // A character the page lacks is refused. One whose second byte in a
  // double-byte page is the byte of the folder separator is stored as it is:
  // the program takes the two bytes as one character.
  WriteText(dir / "src/\xE6\x97\xA5.txt", "sun");  // U+65E5
  r = BuildFolder(dir, dir / "cp437.exe", {"--codepage", "437"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("has no place in code page 437"), std::string::npos) << r.output;
  fs::remove(dir / "src/\xE6\x97\xA5.txt");
  fs::remove(dir / "src/caf\xC3\xA9.txt");
  WriteText(dir / "src/\xE8\xA1\xA8.txt", "table");  // U+8868, 0x95 0x5C in code page 932
  r = BuildFolder(dir, dir / "cp932.exe", {"--codepage", "932"});
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(ReadSfx(dir / "cp932.exe", sfx));
  EXPECT_EQ(WalkLikeStub(sfx).names, std::vector<std::string>{"\x95\x5C.txt"});
  EXPECT_FALSE(Exists(dir / "cp437.exe"));
}

// 4 GiB of files is refused before any is read (sparse files here), naming
// the largest, the one a packager would most likely leave out.
TEST(Folder, FilesOf4GiBOrMoreAreRefusedNamingTheLargest) {
  TempDir dir;
  fs::create_directories(dir / "src/sub");
  for (const char* name : {"src/a.bin", "src/sub/b.bin", "src/c.txt"}) WriteText(dir / name, "x");
  fs::resize_file(dir / "src/a.bin", 2000000000);
  fs::resize_file(dir / "src/sub/b.bin", 2500000000);
  RunResult r = BuildFolder(dir, dir / "out.exe", {"-q"});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("the files add up to 4500000001 bytes; the self-extractor counts in 32 bits, so it holds "
                          "less than 4 GiB (the largest: \"" + dir / "src/sub/b.bin\", 2500000000 bytes)"),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(Exists(dir / "out.exe"));
}

TEST(Folder, AnEmptyFolderBuildsWithANote) {
  TempDir dir;
  fs::create_directories(dir / "src");
  RunResult r = BuildFolder(dir, dir / "out.exe");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("no entries"), std::string::npos) << r.output;
  Sfx sfx;
  ASSERT_TRUE(ReadSfx(dir / "out.exe", sfx));
  EXPECT_EQ(WalkLikeStub(sfx).error, "");
}

// The zeros that round the file up are the end record's comment, so no ZIP
// tool finds bytes after the archive, and the stub's walk still ends
// cleanly after the end record.
TEST(Folder, ZipToolsSeeNoBytesAfterTheArchive) {
  TempDir dir;
  MakeTree(dir / "src");
  ASSERT_EQ(BuildFolder(dir, dir / "out.exe", {"-q"}).status, 0);
  Bytes f = ReadBytes(dir / "out.exe");
  EXPECT_EQ(f.size() % 512, 0u);
  Sfx sfx;
  ASSERT_TRUE(ReadSfx(dir / "out.exe", sfx));
  uint16_t comment = Le16(f, sfx.endRecordOffset + 20);
  EXPECT_EQ(sfx.endRecordOffset + 22 + comment, f.size());
  EXPECT_EQ(WalkLikeStub(sfx).error, "");
  RunResult sevenZip = RunProgram({"7z", "t", "-tzip", dir / "out.exe"});
  EXPECT_EQ(sevenZip.status, 0) << sevenZip.output;
  EXPECT_EQ(sevenZip.output.find("WARNING"), std::string::npos) << sevenZip.output;
  EXPECT_EQ(sevenZip.output.find("data after"), std::string::npos) << sevenZip.output;
  RunResult unzip = RunProgram({"unzip", "-tq", dir / "out.exe"});
  EXPECT_EQ(unzip.status, 0) << unzip.output;
  EXPECT_EQ(unzip.output.find("warning"), std::string::npos) << unzip.output;
  EXPECT_EQ(RunProgram({"bsdtar", "tf", dir / "out.exe"}).status, 0);
  RunResult python = RunProgram(
      {PYTHON3, "-c", "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
                      "assert z.comment == bytes(len(z.comment))\n", dir / "out.exe"});
  EXPECT_EQ(python.status, 0) << python.output;
}

// --exclude as tar has it: a pattern matches the path inside the folder or
// any tail of it that starts a name; "*" crosses "/"; "NAME/" is for
// folders only. A working copy's .git and a name Windows reserves, which
// would refuse the whole build, are left out instead.
TEST(Folder, ExcludeLeavesOutWhatItsPatternsMatch) {
  TempDir dir;
  MakeTree(dir / "src");
  fs::create_directories(dir / "src/.git/objects/ab");
  WriteText(dir / "src/.git/HEAD", "ref: refs/heads/main\n");
  WriteText(dir / "src/.git/objects/ab/cdef", "x");
  WriteText(dir / "src/con.txt", "device name");
  WriteText(dir / "src/sub/deeper/obj.o", "object");
  WriteText(dir / "src/xa.txt", "not a.txt");
  WriteText(dir / "src/keep", "a file, not a folder");
  RunResult refused = BuildFolder(dir, dir / "all.exe", {"-q"});
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_NE(refused.output.find("con.txt"), std::string::npos) << refused.output;

  // "src/sub" names the folder given, not a path inside it; "keep/" and
  // "a.txt/" are for folders, and those are files: each is noted.
  RunResult r = BuildFolder(dir, dir / "out.exe",
                            {"-q", "--exclude", ".git", "--exclude=con.txt", "--exclude", "*.o", "--exclude",
                             "sub/rand.*", "--exclude", "keep/", "--exclude", "a.txt/", "--exclude", "src/sub"});
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* pattern : {"src/sub", "keep/", "a.txt/"})
    EXPECT_NE(r.output.find("note: --exclude \"" + std::string(pattern) + "\" matched nothing in " + dir / "src"),
              std::string::npos)
        << pattern << ": " << r.output;
  for (const char* pattern : {".git", "con.txt", "*.o", "sub/rand.*"})
    EXPECT_EQ(r.output.find("--exclude \"" + std::string(pattern) + "\" matched nothing"), std::string::npos)
        << pattern << ": " << r.output;
  RunResult names = RunProgram(
      {PYTHON3, "-c", "import sys, zipfile\nprint('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))\n", dir / "out.exe"});
  ASSERT_EQ(names.status, 0) << names.output;
  for (const char* kept : {"\na.txt\n", "\nxa.txt\n", "\nkeep\n", "\nsub/seq.txt\n", "\nsub/deeper/\n"})
    EXPECT_NE(("\n" + names.output).find(kept), std::string::npos) << kept << " in " << names.output;
  for (const char* left : {".git", "con.txt", "obj.o", "rand.bin"})
    EXPECT_EQ(names.output.find(left), std::string::npos) << left << " in " << names.output;
}
