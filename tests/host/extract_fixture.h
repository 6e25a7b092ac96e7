// Shared set-up of the extraction engine's host tests: a small ZIP builder
// that writes records field by field, a self-extractor file on the host's
// drive C, and the process-wide state that start-up would have prepared.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "container/container.h"
#include "decode/decode.h"
#include "errors/errors.h"
#include "errors/format.h"
#include "extract/extract.h"
#include "fake_host.h"
#include "startup/startup.h"
#include "ui/ui.h"

namespace extract_test {

inline std::string Le16(unsigned v) {
  return std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF)};
}
inline std::string Le32(unsigned v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

inline DWORD ZlibCrc(const std::string& s) {
  return (DWORD)crc32(0, (const Bytef*)s.data(), (uInt)s.size());
}

inline std::string Deflate(const std::string& plain) {
  z_stream z = {};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(plain.size() + 64, '\0');
  z.next_in = (Bytef*)plain.data();
  z.avail_in = (uInt)plain.size();
  z.next_out = (Bytef*)&out[0];
  z.avail_out = (uInt)out.size();
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Traditional ZIP encryption, written from the published algorithm so the
// tests do not lean on the program's own decryption.
struct TestCipher {
  DWORD k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;
  static DWORD Step(DWORD k, BYTE b) { return (k >> 8) ^ Table()[(k ^ b) & 0xFF]; }
  static const DWORD* Table() {
    static DWORD t[256];
    static bool built;
    for (DWORD n = 0; n < 256 && !built; ++n) {
      DWORD c = n;
      for (int i = 0; i < 8; ++i) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    built = true;
    return t;
  }
  void Update(BYTE plain) {
    k0 = Step(k0, plain);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
    k2 = Step(k2, (BYTE)(k1 >> 24));
  }
  BYTE Key() const {
    unsigned t = (k2 & 0xFFFF) | 2;
    return (BYTE)(((t * (t ^ 1)) & 0xFFFF) >> 8);
  }
  std::string Encrypt(const std::string& plain) {
    std::string out;
    for (char c : plain) {
      out += (char)((BYTE)c ^ Key());
      Update((BYTE)c);
    }
    return out;
  }
};

// DOS date and time words.
inline WORD DosDate(int year, int month, int day) {
  return (WORD)(((year - 1980) << 9) | (month << 5) | day);
}
inline WORD DosTime(int hour, int minute, int second) {
  return (WORD)((hour << 11) | (minute << 5) | (second / 2));
}

// One entry as the builder writes it. Sizes and CRC follow from the data
// unless a test overrides them to craft a damaged record.
struct ZipEntry {
  std::string name;
  std::string data;           // the bytes stored after the name (compressed form)
  std::string plain;          // uncompressed content; empty: same as data
  WORD method = 0;
  WORD flags = 0;
  WORD time = DosTime(12, 30, 10);
  WORD date = DosDate(2021, 3, 4);
  std::string extra;
  long long crc = -1;               // -1: CRC-32 of the content
  long long compressedSize = -1;    // -1: data size
  long long uncompressedSize = -1;  // -1: content size

  const std::string& Content() const { return plain.empty() ? data : plain; }
  DWORD Crc() const { return crc >= 0 ? (DWORD)crc : ZlibCrc(Content()); }
  DWORD Compressed() const { return compressedSize >= 0 ? (DWORD)compressedSize : (DWORD)data.size(); }
  DWORD Uncompressed() const {
    return uncompressedSize >= 0 ? (DWORD)uncompressedSize : (DWORD)Content().size();
  }
};

inline ZipEntry Stored(const std::string& name, const std::string& data) {
  ZipEntry e;
  e.name = name;
  e.data = data;
  return e;
}

// Two small entries the walker tests share.
inline ZipEntry A() { return Stored("a.txt", "alpha"); }
inline ZipEntry B() { return Stored("b.txt", "bravo!"); }

inline ZipEntry Deflated(const std::string& name, const std::string& plain) {
  ZipEntry e;
  e.name = name;
  e.data = Deflate(plain);
  e.plain = plain;
  e.method = 8;
  e.crc = ZlibCrc(plain);   // also right for an empty plain text
  e.uncompressedSize = (long long)plain.size();
  return e;
}

// A stored entry enciphered with password; the check byte comes from the
// CRC, or from the time when a data descriptor follows.
inline ZipEntry EncryptedStored(const std::string& name, const std::string& plain,
                                const std::string& password, bool descriptor = false) {
  ZipEntry e = Stored(name, plain);
  e.flags = (WORD)(1 | (descriptor ? 8 : 0));
  e.crc = ZlibCrc(plain);
  e.uncompressedSize = (long long)plain.size();
  BYTE check = descriptor ? (BYTE)(e.time >> 8) : (BYTE)((DWORD)e.crc >> 24);
  TestCipher cipher;
  for (char c : password) cipher.Update((BYTE)c);
  e.data = cipher.Encrypt(std::string("0123456789a") + (char)check + plain);
  return e;
}

inline std::string LocalHeaderFields(const ZipEntry& e) {
  return Le16(20) + Le16(e.flags) + Le16(e.method) + Le16(e.time) + Le16(e.date) + Le32(e.Crc()) +
         Le32(e.Compressed()) + Le32(e.Uncompressed()) + Le16((unsigned)e.name.size()) +
         Le16((unsigned)e.extra.size());
}

inline std::string LocalRecord(const ZipEntry& e) {
  std::string r = std::string("PK\3\4") + LocalHeaderFields(e) + e.name + e.extra + e.data;
  if (e.flags & 8) r += std::string("PK\7\x08") + Le32(e.Crc()) + Le32(e.Compressed()) + Le32(e.Uncompressed());
  return r;
}

inline std::string CentralRecord(const ZipEntry& e, DWORD offset, const std::string& comment = "") {
  return std::string("PK\1\2") + Le16(20) + Le16(20) + Le16(e.flags) + Le16(e.method) + Le16(e.time) +
         Le16(e.date) + Le32(e.Crc()) + Le32(e.Compressed()) + Le32(e.Uncompressed()) +
         Le16((unsigned)e.name.size()) + Le16((unsigned)e.extra.size()) + Le16((unsigned)comment.size()) +
         Le16(0) + Le16(0) + Le32(0) + Le32(offset) + e.name + e.extra + comment;
}

inline std::string EndRecordBytes(unsigned count, DWORD size, DWORD offset, const std::string& comment = "") {
  return std::string("PK\5\6") + Le16(0) + Le16(0) + Le16(count) + Le16(count) + Le32(size) +
         Le32(offset) + Le16((unsigned)comment.size()) + comment;
}

// A whole archive: local records, central directory, end record.
inline std::string Zip(const std::vector<ZipEntry>& entries, const std::string& comment = "") {
  std::string locals, centrals;
  std::vector<DWORD> offsets;
  for (const ZipEntry& e : entries) {
    offsets.push_back((DWORD)locals.size());
    locals += LocalRecord(e);
  }
  for (size_t i = 0; i < entries.size(); ++i) centrals += CentralRecord(entries[i], offsets[i]);
  return locals + centrals +
         EndRecordBytes((unsigned)entries.size(), (DWORD)centrals.size(), (DWORD)locals.size(), comment);
}

inline std::string Locals(const std::vector<ZipEntry>& entries) {
  std::string r;
  for (const ZipEntry& e : entries) r += LocalRecord(e);
  return r;
}

// Message 30 for a file whose data came out with another CRC.
inline std::string CrcText(const std::string& path, DWORD computed, DWORD stored) {
  char text[400];
  snprintf(text, sizeof text,
           "ZIP damaged: file %s: Bad CRC %08x (should be %08x).  Possible cause: file transfer error.",
           path.c_str(), (unsigned)computed, (unsigned)stored);
  return text;
}

// Runs fn under a recovery point of its own, as a run would; returns the
// abort code (0 when fn returned).
inline int Guarded(void (*fn)()) {
  static RecoveryPoint point;
  int code = ESTABLISH_RECOVERY_POINT(point);
  if (code == 0) fn();
  LeaveRecoveryPoint(&point);
  return code;
}

class ExtractTest : public ::testing::Test {
 protected:
  std::string root;
  static constexpr size_t kStubBytes = 100;   // bytes in front of the archive

  void SetUp() override {
    char pattern[] = "/tmp/ombrex-extract-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    HostReset();
    HostSetRoot(root);
    LoadCatalogue();
    HostPrepareEngine();
    ByteSource.available = 0;
    OutputSink.fill = 0;
    MemoryMode = 0;
    CopyText(OwnPath, "C:\\SETUP.EXE", sizeof OwnPath);
    CopyText(UnzipFolder, "C:\\OUT", sizeof UnzipFolder);
    SpannedSet = 0;
    SpannedExe = 0;
    OverwriteWithoutPrompt = 0;
    Encrypted = 0;
    Password = nullptr;
    EntriesDone = 0;
    ProgressState = ProgressStateRecord{};
    MainDialog = nullptr;
    ArchiveFile = 0;
    OutputFile = 0;
    CurrentDisk = 1;
    HostEntryStatus[0] = 0;
    ForgetKnownFolders();
  }

  void TearDown() override {
    if (ArchiveFile) FileClose(ArchiveFile);
    ArchiveFile = 0;
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  static void LoadCatalogue() { LoadTestCatalogue(); }

  // Host path of a program path.
  std::string Host(const std::string& windowsPath) { return HostPath(windowsPath.c_str()); }

  void WriteHostFile(const std::string& windowsPath, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(Host(windowsPath)).parent_path());
    std::ofstream out(Host(windowsPath), std::ios::binary);
    out << bytes;
  }

  std::string ReadHostFile(const std::string& windowsPath) {
    std::ifstream in(Host(windowsPath), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  bool Exists(const std::string& windowsPath) {
    struct stat st;
    return stat(Host(windowsPath).c_str(), &st) == 0;
  }

  // Nothing of a replacement's temporary file ("~ox0.tmp" ...) is left.
  void ExpectNoReplacementLeft() {
    for (const std::string& item : Tree()) EXPECT_EQ(item.find("~ox"), std::string::npos) << item;
  }

  bool IsFolder(const std::string& windowsPath) {
    struct stat st;
    return stat(Host(windowsPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  // Every item below the root, as paths relative to it.
  std::vector<std::string> Tree() {
    std::vector<std::string> items;
    for (auto& e : std::filesystem::recursive_directory_iterator(root))
      items.push_back(std::filesystem::relative(e.path(), root).string());
    std::sort(items.begin(), items.end());
    return items;
  }

  // Writes C:\SETUP.EXE: some stub bytes, then the archive; opens it as
  // start-up does.
  void WriteSelfExtractor(const std::string& zip) {
    WriteHostFile("C:\\SETUP.EXE", std::string(kStubBytes, 'M') + zip);
    SfxHeaderForTests().zipOffset = (DWORD)kStubBytes;
    ArchiveFile = FileOpenToRead("C:\\SETUP.EXE", false);
    ASSERT_NE(ArchiveFile, HFILE_ERROR);
  }

  // One disk of a spanned set in drive C: its label (null: unreadable) and
  // its files by name ("SETUP.EXE", "SETUP.ZIP").
  struct Disk {
    const char* label;
    std::map<std::string, std::string> files;
  };

  // Puts disk in drive C in place of the one there: only its files remain
  // of the set's volume files.
  void InsertDisk(const Disk& disk) {
    for (const char* name : {"C:\\SETUP.EXE", "C:\\SETUP.ZIP"})
      std::filesystem::remove(Host(name));
    for (const auto& file : disk.files) WriteHostFile("C:\\" + file.first, file.second);
    HostSetVolumeLabel('C', disk.label);
  }

  // The user's disk swaps: each box the program shows puts the next of
  // these disks in the drive before it is answered; later boxes change nothing.
  std::deque<Disk> DisksAtPrompts;
  void SwapDisksAtPrompts(std::deque<Disk> disks) {
    DisksAtPrompts = std::move(disks);
    HostBoxHook = [this](const HostBox&) {
      if (DisksAtPrompts.empty()) return;
      InsertDisk(DisksAtPrompts.front());
      DisksAtPrompts.pop_front();
    };
  }

  std::string BoxTexts() {
    std::string all;
    for (const HostBox& b : HostBoxes) all += "[" + b.text + "]";
    return all;
  }

  std::string ReadError(int code) {
    return std::string("Error reading C:\\SETUP.EXE.  Possible cause: bad disk or file transfer error. <") +
           std::to_string(code) + ">";
  }
};

}  // namespace extract_test
