// ombrex-sfx: the self-extractor builder's entry point.
#include "cli/cli.h"

int main(int argc, char** argv) { return RunCommandLine(argc, argv); }
