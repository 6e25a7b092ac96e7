// The build command: its table of options, its help, and the notes on
// options that do not go together.
#include <sys/stat.h>

#include <cstdio>

#include "build/build.h"
#include "cli/cli.h"
#include "container/container.h"
#include "folder/folder.h"
#include "span/span.h"

// Opens the build command's help, ahead of the option rows, BUILD_TAIL and RUNNING.
static const char BUILD_INTRO[] =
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
    "  included, unless built with --exit-codes (below).\n"
    "What stops an unattended run (/AUTO or --auto) with a window that waits\n"
    "for a person:\n"
    "  - a start-up prompt (--prompt): it is asked before anything else;\n"
    "  - a password (--ask-password, or encrypted entries);\n"
    "  - a file that exists in the folder, without --overwrite: the program\n"
    "    asks whether to replace it;\n"
    "  - an error box: a damaged or incomplete file, a folder or file that\n"
    "    cannot be written, a disk that is full.\n"
    "A build with --auto names the first three in a note.\n"
    "Built with --exit-codes, the program ends with a code per outcome, and an\n"
    "unattended run never waits: a prompt with a choice is declined, there is\n"
    "no password, an existing file is kept (replaced with --overwrite), a\n"
    "missing disk ends the run, and an error ends it without its box:\n"
    "  0 every file written          4 aborted by the user, or closed before\n"
    "  1 existing files were kept       unzipping\n"
    "  2 the program is damaged or   5 the start-up prompt was declined\n"
    "    incomplete                  6 no password, or a wrong one\n"
    "  3 an entry failed its CRC or  7 a disk of a spanned set is missing\n"
    "    could not be written\n";

