// UTF-8 names and texts converted to the Windows code page the users run,
// since the self-extractor takes every name and text as bytes of that page.
// Conversion goes through iconv ("CP1252", "CP437", "CP932" ...) without
// transliteration: a character the page lacks is refused, never guessed.
#include <cerrno>

#include <iconv.h>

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

bool ToCodePage(const std::string& utf8, int codepage, std::string& out, std::string& problem) {
  std::string page = "CP" + std::to_string(codepage);
  iconv_t cd = iconv_open(page.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    problem = "code page " + std::to_string(codepage) + " is not known to this system's iconv";
    return false;
  }
  out.clear();
  std::string in = utf8;
  char* from = in.data();
  size_t left = in.size();
  char buffer[256];
  while (left > 0) {
    char* to = buffer;
    size_t room = sizeof buffer;
    size_t result = iconv(cd, &from, &left, &to, &room);
    out.append(buffer, static_cast<size_t>(to - buffer));
    if (result == static_cast<size_t>(-1) && errno != E2BIG) {
      size_t at = static_cast<size_t>(from - in.data());
      problem = errno == EILSEQ ? "the character " + Quoted(CharacterAt(in, at)) + " has no place in code page " +
                                      std::to_string(codepage)
                                : "not valid UTF-8 at byte " + std::to_string(at);
      iconv_close(cd);
      return false;
    }
  }
  iconv_close(cd);
  return true;
}
