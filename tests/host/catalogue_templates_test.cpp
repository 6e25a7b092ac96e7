// The two dialog templates as packed: each unpacks to a standard DLGTEMPLATE
// whose header and controls are exactly the dialogs' layouts, and the packed
// data holds no byte pattern that ZIP tools or the builder search for.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "container/container.h"

namespace {


// Style values (winuser.h), written out here so that the test does not share
// the packer's table.
const uint32_t CHILD_VISIBLE = 0x40000000 | 0x10000000;
const uint32_t WS_BORDER_ = 0x00800000, WS_GROUP_ = 0x00020000, WS_TABSTOP_ = 0x00010000;
const uint32_t SS_CENTER_ = 0x1, SS_NOPREFIX_ = 0x80;
const uint32_t ES_PASSWORD_ = 0x20, ES_AUTOHSCROLL_ = 0x80;
const uint32_t BS_DEFPUSHBUTTON_ = 0x1, BS_AUTOCHECKBOX_ = 0x3;
const uint32_t DIALOG_STYLE = 0x90C800C4;  // popup, visible, caption, system menu, modal frame, set font, 3D look

const std::string BUTTON = "#128", EDIT = "#129", STATIC = "#130";

struct Control {
  unsigned id;
  std::string className;  // "#atom" or the name
  std::string text;
  uint32_t style;         // without WS_CHILD | WS_VISIBLE
  int x, y, cx, cy;
};

struct Dialog {
  uint32_t style, exStyle;
  int x, y, cx, cy;
  std::string menu, windowClass, title;
  unsigned pointSize;
  std::string face;
  std::vector<Control> controls;
  size_t size;  // bytes up to the end of the last control
};

// Reads a DLGTEMPLATE as the dialog manager does; the reader fails the test
// on any read past the end.
struct Reader {
  const std::vector<BYTE>* bytes;
  size_t pos;
  bool ok;
};

unsigned Word(Reader& r) {
  if (r.pos + 2 > r.bytes->size()) {
    r.ok = false;
    return 0;
  }
  unsigned v = (*r.bytes)[r.pos] | (*r.bytes)[r.pos + 1] << 8;
  r.pos += 2;
  return v;
}

uint32_t Dword(Reader& r) {
  uint32_t lo = Word(r);
  return lo | (uint32_t)Word(r) << 16;
}

// A 16-bit string; every character must be 7-bit.
std::string Wide(Reader& r) {
  std::string s;
  for (unsigned ch = Word(r); r.ok && ch != 0; ch = Word(r)) {
    EXPECT_LT(ch, 128u) << "at byte " << r.pos;
    s += (char)ch;
  }
  return s;
}

// A name or ordinal field: 0xFFFF and an atom, or a string.
std::string NameOrOrdinal(Reader& r) {
  size_t at = r.pos;
  if (Word(r) == 0xFFFF) return "#" + std::to_string(Word(r));
  r.pos = at;
  return Wide(r);
}

Dialog ParseDialog(const std::vector<BYTE>& bytes) {
  Reader r = {&bytes, 0, true};
  Dialog d = {};
  d.style = Dword(r);
  d.exStyle = Dword(r);
  unsigned count = Word(r);
  d.x = (int16_t)Word(r);
  d.y = (int16_t)Word(r);
  d.cx = (int16_t)Word(r);
  d.cy = (int16_t)Word(r);
  d.menu = NameOrOrdinal(r);
  d.windowClass = NameOrOrdinal(r);
  d.title = Wide(r);
  if (d.style & 0x40) {  // DS_SETFONT
    d.pointSize = Word(r);
    d.face = Wide(r);
  }
  for (unsigned i = 0; i < count && r.ok; i++) {
    r.pos = (r.pos + 3) & ~(size_t)3;
    Control c = {};
    c.style = Dword(r);
    EXPECT_EQ(Dword(r), 0u) << "extended style of control " << i;
    c.x = (int16_t)Word(r);
    c.y = (int16_t)Word(r);
    c.cx = (int16_t)Word(r);
    c.cy = (int16_t)Word(r);
    c.id = Word(r);
    c.className = NameOrOrdinal(r);
    c.text = NameOrOrdinal(r);
    EXPECT_EQ(Word(r), 0u) << "creation data of control " << i;
    EXPECT_EQ(c.style & CHILD_VISIBLE, CHILD_VISIBLE) << "control " << c.id;
    c.style &= ~CHILD_VISIBLE;
    d.controls.push_back(c);
  }
  EXPECT_TRUE(r.ok) << "the template ends inside its own fields";
  d.size = r.pos;
  return d;
}

void ExpectControls(const Dialog& d, const std::vector<Control>& expected) {
  ASSERT_EQ(d.controls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    const Control& got = d.controls[i];
    const Control& want = expected[i];
    SCOPED_TRACE("control " + std::to_string(i) + " (id " + std::to_string(want.id) + ")");
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.className, want.className);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.style, want.style);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.cx, want.cx);
    EXPECT_EQ(got.cy, want.cy);
  }
}

std::vector<BYTE> MainTemplateBytes() {
  std::vector<BYTE> cat = ZlibInflate(PackedCatalogue, PackedCatalogueSize);
  return std::vector<BYTE>(cat.begin() + CatalogueOffsets[MAIN_TEMPLATE],
                           cat.begin() + CatalogueOffsets[MAIN_TEMPLATE + 1]);
}

