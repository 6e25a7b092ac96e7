// Fatal errors: bounded formatting, the read-error text, and the nesting of
// recovery points.
#include <gtest/gtest.h>

#include <string>

#include "container/container.h"
#include "decode/decode.h"
#include "errors/errors.h"
#include "errors/format.h"
#include "extract/extract.h"
#include "fake_host.h"
#include "startup/startup.h"

namespace {

TEST(FormatText, ConversionsTheMessagesUse) {
  struct Case {
    std::string got, want;
  };
  char b[128];
  auto f = [&](const char* fmt, auto... a) {
    FormatText(b, sizeof b, fmt, a...);
    return std::string(b);
  };
  const Case cases[] = {
      {f("Bad CRC %08lx (should be %08lx)", 0x1234ABu, 0xFFFFFFFFu),
       "Bad CRC 001234ab (should be ffffffff)"},
      {f("%d file(s)", 0), "0 file(s)"},
      {f("%d/%d", -42, 2147483647), "-42/2147483647"},
      {f("%u", 4294967295u), "4294967295"},
      {f(" <%d>", 14), " <14>"},
      {f("Drive %s is", "Q"), "Drive Q is"},
      {f("%s", (const char*)nullptr), ""},
      {f("100%%"), "100%"},
      {f("%c:", 'C'), "C:"},
      {f("%5d|%-", 42), "   42|%-"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FormatText, NeverWritesPastTheBuffer) {
  std::string big(1000, 'x');
  char b[MESSAGE_BUFFER_SIZE + 8];
  memset(b, 0x5A, sizeof b);
  int n = FormatText(b, MESSAGE_BUFFER_SIZE, "Could not create \"%s\" - cancelled.", big.c_str());
  EXPECT_EQ(n, MESSAGE_BUFFER_SIZE - 1);
  EXPECT_EQ(b[MESSAGE_BUFFER_SIZE - 1], 0);
  for (int i = MESSAGE_BUFFER_SIZE; i < (int)sizeof b; i++) ASSERT_EQ(b[i], 0x5A);
  char one[1] = {'q'};
  EXPECT_EQ(FormatText(one, 1, "%s", "abc"), 0);
  EXPECT_EQ(one[0], 0);
}

TEST(TextHelpers, CopyAndAppendCut) {
  char b[8];
  CopyText(b, "0123456789", sizeof b);
  EXPECT_STREQ(b, "0123456");
  CopyText(b, "ab", sizeof b);
  AppendText(b, "cdefghij", sizeof b);
  EXPECT_STREQ(b, "abcdefg");
  EXPECT_TRUE(TextEqualNoCase("NoAuto", "NOAUTO"));
  EXPECT_FALSE(TextEqualNoCase("AUTO", "AUTOX"));
  EXPECT_TRUE(TextEqual("", ""));
}

// The catalogue and the buffers that start-up provides.
class Fatal : public ::testing::Test {
 protected:
  void SetUp() override {
    HostReset();
    SlidingWindow = window_;
    MessageBuffer = buffer_;
    UnpackCatalogue();
  }
  void TearDown() override {
    GlobalFree(GlobalHandle(MessageCatalogue));
    MessageCatalogue = nullptr;
    SlidingWindow = nullptr;
    MessageBuffer = nullptr;
  }
  BYTE window_[WINDOW_BUFFER];
  char buffer_[MESSAGE_BUFFER_SIZE];
};

TEST_F(Fatal, ReadErrorNamesTheOwnPathAndTheSite) {
  std::string path = "C:\\" + std::string(255, 'p') + ".exe";  // 263 > 260: cut as OwnPath is
  CopyText(OwnPath, path.c_str(), sizeof OwnPath);
  ASSERT_EQ(TextLength(OwnPath), 260);
  RecoveryPoint rp;
  int code = ESTABLISH_RECOVERY_POINT(rp);
  if (code == 0) ReportReadError(READ_SIGNATURE);
  LeaveRecoveryPoint(&rp);
  EXPECT_EQ(code, ABORT_FATAL);
  ASSERT_EQ(HostBoxes.size(), 1u);
  EXPECT_EQ(HostBoxes[0].text, "Error reading " + std::string(OwnPath) +
                                   ".  Possible cause: bad disk or file transfer error. <9>");
  EXPECT_EQ(HostBoxes[0].style, (unsigned)(MB_OK | MB_ICONERROR));
  // What a caller reads instead of the text: the name and the arguments,
  // from which the text is composed again with a replaced path.
  EXPECT_EQ(HostBoxes[0].message, MSG_READ_ERROR);
  EXPECT_EQ(HostBoxes[0].args, (std::vector<std::string>{OwnPath, "9"}));
  EXPECT_EQ(HostMessageText(MSG_READ_ERROR, {"x.exe", "9"}),
            "Error reading x.exe.  Possible cause: bad disk or file transfer error. <9>");
}

// Each argument is recorded as its conversion renders it, and the text
// composed from them is the box's own.
TEST_F(Fatal, BoxesOfCatalogueTextsCarryTheirNameAndArguments) {
  RecoveryPoint rp;
  int code = ESTABLISH_RECOVERY_POINT(rp);
  if (code == 0) Report(MSG_BAD_CRC, "a\\b.txt", 0x1234ABu, 0xFFFFFFFFu);
  LeaveRecoveryPoint(&rp);
  EXPECT_EQ(code, ABORT_FATAL);
  EXPECT_EQ(Ask(MSG_INSERT_DISK, MB_OKCANCEL, 3, "A:"), IDOK);
  ASSERT_EQ(HostBoxes.size(), 2u);
  EXPECT_EQ(HostBoxes[0].message, MSG_BAD_CRC);
  EXPECT_EQ(HostBoxes[0].args, (std::vector<std::string>{"a\\b.txt", "001234ab", "ffffffff"}));
  EXPECT_EQ(HostBoxes[0].style, (unsigned)(MB_OK | MB_ICONERROR));
  EXPECT_EQ(HostBoxes[1].message, MSG_INSERT_DISK);
  EXPECT_EQ(HostBoxes[1].args, (std::vector<std::string>{"3", "A:"}));
  EXPECT_EQ(HostBoxes[1].text, "Please insert disk 3 in drive A:.");
  for (const HostBox& box : HostBoxes) EXPECT_EQ(HostMessageText(box.message, box.args), box.text);
}

// Every way to an error box raises one failure event before the box, with
// what a caller decides from: the message (or that the text is fixed), a
// read error's site, the disk in use and the entry read last.
int FailuresRaised;
void CountFailure(const FailureEvent&) { FailuresRaised++; }

TEST_F(Fatal, EachFailureRaisesOneTypedEvent) {
  struct Case {
    void (*fail)();
    bool fixedText;
    MessageId message;
    int site;
  };
  const Case cases[] = {
      {[] { ReportReadError(READ_ENCRYPTION_HEADER); }, false, MSG_READ_ERROR, READ_ENCRYPTION_HEADER},
      {[] { Report(MSG_BAD_CRC, DisplayPath, 1u, 2u); }, false, MSG_BAD_CRC, 0},
      {[] { Report(MSG_NAME_TOO_LONG); }, false, MSG_NAME_TOO_LONG, 0},
      {[] { ReportHeaderCorrupt(); }, true, MessageId(), 0},
      {[] { ReportFatal(NotEnoughMemoryText); }, true, MessageId(), 0},
  };
  CopyText(DisplayPath, "docs\\a.txt", sizeof DisplayPath);
  CurrentDisk = 3;
  for (const Case& c : cases) {
    HostReset();
    HostEvents.failure = CountFailure;
    FailuresRaised = 0;
    RecoveryPoint rp;
    int code = ESTABLISH_RECOVERY_POINT(rp);
    if (code == 0) c.fail();
    LeaveRecoveryPoint(&rp);
    EXPECT_EQ(code, ABORT_FATAL);
    EXPECT_EQ(FailuresRaised, 1);
    ASSERT_TRUE(HostLastFailure.raised);
    EXPECT_EQ(HostLastFailure.fixedText, c.fixedText);
    if (!c.fixedText) {
      EXPECT_EQ(HostLastFailure.message, c.message);
    }
    EXPECT_EQ(HostLastFailure.site, c.site);
    EXPECT_EQ(HostLastFailure.disk, 3);
    EXPECT_EQ(HostLastFailure.entry, "docs\\a.txt");
    EXPECT_EQ(HostBoxes.size(), 1u);
  }
  CurrentDisk = 1;
  // A question is no failure.
  HostReset();
  Ask(MSG_INSERT_DISK, MB_OKCANCEL, 3, "A:");
  EXPECT_FALSE(HostLastFailure.raised);
}

// With HostShownPath set, a box whose first argument is a path shows the
// form it gives; other arguments and other messages stay as they are.
TEST_F(Fatal, BoxesShowPathsInTheFormTheHostGives) {
  CopyText(OwnPath, "S:\\SETUP.EXE", sizeof OwnPath);
  HostShownPath = [](const char* path) { return "<" + std::string(path) + ">"; };
  Ask(MSG_BAD_CRC, MB_OK, "a\\b.txt", 1u, 2u);
  Ask(MSG_BAD_SIZE, MB_OK, "a\\b.txt", 5u);
  RecoveryPoint rp;
  if (ESTABLISH_RECOVERY_POINT(rp) == 0) ReportReadError(READ_SIGNATURE);
  LeaveRecoveryPoint(&rp);
  ASSERT_EQ(HostBoxes.size(), 3u);
  EXPECT_EQ(HostBoxes[0].text, HostMessageText(MSG_BAD_CRC, {"<a\\b.txt>", "00000001", "00000002"}));
  EXPECT_EQ(HostBoxes[0].args[0], "a\\b.txt");
  EXPECT_EQ(HostBoxes[1].text, HostMessageText(MSG_BAD_SIZE, {"a\\b.txt", "5"}));
  EXPECT_EQ(HostBoxes[2].text, HostMessageText(MSG_READ_ERROR, {"<S:\\SETUP.EXE>", "9"}));
  HostShownPath = nullptr;
}

// Aborts with code from inside a helper frame.
[[noreturn]] void AbortFromDeep(int code) { AbortToRecoveryPoint(code); }

TEST_F(Fatal, RecoveryPointsNestAndRestore) {
  std::vector<int> seen;
  RecoveryPoint outer;
  if (int code = ESTABLISH_RECOVERY_POINT(outer)) {
    seen.push_back(100 + code);
  } else {
    RecoveryPoint inner;
    if (int code = ESTABLISH_RECOVERY_POINT(inner)) {
      seen.push_back(code);
    } else {
      AbortFromDeep(ABORT_CANCELLED);
    }
    LeaveRecoveryPoint(&inner);
    EXPECT_EQ(RecoveryInForce, &outer);
    Ask(MSG_ABORT_QUESTION, MB_OKCANCEL);  // not an abort
    AbortRun();
  }
  LeaveRecoveryPoint(&outer);
  EXPECT_EQ(seen, (std::vector<int>{ABORT_CANCELLED, 100 + ABORT_FATAL}));
  EXPECT_EQ(RecoveryInForce, nullptr);
  ASSERT_EQ(HostBoxes.size(), 1u);
  EXPECT_EQ(HostBoxes[0].style, (unsigned)MB_OKCANCEL);
}

void FatalOutsideARun() {
  static RecoveryPoint startup;
  if (ESTABLISH_RECOVERY_POINT(startup)) return;
  startup.endsProcess = 1;  // as while the dialog runs
  ReportFatal("not enough memory");
}

TEST_F(Fatal, FatalErrorWhileTheDialogRunsEndsTheProcessWithZero) {
  UINT exitCode = 99;
  EXPECT_FALSE(HostRunGuarded(FatalOutsideARun, &exitCode));
  RecoveryInForce = nullptr;
  EXPECT_EQ(exitCode, 0u);
  ASSERT_EQ(HostBoxes.size(), 1u);
  EXPECT_EQ(HostBoxes[0].text, "not enough memory");
}

}  // namespace
