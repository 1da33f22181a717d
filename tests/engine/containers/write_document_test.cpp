// The Word layer over Write files: the generated fixtures (tests/tools/
// make_write_fixtures.py), a Write file built here page by page, and
// damaged headers and pages that must fail the open or lose formatting
// only.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "old_word_support.h"

namespace {

using lm::LmFilesDOC;
using lmtest::putLE16;
using lmtest::putLE32;

constexpr size_t kPage = 128;

// A 128-byte property page with one run [first, limit) and its record.
std::string onePage(uint32_t first, uint32_t limit, const std::string& record) {
  std::string page(kPage, '\0');
  putLE32(page, 0, first);
  putLE32(page, 4, limit);
  const size_t at = kPage - 1 - record.size() - 1;
  putLE16(page, 8, uint32_t(at - 4));
  page[at] = char(record.size());
  page.replace(at + 1, record.size(), record);
  page[kPage - 1] = 1;
  return page;
}

// A Write file: header, text, one character page (bold), one paragraph
// page (centred) and an empty font table.
std::string writeFile(const std::string& text, uint32_t pnMac) {
  const uint32_t fcMac = uint32_t(kPage + text.size());
  std::string bytes(kPage, '\0');
  putLE16(bytes, 0, 0xBE31);
  putLE16(bytes, 4, 0xAB00);
  bytes += text;
  bytes.resize((bytes.size() + kPage - 1) / kPage * kPage, '\0');
  const uint32_t pnChar = uint32_t(bytes.size() / kPage);
  bytes += onePage(kPage, fcMac, std::string("\x01\x01\x18", 3));
  bytes += onePage(kPage, fcMac, std::string("\x3D\x01", 2));
  bytes += std::string(kPage, '\0');
  putLE32(bytes, 0x0E, fcMac);
  putLE16(bytes, 0x12, pnChar + 1);
  putLE16(bytes, 0x14, pnChar + 2);
  putLE16(bytes, 0x60, pnMac);
  return bytes;
}

std::unique_ptr<LmFilesDOC> openFixture(const std::string& name) {
  return lmtest::openWordBytes(lmtest::wordFixture(name));
}

TEST(WriteDocument, TextIsTheFileFromOffset128) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += char('a' + i % 26);
  const std::string bytes = writeFile(text, 7);
  auto doc = lmtest::openWordBytes(bytes);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->typeName(), u"doc");
  EXPECT_EQ(doc->version(), 0);
  EXPECT_EQ(doc->getSize(), 1000);
  EXPECT_FALSE(doc->hasExtChars());
  EXPECT_EQ(lmtest::streamOf(*doc), bytes.substr(128, 1000));
  EXPECT_EQ(doc->codePage(), -1);
  EXPECT_EQ(doc->textCodePage(), 1251);
  // fcMac 1128 puts the character page at 9 and the paragraph page at 10:
  // the runs there are bold and centred.
  doc->propertiesAt(500);
  EXPECT_TRUE(doc->props.bits & LmFilesDOC::kBold);
  EXPECT_EQ(lmtest::propertyField(*doc, LmFilesDOC::kAlignShift, 3), 3);
  EXPECT_EQ(doc->props.start, 0);
  EXPECT_EQ(doc->props.end, 1000);

  // Made for DOS: no page count, DOS Cyrillic.
  auto dos = lmtest::openWordBytes(writeFile(text, 0));
  ASSERT_TRUE(dos);
  EXPECT_EQ(dos->codePage(), -1);
  EXPECT_EQ(dos->textCodePage(), 866);
}

