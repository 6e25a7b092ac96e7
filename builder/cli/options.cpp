// The command line: commands, their options, --help and --version.
//
// Each command lists its options in a table (long name, one-letter name,
// value name, what it does); ParseOptions reads any command's table the same
// way, so a new option is one line in its command's table and a new command
// is one row in COMMANDS. Accepted spellings: "--name VALUE", "--name=VALUE",
// "-x VALUE", "-xVALUE", switches bundled as "-qv", "--" ending the options.
// --help and --version count wherever they stand.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "cli/cli.h"
#include "build/build.h"
#include "folder/folder.h"
#include "span/span.h"
#include "unpack/unpack.h"
#include "container/container.h"

#ifndef OMBREX_VERSION
// Used when the build defines no OMBREX_VERSION of its own; PrintVersion prints it after
// "ombrex-sfx ".
#define OMBREX_VERSION "0.0.0"
#endif

// The head of the overview. It is fixed text and is not built from COMMANDS or the option tables,
// so adding a command or option does not change it. It ends on the "Build options:" heading
// because Usage appends build's option rows, BUILD_TAIL and RUNNING directly after it.
static const char COMMANDS_USAGE[] =
    "Usage: ombrex-sfx build [OPTIONS] -o OUT.exe INPUT\n"
    "       ombrex-sfx inspect FILE.exe\n"
    "       ombrex-sfx test [--password PW] FILE.exe\n"
    "       ombrex-sfx extract [-d DIR] [--overwrite] [--password PW] FILE.exe\n"
    "       ombrex-sfx --help | --version\n"
    "\n"
    "build   makes a self-extracting Windows program from INPUT, a ZIP archive\n"
    "        (any common ZIP tool's) or a folder, which is zipped first.\n"
    "inspect shows a self-extractor's settings and checks that it is whole;\n"
    "        exit status 1 when it is damaged.\n"
    "test    checks every entry's data with the program's own code, like unzip -t.\n"
    "extract unpacks with the program's own code into DIR, never outside it.\n"
    "'ombrex-sfx COMMAND --help' shows one command's options.\n"
    "\n"
    "Build options:\n";

// The head of build's own --help. BuildHelp puts the option rows right after its closing blank
// line, and after them BUILD_TAIL and RUNNING.
static const char BUILD_HEAD[] =
    "Usage: ombrex-sfx build [OPTIONS] -o OUT.exe INPUT\n"
    "\n"
    "Makes a self-extracting Windows program from INPUT, a ZIP archive (any\n"
    "common ZIP tool's) or a folder, which is zipped first.\n"
    "\n";

// After the option rows of build's help.
static const char BUILD_TAIL[] =
    "\n"
    "Where it runs: --arch 32, the default, on every Windows from 95 to 11,\n"
    "32-bit and 64-bit; --arch 64 on 64-bit Windows (XP x64 to 11). Under\n"
    "Debian's wine64 alone only --arch 64 runs (\"ShellExecuteEx failed\" for\n"
    "32-bit); a 32-bit self-extractor needs wine's 32-bit side\n"
    "(docs/testing.md).\n"
    "\n"
    "Entries the self-extractor cannot read are refused with the entry's name:\n"
    "methods other than stored and deflated, entries of 4 GiB or more, names\n"
    "over 200 bytes, names that would land outside the target folder or name a\n"
    "Windows device, symbolic links, and entries whose data do not match their\n"
    "sizes or CRC. Streamed entries (data descriptors) and the ZIP64 records of\n"
    "small archives are rewritten so it can read them.\n"
    "\n"
    "Exit status: 0 success, 1 refused or failed (nothing written), 2 bad usage.\n";

// What the users of a self-extractor type, and what a packager's unattended
// install or CI smoke test must avoid.
static const char RUNNING[] =
    "\n"
    "Running the self-extractor (SETUP.EXE stands for it):\n"
    "  SETUP.EXE                      the dialog: confirm the folder, Unzip\n"
    "  SETUP.EXE /AUTO \"C:\\Folder\"    unzip there without the dialog (the rest\n"
    "                                 of the line is the folder; quotes optional)\n"
    "  SETUP.EXE /AUTO                unattended, into the built-in folder\n"
    "  SETUP.EXE /NOAUTO              the dialog, even when built with --auto\n"
    "  SETUP.EXE -info                shows the --info text, unzips nothing\n"
    "  Case is ignored, but only the first / or - on the line is looked at,\n"
    "  even inside a word: \"/X /AUTO\" and \"my-notes /AUTO\" are not\n"
    "  unattended. \"-info\" anywhere on the line, even in the folder name,\n"
    "  shows the text instead. The exit code is 0 on every path, failures\n"
    "  included: a script checks the unpacked files instead.\n"
    "What stops an unattended run (/AUTO or --auto) with a window that waits\n"
    "for a person:\n"
    "  - a start-up prompt (--prompt): it is asked before anything else;\n"
    "  - a password (--ask-password, or encrypted entries);\n"
    "  - a file that exists in the folder, without --overwrite: the program\n"
    "    asks whether to replace it;\n"
    "  - an error box: a damaged or incomplete file, a folder or file that\n"
    "    cannot be written, a disk that is full.\n"
    "A build with --auto names the first three in a note.\n";

