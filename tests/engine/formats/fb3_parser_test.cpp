// The FictionBook 3 parser over packages made with Python
// (tests/tools/make_package_fixtures.py).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "formats/LmFormatDispatch.h"
#include "formats/LmFormatFB3.h"
#include "model/LmCSSHtml.h"
#include "package_support.h"

namespace {

using Fb3Book = lmtest::PackageBook<lm::LmFormatFB3>;

// Puts each entry on a line of its own, as level, space and title, so that a whole table of
// contents compares as one string and a failure prints both in full.
std::string contentsOf(const lm::LmFormat& book) {
  std::string out;
  for (const auto& e : book.contents)
    out += std::to_string(e.level) + " " + lm::toUtf8(e.titleText) + "\n";
  return out;
}

using lmtest::paragraphWith;

// Both ways of opening are held to one golden dump. The parser's book lends its style sheet text
// to the second dump and therefore has to outlive it.
TEST(Fb3Golden, FixturesMatchTheirGoldenDumps) {
  for (const char* name : {"fb3_full", "fb3_plain"}) {
    const Fb3Book book(std::string(name) + ".fb3");
    ASSERT_TRUE(book.opened) << name;
    lmtest::expectGolden(name, lmtest::readableDump(*book.book));

    lmtest::ExportedBook exported(std::string(name) + ".fb3");
    ASSERT_TRUE(exported.opened()) << name;
    lmtest::expectGolden(name, exported.readableDump(u"FB3", book->styleSheets()->dumpCSSText()));
  }
}

TEST(Fb3Parser, DescriptionGivesMetadata) {
  const Fb3Book book("fb3_full.fb3");
  ASSERT_TRUE(book.opened);
  EXPECT_EQ(book->formatName, u"FB3");
  // The series' and the authors' main titles are not the book's.
  EXPECT_EQ(book->title, u"Winter Garden");
  // Two author subjects ("Author" in any case); the translator is none.
  EXPECT_EQ(book->authors,
            (std::vector<std::u16string>{u"Petrova Olga Ivanovna", u"Novak Jan"}));
  // The classification's subject, and the core properties' one-word category.
  EXPECT_EQ(book->genres, (std::vector<std::u16string>{u"Literary fiction", u"fiction"}));
  // The cover is named by its full path in the package, with backslashes and a leading one, and
  // not by a relationship id. Pictures in the body are named the same way.
  EXPECT_EQ(book->coverName, u"\\fb3\\img\\cover.png");
}

TEST(Fb3Parser, CategoryWordsAreGenres) {
  const Fb3Book book("fb3_plain.fb3");
  // The classification's subject comes first, then the words of the category, each as a genre of
  // its own.
  EXPECT_EQ(book->genres,
            (std::vector<std::u16string>{u"Literary fiction", u"poetry", u"prose"}));
}

TEST(Fb3Parser, CoverAnnotationAndPreambleComeBeforeTheBody) {
  const Fb3Book book("fb3_full.fb3");
  // The fixed indexes below need these paragraphs to exist: 0 is the cover, 1 the annotation and 2
  // the preamble, which starts a new page.
  ASSERT_GE(book->getParagraphCount(), 4);
  EXPECT_EQ(book->store.getParagraph(0)->text, std::u16string_view(u"\x02*\x03"));
  EXPECT_TRUE(book->store.getParagraph(0)->style.charStyle & lm::kCharCover);
  const auto texts = lmtest::paragraphTexts(*book.book);
  EXPECT_EQ(texts[1], u"A short story about a garden in winter.");
  EXPECT_EQ(texts[2], u"For my mother.");
  EXPECT_TRUE(book->store.getParagraph(2)->style.paraStyle & lm::kParaPageBreakBefore);
  // Nothing else of the hidden parts shows.
  for (const auto& text : texts)
    for (std::u16string_view hidden : {u"Seasons", u"Olga", u"Literary", u"fiction", u"2019"})
      EXPECT_EQ(text.find(hidden), std::u16string::npos) << lm::toUtf8(text);

  const Fb3Book hidden("fb3_full.fb3", {.hideCover = 1});
  // Checks only that the book no longer begins with the cover's paragraph, whatever comes first
  // instead.
  EXPECT_NE(hidden->store.getParagraph(0)->text, std::u16string_view(u"\x02*\x03"));
  // Without a thumbnail there is no cover.
  const Fb3Book plain("fb3_plain.fb3");
  EXPECT_TRUE(plain->coverName.empty());
  EXPECT_NE(plain->store.getParagraph(0)->text, std::u16string_view(u"\x02*\x03"));
}

TEST(Fb3Parser, BodyGivesContentsNotesPicturesAndLinks) {
  Fb3Book book("fb3_full.fb3");
  // The book title's entry, then the body's titles; an empty title and the
  // titles inside notes make none.
  EXPECT_EQ(contentsOf(*book.book),
            "0 Winter Garden\n1 First Snow\n2 Under the Ice\n1 Thaw\n0 Notes\n");
  const lm::LmOneParagraph* note = paragraphWith(*book.book, u"The roses were a late variety.");
  ASSERT_NE(note, nullptr);
  // The checks inside the loop run only when "n1" is met. Without this flag a missing link would
  // skip them all and the test would still pass.
  bool noteLink = false;
  for (const auto& link : book->links)
    if (link->name == u"n1") {
      noteLink = true;
      EXPECT_EQ(link->kind, 1);
      // The link has to lead to the first symbol of the note's own text, so nothing else of the
      // note comes before that paragraph.
      EXPECT_EQ(link->start, note->firstSymbol);
    }
  EXPECT_TRUE(noteLink);
  EXPECT_TRUE(book->hasNotes());

  // A picture by relationship id resolves against /fb3/; an unknown id shows nothing.
  const lm::LmOneParagraph* picture = paragraphWith(*book.book, u"\x02\\fb3\\img\\pond.png\x03");
  ASSERT_NE(picture, nullptr);
  // Finding the paragraph does not show that the picture is alone in it. With the style codes
  // taken out, its name between the two picture codes must be all that is left.
  EXPECT_EQ(lmtest::withoutCodes(picture->text), u"\x02\\fb3\\img\\pond.png\x03");
  std::u16string name = u"\\fb3\\img\\pond.png";
  // Asked for by the same name that stands in the text. The kind checked below says that the data
  // is a member of the package, unlike the base64 text inside an FB2 book.
  lm::LmOneImage* image = book->getImage(name);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->encoding, lm::kImageMember);

