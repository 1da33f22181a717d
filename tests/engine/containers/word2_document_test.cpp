// The Word layer over Word for Windows 2 documents (tests/tools/
// make_word2_fixtures.py): the FIB, the piece table of a fast-saved file,
// bin tables complete or naming only the first pages, the fixed records,
// the stylesheet with its toggles, the section table; and damaged files.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "old_word_support.h"

namespace {

using lm::LmFilesDOC;
using lmtest::getLE32;


TEST(Word2Document, FixturesRunsParagraphsAndStyles) {
  for (const char* name : {"word2.doc", "word2-fastsaved.doc"}) {
    SCOPED_TRACE(name);
    auto doc = lmtest::openWordBytes(lmtest::wordFixture(name));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->typeName(), u"doc");
    EXPECT_EQ(doc->version(), 1);
    EXPECT_FALSE(doc->hasExtChars());
    EXPECT_EQ(doc->codePage(), 1251);  // Russian
    const std::string text = lmtest::streamOf(*doc);
    ASSERT_EQ(text.substr(0, 12), "Chapter One\r");
    EXPECT_NE(text.find("\xD1\xFA\xE5\xF8\xFC"), std::string::npos);  // "Съешь"
    struct Case {
      const char* text;
      uint64_t set;
      uint64_t clear;
      int32_t alignment;
      int32_t heading;
    } cases[] = {
        // Heading 1 is bold and centred; the bold flag on "One" turns it off.
        {"Chapter", LmFilesDOC::kBold | LmFilesDOC::kParagraphStart, 0, 3, 1},
        {"One", 0, LmFilesDOC::kBold, 3, 1},
        {"Plain words", LmFilesDOC::kParagraphStart, LmFilesDOC::kBold, 1, 0},
        {"bold words", LmFilesDOC::kBold, LmFilesDOC::kItalic | LmFilesDOC::kParagraphStart, 1, 0},
        {"italic words", LmFilesDOC::kItalic, LmFilesDOC::kBold, 1, 0},
        {"struck words", LmFilesDOC::kStrike, LmFilesDOC::kBold, 1, 0},
        {"A centred line", LmFilesDOC::kParagraphStart, 0, 3, 0},
        {"A justified paragraph", LmFilesDOC::kParagraphStart, 0, 4, 0},
        {"A line to the right", LmFilesDOC::kParagraphStart, 0, 2, 0},
    };
    for (const Case& c : cases) {
      const int32_t position = int32_t(text.find(c.text));
      ASSERT_GE(position, 0) << c.text;
      doc->propertiesAt(position);
      EXPECT_EQ(doc->props.bits & c.set, c.set) << c.text;
      EXPECT_EQ(doc->props.bits & c.clear, 0u) << c.text;
      EXPECT_EQ(lmtest::propertyField(*doc, LmFilesDOC::kAlignShift, 3), c.alignment) << c.text;
      EXPECT_EQ(lmtest::propertyField(*doc, LmFilesDOC::kHeadingShift, 4), c.heading) << c.text;
      EXPECT_LE(doc->props.start, position) << c.text;
      EXPECT_GT(doc->props.end, position) << c.text;
    }
    // The fast-saved file's last piece is bold through its modifier, and
    // its first paragraph follows a piece that ends with a paragraph mark.
    const int32_t last = int32_t(text.find("\xD1\xFA\xE5\xF8\xFC"));
    doc->propertiesAt(last);
    EXPECT_EQ((doc->props.bits & LmFilesDOC::kBold) != 0, std::string(name) == "word2-fastsaved.doc");
    EXPECT_TRUE(doc->props.bits & LmFilesDOC::kParagraphStart);
    // One section over the main text, without a property block.
    ASSERT_EQ(doc->sectionAt(last), 0);
    EXPECT_EQ(doc->section.kind, 0);
    EXPECT_EQ(doc->section.start, 0);
    EXPECT_EQ(doc->section.end, doc->getSize());
    EXPECT_EQ(doc->section.pageWidth, 0);
  }
}

TEST(Word2Document, DamagedFilesFailOrLoseFormattingOnly) {
  lmtest::LogRecorder log;
  const std::string good = lmtest::wordFixture("word2-fastsaved.doc");
  const std::string text = lmtest::streamOf(*lmtest::openWordBytes(good));
  const size_t clx = getLE32(good, 0x11E), sheet = getLE32(good, 0x5E), sed = getLE32(good, 0x7C);
  const size_t pnChp = getLE32(good, getLE32(good, 0xA0) + 8) & 0xFFFF;
  // The stylesheet's base-style table, after three tables led by their lengths.
  size_t bases = sheet + 2;
  for (int t = 0; t < 3; ++t) bases += uint8_t(good[bases]) | (uint8_t(good[bases + 1]) << 8);
  // The text, the piece table and the tables it needs must be there.
  struct Case {
    const char* what;
    std::string bytes;
  } failing[] = {
      {"FIB cut short", good.substr(0, 300)},
      {"text past the end", lmtest::with32(good, 0x34, 0x100000)},
      {"piece table past the file", lmtest::with32(good, 0x11E, 0x7FFFFFF0)},
      {"piece table without its marker", lmtest::with16(good, clx, 0x0303)},
      {"pieces not increasing", lmtest::with32(good, clx + 3 + 4, 0)},
  };
  for (const Case& c : failing) EXPECT_FALSE(lmtest::openWordBytes(c.bytes)) << c.what;
  // Bad page numbers, records, styles and sections cost formatting only.
  std::string loop = good;
  loop[bases + 2 + 2 * 2 + 1] = 0;  // Normal based on itself
  const Case damaged[] = {
      {"character page past the end", lmtest::with16(good, getLE32(good, 0xA0) + 8, 0x7FFF)},
      {"run count too large", lmtest::with16(good, pnChp * 512 + 510, 0xFF00)},
      {"stylesheet past the end", lmtest::with32(good, 0x5E, 0x7FFFFF00)},
      {"stylesheet table overlong", lmtest::with16(good, sheet + 2, 0xFFFF)},
      {"stylesheet table empty", lmtest::with16(good, sheet + 2, 0)},
      {"base style loops", loop},
      {"section block past the end", lmtest::with32(good, sed + 8 + 2, 0x7FFFFF00)},
      {"section block overlong", lmtest::with16(good, sed + 8, 0xFFFF)},
  };
  for (const Case& c : damaged) {
    auto doc = lmtest::openWordBytes(c.bytes);
    ASSERT_TRUE(doc) << c.what;
    EXPECT_EQ(lmtest::streamOf(*doc), text) << c.what;
    for (int32_t position : {0, 50, int32_t(text.size()) - 1}) {
      doc->propertiesAt(position);
      EXPECT_LE(doc->props.start, position) << c.what;
      EXPECT_GT(doc->props.end, position) << c.what;
      doc->sectionAt(position);
    }
  }
  // Every cut fails or opens; none reads past the file.
  for (size_t cut = 384; cut < good.size(); cut += 97) lmtest::openWordBytes(good.substr(0, cut));
}

}  // namespace
