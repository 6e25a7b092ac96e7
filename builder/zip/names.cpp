// Entry names the self-extractor can write: the stub's own rule
// (extract/names.h, compiled into the builder as it stands), the length the
// stub reads, and names that Windows would take for one another.
#include <map>

#include "build/build.h"
#include "zip/zip.h"
#include "extract/names.h"
#include "extract/records.h"

std::string EntryNameProblem(const std::string& name) {
  if (name.size() > MAX_ENTRY_NAME)
    return "the name is " + std::to_string(name.size()) + " bytes long; the self-extractor reads at most " +
           std::to_string(MAX_ENTRY_NAME);
  switch (EntryNameFault(name.data(), static_cast<int>(name.size()))) {
    case NAME_EMPTY: return "the name is empty";
    case NAME_CONTROL_CHAR: return "a control character (or NUL) in the name, which Windows cannot create";
    case NAME_ABSOLUTE:
      return "absolute path (two leading separators, a network path, or a separator alone), would land outside "
             "the target folder";
    case NAME_COLON: return "':' in the name (a drive letter or a stream name), would land outside the target folder";
    case NAME_RESERVED_CHAR: return "one of < > \" | ? * in the name, which Windows cannot create";
    case NAME_EMPTY_COMPONENT: return "an empty component ('//'), which Windows would drop";
    case NAME_CURRENT_FOLDER: return "a '.' as the last component of a file, which names its folder";
    case NAME_PARENT_FOLDER: return "'..' component, would land outside the target folder";
    case NAME_TRAILING_DOT:
      return "a component ending in a dot or a blank, which Windows strips (another file would be written)";
    case NAME_DEVICE: return "a component is a Windows device name (CON, NUL, COM1, CONIN$, ...)";
    default: return "";
  }
}

// The name as Windows compares it: either separator, no final separator,
// letters in one case. With the users' code page known, every letter of it
// (é and É are one file on a Western Windows); else ASCII letters only, and
// other bytes, whose meaning depends on the code page, as they are.
static std::string FoldedName(const std::string& name, int codepage) {
  int length = static_cast<int>(name.size());
  std::string folded;
  if (!IsAscii(name) && codepage && UpperCaseInCodePage(name, codepage, folded)) {
    for (char& c : folded)
      if (c == '\\') c = '/';
  } else {
    folded = name;
    for (int at = 0, n; at < length; at += n) {
      // The second byte of a double-byte character is neither a separator
      // nor a letter.
      n = NameCharLength(name.data(), at, length);
      char& c = folded[static_cast<size_t>(at)];
      if (n > 1) continue;
      if (c == '\\') c = '/';
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  if (IsFolderName(name.data(), length)) folded.pop_back();
  return folded;
}

// The lengths of the name's folders: where its separators stand.
static std::vector<size_t> FolderLengths(const std::string& name) {
  std::vector<size_t> out;
  int length = static_cast<int>(name.size());
  for (int at = 0, n; at < length; at += n) {
    n = NameCharLength(name.data(), at, length);
    if (n == 1 && (name[at] == '/' || name[at] == '\\')) out.push_back(static_cast<size_t>(at));
  }
  return out;
}

// A name for messages: as the packager gave it, in UTF-8, when it was
// converted to the users' code page.
static std::string Shown(const std::string& name, int codepage) {
  std::string utf8;
  if (codepage && !IsAscii(name) && FromCodePage(name, codepage, utf8)) return utf8;
  return name;
}

// A name with "/" between folders and no trailing "/": two names that are
// the same so differ in case alone, if at all.
static std::string Unslashed(std::string name) {
  for (char& c : name)
    if (c == '\\') c = '/';
  if (!name.empty() && name.back() == '/') name.pop_back();
  return name;
}

static std::string Clash(const std::string& a, const std::string& b, const std::string& how, int codepage) {
  std::string text = "entry " + Quoted(Shown(a, codepage)) + ": " + how + " " + Quoted(Shown(b, codepage));
  // An entry that stands twice needs no word on case.
  if (Unslashed(a) != Unslashed(b)) text += " when case is ignored, as Windows compares names";
  return text;
}

// Two files of one name (the second would ask to overwrite the first), and a
// file where a folder is needed (a folder entry, or the folder of another
// entry). Folders may repeat: the second is simply there already.
static void FindClashes(const std::vector<ZipEntry>& entries, int codepage, std::vector<std::string>& problems) {
  std::map<std::string, std::string> files, folders;   // folded name -> first name seen
  for (const ZipEntry& e : entries) {
    std::string folded = FoldedName(e.name, codepage);
    for (size_t slash : FolderLengths(e.name))
      folders.emplace(FoldedName(e.name.substr(0, slash), codepage), e.name.substr(0, slash + 1));
    bool folder = IsFolderName(e.name.data(), static_cast<int>(e.name.size()));
    if (folder) {
      folders.emplace(folded, e.name);
      continue;
    }
    auto first = files.emplace(folded, e.name);
    if (!first.second) problems.push_back(Clash(e.name, first.first->second, "names the same file as", codepage));
  }
  for (const auto& file : files) {
    auto folder = folders.find(file.first);
    if (folder != folders.end())
      problems.push_back(Clash(file.second, folder->second, "is a file, and a folder is named", codepage));
  }
}

// Names as the self-extractor writes them, so every ZIP tool reads the same:
// without a leading separator and "." components. A folder entry that names
// the target folder itself ("./") goes.
static void CleanNames(ZipArchive& archive) {
  std::vector<ZipEntry> kept;
  for (ZipEntry& e : archive.entries) {
    std::string name = e.name;
    name.resize(static_cast<size_t>(CleanEntryName(name.data(), static_cast<int>(name.size()))));
    if (name != e.name && archive.cleanedCount++ == 0) archive.cleanedFirst = e.name;
    if (name.empty()) continue;
    e.name = name;
    kept.push_back(std::move(e));
  }
  archive.entries = std::move(kept);
}

bool CheckEntryNames(ZipArchive& archive, int codepage) {
  std::vector<std::string> problems;
  for (const ZipEntry& e : archive.entries) {
    std::string problem = EntryNameProblem(e.name);
    if (!problem.empty()) problems.push_back("entry " + Quoted(Shown(e.name, codepage)) + ": " + problem);
  }
  // Clashes are looked for among names that are fine on their own, as they
  // are written.
  if (problems.empty()) {
    CleanNames(archive);
    FindClashes(archive.entries, codepage, problems);
  }
  if (problems.empty()) return true;
  std::string text =
      problems.size() == 1 ? "" : "entry names the self-extractor cannot write (" + std::to_string(problems.size()) + "):";
  for (const std::string& p : problems) text += (text.empty() ? "" : "\n  ") + p;
  return Fail(text);
}
