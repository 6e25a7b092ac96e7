// The command line: "build", "inspect", --help and --version.
#include <cstring>

#include "builder.h"
#include "container/container.h"

#ifndef OMBREX_VERSION
// The version that --version prints when the build does not define OMBREX_VERSION.
#define OMBREX_VERSION "0.0.0"
#endif

// Printed to standard output with exit status 0. This happens for --help, -h or help as the first
// argument, and for -h or --help anywhere among build's arguments.
static const char USAGE[] =
    "Usage: ombrex-sfx build [OPTIONS] -o OUT.exe INPUT\n"
    "       ombrex-sfx inspect FILE.exe\n"
    "       ombrex-sfx --help | --version\n"
    "\n"
    "build   makes a self-extracting Windows program from INPUT, a ZIP archive\n"
    "        (any common ZIP tool's) or a folder, which is zipped first.\n"
    "inspect shows a self-extractor's settings and checks that it is whole;\n"
    "        exit status 1 when it is damaged.\n"
    "\n"
    "Build options:\n"
    "  -o, --output FILE        the self-extractor to write (required)\n"
    "      --arch 32|64         built-in stub: 32-bit (default; runs on every\n"
    "                           Windows from 95 on) or 64-bit (x86_64 only)\n"
    "      --stub FILE          use this stub executable instead of a built-in one\n"
    "\n"
    "  What the user sees:\n"
    "      --default-folder DIR the proposed \"Unzip To Folder\" (at most 260 bytes);\n"
    "                           \".\" is the program's own folder; empty or absent:\n"
    "                           a temporary folder\n"
    "      --caption TEXT       caption of the start-up prompt (at most 64 bytes)\n"
    "      --caption-as-title   also the main window's title (\"Setup\" without\n"
    "                           --caption)\n"
    "      --prompt TEXT        a question shown before anything else (at most 513\n"
    "                           bytes)\n"
    "      --prompt-buttons B   its buttons: ok (default), yesno or okcancel; No and\n"
    "                           Cancel end the program\n"
    "      --info TEXT          the text that running the program with -info shows\n"
    "                           (at most 511 bytes)\n"
    "  The four texts together take at most 1256 bytes with a terminator each.\n"
    "  They are stored as given, in the Windows (ANSI) code page the users run.\n"
    "\n"
    "  How it behaves:\n"
    "      --auto               unzip without waiting for the user (the program's\n"
    "                           /NOAUTO switch still stops this)\n"
    "      --overwrite          overwrite existing files without asking (the\n"
    "                           check box starts checked)\n"
    "      --ask-password       ask for the password before unzipping; set\n"
    "                           automatically when the archive has encrypted entries\n"
    "\n"
    "  Integrity check of the program itself at start-up:\n"
    "      --crc-skips-headers  leave the PE headers out of the check, so tools that\n"
    "                           change them later (checksum, signing) do not break it\n"
    "      --no-stub-crc        no check of the program at all\n"
    "\n"
    "  -q, --quiet              no summary line\n"
    "  -h, --help               this text\n"
    "      --version            the version\n"
    "\n"
    "Entries the self-extractor cannot read are refused with the entry's name:\n"
    "methods other than stored and deflated, ZIP64, names over 200 bytes, and\n"
    "names that would land outside the target folder or name a Windows device.\n"
    "Streamed entries (data descriptors) are rewritten so it can read them.\n"
    "\n"
    "Exit status: 0 success, 1 refused or failed (nothing written), 2 bad usage.\n";

// Prints the message and a pointer to --help on standard error. It returns 2, the bad-usage exit
// status, so callers can return its value directly.
static int Usage(const std::string& message) {
  std::fprintf(stderr, "ombrex-sfx: %s\nTry 'ombrex-sfx --help'.\n", message.c_str());
  return 2;
}

// Options that take no value and set one flag.
struct FlagOption {
  const char* name;
  uint32_t flag;
};
// Each name here is matched only in its bare form. Build skips the match when the argument came as
// --name=value, so "--auto=1" falls through and is refused as unknown.
static const FlagOption FLAG_OPTIONS[] = {
    {"--auto", SFX_AUTO_UNZIP},
    {"--overwrite", SFX_OVERWRITE},
    {"--caption-as-title", SFX_CAPTION_AS_TITLE},
    {"--ask-password", SFX_ASK_PASSWORD},
    {"--crc-skips-headers", SFX_CRC_SKIPS_HEADERS},
};

// Stores the message and returns false, so a caller can refuse with a single return statement.
static bool Refuse(std::string& error, const std::string& message) {
  error = message;
  return false;
}

