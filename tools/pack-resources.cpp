// pack-resources: builds the stub's packed message catalogue and dialog
// templates from their readable sources.
//
//   pack-resources messages.txt main-dialog.txt password-dialog.txt OUT.cpp OUT.h
//
// The catalogue is texts 0..51, each NUL-terminated and back to back, then
// the main dialog template as entry 52. It and the password template are
// each deflated into one raw stream (no zlib or gzip wrapper). OUT.cpp
// defines CatalogueOffsets, PackedCatalogue(Size) and
// PackedPasswordTemplate(Size) as container/container.h declares them;
// OUT.h (container/messages.h) is the enum MessageId, the records' names
// with their entry numbers, so the code names every text it shows.
//
// The stub must never contain a ZIP record signature or the configuration
// header's magic outside their proper places (ZIP tools and the builder scan
// the file for them), so the packer tries several deflate settings until the
// emitted bytes contain none, and fails otherwise.
//
// The file formats of the sources are described at the top of each source.
#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

enum {
  // Texts 0 to 51, the main template as entry 52, then texts 53 and 54 (added
  // later, so the template kept its number).
  TEXT_COUNT = 52,
  MAIN_TEMPLATE_ENTRY = 52,
  CATALOGUE_ENTRY_COUNT = 55,
  ALL_TEXTS = CATALOGUE_ENTRY_COUNT - 1,
  // The unpacking buffer is 5619 bytes, of which the last two are guards.
  CATALOGUE_LIMIT = 5617,
  // 1024 bytes are copied from entry 52 for the dialog; they must stay
  // inside the 5619-byte catalogue block.
  TEMPLATE_START_LIMIT = 5619 - 1024,
  PASSWORD_TEMPLATE_LIMIT = 600,
};

// ---------------------------------------------------------------- errors

std::string CurrentFile;
int CurrentLine = 0;

[[noreturn]] void Fail(const std::string& why) {
  if (CurrentLine > 0)
    std::fprintf(stderr, "%s:%d: %s\n", CurrentFile.c_str(), CurrentLine, why.c_str());
  else
    std::fprintf(stderr, "pack-resources: %s\n", why.c_str());
  std::exit(1);
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    CurrentLine = 0;
    Fail("cannot open " + path);
  }
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// ---------------------------------------------------------------- tokens

// A cursor over one source line.
struct LineCursor {
  const std::string* line;
  size_t pos;
};

void SkipBlanks(LineCursor& c) {
  while (c.pos < c.line->size() && ((*c.line)[c.pos] == ' ' || (*c.line)[c.pos] == '\t')) c.pos++;
}

bool AtEnd(LineCursor& c) {
  SkipBlanks(c);
  return c.pos >= c.line->size();
}

bool AtQuote(LineCursor& c) {
  SkipBlanks(c);
  return c.pos < c.line->size() && (*c.line)[c.pos] == '"';
}

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// A double-quoted piece with the escapes \n \" \\ \xHH. Only 7-bit
// characters are accepted: texts are stored in the OEM code page and
// template texts are widened byte by byte, which is right only for ASCII.
std::string ReadQuoted(LineCursor& c) {
  if (!AtQuote(c)) Fail("expected a double-quoted text");
  const std::string& s = *c.line;
  std::string out;
  c.pos++;
  for (;;) {
    if (c.pos >= s.size()) Fail("unterminated quoted text");
    char ch = s[c.pos++];
    if (ch == '"') break;
    if (ch == '\\') {
      if (c.pos >= s.size()) Fail("backslash at end of line");
      char e = s[c.pos++];
      if (e == 'n') {
        ch = '\n';
      } else if (e == '"' || e == '\\') {
        ch = e;
      } else if (e == 'x') {
        int hi = c.pos < s.size() ? HexDigit(s[c.pos]) : -1;
        int lo = c.pos + 1 < s.size() ? HexDigit(s[c.pos + 1]) : -1;
        if (hi < 0 || lo < 0) Fail("\\x needs two hex digits");
        c.pos += 2;
        ch = char(hi * 16 + lo);
      } else {
        Fail(std::string("unknown escape \\") + e);
      }
    }
    if (static_cast<unsigned char>(ch) >= 128) Fail("byte above 127 in a text (only 7-bit texts are allowed)");
    if (ch == '\0') Fail("NUL byte in a text");
    out += ch;
  }
  return out;
}

