// The packed catalogue as built: every text the program quotes comes out of
// the packed stream exactly, back to back, followed by the main template.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "container/container.h"

namespace {

// Raw inflate with zlib, independent of the program's own decoder.
std::vector<BYTE> ZlibInflate(const BYTE* packed, DWORD size) {
  std::vector<BYTE> out(8192);
  z_stream z = {};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  z.next_in = const_cast<BYTE*>(packed);
  z.avail_in = size;
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "the stream must end at its last byte";
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

struct QuotedText {
  int entry;
  const char* text;
};

// Texts as the program must show them, byte for byte.
const QuotedText QuotedTexts[] = {
    {0, "This is an incomplete self-extractor;\nplease re-create the file and try again."},
    {5, "No password specified"},
    {6, "Incorrect password specified"},
    {7, "NOAUTO"},
    {9, "AUTO"},
    {15, "Error changing to \"Unzip To\" folder"},
    {18, "\\TEMP"},
    {19, "This file is intended for use under Windows 95, 98, or a system with compatible long filename "
         "support.\nOn the version of Windows you are currently running, any long filenames will probably be "
         "truncated and improper operation may result.\n\nContinue anyway?"},
    {21, "%d file(s) unzipped successfully"},
    {22, "To unzip all files in %s to the specified folder press the Unzip button."},
    {25, "When &done unzipping open: "},
    {30, "ZIP damaged: file %s: Bad CRC %08lx (should be %08lx).  Possible cause: file transfer error."},
    {33, "Error in folder name specfied on the command line."},
    {36, "Error reading %s.  Possible cause: bad disk or file transfer error."},
    {38, "To unzip all files in %s press the \"Unzip\" button. Files will be unzipped to the folder specified in "
         "the \"Unzip To Folder\" field. This folder will be created if it does not exist.\n\nYou can also unzip "
         "this file with a standard zip utility like Ombrex or PKUNZIP."},
    {39, "Zip file is damaged, truncated, or has been changed since it was created.   If you downloaded this "
         "file, try downloading again."},
    {47, "TMP="},
    {50, "Zip contains filenames longer than are allowed by\nWindows. Ombrex Self-Extractor cannot process "
         "this\nZip file."},
    {51, "this self-extractor file"},
};

TEST(CataloguePacked, QuotedTextsComeOutExactly) {
  std::vector<BYTE> cat = ZlibInflate(PackedCatalogue, PackedCatalogueSize);
  ASSERT_GT(cat.size(), CatalogueOffsets[MAIN_TEMPLATE]);
  for (const QuotedText& q : QuotedTexts) {
    SCOPED_TRACE(q.entry);
    std::string text((const char*)cat.data() + CatalogueOffsets[q.entry]);
    EXPECT_EQ(text, q.text);
  }
}

}  // namespace
