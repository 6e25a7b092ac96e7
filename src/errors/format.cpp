// Bounded text formatting and the small string helpers the stub uses in
// place of a C library.
#include "errors/format.h"

namespace {

// Output cursor that never passes the end of its buffer.
struct Out {
  char* p;
  char* end;  // last byte, kept for the terminator
};

void Put(Out& o, char c) {
  if (o.p < o.end) *o.p++ = c;
}

void PutNumber(Out& o, unsigned long value, unsigned base, bool negative, int width, char pad,
               bool upper) {
  char digits[24];
  int n = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    digits[n++] = set[value % base];
    value /= base;
  } while (value && n < (int)sizeof digits);
  int length = n + (negative ? 1 : 0);
  if (negative && pad == '0') Put(o, '-');
  for (; width > length; width--) Put(o, pad);
  if (negative && pad != '0') Put(o, '-');
  while (n) Put(o, digits[--n]);
}

}  // namespace

int FormatTextV(char* out, int size, const char* format, va_list args) {
  if (size <= 0) return 0;
  Out o = {out, out + size - 1};
  for (const char* f = format; *f; f++) {
    if (*f != '%') {
      Put(o, *f);
      continue;
    }
    f++;
    char pad = ' ';
    if (*f == '0') {
      pad = '0';
      f++;
    }
    int width = 0;
    while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    // "l" is accepted and ignored: the program's long values are 32 bits,
    // as on Windows, and are passed as int or unsigned.
    if (*f == 'l') f++;
    switch (*f) {
      case 's': {
        const char* s = va_arg(args, const char*);
        if (!s) s = "";
        int length = TextLength(s);
        for (; width > length; width--) Put(o, ' ');
        while (*s) Put(o, *s++);
        break;
      }
      case 'd': {
        int v = va_arg(args, int);
        unsigned long magnitude = v < 0 ? 0UL - (unsigned long)(long)v : (unsigned long)v;
        PutNumber(o, magnitude, 10, v < 0, width, pad, false);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        unsigned long v = va_arg(args, unsigned);
        PutNumber(o, v, *f == 'u' ? 10 : 16, false, width, pad, *f == 'X');
        break;
      }
      case 'c':
        Put(o, (char)va_arg(args, int));
        break;
      case '%':
        Put(o, '%');
        break;
      case 0:
        f--;  // a lone '%' at the end
        break;
      default:
        Put(o, '%');
        Put(o, *f);
        break;
    }
  }
  *o.p = 0;
  return (int)(o.p - out);
}

int FormatText(char* out, int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatTextV(out, size, format, args);
  va_end(args);
  return n;
}

int TextLength(const char* s) {
  int n = 0;
  while (s[n]) n++;
  return n;
}

void CopyText(char* dst, const char* src, int size) {
  if (size <= 0) return;
  int i = 0;
  for (; i < size - 1 && src[i]; i++) dst[i] = src[i];
  dst[i] = 0;
}

void AppendText(char* dst, const char* src, int size) {
  int n = TextLength(dst);
  if (n < size) CopyText(dst + n, src, size - n);
}

bool TextEqual(const char* a, const char* b) {
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}

static char Lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }

bool TextEqualNoCase(const char* a, const char* b) {
  while (*a && Lower(*a) == Lower(*b)) a++, b++;
  return Lower(*a) == Lower(*b);
}
