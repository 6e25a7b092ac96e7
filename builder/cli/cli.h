// The command line: every command's table of options, the parser that reads
// any of them, and the help text made from them.
#pragma once

#include <functional>
#include <string>
#include <vector>

// One option of a command: its long name ("--output", or nullptr), its
// one-letter name ('o', or 0), the name of its value (nullptr for a switch)
// and what it does. `apply` gets the value ("" for a switch) and returns
// false, with a message in `error` when it has one, for a bad value. The
// command's --help is made from its table: every long option gets a row,
// with `help` as its description (lines split by '\n') and `shown` as the
// left column when name and value do not say it ("-0 ... -9, --level N");
// options without a long name are spellings another row shows. A row
// without `apply` is a heading or note of the help text.
struct CommandOption {
  const char* name;
  char letter;
  const char* value;
  std::function<bool(const std::string& value, std::string& error)> apply;
  const char* help = nullptr;
  const char* shown = nullptr;
};
// Reads argv[first, argc) against `options`, collecting the operands.
// Returns -1 when the command should go on, else the exit status: 0 after
// printing --version or `help` (--help, -h), 2 after a usage error or when
// that text could not be written.
int ParseOptions(int argc, char** argv, int first, const std::vector<CommandOption>& options, const char* help,
                 std::vector<std::string>& operands);
// Prints a usage error on stderr and returns 2.
int UsageError(const std::string& message);
// Prints text on stdout; 0, or 2 when it could not be written (a full disk,
// a closed pipe).
int PrintText(const std::string& text);

int RunCommandLine(int argc, char** argv);
