// The commands: one row each in COMMANDS, from which the overview (--help
// without a command), the usage lines of each command's own help and the
// suggestions for a mistyped command line are made. A new command is a row
// here and, in a file of its own, the function that runs it with its table
// of options (build_command.cpp, unpack_commands.cpp show how).
#include <cstring>

#include <sys/stat.h>

#include "base/base.h"
#include "cli/cli.h"

struct Command {
  const char* name;
  const char* synopsis;  // the usage line after "ombrex-sfx "
  const char* summary;   // what it does, for the overview; '\n' between lines
  int (*run)(int argc, char** argv);
  std::vector<CommandOption> (*options)();  // its table, for suggestions
};
static const Command COMMANDS[] = {
    {"build", "build [OPTIONS] -o OUT.exe INPUT",
     "makes a self-extracting Windows program from INPUT, a ZIP archive\n"
     "(any common ZIP tool's) or a folder, which is zipped first.",
     BuildCommand, BuildOptionRows},
    {"inspect", "inspect [--password PW] [--codepage N] [--disk DIR]... FILE.exe",
     "shows a self-extractor's settings and what the program's own code\n"
     "finds in it; exit status 1 when it is damaged.",
     InspectCommand, InspectOptionRows},
    {"test", "test [--password PW] [--codepage N] [--disk DIR]... FILE.exe",
     "checks every entry's data with the program's own code, like unzip -t.", TestCommand, TestOptionRows},
    {"extract", "extract [-d DIR] [--overwrite] [--password PW] [--codepage N] [--disk DIR]... FILE.exe",
     "unpacks with the program's own code into DIR, never outside it.", ExtractCommand, ExtractOptionRows},
};
// The overview's column of descriptions.
enum : size_t { SUMMARY_COLUMN = 8 };

// "build, inspect, test or extract" with `last` before the last name.
static std::string CommandList(const char* last) {
  std::string out;
  for (const Command& c : COMMANDS) {
    if (!out.empty()) out += &c == &COMMANDS[std::size(COMMANDS) - 1] ? last : ", ";
    out += c.name;
  }
  return out;
}

std::string HelpHead(const char* intro) {
  std::string out;
  for (const Command& c : COMMANDS) {
    if (CommandName == c.name) out.append("Usage: ombrex-sfx ").append(c.synopsis).append("\n\n");
  }
  return out.append(intro);
}

static bool Knows(const std::vector<CommandOption>& options, const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  if (arg[1] == '-') return FindLong(options, arg.substr(0, arg.find('='))) != nullptr;
  return FindLetter(options, arg[1]) != nullptr;
}

// An argument as a shell reads it back.
static std::string ShellWord(const std::string& arg) {
  if (!arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                            "-_.,/:=+@%") == std::string::npos)
    return arg;
  std::string out = "'";
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The usage error for a command line whose first argument is no command:
// it suggests the command the user most likely left out or misspelt.
static int NoCommand(int argc, char** argv) {
  std::string first = argc > 1 ? argv[1] : "";
  if (first.empty()) return UsageError("no command given (" + CommandList(" or ") + ")");
  std::string rest;
  for (int i = 1; i < argc; i++) rest += std::string(" ") + ShellWord(argv[i]);
  if (first[0] == '-') {
    for (const Command& c : COMMANDS) {
      if (!Knows(c.options(), first)) continue;
      CommandName = c.name;
      return UsageError("no command given: did you mean 'ombrex-sfx " + std::string(c.name) + rest + "'?");
    }
    return UsageError("unknown option " + Quoted(first.substr(0, first.find('='))) +
                      " and no command given (" + CommandList(" or ") + ")");
  }
  for (const Command& c : COMMANDS) {
    if (EditDistance(first, c.name) > 2) continue;
    CommandName = c.name;
    return UsageError("unknown command " + Quoted(first) + ": did you mean '" + c.name + "'?");
  }
  struct stat st {};
  if (stat(first.c_str(), &st) == 0) {
    CommandName = "build";
    return UsageError("unknown command " + Quoted(first) + ": to make a self-extractor of it, 'ombrex-sfx build -o OUT.exe" +
                      rest + "'");
  }
  return UsageError("unknown command " + Quoted(first) + " (commands: " + CommandList(", ") + ")");
}

// The overview: every command's usage line and what it does, then build's
// options.
static std::string Usage() {
  std::string out;
  for (const Command& c : COMMANDS) out.append(out.empty() ? "Usage: ombrex-sfx " : "       ombrex-sfx ").append(c.synopsis) += '\n';
  out.append("       ombrex-sfx --help | --version\n\n");
  for (const Command& c : COMMANDS) out += TextInColumn(c.name, c.summary, SUMMARY_COLUMN);
  return out.append("'ombrex-sfx COMMAND --help' shows one command's options.\n\nBuild options:\n")
      .append(BuildHelpBody(BuildOptionRows()));
}

int RunCommandLine(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  for (const Command& c : COMMANDS) {
    if (command == c.name) {
      CommandName = c.name;
      return c.run(argc, argv);
    }
  }
  if (command == "help") return PrintText(Usage());
  // Without a command only --help and --version mean anything; --version
  // wins, as it does after a command.
  bool help = false, version = false;
  for (int i = 1; i < argc && std::string(argv[i]) != "--"; i++) {
    std::string arg = argv[i];
    help = help || arg == "--help" || arg == "-h";
    version = version || arg == "--version";
  }
  if (version) return PrintVersion();
  if (help) return PrintText(Usage());
  return NoCommand(argc, argv);
}
