// The OpenDocument text parser over documents made by pandoc and Python
// (tests/tools/make_package_fixtures.py).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "formats/LmFormatDispatch.h"
#include "formats/LmFormatODT.h"
#include "model/LmCSSHtml.h"
#include "package_support.h"

namespace {

using OdtBook = lmtest::PackageBook<lm::LmFormatODT>;

using lmtest::paragraphWith;

// Gives the text position a name leads to, or -1 when the book finds no link for it, so a missing
// target shows as a failed comparison and not as a crash.
int32_t targetOf(lm::LmFormat& book, std::u16string name) {
  int32_t loaded = 0;
  const lm::LmOneLink* link = book.findTargetPosition(name, true, loaded);
  return link ? link->start : -1;
}

TEST(OdtGolden, FixturesMatchTheirGoldenDumps) {
  for (const char* name : {"odt_mill", "pandoc"}) {
    const OdtBook book(std::string(name) + ".odt");
    ASSERT_TRUE(book.opened) << name;
    const std::string golden = std::string(name) + "_odt";
    lmtest::expectGolden(golden, lmtest::readableDump(*book.book));

    lmtest::ExportedBook exported(std::string(name) + ".odt");
    ASSERT_TRUE(exported.opened()) << name;
    // The exported book is held against the same golden file as the direct parse above, so both
    // routes must give one dump. The style sheet text is taken from the parsed book.
    lmtest::expectGolden(golden, exported.readableDump(u"ODT", book->styleSheets()->dumpCSSText()));
  }
}

TEST(OdtParser, OnlyTheBodyIsBookText) {
  const OdtBook book("odt_mill.odt");
  ASSERT_TRUE(book.opened);
  EXPECT_EQ(book->formatName, u"ODT");
  // Headings are paragraphs of their own, consecutive ones too.
  const auto texts = lmtest::paragraphTexts(*book.book);
  ASSERT_GE(texts.size(), 3u);
  // The two headings follow each other directly and must not merge into one paragraph.
  EXPECT_EQ(texts[0], u"The Mill");
  EXPECT_EQ(texts[1], u"The Wheel");
  // Paragraphs are joined with line ends, so a phrase cannot appear by chance across a boundary.
  std::u16string all;
  for (const auto& t : texts) all += t + u"\n";
  for (std::u16string_view hidden :
       {u"Running head", u"Page footer", u"Sub Main", u"No.", u"Contents", u"After the body",
        u"A picture of the mill", u"Figure 1"})
    EXPECT_EQ(all.find(hidden), std::u16string::npos) << lm::toUtf8(std::u16string(hidden));
}

TEST(OdtParser, SpacesBreaksListsAndPictures) {
  OdtBook book("odt_mill.odt");
  // A space element is one blank whatever its count; a tab is one blank.
  EXPECT_NE(paragraphWith(*book.book, u"Water turned the wheel."), nullptr);
  const lm::LmOneParagraph* second = paragraphWith(*book.book, u"A second line.");
  ASSERT_NE(second, nullptr);
  // A line break in the source starts a new paragraph, and this bit tells it from a true one.
  EXPECT_TRUE(second->style.paraStyle & lm::kParaLineBreak);
  // Levels count the open lists: Wheat sits in a list inside Grain's. Flour is back at 1 after the
  // inner list closes, and Sacks stands outside any list at 0.
  EXPECT_EQ(lm::kParaNestLevel.get(paragraphWith(*book.book, u"Grain")->style.paraStyle), 1u);
  EXPECT_EQ(lm::kParaNestLevel.get(paragraphWith(*book.book, u"Wheat")->style.paraStyle), 2u);
  EXPECT_EQ(lm::kParaNestLevel.get(paragraphWith(*book.book, u"Flour")->style.paraStyle), 1u);
  EXPECT_EQ(lm::kParaNestLevel.get(paragraphWith(*book.book, u"Sacks")->style.paraStyle), 0u);

  const lm::LmOneParagraph* figure = paragraphWith(*book.book, u"Figure");
  ASSERT_NE(figure, nullptr);
  // The picture's name stands between units 2 and 3. A \x escape takes in every hex digit after
  // it, so a name beginning with a digit or a letter from a to f would need a split literal here.
  EXPECT_NE(lmtest::withoutCodes(figure->text).find(u"\x02Pictures/mill.png\x03"),
            std::u16string::npos);
  std::u16string name = u"Pictures/mill.png";
  // The name between the marks is the key that finds the picture.
  lm::LmOneImage* image = book->getImage(name);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->encoding, lm::kImageMember);
}