std::string ReadWord(LineCursor& c) {
  SkipBlanks(c);
  size_t start = c.pos;
  while (c.pos < c.line->size() && (*c.line)[c.pos] != ' ' && (*c.line)[c.pos] != '\t') c.pos++;
  if (start == c.pos) Fail("missing value at end of line");
  return c.line->substr(start, c.pos - start);
}

long ReadNumber(LineCursor& c, long low, long high) {
  std::string word = ReadWord(c);
  char* end = nullptr;
  long value = std::strtol(word.c_str(), &end, 0);
  if (*end != '\0') Fail("not a number: " + word);
  if (value < low || value > high) Fail("number out of range: " + word);
  return value;
}

bool IsSkipped(const std::string& line) {
  LineCursor c = {&line, 0};
  return AtEnd(c) || line[c.pos] == '#';
}

// ---------------------------------------------------------------- texts

// One record of messages.txt.
struct Message {
  long entry;
  std::string name;
  std::string text;
};

// A record's name: MSG_, then capitals, digits and underscores.
std::string ReadName(LineCursor& c) {
  std::string name = ReadWord(c);
  bool valid = name.size() > 4 && name.compare(0, 4, "MSG_") == 0;
  for (char ch : name)
    if (!std::isupper(static_cast<unsigned char>(ch)) && !std::isdigit(static_cast<unsigned char>(ch)) && ch != '_')
      valid = false;
  if (!valid) Fail("a record's name is MSG_ followed by capitals, digits and underscores: " + name);
  return name;
}

// Reads the catalogue's records in entry order: 0 to 51, then 53 and 54.
std::vector<Message> ParseMessages(const std::string& path) {
  std::vector<std::string> lines = ReadLines(path);
  std::vector<Message> texts;
  CurrentFile = path;
  for (size_t i = 0; i < lines.size(); i++) {
    CurrentLine = int(i) + 1;
    const std::string& line = lines[i];
    if (IsSkipped(line)) continue;
    if (!std::isdigit(static_cast<unsigned char>(line[0])))
      Fail("a record starts with its entry number at the start of the line");
    LineCursor c = {&line, 0};
    long number = ReadNumber(c, 0, CATALOGUE_ENTRY_COUNT - 1);
    if (number == MAIN_TEMPLATE_ENTRY) Fail("number out of range: entry 52 is the main dialog template");
    long expected = long(texts.size()) < TEXT_COUNT ? long(texts.size()) : long(texts.size()) + 1;
    if (number != expected)
      Fail("entry " + std::to_string(number) + " out of order; expected " + std::to_string(expected));
    std::string name = ReadName(c);
    for (const Message& m : texts)
      if (m.name == name) Fail("the name " + name + " is taken by entry " + std::to_string(m.entry));
    std::string text;
    do text += ReadQuoted(c); while (!AtEnd(c));
    // Continuation lines: blanks, then a quoted piece.
    while (i + 1 < lines.size()) {
      LineCursor next = {&lines[i + 1], 0};
      if (lines[i + 1].empty() || !std::isspace(static_cast<unsigned char>(lines[i + 1][0])) || !AtQuote(next)) break;
      i++;
      CurrentLine = int(i) + 1;
      do text += ReadQuoted(next); while (!AtEnd(next));
    }
    texts.push_back(Message{number, name, text});
  }
  CurrentLine = 0;
  if (texts.size() != ALL_TEXTS)
    Fail(path + ": " + std::to_string(texts.size()) + " texts, expected " + std::to_string(int(ALL_TEXTS)));
  return texts;
}

// ---------------------------------------------------------------- templates

struct StyleName {
  const char* name;
  uint32_t value;
};

