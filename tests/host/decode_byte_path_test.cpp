// The byte path: refills of at most 2048 bytes that count the entry's
// compressed size down, the next volume of a spanned set, flushes of exactly
// 2048 bytes with CRC and progress, and MemoryMode, which touches none of them.
#include "decode_test_support.h"

namespace {

class DecodeBytePath : public DecodeTest {
 protected:
  // Every byte NextByte hands out until it reports exhaustion.
  Bytes Drain() {
    Bytes out;
    WORD cell = 0;
    while (NextByte(&cell) == 8) out.push_back((BYTE)cell);
    return out;
  }
};

TEST_F(DecodeBytePath, EntryIsReadIn2048ByteBlocks) {
  Bytes file = RandomBytes(6000, 1);
  WriteFile("C:\\A.ZIP", file);
  OpenArchive("C:\\A.ZIP", 5000);
  EXPECT_EQ(Drain(), Bytes(file.begin(), file.begin() + 5000));
  EXPECT_EQ(HostReadRequests, (std::vector<unsigned>{2048, 2048, 904}));
  EXPECT_EQ((DWORD)LocalEntryHeader.compressedSize, 0u);
  EXPECT_EQ(FileSeek(ArchiveFile, 0, FILE_CURRENT), 5000);
}

TEST_F(DecodeBytePath, ExhaustedSourceReadsNothingAndKeepsTheCell) {
  WriteFile("C:\\A.ZIP", RandomBytes(100, 1));
  OpenArchive("C:\\A.ZIP", 0);
  WORD cell = 0x1234;
  EXPECT_EQ(NextByte(&cell), 0);
  EXPECT_EQ(cell, 0x1234);
  EXPECT_EQ(ByteSource.available, 0);
  EXPECT_TRUE(HostReadRequests.empty());
}

TEST_F(DecodeBytePath, ShortReadOfAnUnspannedArchiveIsFatal) {
  WriteFile("C:\\A.ZIP", RandomBytes(3000, 1));
  OpenArchive("C:\\A.ZIP", 5000);
  // The abort jumps out of the loop: nothing in it may own memory.
  int code = RunWithRecovery([] {
    WORD cell;
    while (NextByte(&cell)) {
    }
  });
  EXPECT_EQ(code, ABORT_FATAL);
  ASSERT_EQ(HostBoxes.size(), 1u);
  EXPECT_EQ(HostBoxes[0].text,
            "Error reading C:\\SFX.EXE.  Possible cause: bad disk or file transfer error. <2>");
  EXPECT_EQ(HostReadRequests, (std::vector<unsigned>{2048, 2048}));
}

// A spanned set: the first volume ends inside the entry, the rest is on the
// next disk, whose volume file is named after the own file.
struct VolumeCase {
  const char* name;
  size_t firstVolume;                  // entry bytes on the first volume
  std::vector<unsigned> requests;      // _lread sizes, in order
};

const VolumeCase VolumeCases[] = {
    // The short read's 1000 bytes make one refill; the next reads the new disk.
    {"volume ends inside a block", 1000, {2048, 2048, 1952}},
    // Nothing arrives: the same request is read again from the new disk.
    {"volume ends at a block boundary", 2048, {2048, 2048, 2048, 904}},
};

TEST_F(DecodeBytePath, SpannedEntryContinuesOnTheNextDisk) {
  for (const VolumeCase& c : VolumeCases) {
    SCOPED_TRACE(c.name);
    HostReset();
    Bytes entry = RandomBytes(5000, 2);
    WriteFile("C:\\DISK1.ZIP", Bytes(entry.begin(), entry.begin() + c.firstVolume));
    WriteFile("C:\\SFX.ZIP", Bytes(entry.begin() + c.firstVolume, entry.end()));
    SpannedSet = 1;
    SpannedExe = 0;
    CurrentDisk = 1;
    HostSetVolumeLabel('C', "PKBACK# 002");   // disk 2 is already in the drive
    OpenArchive("C:\\DISK1.ZIP", 5000);
    ResetEntry();
    EXPECT_EQ(Drain(), entry);
    EXPECT_EQ(HostReadRequests, c.requests);
    EXPECT_EQ(CurrentDisk, 2);
    EXPECT_EQ((DWORD)LocalEntryHeader.compressedSize, 0u);
  }
}

// EmitWindow fills the sink up to 2048 and flushes; what is left over stays.
struct EmitCase {
  const char* name;
  LONG alreadyInSink;
  unsigned count;
  unsigned flushes;
  LONG fillAfter;
};

const EmitCase EmitCases[] = {
    {"whole window into an empty sink", 0, 32768, 16, 0},
    {"whole window behind 100 bytes", 100, 32768, 16, 100},
    {"nothing to emit", 100, 0, 0, 100},
    {"part of a block", 0, 1000, 0, 1000},
    {"exactly filling the sink", 1048, 1000, 1, 0},
};

TEST_F(DecodeBytePath, EmitWindowFlushesFullBlocks) {
  for (const EmitCase& c : EmitCases) {
    SCOPED_TRACE(c.name);
    HostReset();
    ResetEntry();
    ProgressState = ProgressStateRecord();
    Bytes window = RandomBytes(WINDOW_SIZE, 3);
    std::copy(window.begin(), window.end(), SlidingWindow);
    Bytes before = RandomBytes((size_t)c.alreadyInSink, 4);
    std::copy(before.begin(), before.end(), OutputSink.buffer);
    OutputSink.writePos = OutputSink.buffer + c.alreadyInSink;
    OutputSink.fill = c.alreadyInSink;
    CreateOutput("C:\\OUT.BIN");
    EmitWindow(c.count);
    FileClose(OutputFile);
    OutputFile = 0;

    Bytes stream = before;  // everything that went into the sink, in order
    stream.insert(stream.end(), window.begin(), window.begin() + c.count);
    size_t written = c.flushes * 2048u;
    EXPECT_EQ(ReadFile("C:\\OUT.BIN"), Bytes(stream.begin(), stream.begin() + written));
    EXPECT_EQ(OutputSink.fill, c.fillAfter);
    EXPECT_EQ(OutputSink.writePos, OutputSink.buffer + c.fillAfter);
    EXPECT_TRUE(std::equal(OutputSink.buffer, OutputSink.buffer + c.fillAfter,
                           stream.begin() + written));
    EXPECT_EQ(ProgressState.bytesDone, written);
    EXPECT_EQ(~Crc32.value, (DWORD)crc32(0, stream.data(), (uInt)written));
  }
}

TEST_F(DecodeBytePath, FailedWriteEndsTheRun) {
  CopyText(DisplayPath, "C:\\OUT.BIN", sizeof DisplayPath);
  CreateOutput("C:\\OUT.BIN");
  HostLimitWrites(3000);
  int code = RunWithRecovery([] { EmitWindow(8192); });
  EXPECT_EQ(code, ABORT_FATAL);
  ASSERT_EQ(HostBoxes.size(), 1u);
  EXPECT_EQ(HostBoxes[0].text.rfind("Error writing to C:\\OUT.BIN.", 0), 0u) << HostBoxes[0].text;
}

// The unpacked text of 4295 bytes lands contiguously in the caller's buffer
// although the fill returns to 0 twice; CRC, progress and files stay as they
// were, and the archive is never read, whatever count the header holds.
TEST_F(DecodeBytePath, MemoryModeTouchesNoCrcProgressOrFile) {
  Bytes data = TextBytes(4295, 8);
  Bytes packed = RawDeflate(data, 9);
  WriteFile("C:\\A.ZIP", RandomBytes(3000, 1));
  OpenArchive("C:\\A.ZIP", 3000);
  CreateOutput("C:\\OUT.BIN");
  Crc32.value = 0x12345678;
  ProgressState.bytesDone = 77;
  Bytes out(4295 + 16, 0);
  EXPECT_EQ(UnpackFromMemory(packed.data(), (DWORD)packed.size(), out.data()), INFLATE_OK);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4295), data);
  EXPECT_EQ(Bytes(out.begin() + 4295, out.end()), Bytes(16, 0));
  EXPECT_EQ(Crc32.value, 0x12345678u);
  EXPECT_EQ(ProgressState.bytesDone, 77u);
  EXPECT_EQ(FileSeek(OutputFile, 0, FILE_END), 0);
  EXPECT_EQ(MemoryMode, 0);
  EXPECT_EQ(ByteSource.readPos, nullptr);
  EXPECT_EQ(OutputSink.writePos, nullptr);

  // A stream cut short takes its filler from the last byte, not from the archive.
  Bytes cut(packed.begin(), packed.begin() + packed.size() / 2);
  EXPECT_EQ(UnpackFromMemoryBounded(cut.data(), (DWORD)cut.size(), out.data(), 4295), INFLATE_BAD);
  EXPECT_TRUE(HostReadRequests.empty());
  EXPECT_EQ((DWORD)LocalEntryHeader.compressedSize, 3000u);
}

}  // namespace