// The option rows of a help text, made from the command's table, so that
// the parser and its help list the same options: "  -x, --name VALUE" and
// the description from column 28 on, or on the next line when the left
// column is wider. Rows without `apply` are headings and notes, printed as
// they stand; an option without a long name is a spelling another row shows
// (-0 ... -9). Every long option gets its row, so none is left out of --help.
static std::string OptionRows(const std::vector<CommandOption>& table) {
  // The left part of each row is padded to 27 characters, so descriptions start in the 28th. The
  // fixed -h and --version rows at the end are spaced by hand for this same width, so changing it
  // means respacing them.
  const size_t column = 27;
  std::string out;
  for (const CommandOption& o : table) {
    // HelpNote rows are printed exactly as written, including their own leading and trailing
    // newlines. HelpNote always gives text, so `help` is not null here.
    if (!o.apply) {
      out += o.help;
      continue;
    }
    // Letter-only rows such as -0 ... -9 and extract's -o get no row of their own. Their spelling
    // has to appear in another row's `shown` or `help`.
    if (!o.name) continue;
    // `shown` replaces the whole left part. Otherwise it is "  -x, " or six blanks, so long names
    // line up whether or not they have a letter, followed by the name and value. For example,
    // --output with 'o' and "FILE" gives "  -o, --output FILE", which is 19 characters and is
    // padded to 27.
    std::string left = o.shown ? o.shown : std::string(o.letter ? "  -" + std::string(1, o.letter) + ", " : "      ") +
                                               o.name + (o.value ? std::string(" ") + o.value : "");
    // A left part of 27 characters or more moves the description to its own line, indented 27. For
    // example, "      --span-volumes exe|zip" is 28 characters, so its description starts on the
    // next line.
    left += left.size() < column ? std::string(column - left.size(), ' ') : "\n" + std::string(column, ' ');
    // A row with no help text drops the padding and ends at its name. The loop below then prints
    // nothing, because it starts on "".
    if (!o.help) out += left.substr(0, left.find_last_not_of(" \n") + 1) + "\n";
    // The help is cut at each '\n'. Only the first piece follows the left part; the loop ends when
    // `line` reaches the terminator.
    for (const char* line = o.help ? o.help : ""; *line;) {
      const char* end = std::strchr(line, '\n');
      size_t length = end ? static_cast<size_t>(end - line) : std::strlen(line);
      // This compares pointers, not text, so it is true only for the first piece of the help.
      out += (line == o.help ? left : std::string(column, ' ')) + std::string(line, length) + "\n";
      // This steps over the '\n'. On the last piece `end` is null, so `line` lands on the
      // terminator and the loop ends.
      line += length + (end ? 1 : 0);
    }
  }
  // -h and --version are read by ParseOptions itself and never appear in a table, so their rows
  // are added here, after every table's own rows.
  return out + "  -h, --help               this text\n"
               "      --version            the version\n";
}

// The head of inspect's --help. InspectCommand appends the two fixed -h and --version rows and the
// exit statuses.
static const char INSPECT_HEAD[] =
    "Usage: ombrex-sfx inspect FILE.exe\n"
    "\n"
    "Shows a self-extractor's settings, repeats the checks the program makes at\n"
    "start-up and lists the entries as the program will read them.\n"
    "\n";

// The command being run ("" before one is known): usage errors point to its
// own help.
static std::string CommandName;

// Once RunCommandLine or NoCommand has set CommandName, the error points to that command's own
// help. Otherwise it points to the overview. Returning 2 gives the "bad usage" exit status the
// help texts state.
int UsageError(const std::string& message) {
  std::string help = CommandName.empty() ? "ombrex-sfx --help" : "ombrex-sfx " + CommandName + " --help";
  std::fprintf(stderr, "ombrex-sfx: %s\nTry '%s'.\n", message.c_str(), help.c_str());
  return 2;
}

// fflush pushes buffered output out now, so a full disk or a closed pipe shows up as a failed
// flush or a set error flag here rather than after main returns. errno then describes the failed
// write.
int PrintText(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "ombrex-sfx: cannot write to standard output: %s\n", std::strerror(errno));
    return 2;
  }
  return 0;
}

// Writes through PrintText, so a failed write gives exit status 2 instead of 0.
static int PrintVersion() { return PrintText(std::string("ombrex-sfx ") + OMBREX_VERSION + "\n"); }

// Compares against the full name with its dashes ("--output"). Letter-only rows have a null name
// and are skipped. When two rows share a name, the first one in the table wins.
static const CommandOption* FindLong(const std::vector<CommandOption>& options, const std::string& name) {
  for (const CommandOption& o : options) {
    if (o.name && name == o.name) return &o;
  }
  return nullptr;
}

// Rows with letter 0 have no short spelling and never match, because every caller passes a
// character taken from inside a C string, which cannot be '\0'.
static const CommandOption* FindLetter(const std::vector<CommandOption>& options, char letter) {
  for (const CommandOption& o : options) {
    if (o.letter == letter) return &o;
  }
  return nullptr;
}

