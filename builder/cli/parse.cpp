// The command line's parser: any command's table read the same way, the
// help rows made from it, usage errors with the option the user probably
// meant, and the option values more than one command takes.
//
// Accepted spellings: "--name VALUE", "--name=VALUE", "-x VALUE", "-xVALUE",
// switches bundled as "-qv", "--" ending the options. --help and --version
// count wherever they stand.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/base.h"
#include "cli/cli.h"

#ifndef OMBREX_VERSION
#define OMBREX_VERSION "0.0.0"
#endif

std::string CommandName;

int UsageError(const std::string& message) {
  std::string help = CommandName.empty() ? "ombrex-sfx --help" : "ombrex-sfx " + CommandName + " --help";
  std::fprintf(stderr, "ombrex-sfx: %s\nTry '%s'.\n", message.c_str(), help.c_str());
  return 2;
}

int PrintText(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "ombrex-sfx: cannot write to standard output: %s\n", std::strerror(errno));
    return 2;
  }
  return 0;
}

int PrintVersion() { return PrintText(std::string("ombrex-sfx ") + OMBREX_VERSION + "\n"); }

const CommandOption* FindLong(const std::vector<CommandOption>& options, const std::string& name) {
  for (const CommandOption& o : options) {
    if (o.name && name == o.name) return &o;
  }
  return nullptr;
}

const CommandOption* FindLetter(const std::vector<CommandOption>& options, char letter) {
  for (const CommandOption& o : options) {
    if (o.letter == letter) return &o;
  }
  return nullptr;
}

// Letters to add, drop or change to turn a into b.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// An unknown long option, with the one the user probably meant.
static std::string UnknownLong(const std::vector<CommandOption>& options, const std::string& name) {
  for (const CommandOption& o : options) {
    if (o.name && EditDistance(name, o.name) <= 2)
      return "unknown option " + Quoted(name) + ": did you mean " + o.name + "?";
  }
  return "unknown option " + Quoted(name);
}

// Applies one option; a problem with its value becomes the usage error.
// Problems name the option by its long name; the user reads the spelling
// they typed ("-o", not "--output").
static bool Apply(const CommandOption& o, const std::string& spelled, const std::string& value, std::string& error) {
  std::string problem;
  if (o.apply(value, problem)) return true;
  if (problem.empty()) problem = spelled + ": bad value " + Quoted(value);
  if (o.name && spelled != o.name && problem.compare(0, std::strlen(o.name), o.name) == 0)
    problem = spelled + problem.substr(std::strlen(o.name));
  error = problem;
  return false;
}

int ParseOptions(int argc, char** argv, int first, const std::vector<CommandOption>& options, const char* help,
                 std::vector<std::string>& operands) {
  bool wantsHelp = false, wantsVersion = false;
  std::string error;
  auto refuse = [&](const std::string& message) {
    if (error.empty()) error = message;
  };
  for (int i = first; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--") {
      for (i++; i < argc; i++) operands.push_back(argv[i]);
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
    } else if (arg[1] == '-') {
      size_t eq = arg.find('=');
      std::string name = arg.substr(0, eq);
      const CommandOption* o = FindLong(options, name);
      if (name == "--help") {
        wantsHelp = true;
      } else if (name == "--version") {
        wantsVersion = true;
      } else if (!o) {
        refuse(UnknownLong(options, name));
      } else if (!o->value && eq != std::string::npos) {
        refuse("option " + name + " takes no value");
      } else if (o->value && eq == std::string::npos && i + 1 >= argc) {
        refuse("option " + name + " needs a value (" + o->value + ")");
      } else {
        std::string value = !o->value ? "" : eq != std::string::npos ? arg.substr(eq + 1) : argv[++i];
        std::string problem;
        if (!Apply(*o, name, value, problem)) refuse(problem);
      }
    } else {
      // One or more letters; a letter that takes a value takes the rest of
      // the argument or, when that is empty, the next argument.
      for (size_t at = 1; at < arg.size(); at++) {
        char letter = arg[at];
        std::string spelled = std::string("-") + letter;
        const CommandOption* o = FindLetter(options, letter);
        if (letter == 'h') {
          wantsHelp = true;
        } else if (!o) {
          refuse("unknown option " + Quoted(spelled));
        } else if (!o->value) {
          std::string problem;
          if (!Apply(*o, spelled, "", problem)) refuse(problem);
          continue;
        } else if (at + 1 < arg.size()) {
          std::string problem;
          if (!Apply(*o, spelled, arg.substr(at + 1), problem)) refuse(problem);
        } else if (i + 1 >= argc) {
          refuse("option " + spelled + " needs a value (" + o->value + ")");
        } else {
          std::string problem;
          if (!Apply(*o, spelled, argv[++i], problem)) refuse(problem);
        }
        break;
      }
    }
  }
  if (wantsVersion) return PrintVersion();
  if (wantsHelp) return PrintText(help);
  if (!error.empty()) return UsageError(error);
  return -1;
}

// The option rows of a help text, made from the command's table, so that
// the parser and its help list the same options: "  -x, --name VALUE" and
// the description from column 28 on, or on the next line when the left
// column is wider. Rows without `apply` are headings and notes, printed as
// they stand; an option without a long name is a spelling another row shows
// (-0 ... -9). Every long option gets its row, so none is left out of --help.
std::string TextInColumn(std::string out, const char* text, size_t column) {
  size_t lineStart = 0;
  if (*text && out.size() >= column) {
    out += '\n';
    lineStart = out.size();
  }
  for (const char* line = text; *line;) {
    const char* end = std::strchr(line, '\n');
    size_t length = end ? static_cast<size_t>(end - line) : std::strlen(line);
    out.append(column - (out.size() - lineStart), ' ').append(line, length) += '\n';
    lineStart = out.size();
    line += length + (end ? 1 : 0);
  }
  if (!*text) out += '\n';
  return out;
}

std::string OptionRows(const std::vector<CommandOption>& table) {
  std::string out;
  for (const CommandOption& o : table) {
    if (!o.apply) {
      out += o.help;
      continue;
    }
    if (!o.name) continue;
    std::string left = o.shown ? o.shown : o.letter ? std::string("  -") + o.letter + ", " : "      ";
    if (!o.shown) {
      left += o.name;
      if (o.value) (left += ' ') += o.value;
    }
    out += TextInColumn(std::move(left), o.help ? o.help : "", 27);
  }
  return out + "  -h, --help               this text\n"
               "      --version            the version\n";
}

bool Unsigned(const std::string& text, uint64_t max, uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value <= max;
}

// --codepage N, of build, test and extract (each with its own description).
CommandOption CodepageOption(int& codepage, const char* help) {
  return {"--codepage", 0, "N",
          [&codepage](const std::string& v, std::string& error) {
            uint64_t page = 0;
            std::string converted, problem;
            if (!Unsigned(v, 65535, page) || page == 0)
              error = "--codepage takes a Windows code page number, not " + Quoted(v);
            else if (page == 65001)
              error = "--codepage 65001 is UTF-8, which no Windows from 95 to 11 uses as its ANSI code page; "
                      "without --codepage names and texts are stored as given";
            else if (!ToCodePage("", static_cast<int>(page), converted, problem))
              error = "--codepage " + v + ": " + problem;
            codepage = static_cast<int>(page);
            return error.empty();
          },
          help};
}

// A heading or a note between the option rows of a help text.
CommandOption HelpNote(const char* text) { return CommandOption{nullptr, 0, nullptr, nullptr, text}; }
