// The resources the builder writes into a self-extractor: the application
// manifest, the version resource and the packager's icon; and their reading
// back, for inspect.
#include <cstring>
#include <strings.h>

#include "layout/layout.h"

// ---- the manifest -------------------------------------------------------------

const char* const EXECUTION_LEVELS[3] = {"asInvoker", "highestAvailable", "requireAdministrator"};

// Windows takes a program without a requested execution level, named
// setup*, install* or update*, for an installer and asks for an
// administrator first; the level says what the program needs. The
// supportedOS entries (Vista, 7, 8, 8.1, 10 and 11) keep Windows from
// running it in the ways meant for older programs. No DPI awareness: the
// dialog is not laid out for scales beyond 100 %, and Windows scales it
// whole instead.
static const char MANIFEST_HEAD[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n"
    "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\r\n"
    "    <security>\r\n"
    "      <requestedPrivileges>\r\n"
    "        <requestedExecutionLevel level=\"";
static const char MANIFEST_TAIL[] =
    "\" uiAccess=\"false\"/>\r\n"
    "      </requestedPrivileges>\r\n"
    "    </security>\r\n"
    "  </trustInfo>\r\n"
    "  <compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">\r\n"
    "    <application>\r\n"
    "      <supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>\r\n"
    "      <supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>\r\n"
    "      <supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>\r\n"
    "      <supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>\r\n"
    "      <supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>\r\n"
    "    </application>\r\n"
    "  </compatibility>\r\n"
    "</assembly>\r\n";

Bytes MakeManifest(const std::string& level) {
  Bytes manifest;
  AppendText(manifest, MANIFEST_HEAD);
  AppendText(manifest, level);
  AppendText(manifest, MANIFEST_TAIL);
  return manifest;
}

std::string ManifestLevel(const Bytes& manifest) {
  std::string text(manifest.begin(), manifest.end());
  size_t element = text.find("<requestedExecutionLevel");
  size_t at = element == std::string::npos ? element : text.find("level=\"", element + 24);
  if (at == std::string::npos) return "";
  at += 7;
  size_t end = text.find('"', at);
  return end == std::string::npos ? "" : text.substr(at, end - at);
}

size_t ManifestSupportedOsCount(const Bytes& manifest) {
  std::string text(manifest.begin(), manifest.end());
  size_t count = 0;
  for (size_t at = text.find("<supportedOS"); at != std::string::npos; at = text.find("<supportedOS", at + 1)) count++;
  return count;
}

// ---- the version resource ------------------------------------------------------
//
// A tree of nodes, each: wLength (the node with its children), wValueLength
// (in characters for text, in bytes otherwise), wType (1 text, 0 binary),
// the key in UTF-16 with its terminator, padding to 4 bytes, the value, and
// the children, each on a 4-byte boundary. The root "VS_VERSION_INFO"
// holds the fixed part (VS_FIXEDFILEINFO) and two children:
// "StringFileInfo" with one table of strings ("040904B0": US English,
// Unicode) and "VarFileInfo" with the "Translation" that names the table.

const char* const VERSION_KEYS[7] = {"ProductName",     "ProductVersion", "FileVersion",     "CompanyName",
                                     "FileDescription", "LegalCopyright", "OriginalFilename"};

enum : uint32_t {
  FIXED_SIGNATURE = 0xFEEF04BDu,
  FIXED_SIZE = 52,
  FIXED_FILE_VERSION = 8,      // two 32-bit halves: major.minor, build.revision
  FIXED_PRODUCT_VERSION = 16,
  FIXED_FLAGS_MASK = 24,
  FIXED_OS = 32,
  FIXED_TYPE = 36,
  OS_NT_WINDOWS32 = 0x00040004u,
  TYPE_APPLICATION = 1,
  TRANSLATION = 0x04B00409u,   // US English, Unicode
};
static const char STRING_TABLE_KEY[] = "040904B0";

static void Pad4(Bytes& b) { b.resize(AlignUp(b.size(), 4), 0); }

static void AppendUtf16Key(Bytes& out, const char* key) {
  for (const char* c = key; *c; c++) Append16(out, static_cast<uint8_t>(*c));
  Append16(out, 0);
}

static Bytes VersionNode(const char* key, const Bytes& value, uint16_t valueLength, bool text,
                         const std::vector<Bytes>& children) {
  Bytes node(6, 0);
  AppendUtf16Key(node, key);
  Pad4(node);
  node.insert(node.end(), value.begin(), value.end());
  for (const Bytes& child : children) {
    Pad4(node);
    node.insert(node.end(), child.begin(), child.end());
  }
  Put16(node.data(), static_cast<uint16_t>(node.size()));
  Put16(node.data() + 2, valueLength);
  Put16(node.data() + 4, text ? 1 : 0);
  return node;
}

bool ParseVersionField(const std::string& text, VersionField& field) {
  size_t equals = text.find('=');
  std::string key = text.substr(0, equals);
  for (const char* known : VERSION_KEYS) {
    if (equals == std::string::npos || key.size() != std::strlen(known) || strncasecmp(key.c_str(), known, key.size()) != 0)
      continue;
    field = {known, text.substr(equals + 1)};
    return true;
  }
  std::string keys;
  for (const char* known : VERSION_KEYS) keys += std::string(keys.empty() ? "" : ", ") + known;
  return Fail("--version-info takes KEY=VALUE with KEY one of " + keys + ", not " + Quoted(text));
}

// "1.2.3.4": up to four numbers of 0 to 65535, as the fixed part's two
// 32-bit halves; text may follow the numbers ("1.2.3-beta").
static bool VersionNumbers(const std::string& text, uint32_t& high, uint32_t& low) {
  uint32_t parts[4] = {};
  size_t at = 0;
  for (int i = 0; i < 4; i++) {
    size_t start = at;
    uint32_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && value <= 65535) value = value * 10 + (text[at++] - '0');
    if (at == start || value > 65535) return i > 0 && at == start;
    parts[i] = value;
    if (at >= text.size() || text[at] != '.') break;
    at++;
  }
  high = parts[0] << 16 | parts[1];
  low = parts[2] << 16 | parts[3];
  return true;
}

