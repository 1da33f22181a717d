// The comic parser (ACBF documents and the generated documents of comic
// archives) and the single-picture parser: detection, one page a picture,
// the cover, and no text ever shown.
#include <gtest/gtest.h>

#include "formats/LmFormatCOMICS.h"
#include "formats/LmFormatNativeImages.h"
#include "html_support.h"
#include "model/LmStyleWords.h"

namespace {

using lmtest::MemoryFiles;

// Feeds small in-memory documents and file heads to the comic and single-picture parsers and
// checks the detectors and the model that results. openBytes runs a parser over the bytes; the
// paragraph texts are then compared with what page() builds, and the picture list, cover name and
// fixed page starts are read from the parsed object. The detectors are tested apart from the
// parsers, each case on its own MemoryFiles. This document is also a reference for source offsets,
// so a picture's range can be cut straight out of it.
const std::string kAcbf =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ACBF xmlns=\"http://www.fictionbook-lib.org/xml/acbf/1.0\">\n"
    "<meta-data><book-info><book-title>A comic</book-title>"
    "<coverpage><image href=\"#cover.png\"/></coverpage></book-info></meta-data>\n"
    "<body>\n"
    "<page><title>One</title><image href=\"#p1.png\"/>"
    "<text-layer lang=\"en\"><text-area points=\"0,0 1,1\"><p>Hidden speech</p></text-area>"
    "</text-layer></page>\n"
    "<page><image href=\"#p2.png\"/></page>\n"
    "<page><title>No picture</title></page>\n"
    "</body>\n"
    "<data><binary id=\"p1.png\" content-type=\"image/png\">iVBORw0KGgo=</binary>"
    "<binary id=\"cover.png\" content-type=\"image/png\">Y292ZXI=</binary>"
    "<binary content-type=\"image/png\">bm8gaWQ=</binary>"
    "<binary id=\"p2.png\" content-type=\"image/png\"/></data>\n"
    "</ACBF>\n";

// A page is a paragraph of one picture reference: the name between the open and close marks.
std::u16string page(std::u16string_view name) {
  return std::u16string(1, lm::kMarkImageOpen) + std::u16string(name) +
         std::u16string(1, lm::kMarkImageClose);
}

TEST(ComicParser, AcbfPagesCoverAndBinaries) {
  auto o = lmtest::openBytes<lm::LmFormatCOMICS>(kAcbf);
  EXPECT_EQ(o->formatName, u"COMICS");
  EXPECT_EQ(o->reflowable, 0);
  // The cover page, then one page a picture; text layers and titles never show.
  EXPECT_EQ(o.texts(), (std::vector<std::u16string>{page(u"#cover.png"), page(u"#p1.png"),
                                                    page(u"#p2.png")}));
  ASSERT_EQ(o->getFixedPageCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    const lm::LmOneParagraph* paragraph = o->store.getParagraph(i);
    // Fixed page i is paragraph i, and each one carries the cover flag, not just the first.
    EXPECT_EQ(o->getFixedPageStart(i), paragraph->firstSymbol);
    EXPECT_TRUE(paragraph->style.charStyle & lm::kCharCover) << i;
  }
  // A binary without id and a self-closing one make no picture; the cover
  // is the first binary of the document, whatever the cover page shows.
  ASSERT_EQ(o->images.size(), 2u);
  EXPECT_EQ(o->coverName, u"p1.png");
  const lm::LmOneImage& first = *o->images[0];
  EXPECT_EQ(first.encoding, lm::kImageBase64);
  // The range is half-open and indexes the source bytes; it covers the base64 text, still
  // undecoded.
  EXPECT_EQ(kAcbf.substr(first.sourceStart, first.sourceEnd - first.sourceStart), "iVBORw0KGgo=");
  EXPECT_EQ(o->images[1]->name, u"cover.png");
}

TEST(ComicParser, ArchiveDocumentGivesAPageAPicture) {
  const std::string document =
      "<lmr:extfile numfiles=\"0\" idref=\"2\" id=\"\\ComicInfo.xml\">\r\n"
      "<?xml version=\"1.0\"?><ComicInfo><Title>Shown nowhere</Title></ComicInfo>\r\n"
      "</lmr:extfile>\r\n"
      "<lmr:extfile numfiles=\"2\" idref=\"4\" src=\"\\p1.jpg\"/>\r\n"
      "<lmr:extfile numfiles=\"3\" idref=\"4\" src=\"\\ch2\\a&amp;b.png\"/>\r\n"
      "<lmr:extfile numfiles=\"1\" idref=\"4\" src=\"\\p10.jpg\"/>\r\n";
  auto o = lmtest::openBytes<lm::LmFormatCOMICS>(document);
  // Pages follow the order of the document: the numfiles values run 2, 3, 1, and sorting by name
  // would put ch2 first. The first entry, which wraps XML under another idref, gives no page.
  EXPECT_EQ(o.texts(), (std::vector<std::u16string>{page(u"\\p1.jpg"), page(u"\\ch2\\a&b.png"),
                                                    page(u"\\p10.jpg")}));
  ASSERT_EQ(o->images.size(), 3u);
  // The escaped ampersand of the src is resolved here as in the page text, so the reference and
  // the picture's name match.
  EXPECT_EQ(o->images[1]->name, u"\\ch2\\a&b.png");
  EXPECT_EQ(o->images[1]->encoding, lm::kImageMember);
  EXPECT_EQ(o->coverName, u"\\p1.jpg");
  EXPECT_EQ(o->getFixedPageCount(), 3);
}

TEST(ComicParser, Detection) {
  const struct {
    std::string bytes;
    bool acbf;
  } cases[] = {
      {kAcbf, true},
      {"<?xml version=\"1.0\"?>\n<acbf>", true},
      {lmtest::utf16Bytes(u"<?xml version=\"1.0\"?><ACBF>", false, true), true},
      {lmtest::utf16Bytes(u"<?xml version=\"1.0\"?><ACBF>", true, false), true},
      {std::string(1100, ' ') + "<ACBF>", false},  // beyond the head
      {"<?xml version=\"1.0\"?><FictionBook>", false},
      {"", false},
  };
  for (const auto& c : cases) {
    MemoryFiles files(c.bytes);
    EXPECT_EQ(lm::sniffACBF(&files), c.acbf) << c.bytes.substr(0, 40);
    EXPECT_EQ(lm::detectComicBook(&files), c.acbf);
    // An ACBF document is reported by detectComicBook but not by detectCOMICS.
    EXPECT_FALSE(lm::detectCOMICS(&files));
  }
}

TEST(ImageParser, DetectionBySignatureAndExtension) {
  // Pads with a non-zero byte to 40, past the length at which detection gives up: 31 bytes are
  // refused below.
  auto head = [](std::initializer_list<uint8_t> start) {
    std::string bytes(start.begin(), start.end());
    bytes.resize(40, '\x07');
    return bytes;
  };
  const std::string png = head({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
  std::string bmp = head({'B', 'M'});
  // The length is passed because the literal holds zero bytes that would end it early. BMP
  // detection needs more than the two letters: BM followed by other bytes, as in the BMW case, is
  // refused.
  bmp.replace(14, 4, std::string("\x28\0\0\0", 4));  // the info header's size, 40
  // An empty extension leaves the decision to the signature; otherwise both must agree, so PNG
  // bytes are refused as .jpg and as .txt.
  const struct {
    std::string bytes;
    std::u16string extension;
    bool picture;
  } cases[] = {
      {png, u"", true},
      {png, u".png", true},
      {png, u".jpg", false},  // a PNG named as a JPEG
      {png, u".txt", false},
      {head({0xFF, 0xD8, 0xFF, 0xE0}), u".jpg", true},
      {head({0xFF, 0xD8, 0xFF, 0xE1}), u".jpeg", true},
      {head({0xFF, 0xD8, 0xFF, 0xDB}), u"", true},  // quantisation tables first
      {head({0xFF, 0xD8, 0xFF, 0xDB}), u".jpg", true},
      {bmp, u"", true},
      {bmp, u".bmp", true},
      {head({'B', 'o', 'o', 'k'}), u"", false},  // a text starting with "B"
      {head({'B', 'M', 'W'}), u"", false},
      {head({'G', 'I', 'F', '8', '9', 'a'}), u".gif", true},
      {head({'I', 'I', 0x2A, 0x00}), u".tiff", true},
      {head({'M', 'M', 0x00, 0x2A}), u"", false},  // big-endian TIFF is not taken
      {head({0x01, 0x00, 0x09, 0x00, 0x00, 0x03}), u".wmf", true},
      {png.substr(0, 31), u"", false},  // too short to tell
  };
  for (const auto& c : cases) {
    MemoryFiles files(c.bytes);
    EXPECT_EQ(lm::detectNativeImage(&files, c.extension), c.picture)
        << lmtest::visible(std::u16string(c.bytes.begin(), c.bytes.begin() + 4)) << " "
        << lmtest::visible(c.extension);
  }
}

TEST(ImageParser, OnePageShowingThePictureAsCover) {
  // These bytes are no picture at all: the parser makes its one page without checking the content,
  // which is left to detection.
  auto o = lmtest::openBytes<lm::LmFormatNativeImages>(std::string(64, 'x'));
  EXPECT_EQ(o->formatName, u"IMAGE");
  EXPECT_EQ(o->reflowable, 0);
  EXPECT_EQ(o.texts(), std::vector<std::u16string>{page(u"*")});
  EXPECT_EQ(o->getFixedPageCount(), 1);
  EXPECT_EQ(o->getFixedPageStart(0), 0);
  EXPECT_EQ(o->coverName, u"memory");
  ASSERT_EQ(o->images.size(), 1u);
  EXPECT_EQ(o->images[0]->encoding, lm::kImageMember);
  EXPECT_TRUE(o->store.getParagraph(0)->style.charStyle & lm::kCharCover);
}

}  // namespace