// Letters to add, drop or change to turn a into b.
static size_t EditDistance(const std::string& a, const std::string& b) {
  // Levenshtein distance kept in a single row: after `i` letters of `a`, row[j] is the cost of
  // turning those letters into the first `j` letters of `b`. The starting row is j, meaning j
  // insertions from an empty prefix.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    // Saves the previous row's value at j-1 before it is overwritten, for the substitution step.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      size_t above = row[j];
      // The three moves are deletion (the value above plus one), insertion (the value to the left
      // plus one) and substitution, which is free when the letters match. For example, "biuld"
      // against "build" costs 2, so it is suggested as build.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  // The last cell is the cost of turning the whole of `a` into the whole of `b`.
  return row[b.size()];
}

// An unknown long option, with the one the user probably meant.
static std::string UnknownLong(const std::vector<CommandOption>& options, const std::string& name) {
  // Suggests the first long option, in table order, that is within 2 edits, not the closest one.
  // For example, "--ouput" is 1 edit from "--output". Rows without a name are skipped.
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
  // A row may return false without writing a message. The generic "<spelling>: bad value ..." text
  // covers that case.
  std::string problem;
  if (o.apply(value, problem)) return true;
  if (problem.empty()) problem = spelled + ": bad value " + Quoted(value);
  // Row messages begin with the long name. When the user typed a different spelling, that prefix
  // is swapped for it: with -o "", "--output needs a file name" becomes "-o needs a file name".
  if (o.name && spelled != o.name && problem.compare(0, std::strlen(o.name), o.name) == 0)
    problem = spelled + problem.substr(std::strlen(o.name));
  error = problem;
  return false;
}

int ParseOptions(int argc, char** argv, int first, const std::vector<CommandOption>& options, const char* help,
                 std::vector<std::string>& operands) {
  // Parsing continues past errors so that a --help or --version anywhere on the line still counts.
  // `refuse` keeps only the first message, so the reported error is about the earliest problem.
  bool wantsHelp = false, wantsVersion = false;
  std::string error;
  auto refuse = [&](const std::string& message) {
    if (error.empty()) error = message;
  };
  for (int i = first; i < argc; i++) {
    std::string arg = argv[i];
    // After "--" every argument is an operand, even one that starts with '-'.
    if (arg == "--") {
      for (i++; i < argc; i++) operands.push_back(argv[i]);
      break;
    }
    // A bare "-" and anything not starting with '-' are operands.
    if (arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
    } else if (arg[1] == '-') {
      // The name ends at the first '=', so the value may itself contain '='. "--help=x" therefore
      // still counts as --help.
      size_t eq = arg.find('=');
      std::string name = arg.substr(0, eq);
      const CommandOption* o = FindLong(options, name);
      // --help and --version are checked before the table lookup's result is used, so they work
      // for every command without appearing in any table.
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
        // A switch gets "". "--name=" gives an empty value that the row itself judges. Otherwise
        // the next argument is taken whatever it is: "--output --quiet" writes to a file named
        // "--quiet".
        std::string value = !o->value ? "" : eq != std::string::npos ? arg.substr(eq + 1) : argv[++i];
        std::string problem;
        if (!Apply(*o, name, value, problem)) refuse(problem);
      }
    } else {
      // One or more letters; a letter that takes a value takes the rest of
      // the argument or, when that is empty, the next argument.
      for (size_t at = 1; at < arg.size(); at++) {
        // Letters are read left to right. "-qv" applies q and then v; "-ofoo.exe" gives o the
        // value "foo.exe"; "-qo x" applies q and then gives o the next argument.
        char letter = arg[at];
        std::string spelled = std::string("-") + letter;
        const CommandOption* o = FindLetter(options, letter);
        // 'h' is help in every command and is checked before the table, so a table row with letter
        // 'h' would never be reached.
        if (letter == 'h') {
          wantsHelp = true;
        } else if (!o) {
          refuse("unknown option " + Quoted(spelled));
        } else if (!o->value) {
          std::string problem;
          if (!Apply(*o, spelled, "", problem)) refuse(problem);
          // Only switches go on to the next letter; every other branch ends the argument at the
          // break.
          continue;
        } else if (at + 1 < arg.size()) {
          std::string problem;
          if (!Apply(*o, spelled, arg.substr(at + 1), problem)) refuse(problem);
        } else if (i + 1 >= argc) {
          refuse("option " + spelled + " needs a value (" + o->value + ")");
        } else {
          std::string problem;
          // Takes the next argument as the value, even when it starts with '-'.
          if (!Apply(*o, spelled, argv[++i], problem)) refuse(problem);
        }
        break;
      }
    }
  }
  // The exit order is --version, then help, then the first error. -1 tells the command to go on
  // with the options it has applied and the operands it has collected.
  if (wantsVersion) return PrintVersion();
  if (wantsHelp) return PrintText(help);
  if (!error.empty()) return UsageError(error);
  return -1;
}

// ---- build ------------------------------------------------------------------

