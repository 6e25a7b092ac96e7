// The resource packer on sources other than the program's own: its record
// format (escapes, continuation lines, comments) and the limits it refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// RunPacker falls back to these two dialog sources, the program's own, whenever a test passes no
// dialog text.
const std::string Packer = std::string(OMBREX_BINARY_DIR) + "/pack-resources";
const std::string MainSource = std::string(OMBREX_SOURCE_DIR) + "/src/ui/main-dialog.txt";
const std::string PasswordSource = std::string(OMBREX_SOURCE_DIR) + "/src/ui/password-dialog.txt";

// Each run gets a fresh directory from the mkdtemp pattern. When mkdtemp fails, the test is marked
// failed and the path /tmp itself is returned.
std::string TempDir() {
  char pattern[] = "/tmp/ombrex-packer-XXXXXX";
  const char* dir = mkdtemp(pattern);
  EXPECT_NE(dir, nullptr);
  return dir ? dir : "/tmp";
}

// Written in binary mode, so each newline reaches the packer exactly as the test wrote it.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string. RefusesBadSources relies on this to see
// that a failing packer left no output.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct PackResult {
  int exitCode;
  std::string errors;
  std::string output;  // the generated source
  std::string header;  // the generated enum
};

// The messages always go to a temporary file. A dialog source is written only when its text is
// non-empty; otherwise the real source is passed.
PackResult RunPacker(const std::string& messages, const std::string& mainDialog = "",
                     const std::string& passwordDialog = "") {
  std::string dir = TempDir();
  std::string messagesPath = dir + "/messages.txt";
  std::string mainPath = MainSource, passwordPath = PasswordSource;
  WriteFile(messagesPath, messages);
  if (!mainDialog.empty()) WriteFile(mainPath = dir + "/main.txt", mainDialog);
  if (!passwordDialog.empty()) WriteFile(passwordPath = dir + "/password.txt", passwordDialog);
  // The packer takes five paths in this order: messages, main dialog, password dialog, generated
  // source, generated header. Its standard error goes to errors.txt.
  std::string command = Packer + " " + messagesPath + " " + mainPath + " " + passwordPath + " " + dir +
                        "/out.cpp " + dir + "/out.h 2>" + dir + "/errors.txt";
  int status = std::system(command.c_str());
  // A packer that did not exit normally, for instance one killed by a signal, reports -1 as its
  // exit code. All three files are read before the directory is removed.
  PackResult r = {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir + "/errors.txt"),
                  ReadFile(dir + "/out.cpp"), ReadFile(dir + "/out.h")};
  std::system(("rm -rf " + dir).c_str());
  return r;
}

// 54 records "N MSG_TEXT_N "text N"" (0 to 51, 53 and 54), with record
// `replaced` given instead.
std::string Messages(int replaced = -1, const std::string& record = "") {
  // Entry 52 is never written, since the packer puts the main template there. Messages(3, "")
  // therefore gives 0 to 2, 4 to 51, 53 and 54, which is the "entry missing" case.
  std::string s = "# a test catalogue\n\n";
  for (int i = 0; i < 55; i++) {
    std::string n = std::to_string(i);
    if (i != 52) s += i == replaced ? record : n + " MSG_TEXT_" + n + " \"text " + n + "\"\n";
  }
  return s;
}

// The bytes of array `name` in the generated source.
std::vector<unsigned char> ArrayBytes(const std::string& source, const std::string& name) {
  std::vector<unsigned char> bytes;
  // Each "0x" token between "name[] = {" and the next "};" is read as one hex byte. strtoul stops
  // at the comma after the digits.
  size_t at = source.find(name + "[] = {");
  if (at == std::string::npos) return bytes;
  size_t end = source.find("};", at);
  for (size_t p = source.find("0x", at); p < end; p = source.find("0x", p + 1))
    bytes.push_back((unsigned char)std::strtoul(source.c_str() + p, nullptr, 16));
  return bytes;
}

std::vector<unsigned> Offsets(const std::string& source) {
  std::vector<unsigned> offsets;
  size_t at = source.find("CatalogueOffsets[CATALOGUE_ENTRIES] = {");
  if (at == std::string::npos) return offsets;
  // Reads a number and the character after it, repeatedly. The first item that is not a number,
  // such as "}" or ";", ends the list.
  std::istringstream in(source.substr(source.find('{', at) + 1, source.find("};", at)));
  unsigned value;
  char comma;
  while (in >> value >> comma) offsets.push_back(value);
  return offsets;
}

std::string Unpack(const std::vector<unsigned char>& packed) {
  // windowBits -15 means raw deflate with no zlib header. The text must fit 16384 bytes:
  // Z_STREAM_END is expected only when the whole stream was inflated in one call.
  std::vector<unsigned char> out(16384);
  z_stream z = {};
  inflateInit2(&z, -15);
  z.next_in = const_cast<unsigned char*>(packed.data());
  z.avail_in = (uInt)packed.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  std::string s((const char*)out.data(), z.total_out);
  inflateEnd(&z);
  return s;
}