// The window and control styles the templates use (values of winuser.h).
const StyleName StyleNames[] = {
    {"WS_POPUP", 0x80000000u},     {"WS_CHILD", 0x40000000u},     {"WS_VISIBLE", 0x10000000u},
    {"WS_CAPTION", 0x00C00000u},   {"WS_BORDER", 0x00800000u},    {"WS_SYSMENU", 0x00080000u},
    {"WS_GROUP", 0x00020000u},     {"WS_TABSTOP", 0x00010000u},   {"DS_MODALFRAME", 0x00000080u},
    {"DS_SETFONT", 0x00000040u},   {"DS_3DLOOK", 0x00000004u},    {"SS_LEFT", 0x00000000u},
    {"SS_CENTER", 0x00000001u},    {"SS_NOPREFIX", 0x00000080u},  {"ES_LEFT", 0x00000000u},
    {"ES_PASSWORD", 0x00000020u},  {"ES_AUTOHSCROLL", 0x00000080u}, {"BS_PUSHBUTTON", 0x00000000u},
    {"BS_DEFPUSHBUTTON", 0x00000001u}, {"BS_AUTOCHECKBOX", 0x00000003u},
};

struct ClassAtom {
  const char* name;
  uint16_t atom;
};

// Predefined control classes, stored as 0xFFFF and the atom.
const ClassAtom ClassAtoms[] = {{"BUTTON", 0x0080}, {"EDIT", 0x0081}, {"STATIC", 0x0082}};