static bool Unsigned(const std::string& text, uint64_t max, uint64_t& value) {
  // Accepts only ASCII digits: no sign, blank or empty text. At most 19 digits keeps value * 10 +
  // digit within 64 bits, since any 19-digit number is below 2^64. Leading zeros are read as
  // usual: "007" is 7.
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  // The caller's value is written even when this returns false, either for an out-of-range number
  // or partway through for a bad character.
  return value <= max;
}

// Seconds since 1970, or a UTC date "YYYY-MM-DD" with an optional time
// "THH:MM" or "THH:MM:SS" (a blank instead of the T is accepted too).
static bool ParseTime(const std::string& text, int64_t& seconds) {
  // A plain number up to 32 bits is tried first as seconds, so an all-digit text like "1234" is
  // always seconds and never a year.
  uint64_t value = 0;
  if (Unsigned(text, 0xFFFFFFFFull, value)) {
    seconds = static_cast<int64_t>(value);
    return true;
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  // %n records how many characters the date took, and it is not counted in sscanf's result, so 3
  // means year, month and day were all read.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) != 3) return false;
  std::string rest = text.substr(static_cast<size_t>(used));
  if (!rest.empty()) {
    int more = 0;
    // What follows the date must start with 'T' or a blank, then HH:MM with an optional :SS.
    // `more` holds the position after whichever %n was reached last. It plus one, for the 'T' or
    // blank, must equal the rest's length, so nothing may trail: with "T12:30", more is 5 and the
    // length is 6.
    if ((rest[0] != 'T' && rest[0] != ' ') ||
        std::sscanf(rest.c_str() + 1, "%2d:%2d%n:%2d%n", &hour, &minute, &more, &second, &more) < 2 ||
        static_cast<size_t>(more) + 1 != rest.size())
      return false;
  }
  // Years before 1970 are refused, so the result is not negative. Each field is checked only
  // against its own range, with days up to 31 in any month.
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
    return false;
  // No time zone is applied, so the date and time are taken as UTC.
  seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

// --codepage N, of build, test and extract (each with its own description).
static CommandOption CodepageOption(int& codepage, const char* help) {
  // The row keeps a reference to `codepage`, which must outlive the table; it lives in the
  // command's BuildOptions or UnpackOptions. Zero and 65001 are refused with their own messages. A
  // conversion of empty text with page N has to succeed, and its failure message is passed on.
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
            // The number is stored even when refused. ParseOptions then ends the command with the
            // usage error before the options are used.
            codepage = static_cast<int>(page);
            return error.empty();
          },
          help};
}

// A heading or a note between the option rows of a help text.
static CommandOption HelpNote(const char* text) { return CommandOption{nullptr, 0, nullptr, nullptr, text}; }