// Seconds since 1970, or a UTC date "YYYY-MM-DD" with an optional time
// "THH:MM" or "THH:MM:SS" (a blank instead of the T is accepted too).
static bool ParseTime(const std::string& text, int64_t& seconds) {
  uint64_t value = 0;
  // A plain number up to 2^32-1 is taken as seconds since 1970. Anything else must parse as a
  // date.
  if (Unsigned(text, 0xFFFFFFFFull, value)) {
    seconds = static_cast<int64_t>(value);
    return true;
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  // %n stores how many characters were read, so a "YYYY-MM-DD" start gives used 10, and rest holds
  // whatever follows it.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) != 3) return false;
  std::string rest = text.substr(static_cast<size_t>(used));
  if (!rest.empty()) {
    int more = 0;
    // %n appears after the minutes and again after the seconds, so more ends as the offset past
    // the last field read. With rest "T12:30", more is 5, and adding 1 for the T gives rest's
    // length of 6. Any trailing text makes the lengths differ, and the input is refused. A return
    // below 2 means the hour or the minute is missing.
    if ((rest[0] != 'T' && rest[0] != ' ') ||
        std::sscanf(rest.c_str() + 1, "%2d:%2d%n:%2d%n", &hour, &minute, &more, &second, &more) < 2 ||
        static_cast<size_t>(more) + 1 != rest.size())
      return false;
  }
  // Each field is checked only against its own range. Years before 1970 are refused, so the result
  // is never before the epoch.
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
    return false;
  // Whole days times 86400, plus the time of day in UTC. A time of T01:02:03 adds 3723 seconds.
  seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

// Each handler writes into o and buttonsGiven by reference, so both must outlive the returned
// table. BuildCommand keeps them on its stack, and BuildOptionRows keeps them in statics.
static std::vector<CommandOption> BuildOptionTable(BuildOptions& o, bool& buttonsGiven) {
  // A flag row takes no value and only sets its bit in o.flags. Giving it twice changes nothing,
  // and no flag row clears a bit.
  auto flag = [&o](const char* name, uint32_t bit, const char* help) {
    return CommandOption{name, 0, nullptr,
                         [&o, bit](const std::string&, std::string&) {
                           o.flags |= bit;
                           return true;
                         },
                         help};
  };
  // A text row stores its value as given, replacing any earlier value. The optional also callback
  // runs after the value is stored; --caption uses it to set SFX_CUSTOM_CAPTION as well.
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
  // Each row gives the long name, the short letter (0 for none), the value placeholder (nullptr
  // for a row that takes no value), the handler and the help. A handler refuses a value by
  // returning false, usually with error set.
  std::vector<CommandOption> table = {
      {"--output", 'o', "FILE",
       [&o](const std::string& v, std::string& error) {
         // An empty name is stored anyway, but the false return refuses the option, so
         // BuildCommand never builds with it.
         if (v.empty()) error = "--output needs a file name";
         o.output = v;
         return !v.empty();
       },
       "the self-extractor to write (required); \"-\" writes\n"
       "to standard output when that is not a terminal"},
      {"--arch", 0, "32|64",
       [&o](const std::string& v, std::string& error) {
         if (v != "32" && v != "64") error = "--arch takes 32 or 64, not " + Quoted(v);
         // Any value other than "64" stores 32, including a refused one. The error string decides
         // whether the option is accepted.
         o.arch = v == "64" ? 64 : 32;
         return error.empty();
       },
       "built-in stub: 32-bit (default) or 64-bit; see\n"
       "\"Where it runs\" below"},
      {"--stub", 0, "FILE",
       [&o](const std::string& v, std::string&) {
         o.stubFile = v;
         return true;
       },
       "use this stub executable instead of a built-in one"},
      HelpNote("\n  What the user sees:\n"),
      text("--default-folder", "DIR", o.texts.defaultFolder,
           "the proposed \"Unzip To Folder\" (at most 260 bytes);\n"
           "\".\" is the program's own folder; empty or absent:\n"
           "a temporary folder; %NAME% is the user's variable\n"
           "(%ProgramFiles%\\App, %LOCALAPPDATA%\\App)"),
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
         // Recorded so that BuildCommand can note when buttons were chosen without a --prompt to
         // show them.
         buttonsGiven = true;
         // Both button bits are cleared first, so the last --prompt-buttons given decides. For
         // example, yesno followed by ok leaves neither bit set.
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
      flag("--exit-codes", SFX_EXIT_CODES,
           "an exit code per outcome (0 all written, 1 files\n"
           "kept, 2 damaged, 3 an entry failed, 4 aborted, 5\n"
           "prompt declined, 6 password, 7 disk missing), and\n"
           "an unattended run never waits: each question takes\n"
           "its safe answer, an error ends the run"),
      flag("--ask-password", SFX_ASK_PASSWORD,
           "ask for the password before unzipping; set\n"
           "automatically when the archive has encrypted entries"),
      HelpNote("\n  What Windows shows and asks of the program:\n"),
      {"--elevation", 0, "LEVEL",
       [&o](const std::string& v, std::string& error) {
         // The value is stored before it is checked. It is accepted only if it equals one of the
         // EXECUTION_LEVELS entries exactly.
         o.elevation = v;
         for (const char* level : EXECUTION_LEVELS)
           if (v == level) return true;
         error = "--elevation takes asInvoker, highestAvailable or requireAdministrator, not " + Quoted(v);
         return false;
       },
       "the manifest's execution level: asInvoker (default:\n"
       "the user's rights, no question), highestAvailable,\n"
       "or requireAdministrator (Windows asks for an admin)"},
      {"--version-info", 0, "KEY=VALUE",
       [&o](const std::string& v, std::string& error) {
         VersionField field;
         // ParseVersionField reports through FailureText. The field is pushed even on failure, but
         // the false return refuses the option.
         if (!ParseVersionField(v, field)) error = FailureText;
         o.versionInfo.push_back(field);
         return error.empty();
       },
       "a field of the version resource that Explorer shows;\n"
       "KEY: ProductName, ProductVersion, FileVersion,\n"
       "CompanyName, FileDescription, LegalCopyright,\n"
       "OriginalFilename; may be given more than once"},
      {"--icon", 0, "FILE.ico",
       [&o](const std::string& v, std::string&) {
         o.iconFile = v;
         return true;
       },
       "the program's icon, every size the file holds, in\n"
       "place of the built-in one"},
      HelpNote("\n  Integrity check of the program itself at start-up:\n"),
      {"--strict-crc", 0, nullptr, [&o](const std::string&, std::string&) { return o.strictCrc = true; },
       "the check covers the PE headers too; a file signed\n"
       "after the build then reports itself corrupt (the\n"
       "default leaves the headers out, which signing changes)"},
      flag("--crc-skips-headers", SFX_CRC_SKIPS_HEADERS,
           "leave the PE headers out of the check (the default)"),
      {"--no-stub-crc", 0, nullptr, [&o](const std::string&, std::string&) { return o.noStubCrc = true; },
       "no check of the program at all"},
      HelpNote("\n  Signing (Authenticode, by osslsigncode, after the build's check):\n"),
      text("--sign", "FILE.p12", o.sign.pkcs12, "sign with the key and certificate of this PKCS#12 file"),
      text("--sign-cert", "FILE", o.sign.certificate, "or: the certificate (PEM or DER), with --sign-key"),
      text("--sign-key", "FILE", o.sign.key, "the private key of --sign-cert"),
      text("--sign-password-file", "FILE", o.sign.passwordFile, "the key's password, read from FILE"),
      text("--sign-password-env", "NAME", o.sign.passwordVariable,
           "the key's password, from environment variable NAME"),
      text("--sign-timestamp", "URL", o.sign.timestampUrl,
           "a time-stamp server (RFC 3161), so the signature\n"
           "stays valid after the certificate expires"),
      text("--sign-description", "TEXT", o.sign.description, "the description Windows shows when it asks"),
      text("--sign-url", "URL", o.sign.url, "the web address shown with the description"),
      HelpNote("\n  Folder input:\n"),
      {"--level", 0, "0-12",
       [&o](const std::string& v, std::string& error) {
         uint64_t level = 0;
         // Unsigned refuses anything above LEVEL_MAX, and the same value then shows in the error
         // text.
         if (!Unsigned(v, LEVEL_MAX, level))
           error = "--level takes 0 to " + std::to_string(LEVEL_MAX) + ", not " + Quoted(v);
         o.level = static_cast<int>(level);
         return error.empty();
       },
       "deflate level: 0 stores, 1 is fastest, 12 packs\n"
       "best (default; about zip -9's time on two cores)",
       "  -0 ... -9, --level N"},
      {"--threads", 0, "N",
       [&o](const std::string& v, std::string& error) {
         uint64_t threads = 0;
         // 0 is refused separately, since Unsigned accepts it.
         if (!Unsigned(v, THREADS_MAX, threads) || threads == 0)
           error = "--threads takes 1 to " + std::to_string(THREADS_MAX) + ", not " + Quoted(v);
         o.threads = static_cast<int>(threads);
         return error.empty();
       },
       "deflate on N threads (default: the cores, at most 8);\n"
       "the output is the same for any N"},
      {"--mtime", 0, "TIME",
       [&o](const std::string& v, std::string& error) {
         // ParseTime leaves o.mtime as it was when it fails.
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
         // An empty pattern is refused, since it would carry nothing to match.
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
               "  ZIP input (entries in other methods are always deflated anew):\n"),
      {"--recompress", 0, nullptr, [&o](const std::string&, std::string&) { return o.recompress = true; },
       "deflate the archive's deflated entries again at\n"
       "--level, keeping each one that comes out smaller"},
      {"--password", 0, "PW",
       [&o](const std::string& v, std::string&) {
         // hasPassword tells an empty password that was given apart from no password at all.
         o.password = v;
         return o.hasPassword = true;
       },
       "the password of entries that must be decoded\n"
       "(WinZip AES, or other methods encrypted)"},
      {"--password-file", 0, "FILE",
       [&o](const std::string& v, std::string& error) {
         Bytes text;
         // On a read failure, the error text comes from ReadWholeFile's FailureText.
         if (!ReadWholeFile(v, text)) error = FailureText;
         o.password.assign(text.begin(), text.end());
         // The first line, without its line end.
         o.password = o.password.substr(0, o.password.find_first_of("\r\n"));
         // Because of the && short circuit, hasPassword is set only when the file was read.
         return error.empty() && (o.hasPassword = true);
       },
       "the same, read from the first line of FILE"},
      {"--decrypt", 0, nullptr, [&o](const std::string&, std::string&) { return o.decrypt = true; },
       "let such entries come out unencrypted: the\n"
       "self-extractor reads traditional encryption only,\n"
       "which ombrex-sfx does not write"},
      HelpNote("\n"
               "  Spanned sets (docs/builder.md: putting a set on disks):\n"),
      {"--span", 0, "SIZE",
       [&o](const std::string& v, std::string& error) {
         // ParseSpanSize reports through FailureText.
         if (!ParseSpanSize(v, o.spanSize)) error = FailureText;
         return error.empty();
       },
       "spread the program over disks of SIZE bytes each\n"
       "(1440k, 1.44M = 1440k, 100M, or bytes): -o DIR/NAME.EXE\n"
       "writes DIR/NAME.disk1/, NAME.disk2/, ...; each disk\n"
       "must carry the label printed for it (PKBACK# 001...)"},
      {"--span-volumes", 0, "exe|zip",
       [&o](const std::string& v, std::string& error) {
         if (v != "exe" && v != "zip") error = "--span-volumes takes exe or zip, not " + Quoted(v);
         // Only "zip" turns on zip volumes. Any other accepted value means exe.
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
    // These rows have no long name and no help of their own. -5, for example, sets the level to 5,
    // and the --level row's extra text is where help shows them.
    table.push_back({nullptr, digit, nullptr, [&o, digit](const std::string&, std::string&) {
                       o.level = digit - '0';
                       return true;
                     }});
  }
  return table;
}

// The help runs in this order: the option rows, then "Where it runs" and the other tail notes,
// then the text on running the self-extractor.
std::string BuildHelpBody(const std::vector<CommandOption>& table) { return OptionRows(table) + BUILD_TAIL + RUNNING; }

// The table alone, for suggestions and the overview: the values it would set
// go to storage no command reads.
std::vector<CommandOption> BuildOptionRows() {
  // Statics keep alive the storage that the handlers hold references to, after this function
  // returns.
  static BuildOptions unused;
  static bool buttons;
  return BuildOptionTable(unused, buttons);
}

// With --auto the packager means the run to need nobody: say which settings
// will still stop it for a person (an encrypted archive is noted when read).
static void NoteUnattendedStops(const BuildOptions& o) {
  // Without --auto, nothing is said.
  if (!(o.flags & SFX_AUTO_UNZIP)) return;
  // With --exit-codes the unattended run never waits, so these notes give the exit code it ends
  // with. The return skips the notes about waiting.
  if (o.flags & SFX_EXIT_CODES) {
    // Under --exit-codes a plain ok prompt is not noted; only a prompt with a choice, yesno or
    // okcancel, is declined.
    if (!o.texts.startupPrompt.empty() && (o.flags & SFX_PROMPT_CHOICE))
      Note("--auto --exit-codes: the unattended run declines the start-up prompt (--prompt) and ends with exit code 5");
    if (o.flags & SFX_ASK_PASSWORD)
      Note("--auto --exit-codes: the unattended run has no password and ends with exit code 6 at an encrypted entry");
    if (!(o.flags & SFX_OVERWRITE))
      Note("--auto --exit-codes without --overwrite: a file that exists in the target folder is kept, and the run "
           "ends with exit code 1");
    return;
  }
  // Without --exit-codes, any start-up prompt waits, an ok-only one included.
  if (!o.texts.startupPrompt.empty())
    Note("--auto: the start-up prompt (--prompt) is asked before the unattended run and waits for an answer");
  if (o.flags & SFX_ASK_PASSWORD) Note("--auto: --ask-password makes the unattended run wait for the password");
  if (!(o.flags & SFX_OVERWRITE))
    Note("--auto without --overwrite: a file that exists in the target folder stops the unattended run with a question");
}

int BuildCommand(int argc, char** argv) {
  BuildOptions o;
  bool buttonsGiven = false;
  std::vector<std::string> inputs;
  std::vector<CommandOption> table = BuildOptionTable(o, buttonsGiven);
  // A negative status means parsing went through and the build should go on. Any other value, as
  // after help or a bad option, is the exit status to return.
  int status = ParseOptions(argc, argv, 2, table, (HelpHead(BUILD_INTRO) + BuildHelpBody(table)).c_str(), inputs);
  if (status >= 0) return status;
  if (o.output.empty()) return UsageError("build needs -o OUT.exe");
  // Exactly one input is allowed. Zero inputs and two or more get the same usage error.
  if (inputs.size() != 1) return UsageError("build takes exactly one INPUT (a ZIP archive or a folder)");
  o.input = inputs[0];
  // st is zero-filled, and the same stat call is made again for the next check.
  struct stat st {};
  // A path that cannot be stat'd counts as not a folder, so --exclude with a missing input is a
  // usage error.
  if (!o.exclude.empty() && !(stat(o.input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
    return UsageError("--exclude applies to folder input; " + o.input + " is not a folder");
  // These options only draw a note on a folder; the build still goes on.
  if ((o.recompress || o.hasPassword || o.decrypt) && stat(o.input.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    Note("--recompress, --password and --decrypt apply to ZIP input; they have no effect on a folder");
  if (buttonsGiven && o.texts.startupPrompt.empty()) Note("--prompt-buttons has no effect without --prompt");
  if (o.spanZipVolumes && o.spanSize == 0) Note("--span-volumes has no effect without --span");
  // --strict-crc puts the headers into the check and the flag leaves them out, so giving both is
  // refused rather than letting one win.
  if (o.strictCrc && (o.flags & SFX_CRC_SKIPS_HEADERS))
    return UsageError("--strict-crc and --crc-skips-headers ask for opposite checks; give one");
  if (o.strictCrc && o.noStubCrc) Note("--strict-crc has no effect with --no-stub-crc");
  // When o.sign.wanted() is false, any other signing option is refused. Otherwise the later
  // branches require exactly one key source, a PKCS#12 file or a cert-and-key pair, and at most
  // one password source.
  if (!o.sign.wanted()) {
    const BuildOptions::Signing& s = o.sign;
    if (!s.passwordFile.empty() || !s.passwordVariable.empty() || !s.timestampUrl.empty() || !s.description.empty() ||
        !s.url.empty())
      return UsageError("the --sign-... options need --sign FILE.p12, or --sign-cert and --sign-key");
  } else if (!o.sign.pkcs12.empty() && (!o.sign.certificate.empty() || !o.sign.key.empty())) {
    // A PKCS#12 file with either half of the cert-and-key pair is refused, even when only one half
    // is given.
    return UsageError("--sign takes a PKCS#12 file; --sign-cert and --sign-key are the other way: give one way");
  } else if (o.sign.pkcs12.empty() && (o.sign.certificate.empty() || o.sign.key.empty())) {
    // Without a PKCS#12 file, both halves of the pair must be present.
    return UsageError("--sign-cert and --sign-key go together");
  } else if (!o.sign.passwordFile.empty() && !o.sign.passwordVariable.empty()) {
    return UsageError("--sign-password-file and --sign-password-env: give one");
  }
  // The notes come after every usage check, so a refused command prints none of them.
  NoteUnattendedStops(o);
  // BuildSelfExtractor reports through FailureText. Any failure ends with exit status 1.
  if (!BuildSelfExtractor(o)) {
    std::fprintf(stderr, "ombrex-sfx: error: %s\n", FailureText.c_str());
    return 1;
  }
  return 0;
}
