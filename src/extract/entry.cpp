// Local entries and the overwrite policy.
#include "extract/extract.h"

int Encrypted;
int HasDataDescriptor;
int OverwriteWithoutPrompt;

void ProcessLocalEntry() {}
bool ConfirmOverwrite() { return true; }
