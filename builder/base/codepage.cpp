// UTF-8 names and texts converted to the Windows code page the users run,
// since the self-extractor takes every name and text as bytes of that page.
// Conversion goes through iconv ("CP1252", "CP437", "CP932" ...) without
// transliteration: a character the page lacks is refused, never guessed.
#include <cerrno>
#include <clocale>
#include <cstring>
#include <cwctype>

#include <iconv.h>
#include <locale.h>

#include "base/base.h"

const char CODEPAGE_ADVICE[] =
    "Give --codepage N with the code page the users run (1252 Western Europe, 1251 Cyrillic, 437 DOS, "
    "932 Japanese ...) to convert them";

// The UTF-8 character that starts at `at`, for messages.
static std::string CharacterAt(const std::string& text, size_t at) {
  size_t end = at + 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end++;
  return text.substr(at, end - at);
}

// Converts with iconv. On a failure `problem` says why, with `in` as the
// text meant: a character `to` lacks (EILSEQ from UTF-8), bytes that are
// not text of `from`, or a code page iconv does not know.
static bool Convert(const std::string& to, const std::string& from, const std::string& in, std::string& out,
                    std::string& problem) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    problem = "code page " + (from == "UTF-8" ? to : from).substr(2) + " is not known to this system's iconv";
    return false;
  }
  out.clear();
  std::string copy = in;
  char* source = copy.data();
  size_t left = copy.size();
  char buffer[256];
  int error = 0;
  while (left > 0 && error == 0) {
    char* target = buffer;
    size_t room = sizeof buffer;
    if (iconv(cd, &source, &left, &target, &room) == static_cast<size_t>(-1) && errno != E2BIG) error = errno;
    out.append(buffer, static_cast<size_t>(target - buffer));
  }
  iconv_close(cd);
  size_t at = static_cast<size_t>(source - copy.data());
  if (error == 0) return true;
  if (from != "UTF-8")
    problem = "not text of code page " + from.substr(2) + " at byte " + std::to_string(at);
  else if (error == EILSEQ && IsUtf8Beyond7Bit(CharacterAt(in, at)))
    problem = "the character " + Quoted(CharacterAt(in, at)) + " has no place in code page " + to.substr(2);
  else
    problem = "not valid UTF-8 at byte " + std::to_string(at);
  return false;
}

static std::string PageName(int codepage) { return "CP" + std::to_string(codepage); }

bool ToCodePage(const std::string& utf8, int codepage, std::string& out, std::string& problem) {
  return Convert(PageName(codepage), "UTF-8", utf8, out, problem);
}

bool FromCodePage(const std::string& text, int codepage, std::string& utf8) {
  std::string problem;
  return Convert("UTF-8", PageName(codepage), text, utf8, problem);
}

// Windows compares names case-insensitively by an upper-case table of
// Unicode, not only for ASCII: on a Western Windows "été.txt" and "Été.txt"
// are one file. The C.UTF-8 locale carries Unicode's case mappings.
bool UpperCaseInCodePage(const std::string& text, int codepage, std::string& out) {
  static locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string utf8, wide, problem;
  if (!unicode || !FromCodePage(text, codepage, utf8) || !Convert("WCHAR_T", "UTF-8", utf8, wide, problem))
    return false;
  for (size_t at = 0; at + sizeof(wchar_t) <= wide.size(); at += sizeof(wchar_t)) {
    wchar_t c;
    std::memcpy(&c, &wide[at], sizeof c);
    c = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), unicode));
    std::memcpy(&wide[at], &c, sizeof c);
  }
  return Convert("UTF-8", "WCHAR_T", wide, out, problem);
}

bool ToUtf16(const std::string& utf8, std::string& utf16, std::string& problem) {
  return Convert("UTF-16LE", "UTF-8", utf8, utf16, problem);
}

bool FromUtf16(const std::string& utf16, std::string& utf8) {
  std::string problem;
  return Convert("UTF-8", "UTF-16LE", utf16, utf8, problem);
}