// Applies one option that takes a value; false with a message otherwise.
static bool ValueOption(const std::string& name, const std::string& value, BuildOptions& o, std::string& error) {
  // Build calls this only for names TakesValue accepts. A repeated option overwrites the earlier
  // value, but the flag that --caption sets stays set.
  if (name == "-o" || name == "--output") {
    o.output = value;
  } else if (name == "--stub") {
    o.stubFile = value;
  } else if (name == "--default-folder") {
    o.texts.defaultFolder = value;
  } else if (name == "--caption") {
    o.texts.caption = value;
    // The custom-caption flag is set even when the caption given is empty.
    o.flags |= SFX_CUSTOM_CAPTION;
  } else if (name == "--prompt") {
    o.texts.startupPrompt = value;
  } else if (name == "--info") {
    o.texts.infoText = value;
  } else if (name == "--arch") {
    if (value != "32" && value != "64") return Refuse(error, "--arch takes 32 or 64, not " + Quoted(value));
    o.arch = value == "32" ? 32 : 64;
  } else if (name == "--prompt-buttons") {
    // Both prompt bits are cleared first, so the last --prompt-buttons wins. For example, "yesno"
    // followed by "ok" leaves neither bit set.
    o.flags &= ~static_cast<uint32_t>(SFX_PROMPT_CHOICE | SFX_PROMPT_OKCANCEL);
    if (value == "yesno") {
      o.flags |= SFX_PROMPT_CHOICE;
    } else if (value == "okcancel") {
      // okcancel is the choice bit plus the OKCANCEL bit, while yesno is the choice bit alone.
      o.flags |= SFX_PROMPT_CHOICE | SFX_PROMPT_OKCANCEL;
    } else if (value != "ok") {
      return Refuse(error, "--prompt-buttons takes ok, yesno or okcancel, not " + Quoted(value));
    }
  } else {
    return Refuse(error, "unknown option " + Quoted(name));
  }
  return true;
}

// Must name the same options ValueOption handles. A name missing here never reaches ValueOption,
// and a name here that ValueOption lacks is refused as unknown.
static bool TakesValue(const std::string& name) {
  static const char* names[] = {"-o", "--output", "--stub", "--default-folder", "--caption",
                                "--prompt", "--info", "--arch", "--prompt-buttons"};
  for (const char* n : names) {
    if (name == n) return true;
  }
  return false;
}

// Parsing starts at argv[2], since argv[1] is "build". Options and inputs may come in any order,
// and after "--" every argument is an input, even one starting with a dash.
static int Build(int argc, char** argv) {
  BuildOptions o;
  std::vector<std::string> inputs;
  bool buttonsGiven = false;
  for (int i = 2; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--") {
      for (i++; i < argc; i++) inputs.push_back(argv[i]);
      break;
    }
    // A lone "-" is shorter than two characters, so it counts as an input, not an option.
    if (arg.size() < 2 || arg[0] != '-') {
      inputs.push_back(arg);
      continue;
    }
    std::string name = arg, value;
    size_t eq = arg.find('=');
    // Only long options take "=value". "-o=x" keeps the whole argument as its name and is refused
    // as unknown. "--output=a=b" is split at the first '=', so the value is "a=b".
    bool inlineValue = arg.compare(0, 2, "--") == 0 && eq != std::string::npos;
    if (inlineValue) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    bool flagged = false;
    for (const FlagOption& f : FLAG_OPTIONS) {
      if (name == f.name && !inlineValue) {
        o.flags |= f.flag;
        flagged = true;
      }
    }
    if (flagged) continue;
    if (name == "--no-stub-crc" && !inlineValue) {
      o.noStubCrc = true;
    } else if ((name == "-q" || name == "--quiet") && !inlineValue) {
      o.quiet = true;
    } else if (name == "-h" || name == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    } else if (TakesValue(name)) {
      if (!inlineValue) {
        // A separate value takes the next argument whatever it looks like, so "-o --auto" names
        // the output "--auto".
        if (i + 1 >= argc) return Usage("option " + name + " needs a value");
        value = argv[++i];
      }
      std::string error;
      if (!ValueOption(name, value, o, error)) return Usage(error);
      // Remembers that --prompt-buttons appeared, so a note can be given after parsing if no
      // prompt was set.
      buttonsGiven = buttonsGiven || name == "--prompt-buttons";
    } else {
      return Usage("unknown option " + Quoted(arg));
    }
  }
  if (o.output.empty()) return Usage("build needs -o OUT.exe");
  // Both zero inputs and two or more are usage errors, checked only after the -o check.
  if (inputs.size() != 1) return Usage("build takes exactly one INPUT (a ZIP archive or a folder)");
  o.input = inputs[0];
  if (buttonsGiven && o.texts.startupPrompt.empty())
    Note("--prompt-buttons has no effect without --prompt");
  // On failure the reason comes from FailureText, and the exit status is 1.
  if (!BuildSelfExtractor(o)) {
    std::fprintf(stderr, "ombrex-sfx: error: %s\n", FailureText.c_str());
    return 1;
  }
  return 0;
}

int RunCommandLine(int argc, char** argv) {
  // With no arguments the command is empty and is reported as "no command given".
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("ombrex-sfx %s\n", OMBREX_VERSION);
    return 0;
  }
  if (command == "build") return Build(argc, argv);
  if (command == "inspect") {
    // inspect takes exactly one file and no options, and its exit status is
    // InspectSelfExtractor's.
    if (argc != 3) return Usage("inspect takes exactly one FILE.exe");
    return InspectSelfExtractor(argv[2]);
  }
  if (command.empty()) return Usage("no command given");
  return Usage("unknown command " + Quoted(command));
}
