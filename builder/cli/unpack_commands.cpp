// The commands that read a finished self-extractor: inspect, test and
// extract, their tables of options and their help.
#include "base/base.h"
#include "cli/cli.h"
#include "unpack/unpack.h"

// Builds one option table per command that reads a finished self-extractor, each bound to an
// UnpackOptions record, lets the shared parser fill that record, then passes it to the matching
// inspect, test or extract routine. The table's lambdas capture the record by reference, so the
// record must outlive every call to the table. The command kind indexes the intro and tail arrays.
// The same table builder, bound to a static record that no command reads, also supplies the bare
// rows.
static const char INSPECT_INTRO[] =
    "Shows a self-extractor's settings as the program reads them, makes each\n"
    "check the program makes at start-up, and lists the entries as the\n"
    "program's walker reads them while it decodes them as test does.\n"
    "\n";
static const char INSPECT_TAIL[] =
    "\n"
    "Without --password the data of encrypted entries are passed over and\n"
    "all else about them is checked.\n"
    "\n"
    "Exit status: 0 intact, 1 damaged, not read to the end (a wrong password,\n"
    "a disk missing or out of place) or not a self-extractor, 2 bad usage.\n";

static const char TEST_INTRO[] =
    "Makes the program's start-up checks and decodes every entry with the\n"
    "program's own code, comparing its CRC-32, like unzip -t; nothing is\n"
    "written. At the first failure it names the entry.\n"
    "\n";
static const char TEST_TAIL[] =
    "\n"
    "Exit status: 0 every entry is intact, 1 a check or an entry failed, 2 bad\n"
    "usage.\n";

static const char EXTRACT_INTRO[] =
    "Unpacks FILE.exe with the program's own code (start-up checks, names rule,\n"
    "decryption, inflate, CRC check, file times) into DIR, and nowhere else:\n"
    "symbolic links inside DIR are never followed, and a file replaces the name\n"
    "it lands on instead of writing through a link.\n"
    "\n";
static const char EXTRACT_TAIL[] =
    "\n"
    "Exit status: 0 every entry written, 1 a check or an entry failed or a file\n"
    "was left as it was, 2 bad usage.\n";

// The values 0, 1 and 2 index the intros and tails arrays in UnpackCommand, so this order must
// match theirs.
enum UnpackCommandKind { INSPECT_COMMAND, TEST_COMMAND, EXTRACT_COMMAND };

static std::vector<CommandOption> UnpackOptionTable(UnpackOptions& o, UnpackCommandKind command) {
  bool extract = command == EXTRACT_COMMAND;
  std::vector<CommandOption> table;
  if (extract) {
    table.push_back({"--directory", 'd', "DIR",
                     [&o](const std::string& v, std::string&) {
                       o.folder = v;
                       return true;
                     },
                     "where to unpack (default: the current folder;\n"
                     "made when missing)"});
    // The lambda returns the assignment, which is true, so --overwrite never fails.
    table.push_back({"--overwrite", 0, nullptr, [&o](const std::string&, std::string&) { return o.overwrite = true; },
                     "replace files that exist; without it they are\n"
                     "left as they are and named (exit status 1); -o,\n"
                     "the old spelling, still works with a note (-o is\n"
                     "the output everywhere else)"});
    // The first spelling, as unzip has it; elsewhere -o names the output.
    table.push_back({nullptr, 'o', nullptr, [&o](const std::string&, std::string&) {
                       // This row has no long name, so OptionRows skips it and the --overwrite row
                       // describes it; the note comes once for each -o given.
                       Note("extract -o is the old spelling of --overwrite (-o names the output in build)");
                       return o.overwrite = true;
                     }});
  }
  table.push_back({"--password", 0, "PW",
                   [&o](const std::string& v, std::string&) {
                     o.password = v;
                     // A separate flag, so an empty "--password=" still counts as a password
                     // given.
                     return o.hasPassword = true;
                   },
                   "the password of encrypted entries"});
  // CodepageOption refuses 0, 65001 and any page ToCodePage cannot convert; only extract's
  // description mentions UTF-8 names.
  table.push_back(CodepageOption(o.codepage, extract ? "the Windows code page of the users (default\n"
                                                       "1252): names are written as a Windows of that\n"
                                                       "code page shows them, in UTF-8"
                                                     : "the Windows code page of the users (default 1252)"));
  table.push_back({"--disk", 0, "DIR",
                   [&o](const std::string& v, std::string&) {
                     // Each --disk appends, so the order on the command line is the disk order,
                     // and a repeat adds a disk instead of replacing one.
                     o.disks.push_back(v);
                     return true;
                   },
                   "a spanned set's disk folder, once per disk in\n"
                   "order, disk 1 (FILE's folder) first; a folder\n"
                   "named NAME.diskN carries disk N's label, any\n"
                   "other the label of its place (default: the\n"
                   "folders NAME.diskN beside FILE's)"});
  // Inspect gets no --quiet, so "inspect -q" is refused as an unknown option.
  if (command != INSPECT_COMMAND)
    table.push_back({"--quiet", 'q', nullptr, [&o](const std::string&, std::string&) { return o.quiet = true; },
                     "no summary line"});
  return table;
}

static int UnpackCommand(int argc, char** argv, UnpackCommandKind command) {
  UnpackOptions o;
  std::vector<std::string> files;
  std::vector<CommandOption> table = UnpackOptionTable(o, command);
  const char* intros[] = {INSPECT_INTRO, TEST_INTRO, EXTRACT_INTRO};
  const char* tails[] = {INSPECT_TAIL, TEST_TAIL, EXTRACT_TAIL};
  // Built before parsing because ParseOptions prints it when --help or -h appears anywhere.
  std::string help = HelpHead(intros[command]) + OptionRows(table) + tails[command];
  // Parsing starts at 2, past the program and command names; -1 means no help, version or usage
  // error ended the run.
  int status = ParseOptions(argc, argv, 2, table, help.c_str(), files);
  if (status >= 0) return status;
  // Zero files and two or more are both refused; argv[1] names the command, as in "test takes
  // exactly one FILE.exe".
  if (files.size() != 1) return UsageError(std::string(argv[1]) + " takes exactly one FILE.exe");
  o.file = files[0];
  if (command == INSPECT_COMMAND) return InspectSelfExtractor(o);
  return command == EXTRACT_COMMAND ? ExtractSelfExtractor(o) : TestSelfExtractor(o);
}

int InspectCommand(int argc, char** argv) { return UnpackCommand(argc, argv, INSPECT_COMMAND); }
int TestCommand(int argc, char** argv) { return UnpackCommand(argc, argv, TEST_COMMAND); }
int ExtractCommand(int argc, char** argv) { return UnpackCommand(argc, argv, EXTRACT_COMMAND); }

// The tables alone, for suggestions: the values they would set go to
// storage no command reads.
static std::vector<CommandOption> UnusedTable(UnpackCommandKind command) {
  // Static, so the references the returned lambdas hold stay valid after this function returns.
  static UnpackOptions unused;
  return UnpackOptionTable(unused, command);
}
std::vector<CommandOption> InspectOptionRows() { return UnusedTable(INSPECT_COMMAND); }
std::vector<CommandOption> TestOptionRows() { return UnusedTable(TEST_COMMAND); }
std::vector<CommandOption> ExtractOptionRows() { return UnusedTable(EXTRACT_COMMAND); }