// Every row's lambda refers to `o` or `buttonsGiven`, so the table is valid only while they exist.
// BuildCommand keeps both on its stack while it parses; OptionsOf uses static ones.
static std::vector<CommandOption> BuildOptionTable(BuildOptions& o, bool& buttonsGiven) {
  // Switch rows that OR one bit into o.flags. Giving one twice does nothing more, and no row
  // clears a bit once set.
  auto flag = [&o](const char* name, uint32_t bit, const char* help) {
    return CommandOption{name, 0, nullptr,
                         [&o, bit](const std::string&, std::string&) {
                           o.flags |= bit;
                           return true;
                         },
                         help};
  };
  // Text rows store the value as given, empty included, then run `also` if there is one. --caption
  // uses it to set SFX_CUSTOM_CAPTION.
  auto text = [](const char* name, const char* value, std::string& field, const char* help,
                 std::function<void()> also = nullptr) {
    return CommandOption{name, 0, value,
                         [&field, also](const std::string& v, std::string&) {
                           field = v;
                           if (also) also();
                           return true;
                         },
                         help};
  };
  std::vector<CommandOption> table = {
      {"--output", 'o', "FILE",
       [&o](const std::string& v, std::string& error) {
         // "--output=" or -o "" is refused here. BuildCommand also refuses an empty output
         // afterwards, which covers -o not being given at all.
         if (v.empty()) error = "--output needs a file name";
         o.output = v;
         return !v.empty();
       },
       "the self-extractor to write (required); \"-\" writes\n"
       "to standard output when that is not a terminal"},
      {"--arch", 0, "32|64",
       [&o](const std::string& v, std::string& error) {
         // Only "32" and "64" are accepted; any other text stores 32 and reports the error.
         if (v != "32" && v != "64") error = "--arch takes 32 or 64, not " + Quoted(v);
         o.arch = v == "64" ? 64 : 32;
         return error.empty();
       },
       "built-in stub: 32-bit (default) or 64-bit; see\n"
       "\"Where it runs\" below"},
      {"--stub", 0, "FILE",
       [&o](const std::string& v, std::string&) {
         // The stub path is only stored here.
         o.stubFile = v;
         return true;
       },
       "use this stub executable instead of a built-in one"},
      HelpNote("\n  What the user sees:\n"),
      text("--default-folder", "DIR", o.texts.defaultFolder,
           "the proposed \"Unzip To Folder\" (at most 260 bytes);\n"
           "\".\" is the program's own folder; empty or absent:\n"
           "a temporary folder"),
      text("--caption", "TEXT", o.texts.caption, "caption of the start-up prompt (at most 64 bytes)",
           [&o] { o.flags |= SFX_CUSTOM_CAPTION; }),
      flag("--caption-as-title", SFX_CAPTION_AS_TITLE,
           "also the main window's title (\"Setup\" without\n"
           "--caption)"),
      text("--prompt", "TEXT", o.texts.startupPrompt,
           "a question shown before anything else (at most 513\n"
           "bytes)"),
      {"--prompt-buttons", 0, "ok|yesno|okcancel",
       [&o, &buttonsGiven](const std::string& v, std::string& error) {
         // Records that the option was given, so that BuildCommand can note it has no effect
         // without --prompt.
         buttonsGiven = true;
         // Both bits are cleared first, so the last --prompt-buttons given wins. ok is neither
         // bit, yesno is CHOICE, and okcancel is both bits.
         o.flags &= ~static_cast<uint32_t>(SFX_PROMPT_CHOICE | SFX_PROMPT_OKCANCEL);
         if (v == "yesno") {
           o.flags |= SFX_PROMPT_CHOICE;
         } else if (v == "okcancel") {
           o.flags |= SFX_PROMPT_CHOICE | SFX_PROMPT_OKCANCEL;
         } else if (v != "ok") {
           error = "--prompt-buttons takes ok, yesno or okcancel, not " + Quoted(v);
         }
         return error.empty();
       },
       "its buttons (default ok); No and Cancel end the\n"
       "program"},
      text("--info", "TEXT", o.texts.infoText,
           "the text that running the program with -info shows\n"
           "(at most 511 bytes)"),
      HelpNote("  The four texts together take at most 1256 bytes with a terminator each.\n"
               "  They are stored as given, in the Windows (ANSI) code page the users run,\n"
               "  unless --codepage converts them.\n"
               "\n"
               "  How it behaves:\n"),
      flag("--auto", SFX_AUTO_UNZIP,
           "unzip without waiting for the user (the program's\n"
           "/NOAUTO switch still stops this)"),
      flag("--overwrite", SFX_OVERWRITE,
           "overwrite existing files without asking (the\n"
           "check box starts checked)"),
      flag("--ask-password", SFX_ASK_PASSWORD,
           "ask for the password before unzipping; set\n"
           "automatically when the archive has encrypted entries"),
      HelpNote("\n  Integrity check of the program itself at start-up:\n"),
      flag("--crc-skips-headers", SFX_CRC_SKIPS_HEADERS,
           "leave the PE headers out of the check, so tools that\n"
           "change them later (checksum, signing) do not break it"),
      {"--no-stub-crc", 0, nullptr, [&o](const std::string&, std::string&) { return o.noStubCrc = true; },
       "no check of the program at all"},
      HelpNote("\n  Folder input:\n"),
      {"--level", 0, "0-9",
       [&o](const std::string& v, std::string& error) {
         // --level and -0 ... -9 write the same field, so whichever comes last on the line wins.
         uint64_t level = 0;
         if (!Unsigned(v, 9, level)) error = "--level takes 0 to 9, not " + Quoted(v);
         o.level = static_cast<int>(level);
         return error.empty();
       },
       "deflate level: 0 stores, 9 packs best (default)", "  -0 ... -9, --level N"},
      {"--threads", 0, "N",
       [&o](const std::string& v, std::string& error) {
         // Zero is refused separately because Unsigned accepts it.
         uint64_t threads = 0;
         if (!Unsigned(v, THREADS_MAX, threads) || threads == 0)
           error = "--threads takes 1 to " + std::to_string(THREADS_MAX) + ", not " + Quoted(v);
         o.threads = static_cast<int>(threads);
         return error.empty();
       },
       "deflate on N threads (default: the cores, at most 8);\n"
       "the output is the same for any N"},
      {"--mtime", 0, "TIME",
       [&o](const std::string& v, std::string& error) {
         // ParseTime writes straight into o.mtime.
         if (!ParseTime(v, o.mtime))
           error = "--mtime takes seconds since 1970 or YYYY-MM-DD[THH:MM[:SS]], not " + Quoted(v);
         return error.empty();
       },
       "every entry gets this time: seconds since 1970 or\n"
       "YYYY-MM-DD[THH:MM[:SS]] (UTC)"},
      CodepageOption(o.codepage,
                     "convert UTF-8 names and the texts to Windows code\n"
                     "page N (1252, 437, 932 ...); refuses what N lacks"),
      {"--follow-links", 0, nullptr, [&o](const std::string&, std::string&) { return o.followLinks = true; },
       "pack files that symbolic links outside the folder\n"
       "point to (refused otherwise)"},
      {"--exclude", 0, "PATTERN",
       [&o](const std::string& v, std::string& error) {
         if (v.empty()) error = "--exclude needs a pattern";
         o.exclude.push_back(v);
         return error.empty();
       },
       "leave out what PATTERN matches, as tar does: a\n"
       "shell pattern (* ? [..]) on the path inside the\n"
       "folder or any tail of it (\".git\", \"*.o\",\n"
       "\"docs/draft*\"); ending in \"/\": folders only;\n"
       "may be given more than once"},
      HelpNote("  Times are stored in UTC, so a build is the same in every time zone;\n"
               "  SOURCE_DATE_EPOCH (seconds since 1970) clamps later times to itself.\n"
               "\n"
               "  Spanned sets (docs/builder.md: putting a set on disks):\n"),
      {"--span", 0, "SIZE",
       [&o](const std::string& v, std::string& error) {
         // ParseSpanSize leaves its explanation in FailureText, which becomes the usage error.
         if (!ParseSpanSize(v, o.spanSize)) error = FailureText;
         return error.empty();
       },
       "spread the program over disks of SIZE bytes each\n"
       "(1440k, 1.44M = 1440k, 100M, or bytes): -o DIR/NAME.EXE\n"
       "writes DIR/NAME.disk1/, NAME.disk2/, ...; each disk\n"
       "must carry the label printed for it (PKBACK# 001...)"},
      {"--span-volumes", 0, "exe|zip",
       [&o](const std::string& v, std::string& error) {
         // A value other than exe or zip stores "exe" and reports the error. BuildCommand notes
         // "zip" when --span gave no size (spanSize 0).
         if (v != "exe" && v != "zip") error = "--span-volumes takes exe or zip, not " + Quoted(v);
         o.spanZipVolumes = v == "zip";
         return error.empty();
       },
       "exe (default): every disk holds NAME.EXE; zip: disk 1\n"
       "holds NAME.EXE and NAME.ZIP, later disks NAME.ZIP"},
      HelpNote("\n"),
      {"--quiet", 'q', nullptr, [&o](const std::string&, std::string&) { return o.quiet = true; },
       "no summary line, no progress"},
      {"--verbose", 'v', nullptr, [&o](const std::string&, std::string&) { return o.verbose = true; },
       "list the entries as they are written"},
      {"--progress", 0, nullptr, [](const std::string&, std::string&) { return ProgressLines = true; },
       "progress also when stderr is not a terminal (a CI\n"
       "log): a plain line every 5 s and one per step"},
  };
  // -0 ... -9: the --level row shows them.
  for (char digit = '0'; digit <= '9'; digit++) {
    // Nameless switches, so OptionRows skips them but FindLetter finds them. They can be bundled:
    // "-q9" applies q and then level 9, and "-19" ends with level 9.
    table.push_back({nullptr, digit, nullptr, [&o, digit](const std::string&, std::string&) {
                       // The digit's offset from '0' is the level, 0 to 9.
                       o.level = digit - '0';
                       return true;
                     }});
  }
  return table;
}

