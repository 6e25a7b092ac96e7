// Entry output.
#include "extract/extract.h"

DWORD EntriesDone;

void ExtractEntry() {}
void CreateOutputFile() {}
void CheckWrite(int written) {}
void SetEntryTime() {}
BOOL SetFileTimes(HFILE file, WORD date, WORD time) { return TRUE; }
void FormatEntryStatus(char* text) { text[0] = 0; }
void ShowEntryName() {}