uint32_t ReadStyle(LineCursor& c) {
  std::string word = ReadWord(c);
  uint32_t style = 0;
  size_t start = 0;
  while (start <= word.size()) {
    size_t bar = word.find('|', start);
    std::string flag = word.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    bool known = false;
    for (const StyleName& s : StyleNames)
      if (flag == s.name) {
        style |= s.value;
        known = true;
      }
    if (!known) {
      char* end = nullptr;
      unsigned long value = std::strtoul(flag.c_str(), &end, 16);
      if (flag.size() < 3 || flag.compare(0, 2, "0x") != 0 || *end != '\0') Fail("unknown style flag: " + flag);
      style |= uint32_t(value);
    }
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return style;
}

struct ControlSource {
  uint16_t id;
  uint16_t classAtom;       // 0: class stored by name
  std::string className;
  std::string text;
  uint32_t style;
  int16_t x, y, cx, cy;
};

struct TemplateSource {
  uint32_t style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  bool hasFont = false;
  uint16_t pointSize = 0;
  std::string face;
  bool hasTitle = false;
  std::string title;
  std::vector<ControlSource> controls;
};

void ReadRect(LineCursor& c, int16_t* x, int16_t* y, int16_t* cx, int16_t* cy) {
  *x = int16_t(ReadNumber(c, -32768, 32767));
  *y = int16_t(ReadNumber(c, -32768, 32767));
  *cx = int16_t(ReadNumber(c, 0, 32767));
  *cy = int16_t(ReadNumber(c, 0, 32767));
}

ControlSource ReadControl(LineCursor& c) {
  ControlSource control = {};
  control.id = uint16_t(ReadNumber(c, 0, 65535));
  if (AtQuote(c)) {
    control.className = ReadQuoted(c);
    if (control.className.empty()) Fail("empty class name");
  } else {
    std::string name = ReadWord(c);
    for (const ClassAtom& a : ClassAtoms)
      if (name == a.name) control.classAtom = a.atom;
    if (control.classAtom == 0) Fail("unknown predefined class " + name + " (quote a class name)");
  }
  control.text = ReadQuoted(c);
  control.style = ReadStyle(c);
  ReadRect(c, &control.x, &control.y, &control.cx, &control.cy);
  return control;
}

TemplateSource ParseTemplate(const std::string& path) {
  std::vector<std::string> lines = ReadLines(path);
  TemplateSource t;
  bool hasDialog = false;
  CurrentFile = path;
  for (size_t i = 0; i < lines.size(); i++) {
    CurrentLine = int(i) + 1;
    if (IsSkipped(lines[i])) continue;
    LineCursor c = {&lines[i], 0};
    std::string keyword = ReadWord(c);
    if (keyword == "dialog") {
      if (hasDialog) Fail("second dialog line");
      hasDialog = true;
      t.style = ReadStyle(c);
      ReadRect(c, &t.x, &t.y, &t.cx, &t.cy);
    } else if (keyword == "font") {
      if (t.hasFont) Fail("second font line");
      t.hasFont = true;
      t.pointSize = uint16_t(ReadNumber(c, 1, 72));
      t.face = ReadQuoted(c);
    } else if (keyword == "title") {
      if (t.hasTitle) Fail("second title line");
      t.hasTitle = true;
      t.title = ReadQuoted(c);
    } else if (keyword == "control") {
      t.controls.push_back(ReadControl(c));
    } else {
      Fail("unknown keyword " + keyword);
    }
    if (!AtEnd(c)) Fail("unexpected text at end of line");
  }
  CurrentLine = 0;
  if (!hasDialog || !t.hasTitle) Fail(path + ": needs a dialog line and a title line");
  // DS_SETFONT is what tells the dialog manager that the font fields follow.
  if (t.hasFont != ((t.style & 0x40u) != 0)) Fail(path + ": a font line goes with DS_SETFONT and only with it");
  if (t.controls.empty() || t.controls.size() > 255) Fail(path + ": needs 1 to 255 controls");
  return t;
}

void PutWord(Bytes& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void PutDword(Bytes& out, uint32_t v) {
  PutWord(out, uint16_t(v));
  PutWord(out, uint16_t(v >> 16));
}

// A 16-bit character string with its terminator; the texts are 7-bit.
void PutWide(Bytes& out, const std::string& s) {
  for (char ch : s) PutWord(out, uint16_t(static_cast<unsigned char>(ch)));
  PutWord(out, 0);
}

void AlignDword(Bytes& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

// A standard DLGTEMPLATE: header, menu (none), class (none), title, point
// size and face; then each DLGITEMTEMPLATE on a DWORD boundary with its
// class, text and an empty creation-data count. Nothing follows the last
// item.
Bytes EncodeTemplate(const TemplateSource& t) {
  Bytes out;
  PutDword(out, t.style);
  PutDword(out, 0);  // extended style
  PutWord(out, uint16_t(t.controls.size()));
  PutWord(out, uint16_t(t.x));
  PutWord(out, uint16_t(t.y));
  PutWord(out, uint16_t(t.cx));
  PutWord(out, uint16_t(t.cy));
  PutWord(out, 0);  // no menu
  PutWord(out, 0);  // the standard dialog class
  PutWide(out, t.title);
  if (t.hasFont) {
    PutWord(out, t.pointSize);
    PutWide(out, t.face);
  }
  for (const ControlSource& c : t.controls) {
    AlignDword(out);
    PutDword(out, c.style);
    PutDword(out, 0);  // extended style
    PutWord(out, uint16_t(c.x));
    PutWord(out, uint16_t(c.y));
    PutWord(out, uint16_t(c.cx));
    PutWord(out, uint16_t(c.cy));
    PutWord(out, c.id);
    if (c.classAtom != 0) {
      PutWord(out, 0xFFFF);
      PutWord(out, c.classAtom);
    } else {
      PutWide(out, c.className);
    }
    PutWide(out, c.text);
    PutWord(out, 0);  // no creation data
  }
  return out;
}

// ---------------------------------------------------------------- catalogue

struct Catalogue {
  Bytes bytes;
  uint32_t offsets[CATALOGUE_ENTRY_COUNT];
};

Catalogue LayOutCatalogue(const std::vector<Message>& texts, const Bytes& mainTemplate) {
  Catalogue cat = {};
  auto add = [&](int entry, const std::string& text) {
    cat.offsets[entry] = uint32_t(cat.bytes.size());
    cat.bytes.insert(cat.bytes.end(), text.begin(), text.end());
    cat.bytes.push_back(0);
  };
  for (int i = 0; i < TEXT_COUNT; i++) add(i, texts[i].text);
  cat.offsets[MAIN_TEMPLATE_ENTRY] = uint32_t(cat.bytes.size());
  cat.bytes.insert(cat.bytes.end(), mainTemplate.begin(), mainTemplate.end());
  // The later texts follow the template, inside the catalogue block.
  for (int i = TEXT_COUNT; i < ALL_TEXTS; i++) add(i + 1, texts[i].text);
  if (cat.offsets[MAIN_TEMPLATE_ENTRY] > TEMPLATE_START_LIMIT)
    Fail("the texts take " + std::to_string(cat.offsets[MAIN_TEMPLATE_ENTRY]) + " bytes; the main template must start by " +
         std::to_string(int(TEMPLATE_START_LIMIT)));
  if (cat.bytes.size() > CATALOGUE_LIMIT)
    Fail("the catalogue takes " + std::to_string(cat.bytes.size()) + " bytes; at most " +
         std::to_string(int(CATALOGUE_LIMIT)) + " fit");
  return cat;
}

// ---------------------------------------------------------------- packing

// Byte patterns that must not occur in the stub: the ZIP record signatures
// "PK\3\4", "PK\1\2", "PK\5\6", "PK\7\8", "PK00" and the header magic.
const std::string Forbidden[] = {
    std::string("PK\x03\x04", 4), std::string("PK\x01\x02", 4), std::string("PK\x05\x06", 4),
    std::string("PK\x07\x08", 4), std::string("PK00", 4),       std::string("QVR\x01sfx\x02", 8),
};

// True when bytes contain a forbidden pattern, or end in the first part of
// one, or start with the last part of one: the objects the linker places
// next to an array must not be able to complete a pattern across the seam.
bool HasForbidden(const Bytes& bytes) {
  std::string s(bytes.begin(), bytes.end());
  for (const std::string& f : Forbidden) {
    if (s.find(f) != std::string::npos) return true;
    for (size_t n = 1; n < f.size() && n <= s.size(); n++) {
      if (s.compare(s.size() - n, n, f, 0, n) == 0) return true;
      if (s.compare(0, n, f, f.size() - n, n) == 0) return true;
    }
  }
  return false;
}

Bytes OffsetBytes(const uint32_t* offsets) {
  Bytes out;
  for (int i = 0; i < CATALOGUE_ENTRY_COUNT; i++) PutDword(out, offsets[i]);
  return out;
}

bool DeflateRaw(const Bytes& input, int level, int memLevel, int strategy, Bytes* out) {
  z_stream z = {};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, memLevel, strategy) != Z_OK) return false;
  out->assign(deflateBound(&z, uLong(input.size())) + 16, 0);
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = uInt(input.size());
  z.next_out = out->data();
  z.avail_out = uInt(out->size());
  int rc = deflate(&z, Z_FINISH);
  out->resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END;
}

// Checks that a packed stream unpacks to exactly its input and ends exactly
// at its last byte.
bool RoundTrips(const Bytes& packed, const Bytes& input) {
  z_stream z = {};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  Bytes back(input.size() + 1);
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = uInt(packed.size());
  z.next_out = back.data();
  z.avail_out = uInt(back.size());
  int rc = inflate(&z, Z_FINISH);
  bool ok = rc == Z_STREAM_END && z.avail_in == 0 && z.total_out == input.size();
  inflateEnd(&z);
  back.resize(input.size());
  return ok && back == input;
}

// The smallest raw deflate stream, over the settings tried, that holds no
// forbidden pattern.
Bytes Pack(const Bytes& input, const char* what) {
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_FIXED, Z_HUFFMAN_ONLY};
  Bytes best;
  for (int strategy : strategies)
    for (int level = 9; level >= 1; level--)
      for (int memLevel = 9; memLevel >= 1; memLevel--) {
        Bytes packed;
        if (!DeflateRaw(input, level, memLevel, strategy, &packed)) continue;
        if (HasForbidden(packed) || !RoundTrips(packed, input)) continue;
        if (best.empty() || packed.size() < best.size()) best = packed;
      }
  if (best.empty()) Fail(std::string("every deflate setting leaves a ZIP signature or the header magic in the ") + what);
  return best;
}

