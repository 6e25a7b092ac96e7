// Shared set-up of the decoding host tests: the byte-path buffers that
// start-up would allocate, the catalogue for error texts, a clean host
// platform rooted in a fresh folder, raw deflate from zlib, and a bit
// writer for hand-built deflate streams.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "container/container.h"
#include "catalogue_fixture.h"
#include "decode/decode.h"
#include "decode/inflate.h"
#include "errors/errors.h"
#include "errors/format.h"
#include "extract/extract.h"
#include "fake_host.h"
#include "startup/startup.h"
#include "ui/ui.h"

typedef std::vector<BYTE> Bytes;

// The three blocks start-up allocates, zero-filled, allocated once.
inline void DecodeTestAllocateBuffers() {
  static std::vector<BYTE> window(WINDOW_BUFFER), input(IO_BUFFER), output(IO_BUFFER);
  SlidingWindow = window.data();
  ByteSource.buffer = input.data();
  OutputSink.buffer = output.data();
}

// Error texts come from the catalogue (unpacked with zlib, not our decoder).
inline void DecodeTestLoadCatalogue() {
  static char message[MESSAGE_BUFFER_SIZE];
  MessageBuffer = message;
  LoadTestCatalogue();
}

// Runs fn under a recovery point; returns 0, or the abort code it raised.
inline int RunWithRecovery(const std::function<void()>& fn) {
  static RecoveryPoint rp;
  int code = ESTABLISH_RECOVERY_POINT(rp);
  if (code == 0) fn();
  LeaveRecoveryPoint(&rp);
  return code;
}

// Deterministic test data: noise, or text that compresses like prose.
inline Bytes RandomBytes(size_t n, unsigned seed) {
  Bytes out(n);
  unsigned x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = (BYTE)x;
  }
  return out;
}

inline Bytes TextBytes(size_t n, unsigned seed) {
  static const char* words[] = {"the ", "archive ", "entry ", "window ", "of ", "a ",
                                "folder ", "is ", "decoded ", "and ", "written.\n", "disk "};
  Bytes out;
  unsigned x = seed + 7;
  while (out.size() < n) {
    x = x * 1103515245u + 12345u;
    const char* w = words[(x >> 16) % 12];
    out.insert(out.end(), w, w + strlen(w));
  }
  out.resize(n);
  return out;
}

struct InflateOutcome {
  int result;
  Bytes output;
};

// The MemoryMode protocol, done here by hand so that the test sees how far
// the write position got.
inline InflateOutcome InflateInMemory(const Bytes& packed, size_t capacity) {
  Bytes out(capacity + 1);
  ByteSource.readPos = packed.data();
  ByteSource.available = (LONG)packed.size();
  OutputSink.writePos = out.data();
  OutputSink.fill = 0;
  OutputSink.limit = out.data() + capacity;
  MemoryMode = 1;
  int result = Inflate();
  MemoryMode = 0;
  out.resize((size_t)(OutputSink.writePos - out.data()));
  OutputSink.limit = 0;
  return {result, out};
}

// Writes deflate bit fields: plain fields lowest bit first, Huffman codes
// first bit (the code's top bit) first.
struct BitWriter {
  Bytes bytes;
  unsigned used = 0;  // bits used in the last byte
  void Field(unsigned value, unsigned n) {
    for (unsigned i = 0; i < n; i++) Bit((value >> i) & 1);
  }
  void Code(unsigned code, unsigned n) {
    for (unsigned i = n; i-- > 0;) Bit((code >> i) & 1);
  }
  void Bit(unsigned b) {
    if (used == 0) bytes.push_back(0);
    bytes.back() |= (BYTE)(b << used);
    used = (used + 1) & 7;
  }
  void AlignToByte() { used = 0; }
  // A stored block: header bits, then LEN, NLEN and the bytes.
  void Stored(bool final, const Bytes& data) {
    Field(final, 1);
    Field(0, 2);
    AlignToByte();
    unsigned len = (unsigned)data.size();
    bytes.push_back((BYTE)len);
    bytes.push_back((BYTE)(len >> 8));
    bytes.push_back((BYTE)~len);
    bytes.push_back((BYTE)(~len >> 8));
    bytes.insert(bytes.end(), data.begin(), data.end());
  }
  // Symbols of the fixed code (RFC 1951, 3.2.6).
  void FixedSymbol(unsigned s) {
    if (s < 144) Code(0x30 + s, 8);
    else if (s < 256) Code(0x190 + s - 144, 9);
    else if (s < 280) Code(s - 256, 7);
    else Code(0xC0 + s - 280, 8);
  }
  // A length/distance pair in the fixed code, each with its extra bits.
  void FixedMatch(unsigned length, unsigned distance) {
    unsigned i = 28;
    while (LengthBase[i] > length) i--;
    FixedSymbol(257 + i);
    Field(length - LengthBase[i], LengthExtra[i]);
    unsigned d = DISTANCE_CODES - 1;
    while (DistanceBase[d] > distance) d--;
    Code(d, 5);
    Field(distance - DistanceBase[d], DistanceExtra[d]);
  }
};

// A clean platform rooted in a fresh folder, the catalogue, the buffers and
// a zero state of the byte path.
class DecodeTest : public testing::Test {
 protected:
  std::string root;
  void SetUp() override {
    HostReset();
    char pattern[] = "/tmp/ombrex-decode-XXXXXX";
    root = mkdtemp(pattern);
    HostSetRoot(root);
    DecodeTestAllocateBuffers();
    DecodeTestLoadCatalogue();
    BuildCrcTable();
    CopyText(OwnPath, "C:\\SFX.EXE", sizeof OwnPath);
    MemoryMode = 0;
    Encrypted = 0;
    HasDataDescriptor = 0;
    SpannedSet = 0;
    SpannedExe = 0;
    CurrentDisk = 1;
    ArchiveFile = 0;
    OutputFile = 0;
    Password = 0;
    LocalEntryHeader = LocalHeaderRecord();
    ProgressState = ProgressStateRecord();
    ResetEntry();
  }
  void TearDown() override {
    if (ArchiveFile > 0) FileClose(ArchiveFile);
    if (OutputFile > 0) FileClose(OutputFile);
    ArchiveFile = OutputFile = 0;
    std::string cmd = "rm -rf '" + root + "'";
    (void)!system(cmd.c_str());
  }
  // What the entry output step does before an entry's data is read.
  void ResetEntry() {
    Crc32.value = 0xFFFFFFFF;
    ByteSource.available = 0;
    OutputSink.fill = 0;
    OutputSink.writePos = OutputSink.buffer;
    // No stated size in the way: the flushes here are not bounded by one.
    EntryBytesWritten = 0;
    LocalEntryHeader.uncompressedSize = 0xFFFFFFFF;
  }
  // A file below the root, under its Windows name.
  void WriteFile(const char* windowsPath, const Bytes& data) {
    std::ofstream f(HostPath(windowsPath), std::ios::binary);
    f.write((const char*)data.data(), (std::streamsize)data.size());
  }
  Bytes ReadFile(const char* windowsPath) {
    std::ifstream f(HostPath(windowsPath), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  void OpenArchive(const char* windowsPath, DWORD compressedSize) {
    ArchiveFile = FileOpenToRead(windowsPath, false);
    ASSERT_NE(ArchiveFile, HFILE_ERROR);
    LocalEntryHeader.compressedSize = compressedSize;
  }
  void CreateOutput(const char* windowsPath) {
    OutputFile = FileCreate(windowsPath, false);
    ASSERT_NE(OutputFile, HFILE_ERROR);
  }
};
