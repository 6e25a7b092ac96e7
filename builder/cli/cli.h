// The command line: every command's table of options, the parser that reads
// any of them, and the help text made from them.
//
// A new option is one row in its command's table (build_command.cpp,
// unpack_commands.cpp): its names, its value, what it does to the options
// and its line of --help, from which the parser and the help text both read.
// The manual page (ombrex-sfx.1.in) describes each option at more length in
// a paragraph of its OPTIONS section, which builder-tests holds to the
// tables. A new command is one row in COMMANDS (commands.cpp).
#pragma once

#include <cstdint>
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

// Prints "ombrex-sfx VERSION"; the status as PrintText's.
int PrintVersion();

// The help rows of a table: "  -x, --name VALUE" and its description; rows
// without `apply` as they stand; -h and --version last.
std::string OptionRows(const std::vector<CommandOption>& table);
// `left`, then the lines of `text` from `column` on, each line ended; on a
// line of its own when `left` reaches the column.
std::string TextInColumn(std::string left, const char* text, size_t column);
// A heading or a note between the option rows of a help text.
CommandOption HelpNote(const char* text);
// "Usage: ombrex-sfx SYNOPSIS", the command's row in COMMANDS, a blank line,
// then `intro`.
std::string HelpHead(const char* intro);

// The row of a long option ("--name") or a letter; null when none has it.
const CommandOption* FindLong(const std::vector<CommandOption>& options, const std::string& name);
const CommandOption* FindLetter(const std::vector<CommandOption>& options, char letter);
// Letters to add, drop or change to turn a into b.
size_t EditDistance(const std::string& a, const std::string& b);

// Values more than one command takes: a decimal number up to `max`, and
// --codepage N with the command's own description.
bool Unsigned(const std::string& text, uint64_t max, uint64_t& value);
CommandOption CodepageOption(int& codepage, const char* help);

// The command being run ("" before one is known): usage errors and help
// point to its own help.
extern std::string CommandName;

// The commands: each runs from argv[2] on and returns the exit status; its
// table alone (the values set go nowhere) serves suggestions.
int BuildCommand(int argc, char** argv);
int InspectCommand(int argc, char** argv);
int TestCommand(int argc, char** argv);
int ExtractCommand(int argc, char** argv);
std::vector<CommandOption> BuildOptionRows();
std::vector<CommandOption> InspectOptionRows();
std::vector<CommandOption> TestOptionRows();
std::vector<CommandOption> ExtractOptionRows();
// build's option rows, the notes after them and how the program runs: its
// help after the head, and the overview after the commands.
std::string BuildHelpBody(const std::vector<CommandOption>& table);

int RunCommandLine(int argc, char** argv);