// build's help: its option rows come from the table.
static std::string BuildHelp(const std::vector<CommandOption>& table) {
  // The option rows are made from the same table ParseOptions reads, so the help and the parser
  // list the same options.
  return std::string(BUILD_HEAD) + OptionRows(table) + BUILD_TAIL + RUNNING;
}

// With --auto the packager means the run to need nobody: say which settings
// will still stop it for a person (an encrypted archive is noted when read).
static void NoteUnattendedStops(const BuildOptions& o) {
  // Only builds with --auto get these notes. Each one matches a stop that RUNNING lists: the
  // prompt, the password and an existing file.
  if (!(o.flags & SFX_AUTO_UNZIP)) return;
  if (!o.texts.startupPrompt.empty())
    Note("--auto: the start-up prompt (--prompt) is asked before the unattended run and waits for an answer");
  if (o.flags & SFX_ASK_PASSWORD) Note("--auto: --ask-password makes the unattended run wait for the password");
  if (!(o.flags & SFX_OVERWRITE))
    Note("--auto without --overwrite: a file that exists in the target folder stops the unattended run with a question");
}

static int BuildCommand(int argc, char** argv) {
  // `o` and `buttonsGiven` must live as long as `table`, because its rows write to them.
  BuildOptions o;
  bool buttonsGiven = false;
  std::vector<std::string> inputs;
  std::vector<CommandOption> table = BuildOptionTable(o, buttonsGiven);
  // Parsing starts at argv[2]; argv[1] is "build". The help text is built in advance because
  // ParseOptions may print it.
  int status = ParseOptions(argc, argv, 2, table, BuildHelp(table).c_str(), inputs);
  // 0 or 2 means ParseOptions printed help or the version, or reported a usage error; the command
  // ends with that status.
  if (status >= 0) return status;
  if (o.output.empty()) return UsageError("build needs -o OUT.exe");
  if (inputs.size() != 1) return UsageError("build takes exactly one INPUT (a ZIP archive or a folder)");
  o.input = inputs[0];
  struct stat st {};
  // With --exclude, the input must exist and be a folder. Otherwise this is a usage error before
  // anything is built.
  if (!o.exclude.empty() && !(stat(o.input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
    return UsageError("--exclude applies to folder input; " + o.input + " is not a folder");
  // These are notes, not errors: the build goes on.
  if (buttonsGiven && o.texts.startupPrompt.empty()) Note("--prompt-buttons has no effect without --prompt");
  if (o.spanZipVolumes && o.spanSize == 0) Note("--span-volumes has no effect without --span");
  NoteUnattendedStops(o);
  // BuildSelfExtractor leaves its reason in FailureText; exit status 1 means refused or failed.
  if (!BuildSelfExtractor(o)) {
    std::fprintf(stderr, "ombrex-sfx: error: %s\n", FailureText.c_str());
    return 1;
  }
  return 0;
}

// ---- inspect ----------------------------------------------------------------

static int InspectCommand(int argc, char** argv) {
  std::vector<std::string> files;
  // inspect has no options of its own, so its option rows are just the fixed -h and --version
  // lines.
  std::string help = INSPECT_HEAD + OptionRows({}) + "\nExit status: 0 intact, 1 damaged or not a self-extractor, 2 bad usage.\n";
  // With an empty table, every argument starting with '-' is refused except --help, -h, --version
  // and "--".
  int status = ParseOptions(argc, argv, 2, {}, help.c_str(), files);
  if (status >= 0) return status;
  if (files.size() != 1) return UsageError("inspect takes exactly one FILE.exe");
  // InspectSelfExtractor's result is returned as the exit status.
  return InspectSelfExtractor(files[0]);
}

// ---- test and extract -------------------------------------------------------

static const char TEST_HEAD[] =
    "Usage: ombrex-sfx test [--password PW] [--codepage N] FILE.exe\n"
    "\n"
    "Makes the program's start-up checks and decodes every entry with the\n"
    "program's own code, comparing its CRC-32, like unzip -t; nothing is\n"
    "written. At the first failure it names the entry.\n"
    "\n";
static const char TEST_TAIL[] =
    "\n"
    "Exit status: 0 every entry is intact, 1 a check or an entry failed, 2 bad\n"
    "usage.\n";

static const char EXTRACT_HEAD[] =
    "Usage: ombrex-sfx extract [-d DIR] [--overwrite] [--password PW] [--codepage N] FILE.exe\n"
    "\n"
    "Unpacks FILE.exe with the program's own code (start-up checks, names rule,\n"
    "decryption, inflate, CRC check, file times) into DIR, and nowhere else:\n"
    "symbolic links inside DIR are never followed, and a file replaces the name\n"
    "it lands on instead of writing through a link.\n"
    "\n";
static const char EXTRACT_TAIL[] =
    "\n"
    "Exit status: 0 every entry written, 1 a check or an entry failed or a file\n"
    "was left as it was, 2 bad usage.\n";

// test gets --password, --codepage and --quiet. extract adds -d, --overwrite and the letter-only
// -o in front of them.
static std::vector<CommandOption> UnpackOptionTable(UnpackOptions& o, bool extract) {
  std::vector<CommandOption> table;
  if (extract) {
    table.push_back({"--directory", 'd', "DIR",
                     [&o](const std::string& v, std::string&) {
                       o.folder = v;
                       return true;
                     },
                     "where to unpack (default: the current folder;\n"
                     "made when missing)"});
    table.push_back({"--overwrite", 0, nullptr, [&o](const std::string&, std::string&) { return o.overwrite = true; },
                     "replace files that exist; without it they are\n"
                     "left as they are and named (exit status 1); -o,\n"
                     "the old spelling, still works with a note (-o is\n"
                     "the output everywhere else)"});
    // The first spelling, as unzip has it; elsewhere -o names the output.
    table.push_back({nullptr, 'o', nullptr, [&o](const std::string&, std::string&) {
                       // The note is printed each time -o is given. As a nameless row, -o gets no
                       // help row; --overwrite's description mentions it instead.
                       Note("extract -o is the old spelling of --overwrite (-o names the output in build)");
                       return o.overwrite = true;
                     }});
  }
  table.push_back({"--password", 0, "PW",
                   [&o](const std::string& v, std::string&) {
                     o.password = v;
                     // hasPassword tells "--password=" (an empty password) apart from no password
                     // at all.
                     return o.hasPassword = true;
                   },
                   "the password of encrypted entries"});
  // test and extract share the same option with different descriptions.
  table.push_back(CodepageOption(o.codepage, extract ? "the Windows code page of the users (default\n"
                                                       "1252): names are written as a Windows of that\n"
                                                       "code page shows them, in UTF-8"
                                                     : "the Windows code page of the users (default 1252)"));
  table.push_back({"--quiet", 'q', nullptr, [&o](const std::string&, std::string&) { return o.quiet = true; },
                   "no summary line"});
  return table;
}

static int UnpackCommand(int argc, char** argv, bool extract) {
  UnpackOptions o;
  std::vector<std::string> files;
  std::vector<CommandOption> table = UnpackOptionTable(o, extract);
  // The help text is built before parsing because ParseOptions prints it on --help.
  std::string help = extract ? EXTRACT_HEAD + OptionRows(table) + EXTRACT_TAIL : TEST_HEAD + OptionRows(table) + TEST_TAIL;
  int status = ParseOptions(argc, argv, 2, table, help.c_str(), files);
  if (status >= 0) return status;
  // argv[1] is "test" or "extract" here, so the message names the command the user typed.
  if (files.size() != 1) return UsageError(std::string(argv[1]) + " takes exactly one FILE.exe");
  o.file = files[0];
  // The unpack function's result is the exit status.
  return extract ? ExtractSelfExtractor(o) : TestSelfExtractor(o);
}

static int TestCommand(int argc, char** argv) { return UnpackCommand(argc, argv, false); }
static int ExtractCommand(int argc, char** argv) { return UnpackCommand(argc, argv, true); }

// ---- the commands -----------------------------------------------------------

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
};
// RunCommandLine matches these names exactly. NoCommand's suggestions take the first row that
// fits, so the order decides between commands.
static const Command COMMANDS[] = {
    {"build", BuildCommand},
    {"inspect", InspectCommand},
    {"test", TestCommand},
    {"extract", ExtractCommand},
};

// A command's options, for suggestions only: the values they would set go
// to storage no command reads.
static std::vector<CommandOption> OptionsOf(const std::string& command) {
  // Static storage, so the tables returned still refer to live objects after this returns. Nothing
  // reads what they set. inspect and unknown names get an empty table.
  static BuildOptions build;
  static UnpackOptions unpack;
  static bool buttons;
  if (command == "build") return BuildOptionTable(build, buttons);
  if (command == "test" || command == "extract") return UnpackOptionTable(unpack, command == "extract");
  return {};
}

// True when the table has this option: a long name up to any '=', or the first letter after a
// single '-'. A bare "-" is never an option.
static bool Knows(const std::vector<CommandOption>& options, const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  if (arg[1] == '-') return FindLong(options, arg.substr(0, arg.find('='))) != nullptr;
  return FindLetter(options, arg[1]) != nullptr;
}

// An argument as a shell reads it back.
static std::string ShellWord(const std::string& arg) {
  // Words made only of the listed characters stand bare. Anything else, including an empty
  // argument, is put in single quotes with each ' written as '\'': it's becomes 'it'\''s'.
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
  // This is reached when argv[1] is absent or names no command, and it is not "help".
  std::string first = argc > 1 ? argv[1] : "";
  // An empty first argument ("") is handled the same way as no argument at all.
  if (first.empty()) return UsageError("no command given (build, inspect, test or extract)");
  std::string rest;
  // Every argument from argv[1] on, each quoted and with a leading blank, so it can follow a
  // suggested command unchanged.
  for (int i = 1; i < argc; i++) rest += std::string(" ") + ShellWord(argv[i]);
  // For an option, the first command whose table knows it is suggested. "-d" leads to extract, and
  // "--password" to test, because test comes first. inspect's empty table never matches.
  if (first[0] == '-') {
    for (const Command& c : COMMANDS) {
      if (!Knows(OptionsOf(c.name), first)) continue;
      CommandName = c.name;
      return UsageError("no command given: did you mean 'ombrex-sfx " + std::string(c.name) + rest + "'?");
    }
    return UsageError("unknown option " + Quoted(first.substr(0, first.find('='))) +
                      " and no command given (build, inspect, test or extract)");
  }
  // A misspelt command within 2 edits of a command name gets the first such command: "tset" and
  // "text" both lead to test.
  for (const Command& c : COMMANDS) {
    if (EditDistance(first, c.name) > 2) continue;
    CommandName = c.name;
    return UsageError("unknown command " + Quoted(first) + ": did you mean '" + c.name + "'?");
  }
  struct stat st {};
  // Any existing path, file or folder, is taken as a build input. The suggestion adds -o OUT.exe
  // in front of the arguments as typed.
  if (stat(first.c_str(), &st) == 0) {
    CommandName = "build";
    return UsageError("unknown command " + Quoted(first) + ": to make a self-extractor of it, 'ombrex-sfx build -o OUT.exe" +
                      rest + "'");
  }
  return UsageError("unknown command " + Quoted(first) + " (commands: build, inspect, test, extract)");
}

// The overview: the commands, then build's options.
static std::string Usage() { return COMMANDS_USAGE + OptionRows(OptionsOf("build")) + BUILD_TAIL + RUNNING; }

int RunCommandLine(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  for (const Command& c : COMMANDS) {
    if (command == c.name) {
      // CommandName is set before the command runs, so its usage errors point to its own help.
      CommandName = c.name;
      return c.run(argc, argv);
    }
  }
  // "help" as the command prints the same overview as --help.
  if (command == "help") return PrintText(Usage());
  // Without a command only --help and --version mean anything; --version
  // wins, as it does after a command.
  bool help = false, version = false;
  // Scanning stops at "--". "--help" and "--version" must match exactly here, unlike after a
  // command, where "--help=x" also counts.
  for (int i = 1; i < argc && std::string(argv[i]) != "--"; i++) {
    std::string arg = argv[i];
    help = help || arg == "--help" || arg == "-h";
    version = version || arg == "--version";
  }
  // --version beats --help here as it does in ParseOptions. Anything else goes to NoCommand's
  // suggestions.
  if (version) return PrintVersion();
  if (help) return PrintText(Usage());
  return NoCommand(argc, argv);
}
