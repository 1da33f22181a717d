// FictionBook 2 fixtures, each read in the encoding its declaration or its
// byte-order mark gives, against the golden dumps of their models.
#include <gtest/gtest.h>

#include "formats/LmFormatFB2.h"
#include "golden_support.h"

namespace {

using Fb2Book = lmtest::DiskBook<lm::LmFormatFB2>;

// Opened through the exported functions as a host opens a book, and with
// the parser alone: both models match the golden dump.
TEST(Fb2Golden, FixturesMatchTheirGoldenDumps) {
  // Each name serves twice: with ".fb2" it is the fixture to open, and without it the golden dump
  // to compare with. A new fixture added to the list needs both.
  for (const char* name : {"fb2_full", "fb2_cp1251", "fb2_koi8", "fb2_utf16le", "fb2_utf16be"}) {
    Fb2Book book(std::string(name) + ".fb2");
    ASSERT_TRUE(book.opened) << name;
    lmtest::expectGolden(name, lmtest::readableDump(*book.book));

    // The second opening is held to the same golden dump as the first. Its style sheet text comes
    // from the parser's own book, so that book has to stay open until this dump is made.
    lmtest::ExportedBook exported(std::string(name) + ".fb2");
    ASSERT_TRUE(exported.opened()) << name;
    lmtest::expectGolden(name, exported.readableDump(u"FB2", book->styleSheets()->dumpCSSText()));
  }
}

// The texts are compared with those of the Windows-1251 book, which shows only that the readings
// agree. The title is also compared with a literal, so a mistake shared by all four readings would
// not pass there.
TEST(Fb2Golden, EveryEncodingGivesTheSameText) {
  const Fb2Book reference("fb2_cp1251.fb2");
  for (const char* name : {"fb2_koi8.fb2", "fb2_utf16le.fb2", "fb2_utf16be.fb2"}) {
    const Fb2Book book(name);
    EXPECT_EQ(lmtest::paragraphTexts(*book.book), lmtest::paragraphTexts(*reference.book)) << name;
    EXPECT_EQ(book->title, u"\u0412\u043E\u0439\u043D\u0430 \u0438 \u043C\u0438\u0440") << name;
    EXPECT_EQ(book->authors, reference->authors) << name;
    ASSERT_EQ(book->images.size(), 1u) << name;
  }
}

// Reads one list of the properties through its pair of functions, one for the count and one for
// the item at an index, so the same loop serves authors, genres and series.
std::vector<std::u16string> listOf(LmBookProperties* p, int32_t (*count)(const LmBookProperties*),
                                   const LmWChar* (*item)(const LmBookProperties*, int32_t)) {
  std::vector<std::u16string> out;
  // Building a string from a null pointer is undefined, so a null item becomes the visible text
  // "<null>" and the comparison fails with a readable message.
  for (int32_t i = 0; i < count(p); ++i) out.push_back(item(p, i) ? item(p, i) : u"<null>");
  return out;
}

TEST(Fb2Golden, BookPropertiesThroughTheExportedFunctions) {
  lmtest::ExportedBook book("fb2_full.fb2");
  ASSERT_TRUE(book.opened());
  LmBookProperties* p = book.properties();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::u16string(tlm_getBookPropertiesSTDTitle(p)), u"Stars & Stones");
  EXPECT_EQ(listOf(p, tlm_getBookPropertiesSTDAuthorsCount, tlm_getBookPropertiesSTDAuthorsItem),
            (std::vector<std::u16string>{u"Ivanova Anna Maria \"A.I.\"", u"Petrov Boris"}));
  EXPECT_EQ(listOf(p, tlm_getBookPropertiesSTDGenresCount, tlm_getBookPropertiesSTDGenresItem),
            (std::vector<std::u16string>{u"sf_space", u"adventure"}));
  EXPECT_EQ(listOf(p, tlm_getBookPropertiesSTDSeriesCount, tlm_getBookPropertiesSTDSeriesItem),
            (std::vector<std::u16string>{u"Sky Cycle \u2022 2"}));
  // The language is reached through a pointer, which has to be proved non-null before the next
  // line reads through it.
  ASSERT_NE(p->language, nullptr);
  EXPECT_EQ(*p->language, u"en");
  EXPECT_EQ(p->hasSource, 1);
  EXPECT_EQ(p->sourceEditable, 1);
  std::string contents;
  for (int32_t i = 0; i < tlm_getBookPropertiesSTDContentCount(p); ++i) {
    const LmOneContent* e = tlm_getBookPropertiesSTDContentItem(p, i);
    contents += std::to_string(e->level) + " " + lm::toUtf8(e->title ? e->title : u"") + "\n";
  }
  EXPECT_EQ(contents,
            "0 Stars & Stones\n"
            "1 Chapter One The Beginning\n"
            "1 A Song\n"
            "2 A Part\n"
            "1 Chapter Two\n"
            "0 Notes\n");
}

// Expects the same title, lists and contents as the test through the exported functions. When only
// that one fails, the fault lies between the model and the exports, not in the parser.
TEST(Fb2Golden, BookProperties) {
  const Fb2Book book("fb2_full.fb2");
  EXPECT_EQ(book->title, u"Stars & Stones");
  EXPECT_EQ(book->authors,
            (std::vector<std::u16string>{u"Ivanova Anna Maria \"A.I.\"", u"Petrov Boris"}));
  EXPECT_EQ(book->genres, (std::vector<std::u16string>{u"sf_space", u"adventure"}));
  EXPECT_EQ(book->series, (std::vector<std::u16string>{u"Sky Cycle \u2022 2"}));
  EXPECT_EQ(book->language, u"en");
  EXPECT_EQ(book->coverName, u"cover.png");
  std::string contents;
  for (const auto& e : book->contents)
    contents += std::to_string(e.level) + " " + lm::toUtf8(e.titleText) + "\n";
  EXPECT_EQ(contents,
            "0 Stars & Stones\n"  // the body's title repeats it close by: one entry
            "1 Chapter One The Beginning\n"
            "1 A Song\n"
            "2 A Part\n"
            "1 Chapter Two\n"
            "0 Notes\n");
  // The count is asserted, not just expected, because the lines below index into the list.
  ASSERT_EQ(book->images.size(), 2u);
  EXPECT_EQ(book->images[0]->name, u"cover.png");
  EXPECT_EQ(book->images[1]->name, u"map.png");
}

}  // namespace

namespace {

// The tokenizer appends plain ASCII text without the general path; both
// must build the same model.
class GeneralPathFB2 : public lm::LmFormatFB2 {
 public:
  // Set in the constructor, so the choice is already made when the book is opened and no text has
  // gone the fast way.
  GeneralPathFB2() { directText = false; }
};

TEST(Fb2Golden, DirectTextBuildsTheSameModel) {
  for (const char* name : {"fb2_full.fb2", "fb2_prose.fb2", "fb2_koi8.fb2"}) {
    // The two dumps are compared with each other and not with a golden file, so a fixture used
    // here needs no stored dump.
    const lmtest::DiskBook<lm::LmFormatFB2> fast(name);
    const lmtest::DiskBook<GeneralPathFB2> general(name);
    EXPECT_EQ(lmtest::readableDump(*fast.book), lmtest::readableDump(*general.book)) << name;
  }
}

}  // namespace