TEST(DialogTemplates, MainDialogHasItsLayout) {
  std::vector<BYTE> bytes = MainTemplateBytes();
  Dialog d = ParseDialog(bytes);
  EXPECT_EQ(d.style, DIALOG_STYLE);
  EXPECT_EQ(d.exStyle, 0u);
  EXPECT_EQ(d.x, 94);
  EXPECT_EQ(d.y, 23);
  EXPECT_EQ(d.cx, 230);
  EXPECT_EQ(d.cy, 114);
  EXPECT_EQ(d.menu, "");
  EXPECT_EQ(d.windowClass, "");
  EXPECT_EQ(d.title, "");
  EXPECT_EQ(d.pointSize, 8u);
  EXPECT_EQ(d.face, "MS Sans Serif");
  ExpectControls(d, {
      {101, STATIC, "", WS_GROUP_ | SS_NOPREFIX_, 6, 6, 162, 24},
      {105, STATIC, "Unzip to &folder: ", WS_GROUP_, 6, 32, 74, 8},
      {106, EDIT, "", WS_BORDER_ | WS_TABSTOP_ | ES_AUTOHSCROLL_, 6, 40, 108, 12},
      {115, BUTTON, "&Browse...", WS_TABSTOP_, 118, 39, 50, 14},
      {102, BUTTON, "&Overwrite files without prompting", WS_TABSTOP_ | BS_AUTOCHECKBOX_, 6, 56, 161, 10},
      {111, BUTTON, "", WS_TABSTOP_ | BS_AUTOCHECKBOX_, 6, 70, 166, 10},
      {1, BUTTON, "&Unzip", WS_TABSTOP_ | BS_DEFPUSHBUTTON_, 174, 6, 50, 14},
      {113, BUTTON, "Run &Ombrex", WS_TABSTOP_, 174, 24, 50, 14},
      {2, BUTTON, "&Close", WS_TABSTOP_, 174, 42, 50, 14},
      {112, BUTTON, "&About", WS_TABSTOP_, 174, 60, 50, 14},
      {104, BUTTON, "&Help", WS_TABSTOP_, 174, 78, 50, 14},
      {103, STATIC, "", WS_GROUP_ | SS_NOPREFIX_, 17, 82, 153, 8},
      {109, STATIC, "", WS_GROUP_ | SS_CENTER_ | SS_NOPREFIX_, 0, 101, 230, 8},
      {201, "meter", "", WS_BORDER_, 6, 98, 218, 12},
  });
  // The template fills its entry: text 53 follows right after it.
  EXPECT_EQ(d.size, bytes.size());
  EXPECT_LE(bytes.size(), (size_t)TEMPLATE_COPY);
}

TEST(DialogTemplates, PasswordDialogHasItsLayout) {
  std::vector<BYTE> bytes = ZlibInflate(PackedPasswordTemplate, PackedPasswordTemplateSize);
  Dialog d = ParseDialog(bytes);
  EXPECT_EQ(d.style, DIALOG_STYLE);
  EXPECT_EQ(d.exStyle, 0u);
  EXPECT_EQ(d.x, 71);
  EXPECT_EQ(d.y, 71);
  EXPECT_EQ(d.cx, 186);
  EXPECT_EQ(d.cy, 76);
  EXPECT_EQ(d.menu, "");
  EXPECT_EQ(d.windowClass, "");
  EXPECT_EQ(d.title, "Ombrex Self-Extractor - Password");
  EXPECT_EQ(d.pointSize, 8u);
  EXPECT_EQ(d.face, "MS Sans Serif");
  ExpectControls(d, {
      {401, STATIC, "This self-extracting Zip file is password protected.\n\nPlease type the &password:", WS_GROUP_,
       6, 6, 174, 24},
      {402, EDIT, "", WS_BORDER_ | WS_TABSTOP_ | ES_PASSWORD_ | ES_AUTOHSCROLL_, 6, 38, 174, 12},
      {1, BUTTON, "OK", WS_TABSTOP_ | BS_DEFPUSHBUTTON_, 35, 56, 50, 14},
      {2, BUTTON, "Cancel", WS_TABSTOP_, 101, 56, 50, 14},
  });
  EXPECT_EQ(d.size, bytes.size());
  EXPECT_LE(bytes.size(), (size_t)PASSWORD_TEMPLATE_BUFFER);
}

// ZIP tools find archives by these signatures and the builder finds the
// configuration header by its magic: none may occur in the stub's packed
// data, nor be completed by whatever the linker places next to an array.
TEST(PackedResources, HoldNoSignatureOrMagic) {
  const std::string patterns[] = {
      std::string("PK\3\4", 4), std::string("PK\1\2", 4), std::string("PK\5\6", 4),
      std::string("PK\7\x08", 4), std::string("PK00", 4),  std::string("QVR\1sfx\2", 8),
  };
  struct Array {
    const char* name;
    const BYTE* bytes;
    size_t size;
  } arrays[] = {
      {"CatalogueOffsets", (const BYTE*)CatalogueOffsets, sizeof CatalogueOffsets},
      {"PackedCatalogue", PackedCatalogue, PackedCatalogueSize},
      {"PackedPasswordTemplate", PackedPasswordTemplate, PackedPasswordTemplateSize},
  };
  for (const Array& a : arrays) {
    std::string s((const char*)a.bytes, a.size);
    for (const std::string& p : patterns) {
      EXPECT_EQ(s.find(p), std::string::npos) << a.name << " holds a forbidden pattern";
      for (size_t n = 1; n < p.size(); n++) {
        EXPECT_NE(s.compare(s.size() - n, n, p, 0, n), 0) << a.name << " ends in the start of a forbidden pattern";
        EXPECT_NE(s.compare(0, n, p, p.size() - n, n), 0) << a.name << " starts with the end of a forbidden pattern";
      }
    }
  }
}

}  // namespace
