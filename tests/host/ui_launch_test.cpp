// The command line that hands the self-extractor to the archive manager:
// the registered command with the own path in place of its placeholder,
// ".zip" for a set with .ZIP volumes.
#include <string>

#include "ui_test_support.h"

namespace {

using LaunchTest = UiTest;

struct CommandCase {
  const char* name;
  const char* registered;
  const char* ownPath;
  DWORD flags;
  const char* command;
};

const CommandCase CommandCases[] = {
    {"program, space, placeholder", "C:\\OMBREX\\OMBREX.EXE \"%1\"", "C:\\dl\\setup.exe", 0,
     "C:\\OMBREX\\OMBREX.EXE \"C:\\dl\\setup.exe\""},
    {"no placeholder: a blank and the quoted path are added", "C:\\OMBREX\\OMBREX.EXE",
     "C:\\dl\\setup.exe", 0, "C:\\OMBREX\\OMBREX.EXE \"C:\\dl\\setup.exe\""},
    {"quoted program under a folder with a blank",
     "\"C:\\Program Files\\Ombrex\\ombrex.exe\" \"%1\"", "D:\\setup.exe", 0,
     "\"C:\\Program Files\\Ombrex\\ombrex.exe\" \"D:\\setup.exe\""},
    {"unquoted program with blanks is kept whole for the system to find",
     "C:\\Program Files\\Ombrex\\o.exe %1", "C:\\a.exe", 0,
     "C:\\Program Files\\Ombrex\\o.exe C:\\a.exe"},
    {"arguments around the placeholder are kept", "\"C:\\P Q\\o.exe\" /open \"%1\" /ro",
     "C:\\dl\\setup.exe", 0, "\"C:\\P Q\\o.exe\" /open \"C:\\dl\\setup.exe\" /ro"},
    {"spanned set with .ZIP volumes", "C:\\O.EXE \"%1\"", "A:\\DISKSET.EXE", SFX_SPANNED,
     "C:\\O.EXE \"A:\\DISKSET.zip\""},
    {"spanned set with .ZIP volumes, no placeholder", "C:\\O.EXE", "A:\\DISKSET.EXE", SFX_SPANNED,
     "C:\\O.EXE \"A:\\DISKSET.zip\""},
    {"spanned set with .EXE volumes", "C:\\O.EXE \"%1\"", "A:\\DISKSET.EXE",
     SFX_SPANNED | SFX_SPANNED_EXE, "C:\\O.EXE \"A:\\DISKSET.EXE\""},
    {".EXE flag without a spanned set", "C:\\O.EXE \"%1\"", "A:\\DISKSET.EXE", SFX_SPANNED_EXE,
     "C:\\O.EXE \"A:\\DISKSET.EXE\""},
};

TEST_F(LaunchTest, CommandLineTable) {
  for (const CommandCase& c : CommandCases) {
    CopyText(OwnPath, c.ownPath, sizeof OwnPath);
    SfxHeaderForTests().flags = c.flags;
    char command[MANAGER_COMMAND_BUFFER];
    ASSERT_TRUE(BuildManagerCommand(command, sizeof command, c.registered)) << c.name;
    EXPECT_STREQ(command, c.command) << c.name;
  }
}

// The longest registered value (260 characters without a blank) and the
// longest own path still fit the command buffer; a smaller buffer is refused
// instead of being overrun.
TEST_F(LaunchTest, LongestPartsFitAndASmallBufferIsRefused) {
  const std::string registered(260, 'r');
  const std::string path = "C:\\" + std::string(257, 'p');
  CopyText(OwnPath, path.c_str(), sizeof OwnPath);
  char command[MANAGER_COMMAND_BUFFER];
  ASSERT_TRUE(BuildManagerCommand(command, sizeof command, registered.c_str()));
  EXPECT_EQ(std::string(command), registered + " \"" + path + "\"");
  char small[40];
  EXPECT_FALSE(BuildManagerCommand(small, sizeof small, registered.c_str()));
  EXPECT_FALSE(BuildManagerCommand(command, sizeof command, "o.exe %1 %1 %1"))
      << "three placeholders of a 260-byte path do not fit";
}

}  // namespace
