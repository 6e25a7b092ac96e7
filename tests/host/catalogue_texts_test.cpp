// The packed catalogue as built: every text the program quotes comes out of
// the packed stream exactly, back to back, followed by the main template.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "container/container.h"

namespace {


// Pairs an entry number, an index into CatalogueOffsets, with the exact text that entry must hold.
// Entries 26, 27 and 40 to 44 are left out here because OwnTextsHaveTheirShape checks only their
// shape.
struct QuotedText {
  int entry;
  // Compared byte for byte, so every newline, quote and printf conversion must match exactly.
  const char* text;
};

// Texts as the program must show them, byte for byte.
const QuotedText QuotedTexts[] = {
    {0, "This is an incomplete self-extractor;\nplease re-create the file and try again."},
    {1, "Please insert disk %d in drive %s."},
    {2, "Please insert last disk of set in drive %s."},
    {3, "No disk or invalid disk in drive.\nPlease insert disk number %d."},
    {4, "The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk "
         "number %d."},
    {5, "No password specified"},
    {6, "Incorrect password specified"},
    {7, "NOAUTO"},
    {8, "Setup"},
    {9, "AUTO"},
    {10, "This 32-bit self-extracting Zip file requires Windows 95, 98 or NT"},
    {11, "Abort unzip operation?"},
    {12, "File %s is in use by the system.  Skipping ..."},
    {13, "Unzip Aborted"},
    {14, "Error %d running command %s"},
    {15, "Error changing to \"Unzip To\" folder"},
    {16, "File %s already exists.  Overwrite file?"},
    {17, "No folder specified."},
    {18, "\\TEMP"},
    {19, "This file is intended for use under Windows 95, 98, or a system with compatible long "
         "filename support.\nOn the version of Windows you are currently running, any long "
         "filenames will probably be truncated and improper operation may result.\n\nContinue "
         "anyway?"},
    {20, "TEMP="},
    {21, "%d file(s) unzipped successfully"},
    {22, "To unzip all files in %s to the specified folder press the Unzip button."},
    {23, "Ombrex"},
    {24, "extensions"},
    {25, "When &done unzipping open: "},
    {28, "Can't create output file: %s"},
    {29, "Unsupported compression method"},
    {30, "ZIP damaged: file %s: Bad CRC %08lx (should be %08lx).  Possible cause: file transfer "
         "error."},
    {31, "Invalid ZIP header.  Possible cause: file transfer error."},
    {32, "Could not create \"%s\" - unzip operation cancelled."},
    {33, "Error in folder name specfied on the command line."},
    {34, "Unzipping %s"},
    {35, "Error writing to %s.  Possible cause: disk full."},
    {36, "Error reading %s.  Possible cause: bad disk or file transfer error."},
    {37, "I/O error on file.  Possible cause: file transfer error."},
    {38, "To unzip all files in %s press the \"Unzip\" button. Files will be unzipped to the folder "
         "specified in the \"Unzip To Folder\" field. This folder will be created if it does not "
         "exist.\n\nYou can also unzip this file with a standard zip utility like Ombrex or PKUNZIP."},
    {39, "Zip file is damaged, truncated, or has been changed since it was created.   If you "
         "downloaded this file, try downloading again."},
    {45, "Drive %s is not a valid drive, unzip operation cancelled."},
    {46, "Cannot use command file %s\nWindows does not have a program associated to run with it."},
    {47, "TMP="},
    {48, "Unzip to Folder:"},
    {49, "TEMP"},
    {50, "Zip contains filenames longer than are allowed by\nWindows. Ombrex Self-Extractor cannot "
         "process this\nZip file."},
    {51, "this self-extractor file"},
};

TEST(CataloguePacked, QuotedTextsComeOutExactly) {
  // Inflated with zlib rather than the program's own decoder, so the test checks the packed data
  // itself.
  std::vector<BYTE> cat = ZlibInflate(PackedCatalogue, PackedCatalogueSize);
  // Texts 0 to 51 lie before the main template's offset, so the unpacked stream must reach at
  // least that far for the reads below to stay inside cat.
  ASSERT_GT(cat.size(), CatalogueOffsets[MAIN_TEMPLATE]);
  for (const QuotedText& q : QuotedTexts) {
    SCOPED_TRACE(q.entry);
    // Reads from the entry's offset up to the first NUL. An entry whose terminator went missing
    // would run on into the next entry and fail the comparison.
    std::string text((const char*)cat.data() + CatalogueOffsets[q.entry]);
    EXPECT_EQ(text, q.text);
  }
}

// Entries whose wording is ours still have the shape their callers expect.
TEST(CataloguePacked, OwnTextsHaveTheirShape) {
  std::vector<BYTE> cat = ZlibInflate(PackedCatalogue, PackedCatalogueSize);
  // Reads entry n as a NUL-terminated string starting at its offset.
  auto text = [&](int n) { return std::string((const char*)cat.data() + CatalogueOffsets[n]); };
  // 26 is formatted with the entry name and nothing else.
  std::string unsafe = text(26);
  // The first conversion in the text; the next lines require it to be %s and the only one.
  size_t conversion = unsafe.find('%');
  ASSERT_NE(conversion, std::string::npos);
  EXPECT_EQ(unsafe.compare(conversion, 2, "%s"), 0);
  // No second % may follow, so the format consumes exactly one argument.
  EXPECT_EQ(unsafe.find('%', conversion + 1), std::string::npos);
  // 53 takes a path and a size, 54 a folder, in that order and nothing else;
  // both lie after the main template, which keeps entry 52.
  auto conversions = [](const std::string& t) {
    // Collects the conversions in order: two characters each, or three when an 'l' length modifier
    // follows the %, so "%s (%lu)" gives "%s%lu".
    std::string found;
    for (size_t at = t.find('%'); at != std::string::npos; at = t.find('%', at + 1))
      found += t.substr(at, t[at + 1] == 'l' ? 3 : 2);
    return found;
  };
  // Entry 53 needs a string conversion followed by an unsigned long one, in that order.
  EXPECT_EQ(conversions(text(53)), "%s%lu");
  EXPECT_EQ(conversions(text(54)), "%s");
  // Entry 53 must come after the main template (entry 52) in the block.
  EXPECT_GT(CatalogueOffsets[53], CatalogueOffsets[MAIN_TEMPLATE]);
  // Entry 54's text, with its NUL, must end before the two guard bytes at the block's end, which
  // UnpackCatalogue checks for overflow.
  EXPECT_LE(CatalogueOffsets[54] + text(54).size() + 1, (size_t)CATALOGUE_BLOCK - 2);
  // 27: the fixed sentence, an empty line, a paragraph.
  std::string notFound = text(27);
  const std::string first = "Ombrex not found on your system.\n\n";
  // The text must start with the fixed sentence and a blank line.
  EXPECT_EQ(notFound.compare(0, first.size(), first), 0);
  // Something must follow the blank line.
  EXPECT_GT(notFound.size(), first.size());
  // The rest holds no newline, so it forms a single paragraph.
  EXPECT_EQ(notFound.find('\n', first.size()), std::string::npos);
  // 40 to 43 are the About box's lines; 44 repeats 43.
  EXPECT_EQ(text(40), "Ombrex Self-Extractor");
  // Each About line must be non-empty, fit on one line and hold no % conversion.
  for (int n = 40; n <= 43; n++) {
    EXPECT_FALSE(text(n).empty()) << n;
    EXPECT_EQ(text(n).find('\n'), std::string::npos) << n;
    EXPECT_EQ(text(n).find('%'), std::string::npos) << n;
  }
  // Entry 44 must match entry 43 byte for byte.
  EXPECT_EQ(text(44), text(43));
}

}  // namespace