bool MakeVersionInfo(const std::vector<VersionField>& fields, Bytes& resource) {
  Bytes fixed(FIXED_SIZE, 0);
  Put32(fixed.data(), FIXED_SIGNATURE);
  Put32(fixed.data() + 4, 0x00010000u);
  Put32(fixed.data() + FIXED_FLAGS_MASK, 0x3F);
  Put32(fixed.data() + FIXED_OS, OS_NT_WINDOWS32);
  Put32(fixed.data() + FIXED_TYPE, TYPE_APPLICATION);
  std::vector<Bytes> strings;
  for (const VersionField& field : fields) {
    uint32_t at = field.key == "FileVersion"      ? uint32_t{FIXED_FILE_VERSION}
                  : field.key == "ProductVersion" ? uint32_t{FIXED_PRODUCT_VERSION}
                                                  : 0u;
    uint32_t high = 0, low = 0;
    if (at && !VersionNumbers(field.value, high, low))
      return Fail("--version-info " + field.key + "=" + field.value +
                  ": a version starts with up to four numbers of 0 to 65535 separated by dots (1.2.3.4)");
    if (at) {
      Put32(fixed.data() + at, high);
      Put32(fixed.data() + at + 4, low);
    }
    std::string utf16, problem;
    if (!ToUtf16(field.value, utf16, problem)) return Fail("--version-info " + field.key + ": " + problem);
    Bytes value(utf16.begin(), utf16.end());
    Append16(value, 0);
    strings.push_back(VersionNode(field.key.c_str(), value, static_cast<uint16_t>(value.size() / 2), true, {}));
  }
  Bytes translation;
  Append32(translation, TRANSLATION);
  Bytes table = VersionNode(STRING_TABLE_KEY, {}, 0, true, strings);
  Bytes stringInfo = VersionNode("StringFileInfo", {}, 0, true, {table});
  Bytes varInfo = VersionNode("VarFileInfo", {}, 0, true, {VersionNode("Translation", translation, 4, false, {})});
  resource = VersionNode("VS_VERSION_INFO", fixed, FIXED_SIZE, false, {stringInfo, varInfo});
  if (resource.size() > 0xFFFF) return Fail("--version-info: the texts are too long for a version resource");
  return true;
}

namespace {

struct VersionNodeView {
  std::string key;
  size_t valueAt, end, childrenAt;
  uint16_t valueLength;
  bool text;
};

bool ReadVersionNode(const Bytes& b, size_t at, size_t limit, VersionNodeView& v) {
  if (at + 6 > limit) return false;
  size_t length = Get16(b.data() + at);
  if (length < 6 || at + length > limit) return false;
  v.end = at + length;
  v.valueLength = Get16(b.data() + at + 2);
  v.text = Get16(b.data() + at + 4) == 1;
  size_t k = at + 6;
  std::string utf16;
  while (k + 2 <= v.end && Get16(b.data() + k) != 0) {
    utf16.append(reinterpret_cast<const char*>(b.data() + k), 2);
    k += 2;
  }
  if (k + 2 > v.end || !FromUtf16(utf16, v.key)) return false;
  v.valueAt = AlignUp(k + 2, 4);
  size_t valueBytes = v.text ? v.valueLength * 2u : v.valueLength;
  if (v.valueAt + valueBytes > v.end) return false;
  v.childrenAt = AlignUp(v.valueAt + valueBytes, 4);
  return true;
}

// The children of a node, in order.
std::vector<VersionNodeView> VersionChildren(const Bytes& b, const VersionNodeView& parent) {
  std::vector<VersionNodeView> children;
  VersionNodeView child;
  for (size_t at = parent.childrenAt; at < parent.end && ReadVersionNode(b, at, parent.end, child);
       at = AlignUp(child.end, 4))
    children.push_back(child);
  return children;
}

}  // namespace

