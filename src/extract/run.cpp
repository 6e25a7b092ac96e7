// Extraction run and record walker.
#include "extract/extract.h"
#include "errors/errors.h"

HFILE ArchiveFile;
HFILE OutputFile;
int Extracting;
LocalHeaderRecord LocalEntryHeader;
CentralHeaderRecord CentralEntryHeader;
EndRecordRecord EndRecord;
char EntryPath[ENTRY_PATH_BUFFER];
char DisplayPath[ENTRY_PATH_BUFFER];
WORD CurrentDisk = 1;

int RunExtraction() { return 0; }
void WalkRecords() {}
void ReadEntryName(int count, char* buffer) { buffer[count] = 0; }
void SkipCentralRecord() {}
void ReadEndRecord() {}
void OpenVolume(WORD disk, int exe) { CurrentDisk = disk; }
