// Counted() alone, for the test and extract commands, which include the
// program's own headers and cannot include base.h: it declares names
// (Crc32) that the program uses for other things.
#pragma once

#include <cstdint>
#include <string>

// A count with its noun: "1 entry", "2 entries" (bytes.cpp).
std::string Counted(uint64_t count, const char* one, const char* many);