bool ReadVersionInfo(const Bytes& resource, std::vector<VersionField>& fields, std::string& fileVersion) {
  fields.clear();
  VersionNodeView root;
  if (!ReadVersionNode(resource, 0, resource.size(), root) || root.key != "VS_VERSION_INFO" ||
      root.valueLength != FIXED_SIZE || Get32(resource.data() + root.valueAt) != FIXED_SIGNATURE)
    return false;
  uint32_t high = Get32(resource.data() + root.valueAt + FIXED_FILE_VERSION);
  uint32_t low = Get32(resource.data() + root.valueAt + FIXED_FILE_VERSION + 4);
  fileVersion = std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." + std::to_string(low >> 16) +
                "." + std::to_string(low & 0xFFFF);
  for (const VersionNodeView& info : VersionChildren(resource, root)) {
    if (info.key != "StringFileInfo") continue;
    for (const VersionNodeView& table : VersionChildren(resource, info)) {
      for (const VersionNodeView& s : VersionChildren(resource, table)) {
        std::string utf16(reinterpret_cast<const char*>(resource.data() + s.valueAt), s.valueLength * 2u), value;
        while (utf16.size() >= 2 && utf16[utf16.size() - 1] == 0 && utf16[utf16.size() - 2] == 0) utf16.resize(utf16.size() - 2);
        if (!FromUtf16(utf16, value)) return false;
        fields.push_back({s.key, value});
      }
    }
  }
  return true;
}

// ---- icons --------------------------------------------------------------------------
//
// An .ico file: a 6-byte head (0, type 1, the count), a 16-byte entry per
// image (width, height, colours, 0, planes, bits per pixel, the image's
// size and its offset in the file), then the images: each a bitmap
// (BITMAPINFOHEADER, 40 bytes, first) or a PNG file. As resources, each
// image is an icon of its own, and the group lists them with 14-byte
// entries that end in the icon's id instead of an offset.

enum : uint32_t { ICO_HEAD = 6, ICO_ENTRY = 16, GROUP_ENTRY = 14, ICO_TYPE_ICON = 1, ICO_TYPE_CURSOR = 2 };
static const uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool IconResources(const Bytes& ico, std::vector<Resource>& resources) {
  resources.clear();
  if (ico.size() < ICO_HEAD || Get16(ico.data()) != 0 ||
      (Get16(ico.data() + 2) != ICO_TYPE_ICON && Get16(ico.data() + 2) != ICO_TYPE_CURSOR))
    return Fail("not an icon file (.ico): it does not start as one");
  if (Get16(ico.data() + 2) == ICO_TYPE_CURSOR) return Fail("a cursor file, not an icon");
  uint32_t count = Get16(ico.data() + 4);
  if (count == 0) return Fail("the icon file holds no image");
  if (ICO_HEAD + static_cast<uint64_t>(count) * ICO_ENTRY > ico.size())
    return Fail("the icon file is cut short: it lists " + std::to_string(count) + " images");
  Bytes group;
  Append16(group, 0);
  Append16(group, ICO_TYPE_ICON);
  Append16(group, static_cast<uint16_t>(count));
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* entry = ico.data() + ICO_HEAD + i * ICO_ENTRY;
    uint32_t size = Get32(entry + 8), offset = Get32(entry + 12);
    std::string which = "image " + std::to_string(i + 1) + " of the icon file";
    if (static_cast<uint64_t>(offset) + size > ico.size() || size < sizeof PNG_SIGNATURE)
      return Fail(which + " lies outside the file");
    const uint8_t* image = ico.data() + offset;
    bool png = std::memcmp(image, PNG_SIGNATURE, sizeof PNG_SIGNATURE) == 0;
    bool bitmap = size >= 40 && Get32(image) == 40;
    if (!png && !bitmap) return Fail(which + " is neither a bitmap nor a PNG");
    uint16_t id = static_cast<uint16_t>(i + 1);
    resources.push_back({RESOURCE_ICON, id, RESOURCE_LANGUAGE, Bytes(image, image + size)});
    group.insert(group.end(), entry, entry + 12);
    Append16(group, id);
  }
  resources.push_back({RESOURCE_ICON_GROUP, 1, RESOURCE_LANGUAGE, group});
  return true;
}

std::vector<std::string> IconGroupSizes(const Bytes& group) {
  std::vector<std::string> sizes;
  if (group.size() < ICO_HEAD) return sizes;
  uint32_t count = Get16(group.data() + 4);
  for (uint32_t i = 0; i < count && ICO_HEAD + (i + 1) * GROUP_ENTRY <= group.size(); i++) {
    const uint8_t* entry = group.data() + ICO_HEAD + i * GROUP_ENTRY;
    // A width or height of 0 stands for 256.
    unsigned width = entry[0] ? entry[0] : 256, height = entry[1] ? entry[1] : 256;
    sizes.push_back(std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(Get16(entry + 6)) +
                    "-bit");
  }
  return sizes;
}