// ---------------------------------------------------------------- output

void EmitArray(std::ostringstream& out, const char* declaration, const Bytes& bytes) {
  out << declaration << " = {";
  for (size_t i = 0; i < bytes.size(); i++) {
    if (i % 16 == 0) out << "\n   ";
    char cell[8];
    std::snprintf(cell, sizeof cell, " 0x%02x,", bytes[i]);
    out << cell;
  }
  out << "\n};\n";
}

std::string GenerateSource(const Catalogue& cat, const Bytes& packedCatalogue, const Bytes& packedPassword,
                           size_t passwordSize) {
  std::ostringstream out;
  out << "// Generated by tools/pack-resources from src/container/messages.txt,\n"
         "// src/ui/main-dialog.txt and src/ui/password-dialog.txt. Do not edit.\n"
         "//\n"
      << "// Catalogue: " << cat.bytes.size() << " bytes unpacked (texts " << cat.offsets[MAIN_TEMPLATE_ENTRY]
      << ", main template " << cat.offsets[MAIN_TEMPLATE_ENTRY + 1] - cat.offsets[MAIN_TEMPLATE_ENTRY]
      << ", later texts " << cat.bytes.size() - cat.offsets[MAIN_TEMPLATE_ENTRY + 1] << "), " << packedCatalogue.size()
      << " packed.\n"
      << "// Password template: " << passwordSize << " bytes unpacked, " << packedPassword.size() << " packed.\n"
      << "#include \"container/container.h\"\n\n";
  out << "const DWORD CatalogueOffsets[CATALOGUE_ENTRIES] = {";
  for (int i = 0; i < CATALOGUE_ENTRY_COUNT; i++) out << (i % 10 == 0 ? "\n    " : " ") << cat.offsets[i] << ",";
  out << "\n};\n\n";
  EmitArray(out, "const BYTE PackedCatalogue[]", packedCatalogue);
  out << "const DWORD PackedCatalogueSize = " << packedCatalogue.size() << ";\n\n";
  EmitArray(out, "const BYTE PackedPasswordTemplate[]", packedPassword);
  out << "const DWORD PackedPasswordTemplateSize = " << packedPassword.size() << ";\n";
  return out.str();
}