TEST(WriteDocument, FixtureRunsAndParagraphs) {
  auto doc = openFixture("write.wri");
  ASSERT_TRUE(doc);
  const std::string text = lmtest::streamOf(*doc);
  auto at = [&](const std::string& needle) {
    const size_t found = text.find(needle);
    EXPECT_NE(found, std::string::npos) << needle;
    return int32_t(found);
  };
  struct Case {
    const char* text;
    uint64_t set;
    uint64_t clear;
    int32_t alignment;
  } cases[] = {
      {"Plain words", LmFilesDOC::kParagraphStart, LmFilesDOC::kBold | LmFilesDOC::kItalic, 1},
      {"bold words", LmFilesDOC::kBold, LmFilesDOC::kItalic | LmFilesDOC::kParagraphStart, 1},
      {"italic words", LmFilesDOC::kItalic, LmFilesDOC::kBold, 1},
      {"underlined words", LmFilesDOC::kUnderline, LmFilesDOC::kBold, 1},
      {"2.", LmFilesDOC::kSuperscript, LmFilesDOC::kSubscript, 1},
      {"A centred line", LmFilesDOC::kParagraphStart, LmFilesDOC::kBold, 3},
      {"A justified paragraph", LmFilesDOC::kParagraphStart, 0, 4},
      {"A line to the right", LmFilesDOC::kParagraphStart, 0, 2},
  };
  for (const Case& c : cases) {
    const int32_t position = at(c.text);
    doc->propertiesAt(position);
    EXPECT_EQ(doc->props.bits & c.set, c.set) << c.text;
    EXPECT_EQ(doc->props.bits & c.clear, 0u) << c.text;
    EXPECT_EQ(lmtest::propertyField(*doc, LmFilesDOC::kAlignShift, 3), c.alignment) << c.text;
    EXPECT_LE(doc->props.start, position) << c.text;
    EXPECT_GT(doc->props.end, position) << c.text;
  }
  // Cyrillic in the Windows page; no sections, notes or pictures.
  EXPECT_NE(text.find("\xD1\xFA\xE5\xF8\xFC"), std::string::npos);  // "Съешь"
  EXPECT_EQ(doc->textCodePage(), 1251);
  ASSERT_EQ(doc->sectionAt(0), 0);
  EXPECT_EQ(doc->section.kind, 0);
  EXPECT_EQ(doc->section.end, doc->getSize());
  lm::LmOneImage image;
  image.name = u"1_0_0_0";
  EXPECT_FALSE(doc->findPicture(image));
}

TEST(WriteDocument, DosFixtureSpreadsRunsOverPages) {
  auto doc = openFixture("write-dos.wri");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->textCodePage(), 866);
  // Words alternate plain and bold over two character pages; the last
  // word lies on the second page.
  const std::string text = lmtest::streamOf(*doc);
  const size_t paragraph = text.find("\r\n") + 2;
  int32_t word = 0;
  bool bold = false;
  for (size_t i = paragraph; i < text.size(); ++i) {
    if (text[i] != '\r' && (i == paragraph || text[i - 1] == ' ')) {
      doc->propertiesAt(int32_t(i));
      bold = (doc->props.bits & LmFilesDOC::kBold) != 0;
      EXPECT_EQ(bold, word % 2 == 1) << "word " << word;
      EXPECT_EQ(lmtest::propertyField(*doc, LmFilesDOC::kAlignShift, 3), 3) << "word " << word;
      ++word;
    }
  }
  EXPECT_EQ(word, 30);
}

TEST(WriteDocument, DamagedFilesFailOrLoseFormattingOnly) {
  lmtest::LogRecorder log;
  const std::string good = writeFile(std::string(300, 'x'), 7);
  const size_t pnChar = 4;  // (128 + 300 + 127) / 128
  // The text must lie in the file.
  EXPECT_FALSE(lmtest::openWordBytes(lmtest::with32(good, 0x0E, 100)));
  EXPECT_FALSE(lmtest::openWordBytes(lmtest::with32(good, 0x0E, 0x7FFFFFFF)));
  EXPECT_FALSE(lmtest::openWordBytes(lmtest::with32(good, 0x0E, 0x90000000)));
  EXPECT_FALSE(lmtest::openWordBytes(good.substr(0, 200)));
  EXPECT_TRUE(log.contains(u"Write text does not fit"));
  // Page numbers out of order or past the end leave the text unformatted.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"pnPara before pnChar", lmtest::with16(good, 0x12, 1)},
      {"pnPara far beyond", lmtest::with16(good, 0x12, 0xFFFF)},
      {"pnFntb huge", lmtest::with16(good, 0x14, 0xFFFF)},
      {"pnFntb before pnPara", lmtest::with16(good, 0x14, 2)},
      {"FOD count too large", lmtest::with16(good, pnChar * kPage + 126, 0xFF00)},
      {"record offset at the page end", lmtest::with16(good, pnChar * kPage + 8, 123)},
      {"record offset past the page", lmtest::with16(good, pnChar * kPage + 8, 0x7000)},
      {"run limit below the start", lmtest::with32(good, pnChar * kPage + 4, 5)},
      {"truncated in the pages", good.substr(0, (pnChar + 1) * kPage + 40)},
  };
  for (const Case& c : cases) {
    auto doc = lmtest::openWordBytes(c.bytes);
    ASSERT_TRUE(doc) << c.what;
    EXPECT_EQ(lmtest::streamOf(*doc), std::string(300, 'x')) << c.what;
    for (int32_t position : {0, 150, 299}) {
      doc->propertiesAt(position);
      EXPECT_LE(doc->props.start, position) << c.what;
      EXPECT_GT(doc->props.end, position) << c.what;
    }
  }
}

}  // namespace