  // A link to a place in the book keeps the "#" before its name, while the other link stands in
  // the text without one.
  EXPECT_NE(paragraphWith(*book.book, u"\x01#n1\x04"), nullptr);
  EXPECT_NE(paragraphWith(*book.book, u"\x01web\x04"), nullptr);
  const lm::LmOneParagraph* verse = paragraphWith(*book.book, u"white on the well,");
  ASSERT_NE(verse, nullptr);
  EXPECT_TRUE(verse->style.charStyle & lm::kCharSetApart);
}

// A subscription inside a poem gets a line break before it, wherever the
// poem stands; one outside a poem, however deeply nested, gets none.
TEST(Fb3Parser, SubscriptionsBreakTheLineOnlyInsideAPoem) {
  const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  std::string nested;
  // The depth of 300 makes sure that the answer to whether a poem is open holds at any nesting,
  // and that a deep position is not mistaken for being inside one.
  for (int i = 0; i < 300; ++i) nested += "<blockquote>";
  nested += "<p>Deep prose</p><subscription>Deep alone</subscription>";
  for (int i = 0; i < 300; ++i) nested += "</blockquote>";
  // The first subscription has a stanza between itself and the poem, and the poem stands in a
  // blockquote, so looking at the direct parent would not be enough. "Outside" comes after the
  // poem has closed and shows that its effect ends there.
  const std::string body =
      header +
      "<fb3-body xmlns=\"http://www.fictionbook.org/FictionBook3/body\"><section>"
      "<blockquote><poem><stanza><v>A line</v><subscription>In the poem</subscription>"
      "</stanza></poem></blockquote>"
      "<p>Prose</p><subscription>Outside</subscription>" +
      nested + "</section></fb3-body>";
  const std::string dir = lmtest::makeTempFolder();
  const std::string path = dir + "/subscriptions.fb3";
  // These four members are the whole package. The root relationships lead to the description, and
  // no relationship here names the body, so it is read from its usual place beside the
  // description.
  lmtest::writeStoredZip(
      path,
      {{"[Content_Types].xml",
        header + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
       {"_rels/.rels",
        header + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                 "relationships\"><Relationship Id=\"r1\" Type=\"http://www.fictionbook.org/"
                 "FictionBook3/relationships/Book\" Target=\"fb3/description.xml\"/>"
                 "</Relationships>"},
       {"fb3/description.xml",
        header + "<fb3-description xmlns=\"http://www.fictionbook.org/FictionBook3/description\" "
                 "id=\"x\" version=\"1.0\"><title><main>T</main></title><lang>en</lang>"
                 "</fb3-description>"},
       {"fb3/body.xml", body}});
  const Fb3Book book(path);
  // Removed before the first assertion, because a failing ASSERT returns at once and would leave
  // the folder behind. The checks below read only paragraphs that are already in the model.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(book.opened);
  struct Case {
    const char16_t* words;
    bool lineBreak;
  } cases[] = {{u"In the poem", true}, {u"Outside", false}, {u"Deep alone", false}};
  for (const Case& c : cases) {
    const lm::LmOneParagraph* p = paragraphWith(*book.book, c.words);
    ASSERT_NE(p, nullptr) << lm::toUtf8(c.words);
    // The masked bits are turned into a plain yes or no first, since the mask's own value would
    // not equal true.
    EXPECT_EQ((p->style.paraStyle & lm::kParaLineBreak) != 0, c.lineBreak) << lm::toUtf8(c.words);
  }
}

TEST(Fb3Parser, DispatcherChoosesFb3ByItsContainer) {
  LmOpenParams params{};
  // The value -1 leaves the code page to detection; the other parameters stay zero.
  params.requestedCodePage = -1;
  lm::LmChain chain = lm::buildContainerChain(
      lm::fromUtf8(lmtest::fixturePath("formats/fb3_full.fb3")), params, false);
  ASSERT_EQ(chain.outcome, lm::LmChain::kBuilt);
  EXPECT_TRUE(lm::detectFB3(chain.top.get()));
  // The parser belongs to a temporary that is gone at the end of this statement. The pointer may
  // be compared with null here but not kept.
  EXPECT_NE(dynamic_cast<lm::LmFormatFB3*>(lm::createParser(chain.top.get(), chain.extension).get()),
            nullptr);
}

// Tag names are told apart by a 32-bit hash, so two names with the same hash would be taken for
// one another. A name newly compared in the parser has to be among comparedNames() for this test
// to cover it.
TEST(Fb3Parser, NamesHaveDistinctHashes) {
  std::map<uint32_t, std::u16string_view> seen;
  const auto names = lm::LmFormatFB3::comparedNames();
  // The set drops repeated names first. A name listed twice would otherwise meet its own hash and
  // be reported as a clash.
  for (std::u16string_view name : std::set<std::u16string_view>(names.begin(), names.end())) {
    // When the hash is already taken, emplace adds nothing and returns the earlier entry, so the
    // message can print both names.
    auto [it, added] = seen.emplace(lm::hashTagName(name), name);
    EXPECT_TRUE(added) << lm::toUtf8(std::u16string(name)) << " and "
                       << lm::toUtf8(std::u16string(it->second));
  }
}

// No outside tool reads FB3: pandoc reads an FB2 twin of the same body.
TEST(Fb3Pandoc, BodyTextEqualsPandocsTextOfItsFb2Twin) {
  if (!lmtest::havePandoc()) GTEST_SKIP() << "pandoc is not installed";
  Fb3Book book("fb3_full.fb3");
  ASSERT_TRUE(book.opened);
  // The twin has to carry the same body as the FB3 fixture: a change to the words of one needs the
  // same change in the other.
  const auto theirs = lmtest::pandocWords("fb2", lmtest::fixturePath("formats/fb3_twin.fb2"));
  // An empty or very short list would mean that pandoc failed to read the twin, and the comparison
  // would then tell nothing about the parser.
  ASSERT_GT(theirs.size(), 50u);
  // The body starts after the description's annotation and preamble.
  const lm::LmOneParagraph* body = paragraphWith(*book.book, u"Winter Garden");
  ASSERT_NE(body, nullptr);
  // Only words from the body's first symbol on are taken from the model. An empty result means
  // that the two lists agree to the end.
  EXPECT_EQ(lmtest::firstDifference(lmtest::modelWords(*book.book, body->firstSymbol), theirs), "");
}

}  // namespace
