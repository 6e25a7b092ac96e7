// The command tail: what follows the program name on the command line.
#include "startup/startup.h"

// A quoted program name ends at its closing quote, an unquoted one at the
// first blank; that one character is skipped and the rest is the tail,
// unchanged (so a quoted name usually leaves a leading blank).
char* SkipProgramName(char* line) {
  char terminator = line[0] == '"' ? '"' : ' ';
  char* p = line[0] ? line + 1 : line;
  while (*p && *p != terminator) p++;
  if (*p) p++;
  return p;
}