// Each case stands in for record 7 and checks the bytes of text 7 between offsets 7 and 8. Each
// text is stored with its own terminating NUL, right before the next one.
TEST(ResourcePacker, RecordFormatGivesTheBytesWritten) {
  struct Case {
    const char* record;
    std::string text;
  } cases[] = {
      {"7 MSG_SEVEN \"a\\nb\"\n", "a\nb"},
      {"7 MSG_SEVEN \"say \\\"hi\\\"\"\n", "say \"hi\""},
      {"7 MSG_SEVEN \"\\\\TEMP\"\n", "\\TEMP"},
      {"7 MSG_SEVEN \"\\x41\\x7e\"\n", "A~"},
      {"7 MSG_SEVEN \"trailing blank \"\n", "trailing blank "},
      {"7 MSG_SEVEN \"\"\n", ""},
      {"7 MSG_SEVEN \"one \" \"line\"\n", "one line"},
      {"7 MSG_SEVEN \"first\\n\"\n   \"second\"\n# comment between records\n", "first\nsecond"},
      {"7 MSG_SEVEN \"# not a comment\"\n", "# not a comment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    PackResult r = RunPacker(Messages(7, c.record));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    std::string catalogue = Unpack(ArrayBytes(r.output, "PackedCatalogue"));
    std::vector<unsigned> offsets = Offsets(r.output);
    // 55 offsets cover entries 0 to 54, the template's 52 included.
    ASSERT_EQ(offsets.size(), 55u);
    EXPECT_EQ(catalogue.substr(offsets[7], offsets[8] - offsets[7]), c.text + '\0');
    EXPECT_EQ(catalogue.substr(offsets[8], 7), std::string("text 8\0", 7));
    // Texts 53 and 54 follow the main template, which keeps entry 52.
    EXPECT_GT(offsets[53], offsets[52] + 100);
    // Texts 53 and 54 lie back to back, each ended by its NUL.
    EXPECT_EQ(catalogue.substr(offsets[53], 16), std::string("text 53\0text 54\0", 16));
    // The names become the enum, with the template's entry among them.
    EXPECT_NE(r.header.find("enum MessageId {"), std::string::npos) << r.header;
    // The renamed record keeps its number 7 and is followed directly by entry 8.
    EXPECT_NE(r.header.find("  MSG_SEVEN = 7,\n  MSG_TEXT_8 = 8,"), std::string::npos) << r.header;
    EXPECT_NE(r.header.find("  MSG_TEXT_51 = 51,\n  MAIN_TEMPLATE = 52,"), std::string::npos) << r.header;
    EXPECT_NE(r.header.find("  MSG_TEXT_54 = 54,\n};"), std::string::npos) << r.header;
  }
}

TEST(ResourcePacker, RefusesBadSources) {
  // A 4600-byte text at entry 51 alone pushes the template's start past 4595.
  std::string longText = "51 MSG_LONG \"" + std::string(4600, 'x') + "\"\n";
  std::string dialog = ReadFile(MainSource);
  // 52 controls with long texts make a template far beyond 600 bytes.
  std::string bigPassword = ReadFile(PasswordSource);
  for (int i = 0; i < 52; i++) bigPassword += "control 9 STATIC \"" + std::string(20, 'y') + "\" WS_CHILD 0 0 1 1\n";
  struct Case {
    const char* what;
    std::string messages, mainDialog, passwordDialog;
    const char* error;
  } cases[] = {
      {"byte above 127", Messages(3, "3 MSG_X \"caf\xe9\"\n"), "", "", "7-bit"},
      {"byte above 127 by escape", Messages(3, "3 MSG_X \"\\xe9\"\n"), "", "", "7-bit"},
      {"NUL by escape", Messages(3, "3 MSG_X \"a\\x00b\"\n"), "", "", "NUL"},
      {"entry missing", Messages(3, ""), "", "", "out of order"},
      {"entry twice", Messages(3, "2 MSG_X \"again\"\n"), "", "", "out of order"},
      {"entry 52", Messages() + "52 MSG_X \"extra\"\n", "", "", "out of range"},
      {"unterminated quote", Messages(3, "3 MSG_X \"open\n"), "", "", "unterminated"},
      {"unknown escape", Messages(3, "3 MSG_X \"\\t\"\n"), "", "", "unknown escape"},
      {"no name", Messages(3, "3 \"text\"\n"), "", "", "a record's name is MSG_"},
      {"name in lower case", Messages(3, "3 MSG_three \"text\"\n"), "", "", "a record's name is MSG_"},
      {"name taken", Messages(3, "3 MSG_TEXT_2 \"text\"\n"), "", "", "MSG_TEXT_2 is taken by entry 2"},
      {"texts push the template past 4595", Messages(51, longText), "", "", "must start by 4595"},
      {"unknown style", Messages(), dialog + "control 9 STATIC \"\" WS_CHILD|SS_WHATEVER 0 0 1 1\n", "",
       "unknown style flag"},
      {"unknown class", Messages(), dialog + "control 9 LISTBOX \"\" WS_CHILD 0 0 1 1\n", "", "unknown predefined class"},
      {"password template over 600 bytes", Messages(), "", bigPassword, "at most 600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackResult r = RunPacker(c.messages, c.mainDialog, c.passwordDialog);
    // Every refusal exits with code 1 and names its cause on standard error.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.errors.find(c.error), std::string::npos) << r.errors;
    // An empty string here means that no generated file was left behind, since ReadFile gives
    // empty for a missing file.
    EXPECT_EQ(r.output, "") << "no output on failure";
    EXPECT_EQ(r.header, "");
  }
}

}  // namespace
