// Bounded message formatting.
//
// Every text with arguments is composed with FormatText, never past the end
// of its buffer: an over-long result is cut and still terminated. It knows
// the conversions the program's messages use: %s, %d, %u, %x, %lx, %lu, %ld
// with an optional zero flag and width (as in %08lx), %c and %%.
#pragma once

#include <stdarg.h>

// Returns the length of the text written (without the terminator).
int FormatText(char* out, int size, const char* format, ...);
int FormatTextV(char* out, int size, const char* format, va_list args);

// Small string helpers, so the stub needs no C library.
int TextLength(const char* s);
// Copies at most size - 1 bytes and always terminates (size > 0).
void CopyText(char* dst, const char* src, int size);
// Appends within a buffer of size bytes; cuts what does not fit.
void AppendText(char* dst, const char* src, int size);
bool TextEqual(const char* a, const char* b);
bool TextEqualNoCase(const char* a, const char* b);