// The names of the records as the enum MessageId, with the main template's
// entry as MAIN_TEMPLATE.
std::string GenerateHeader(const std::vector<Message>& texts) {
  std::ostringstream out;
  out << "// Generated by tools/pack-resources from src/container/messages.txt. Do not edit.\n"
         "#pragma once\n\n"
         "// The entries of the message catalogue, by the names of their records.\n"
         "enum MessageId {\n";
  for (const Message& m : texts) {
    if (m.entry == MAIN_TEMPLATE_ENTRY + 1) out << "  MAIN_TEMPLATE = " << MAIN_TEMPLATE_ENTRY << ",  // src/ui/main-dialog.txt\n";
    out << "  " << m.name << " = " << m.entry << ",\n";
  }
  out << "};\n";
  return out.str();
}

// Leaves a file that already holds the text as it is, so that a change of
// a text alone does not rebuild everything that includes the enum.
void WriteSource(const std::string& path, const std::string& text) {
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream held;
    held << in.rdbuf();
    if (in && held.str() == text) return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) Fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: pack-resources messages.txt main-dialog.txt password-dialog.txt OUT.cpp OUT.h\n");
    return 2;
  }
  std::vector<Message> texts = ParseMessages(argv[1]);
  Bytes mainTemplate = EncodeTemplate(ParseTemplate(argv[2]));
  Bytes passwordTemplate = EncodeTemplate(ParseTemplate(argv[3]));
  if (passwordTemplate.size() > PASSWORD_TEMPLATE_LIMIT)
    Fail("the password template takes " + std::to_string(passwordTemplate.size()) + " bytes; at most " +
         std::to_string(int(PASSWORD_TEMPLATE_LIMIT)) + " fit");
  // 1024 bytes from entry 52 are copied for the main dialog.
  if (mainTemplate.size() > 1024) Fail("the main template exceeds the 1024 bytes copied for the dialog");

  Catalogue cat = LayOutCatalogue(texts, mainTemplate);
  if (HasForbidden(OffsetBytes(cat.offsets))) Fail("the offsets table holds a forbidden byte pattern");
  Bytes packedCatalogue = Pack(cat.bytes, "catalogue");
  Bytes packedPassword = Pack(passwordTemplate, "password template");
  WriteSource(argv[4], GenerateSource(cat, packedCatalogue, packedPassword, passwordTemplate.size()));
  WriteSource(argv[5], GenerateHeader(texts));
  return 0;
}