TEST(OdtParser, LinksLeadToIdsAndBookmarks) {
  OdtBook book("odt_mill.odt");
  const lm::LmOneParagraph* sacks = paragraphWith(*book.book, u"Sacks");
  ASSERT_NE(sacks, nullptr);
  const std::u16string text = lmtest::withoutCodes(sacks->text);
  // The link's name keeps its "#", while the lookups below use the bare id.
  EXPECT_NE(text.find(u"\x01#wheel\x04the wheel"), std::u16string::npos);
  EXPECT_NE(text.find(u"\x01http://example.org/mill\x04"), std::u16string::npos);
  EXPECT_EQ(targetOf(*book.book, u"wheel"), paragraphWith(*book.book, u"The Wheel")->firstSymbol);
  // A target inside a paragraph resolves here to that paragraph's first position.
  EXPECT_EQ(targetOf(*book.book, u"sack"), sacks->firstSymbol);
}

TEST(OdtParser, DispatcherChoosesOdtByItsContainer) {
  LmOpenParams params{};
  params.requestedCodePage = -1;
  lm::LmChain chain = lm::buildContainerChain(
      lm::fromUtf8(lmtest::fixturePath("formats/odt_mill.odt")), params, false);
  ASSERT_EQ(chain.outcome, lm::LmChain::kBuilt);
  EXPECT_TRUE(lm::detectODT(chain.top.get()));
  // The parser is a temporary that lives until the end of this statement, so the cast pointer must
  // not be kept for later use.
  EXPECT_NE(dynamic_cast<lm::LmFormatODT*>(lm::createParser(chain.top.get(), chain.extension).get()),
            nullptr);
}

TEST(OdtParser, NamesHaveDistinctHashes) {
  std::map<uint32_t, std::u16string_view> seen;
  const auto names = lm::LmFormatODT::comparedNames();
  // The set removes repeated names first; otherwise a name listed twice would look like a clash
  // with itself.
  for (std::u16string_view name : std::set<std::u16string_view>(names.begin(), names.end())) {
    // On an equal hash emplace keeps the earlier entry, so the iterator gives the name that this
    // one clashes with.
    auto [it, added] = seen.emplace(lm::hashTagName(name), name);
    EXPECT_TRUE(added) << lm::toUtf8(std::u16string(name)) << " and "
                       << lm::toUtf8(std::u16string(it->second));
  }
}

TEST(OdtPandoc, TextEqualsPandocsPlainText) {
  if (!lmtest::havePandoc()) GTEST_SKIP() << "pandoc is not installed";
  const OdtBook book("pandoc.odt");
  ASSERT_TRUE(book.opened);
  auto theirs = lmtest::pandocWords("odt", lmtest::fixturePath("formats/pandoc.odt"));
  // A near-empty answer from pandoc would make the comparison worthless, so a minimum of words is
  // required first.
  ASSERT_GT(theirs.size(), 50u);
  // A note's text stays where the note stands; pandoc gathers notes at the
  // end. Both sides are compared without it.
  auto ours = lmtest::modelWords(*book.book);
  const std::vector<std::u16string> note = {u"the", u"barrels", u"held", u"salted", u"herring"};
  lmtest::eraseWords(ours, note);
  lmtest::eraseWords(theirs, note);
  // pandoc's OpenDocument reader leaves a table's header row out.
  lmtest::eraseWords(ours, {u"cargo", u"barrels"});
  // An empty string means that both word lists agree to the end.
  EXPECT_EQ(lmtest::firstDifference(ours, theirs), "");
}

}  // namespace
