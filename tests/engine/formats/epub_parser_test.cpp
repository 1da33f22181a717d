// The EPUB parser over books made with Python and pandoc
// (tests/tools/make_package_fixtures.py) and over books written here.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "formats/LmFormatDispatch.h"
#include "formats/LmFormatEPUB.h"
#include "model/LmCSSHtml.h"
#include "package_support.h"
#include "support/epub_writer.h"
#include "support/time_bound.h"

namespace {

using EpubBook = lmtest::PackageBook<lm::LmFormatEPUB>;
using lm::LmFormatEPUB;

std::string contentsOf(const lm::LmFormat& book) {
  std::string out;
  for (const auto& e : book.contents)
    out += std::to_string(e.level) + " " + lm::toUtf8(e.titleText) + (e.position < 0 ? " -1" : "") + "\n";
  return out;
}

using lmtest::paragraphWith;

std::u16string allText(const lm::LmFormat& book) {
  std::u16string out;
  for (const auto& t : lmtest::paragraphTexts(book)) out += t + u"\n";
  return out;
}

// The position a link mark's target resolves to, -1 when none.
int32_t targetOf(lm::LmFormat& book, std::u16string name) {
  int32_t loaded = 0;
  const lm::LmOneLink* link = book.findTargetPosition(name, true, loaded);
  return link ? link->start : -1;
}

TEST(EpubGolden, FixturesMatchTheirGoldenDumps) {
  for (const char* name : {"epub2_ncx", "epub3_nav", "pandoc2", "pandoc3"}) {
    const EpubBook book(std::string(name) + ".epub");
    ASSERT_TRUE(book.opened) << name;
    lmtest::expectGolden(name, lmtest::readableDump(*book.book));

    lmtest::ExportedBook exported(std::string(name) + ".epub");
    ASSERT_TRUE(exported.opened()) << name;
    lmtest::expectGolden(name, exported.readableDump(u"EPUB", book->styleSheets()->dumpCSSText()));
  }
}

TEST(EpubParser, PackageGivesMetadataAndContents) {
  const EpubBook book("epub2_ncx.epub");
  ASSERT_TRUE(book.opened);
  EXPECT_EQ(book->formatName, u"EPUB");
  EXPECT_EQ(book->title, u"The Lighthouse Keeper");
  EXPECT_EQ(book->authors, (std::vector<std::u16string>{u"Ada North", u"Ben South"}));
  EXPECT_EQ(book->language, u"en-gb");
  // Part One and Chapter One point at the same document: both resolve.
  EXPECT_EQ(contentsOf(*book.book),
            "0 Part One\n1 Chapter One\n1 The Storm\n0 Notes\n0 Lost -1\n");
  EXPECT_EQ(book->contents[0].position, book->contents[1].position);
  EXPECT_EQ(book->contents[2].position, targetOf(*book.book, u"\\OEBPS\\Text\\ch2.xhtml#storm"));
  // The cover is named only in the package document: the cover paragraph stays.
  EXPECT_EQ(book->coverName, u"\\OEBPS\\Images\\front.png");
  EXPECT_EQ(book->store.getParagraph(0)->text, std::u16string_view(u"\x02*\x03"));
  EXPECT_TRUE(book->store.getParagraph(0)->style.charStyle & lm::kCharCover);
}

TEST(EpubParser, SpineDocumentsStartPagesAndShowOnlyTheirBodies) {
  const EpubBook book("epub2_ncx.epub");
  const std::u16string text = allText(*book.book);
  for (std::u16string_view hidden : {u"svg words", u"lighthouse-1", u"Lost"})
    EXPECT_EQ(text.find(hidden), std::u16string::npos) << lm::toUtf8(std::u16string(hidden));
  // linear="no" is not read: the second chapter is there.
  for (const char16_t* first : {u"Chapter One", u"Chapter Two", u"Notes"}) {
    const lm::LmOneParagraph* p = paragraphWith(*book.book, first);
    ASSERT_NE(p, nullptr) << lm::toUtf8(first);
    EXPECT_TRUE(p->style.paraStyle & lm::kParaPageBreakBefore) << lm::toUtf8(first);
  }
  // The notes document (a guide reference of type notes) also breaks the
  // page after it ends; ordinary chapters only at their bodies.
  EXPECT_NE(paragraphWith(*book.book, u"The lamp held."), nullptr);
}

TEST(EpubParser, LinksResolveAcrossDocuments) {
  EpubBook book("epub2_ncx.epub");
  ASSERT_GE(book->delayedLinks.size(), 3u);
  const lm::LmSourceItem* first = book->getItem(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->first, u"\\OEBPS\\Text\\ch1.xhtml");
  EXPECT_EQ(first->second, u"notes.xhtml#n1");
  EXPECT_EQ(book->getItem(0), nullptr);
  EXPECT_EQ(book->getItem(static_cast<int32_t>(book->delayedLinks.size()) + 1), nullptr);

  const lm::LmOneParagraph* note = paragraphWith(*book.book, u"The keeper kept a log.");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(targetOf(*book.book, u"?-1."), note->firstSymbol);
  const lm::LmOneParagraph* storm = paragraphWith(*book.book, u"The storm arrived");
  ASSERT_NE(storm, nullptr);
  EXPECT_EQ(targetOf(*book.book, u"?-2."), storm->firstSymbol);
  // A link to a document without a fragment leads to the document's start.
  const int32_t chapterTwo = targetOf(*book.book, u"?-3.");
  EXPECT_GE(chapterTwo, 0);
  EXPECT_LE(chapterTwo, paragraphWith(*book.book, u"Chapter Two")->firstSymbol);
  EXPECT_EQ(targetOf(*book.book, u"?-99."), -1);
}

TEST(EpubParser, SheetsAndPicturesResolveInsideThePackage) {
  EpubBook book("epub2_ncx.epub");
  std::set<std::u16string> sheets;
  for (const auto& sheet : book->styleSheets()->sheets) sheets.insert(sheet.name);
  EXPECT_TRUE(sheets.count(u"\\OEBPS\\Styles\\book.css"));
  // A sheet linked inside the body is not read.
  EXPECT_FALSE(sheets.count(u"\\OEBPS\\Styles\\late.css"));
  const lm::LmOneParagraph* centred = paragraphWith(*book.book, u"He lit the lamp");
  ASSERT_NE(centred, nullptr);
  EXPECT_EQ(lm::kParaAlign.get(centred->style.paraStyle), lm::kAlignCenter);

  // Pictures are named by their member index; a missing one by its path.
  const lm::LmOneParagraph* gull = paragraphWith(*book.book, u"\x02?");
  ASSERT_NE(gull, nullptr);
  const std::u16string text = lmtest::withoutCodes(gull->text);
  std::u16string name = text.substr(1, text.find(u'\x03') - 1);
  lm::LmOneImage* image = book->getImage(name);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->name, u"\\OEBPS\\Images\\gull.png");
  EXPECT_EQ(image->encoding, lm::kImageMember);
  EXPECT_NE(allText(*book.book).find(u"\x02\\OEBPS\\Images\\none.png\x03"), std::u16string::npos);
  // The svg's picture shows, its text does not.
  EXPECT_NE(paragraphWith(*book.book, u"The storm arrived"), nullptr);
}

TEST(EpubParser, FootnoteAsidesHideOnlyWithTheOption) {
  for (uint8_t notesOff : {0, 1}) {
    const EpubBook book("epub2_ncx.epub", {.notesOff = notesOff});
    const lm::LmOneParagraph* aside = paragraphWith(*book.book, u"An aside about storms.");
    ASSERT_NE(aside, nullptr);
    EXPECT_EQ((aside->style.charStyle & lm::kCharHidden) != 0, notesOff != 0);
    EXPECT_FALSE(paragraphWith(*book.book, u"The lamp held.")->style.charStyle & lm::kCharHidden);
  }
}

TEST(EpubParser, NavigationDocumentGivesContentsWithoutAnNcx) {
  const EpubBook book("epub3_nav.epub");
  ASSERT_TRUE(book.opened);
  EXPECT_EQ(book->title, u"Orchard Songs");
  EXPECT_EQ(book->language, u"fr");
  EXPECT_EQ(contentsOf(*book.book), "0 Apples\n1 Red apples\n1 Pears\n");
  for (const auto& e : book->contents) EXPECT_GE(e.position, 0) << lm::toUtf8(e.titleText);
  // The navigation document is not shown, its landmarks make no entries.
  EXPECT_EQ(allText(*book.book).find(u"Contents"), std::u16string::npos);
  // The spine begins with the cover picture: shown once, as the cover.
  EXPECT_EQ(book->coverName, u"\\images\\cover.png");
  ASSERT_GE(book->getParagraphCount(), 2);
  const lm::LmOneParagraph* first = book->store.getParagraph(0);
  EXPECT_NE(first->text, std::u16string_view(u"\x02*\x03"));
  EXPECT_TRUE(first->style.charStyle & lm::kCharCover);
}

TEST(EpubParser, HiddenCoverRemovesTheCoverParagraph) {
  const EpubBook book("epub2_ncx.epub", {.hideCover = 1});
  EXPECT_NE(book->store.getParagraph(0)->text, std::u16string_view(u"\x02*\x03"));
  EXPECT_EQ(book->coverName, u"\\OEBPS\\Images\\front.png");
}

// A long novel split per chapter: every chapter is read in spine order and
// every contents entry finds its chapter.
TEST(EpubParser, SpineOfHundredsOfChapters) {
  constexpr int kChapters = 400;
  lmtest::ChapteredBook river = lmtest::chapteredBook(kChapters, [](const std::string& n) {
    return "<html><head><link rel=\"stylesheet\" href=\"../style.css\"/></head><body><h1>Chapter " +
           n + "</h1><p>Day " + n + " passed quietly by the river.</p></body></html>";
  });
  std::string points;
  for (int i = 1; i <= kChapters; ++i) {
    const std::string n = std::to_string(i);
    points += "<navPoint><navLabel><text>Chapter " + n + "</text></navLabel><content src=\"text/c" +
              n + ".xhtml\"/></navPoint>";
  }
  std::vector<std::pair<std::string, std::string>>& members = river.members;
  members.push_back({"OPS/style.css", "h1 { text-align: center; }"});
  members.push_back({"OPS/book.opf",
                     "<package><metadata><dc:title>River Days</dc:title></metadata><manifest>"
                     "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>" +
                         river.manifest + "</manifest><spine toc=\"ncx\">" + river.spine +
                         "</spine></package>"});
  members.push_back({"OPS/toc.ncx", "<ncx><navMap>" + points + "</navMap></ncx>"});
  const std::string dir = lmtest::makeTempFolder();
  const std::string path = dir + "/river.epub";
  lmtest::writeStoredZip(path, members);

  const EpubBook book(path);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(book.opened);
  ASSERT_EQ(book->contents.size(), static_cast<size_t>(kChapters));
  int32_t previous = -1;
  for (int i = 0; i < kChapters; ++i) {
    const LmOneContent& e = book->contents[static_cast<size_t>(i)];
    EXPECT_EQ(e.titleText, u"Chapter " + lm::int64ToWide(i + 1));
    EXPECT_GT(e.position, previous);
    previous = e.position;
  }
  EXPECT_NE(paragraphWith(*book.book, u"Day 400 passed"), nullptr);
  // One sheet however many chapters link it.
  EXPECT_EQ(book->styleSheets()->sheets.size(), 2u);
}

// The guide's notes reference makes its part a notes part, which breaks
// the page after it ends: here before a picture that is a spine item of
// its own, which an ordinary chapter before it leaves on its page. A part
// the spine names twice is marked at its first place.
TEST(EpubParser, TheGuidesNotesReferenceBreaksThePageAfterItsPart) {
  lmtest::ChapteredBook book = lmtest::chapteredBook(3, [](const std::string& n) {
    return "<html><body><p>Part " + n + " text.</p></body></html>";
  });
  book.manifest += "<item id=\"pic\" href=\"pic.png\" media-type=\"image/png\"/>";
  const std::string spine = "<itemref idref=\"c1\"/><itemref idref=\"pic\"/><itemref idref=\"c2\"/>"
                            "<itemref idref=\"c1\"/><itemref idref=\"c3\"/>";
  for (const bool named : {false, true}) {
    std::vector<std::pair<std::string, std::string>> members = book.members;
    members.push_back({"OPS/pic.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(32, '\0')});
    const std::string guide = named ? "<guide><reference type=\"notes\" href=\"text/c3.xhtml\"/>"
                                      "<reference type=\"notes\" href=\"text/c1.xhtml\"/></guide>"
                                    : "";
    members.push_back({"OPS/book.opf", "<package><metadata><dc:title>Notes</dc:title></metadata>"
                                       "<manifest>" + book.manifest + "</manifest><spine>" + spine +
                                           "</spine>" + guide + "</package>"});
    const std::string dir = lmtest::makeTempFolder();
    lmtest::writeStoredZip(dir + "/notes.epub", members);
    const EpubBook opened(dir + "/notes.epub");
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(opened.opened);
    const lm::LmOneParagraph* picture = paragraphWith(*opened.book, u"\x02");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ((picture->style.paraStyle & lm::kParaPageBreakBefore) != 0, named)
        << (named ? "with" : "without") << " the guide";
  }
}

// Deflated chapters are inflated ahead while the package is read: the book
// is the one its stored copy gives, with the spine in another order than
// the archive's.
TEST(EpubParser, DeflatedChaptersReadAsTheirStoredCopy) {
  lmtest::ChapteredBook river = lmtest::chapteredBook(
      300,
      [](const std::string& n) {
        std::string body = "<h1>Chapter " + n + "</h1>";
        for (int p = 0; p < 4; ++p)
          body += "<p class=\"day\">Day " + n + "." + std::to_string(p) +
                  " passed quietly by the river, and the ferry crossed twice.</p>";
        return "<html><head><link rel=\"stylesheet\" href=\"../style.css\"/></head><body>" + body +
               "</body></html>";
      },
      true);
  std::vector<std::pair<std::string, std::string>>& members = river.members;
  members.push_back({"OPS/style.css", "p.day { text-indent: 2em; }"});
  members.push_back({"OPS/book.opf", "<package><metadata><dc:title>River Days</dc:title></metadata>"
                                     "<manifest>" + river.manifest + "</manifest><spine>" +
                                         river.spine + "</spine></package>"});
  const std::string dir = lmtest::makeTempFolder();
  std::ofstream(dir + "/stored.epub", std::ios::binary) << lmtest::zipBytes(members, false);
  std::ofstream(dir + "/deflated.epub", std::ios::binary) << lmtest::zipBytes(members, true);
  const EpubBook stored(dir + "/stored.epub");
  const EpubBook deflated(dir + "/deflated.epub");
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(stored.opened);
  ASSERT_TRUE(deflated.opened);
  const std::u16string text = allText(*stored.book);
  EXPECT_LT(text.find(u"Day 300.0"), text.find(u"Day 1.0"));
  EXPECT_EQ(allText(*deflated.book), text);
  EXPECT_EQ(lmtest::paragraphTexts(*deflated.book).size(), lmtest::paragraphTexts(*stored.book).size());
}

TEST(EpubParser, HostilePackagesOpenWhatCanBeRead) {
  const EpubBook book("epub_hostile.epub");
  ASSERT_TRUE(book.opened);
  const std::u16string text = allText(*book.book);
  EXPECT_NE(text.find(u"Last words"), std::u16string::npos);
  // The content document is read once however often the spine names it.
  size_t count = 0;
  for (size_t at = text.find(u"Last words"); at != std::u16string::npos;
       at = text.find(u"Last words", at + 1))
    ++count;
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(text.find(u"outside"), std::u16string::npos);

  // A package document that is missing leaves nothing to show.
  const EpubBook empty("epub_noopf.epub");
  ASSERT_TRUE(empty.opened);
  EXPECT_EQ(empty->getSymbolCount(), 0);
  lmtest::ExportedBook exported("epub_noopf.epub");
  EXPECT_FALSE(exported.opened());
}

// A package document that names itself as its contents and leaves a quote
// open, so that the end of its part is never seen: the contents are
// appended once, not again at every spine read after the hidden end.
TEST(EpubParser, APackageThatHidesItsEndAppendsItsContentsOnce) {
  const std::string package =
      "<?xml version=\"1.0\"?>\n<package><manifest>\n"
      "<item id=\"toc\" href=\"pkg.opf\" media-type=\"application/x-dtbncx+xml\"/>\n"
      "<item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
      "</manifest>\n<spine toc=\"toc\"><itemref idref=\"c\"/></spine>\n"
      "<guide><reference href=\"open quote/></guide></package>\n";
  const std::string container =
      "<?xml version=\"1.0\"?>\n<container><rootfiles><rootfile full-path=\"pkg.opf\" "
      "media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n";
  const std::string dir = lmtest::makeTempFolder();
  const std::string path = dir + "/self-contents.epub";
  lmtest::writeStoredZip(path, {{"mimetype", "application/epub+zip"},
                                {"META-INF/container.xml", container},
                                {"pkg.opf", package},
                                {"c.xhtml", "<html><body><p>Words</p></body></html>"}});
  lmtest::finishWithin(std::chrono::seconds(60), "opening the book", [&] {
    const EpubBook book(path);
    ASSERT_TRUE(book.opened);
    // The container, the package, the contents and the chapter.
    EXPECT_LT(book.top->getSize(), 4096);
  });
  std::filesystem::remove_all(dir);
}

// A book written here to a temporary folder and opened.
struct WrittenBook {
  std::string dir = lmtest::makeTempFolder();
  std::unique_ptr<EpubBook> book;
  explicit WrittenBook(const std::string& bytes) {
    std::ofstream(dir + "/book.epub", std::ios::binary) << bytes;
    book = std::make_unique<EpubBook>(dir + "/book.epub");
  }
  ~WrittenBook() { std::filesystem::remove_all(dir); }
};

// The package metadata as a reader shows it: the main title, the creators
// who are authors, and the cover the package names.
// Links are resolved after the parse, and until then each keeps its part's
// name and its target: they count against the model's limit as its text
// does, or short links to long targets would hold far more than the book.
TEST(EpubParser, LinksWaitingForTheirTargetsCountAgainstTheModelLimit) {
  const std::string target(4000, 'h');
  std::string body;
  for (int i = 0; i < 2000; ++i) body += "<a href=\"#" + target + "\">x</a> ";
  const std::vector<std::pair<std::string, std::string>> members = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       "<container><rootfiles><rootfile full-path=\"OPS/book.opf\" "
       "media-type=\"application/oebps-package+xml\"/></rootfiles></container>"},
      {"OPS/book.opf",
       "<package><manifest><item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>"
       "</manifest><spine><itemref idref=\"a\"/></spine></package>"},
      {"OPS/a.xhtml", "<html><body><p>" + body + "</p></body></html>"}};
  const std::string dir = lmtest::makeTempFolder();
  const std::string path = dir + "/links.epub";
  lmtest::writeStoredZip(path, members);
  lmtest::PackageOptions options;
  options.maxModelBytes = 4 << 20;
  const EpubBook book(path, options);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(book.opened);
  EXPECT_TRUE(book->modelCut);
  EXPECT_LE(book->modelBytes, book->maxModelBytes);
  EXPECT_GT(book->delayedLinks.size(), 100u);
  EXPECT_LT(book->delayedLinks.size(), 2000u);
}

TEST(EpubParser, MetadataGivesTheMainTitleTheAuthorsAndTheCover) {
  using List = std::vector<std::u16string>;
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(32, '\0');
  const std::vector<std::pair<std::string, std::string>> pictures = {
      {"images/front.png", png}, {"images/meta.png", png}, {"images/cover.png", png}};
  const std::string front =
      "<item id=\"front\" href=\"images/front.png\" media-type=\"image/png\" "
      "properties=\"cover-image\"/>";
  const std::string named = "<item id=\"named\" href=\"images/cover.png\" media-type=\"image/png\"/>";
  struct Case {
    const char* what;
    std::string metadata, items;
    std::u16string title;
    List authors;
    std::u16string cover;
  } cases[] = {
      {"the first title", "<dc:title>The EpubBook</dc:title><dc:title>11th Edition</dc:title>", "",
       u"The EpubBook", {}, u""},
      {"the title refined as main",
       "<dc:title id=\"s\">A Subtitle</dc:title><dc:title id=\"m\">The Main</dc:title>"
       "<meta refines=\"#s\" property=\"title-type\">subtitle</meta>"
       "<meta refines=\"#m\" property=\"title-type\"> main </meta>",
       "", u"The Main", {}, u""},
      {"authors by role",
       "<dc:title>T</dc:title>"
       "<dc:creator id=\"a\">Ann Author</dc:creator>"
       "<meta refines=\"#a\" property=\"role\" scheme=\"marc:relators\">aut</meta>"
       "<dc:creator id=\"i\">Ivan Illustrator</dc:creator>"
       "<meta refines=\"#i\" property=\"role\" scheme=\"marc:relators\">ill</meta>"
       "<dc:creator opf:role=\"trl\">Tom Translator</dc:creator>"
       "<dc:creator opf:role=\"aut\">Bea Writer</dc:creator>"
       "<dc:creator id=\"b\">Dan Both</dc:creator>"
       "<meta refines=\"#b\" property=\"role\">ill</meta><meta refines=\"#b\" property=\"role\">aut</meta>"
       "<dc:creator>Cal Plain</dc:creator>"
       "<meta refines=\"#elsewhere\" property=\"role\">ill</meta>",
       "", u"T", {u"Ann Author", u"Bea Writer", u"Dan Both", u"Cal Plain"}, u""},
      {"the cover-image item", "<dc:title>T</dc:title>", front, u"T", {}, u"\\images\\front.png"},
      {"the cover meta before the cover-image item",
       "<dc:title>T</dc:title><meta name=\"cover\" content=\"m\"/>",
       front + "<item id=\"m\" href=\"images/meta.png\" media-type=\"image/png\"/>", u"T", {},
       u"\\images\\meta.png"},
      {"the cover-image item before a name that says cover", "<dc:title>T</dc:title>",
       front + named, u"T", {}, u"\\images\\front.png"},
      {"a name that says cover", "<dc:title>T</dc:title>", named, u"T", {},
       u"\\images\\cover.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WrittenBook written(lmtest::makeEpub(c.metadata, c.items, pictures));
    const EpubBook& book = *written.book;
    ASSERT_TRUE(book.opened);
    EXPECT_EQ(book->title, c.title);
    EXPECT_EQ(book->authors, c.authors);
    EXPECT_EQ(book->coverName, c.cover);
  }
}

// A line break inside a list item goes on with the item.
TEST(EpubParser, LineBreakInAListItemKeepsTheItem) {
  WrittenBook written(lmtest::makeEpub(
      "<dc:title>T</dc:title>", "",
      {}, "<ol><li>first line<br/>second line</li><li>next item</li></ol>"));
  ASSERT_TRUE(written.book->opened);
  const std::u16string text = allText(*written.book->book);
  EXPECT_NE(text.find(u"1. first line\nsecond line\n2. next item\n"), std::u16string::npos)
      << lm::toUtf8(text);
}

TEST(EpubParser, DispatcherChoosesEpubByItsContainer) {
  LmOpenParams params{};
  params.requestedCodePage = -1;
  lm::LmChain chain = lm::buildContainerChain(
      lm::fromUtf8(lmtest::fixturePath("formats/epub2_ncx.epub")), params, false);
  ASSERT_EQ(chain.outcome, lm::LmChain::kBuilt);
  EXPECT_TRUE(lm::detectEPUB(chain.top.get()));
  EXPECT_NE(dynamic_cast<LmFormatEPUB*>(lm::createParser(chain.top.get(), chain.extension).get()),
            nullptr);
}

TEST(EpubParser, NamesHaveDistinctHashes) {
  std::map<uint32_t, std::u16string_view> seen;
  const auto names = LmFormatEPUB::comparedNames();
  for (std::u16string_view name : std::set<std::u16string_view>(names.begin(), names.end())) {
    auto [it, added] = seen.emplace(lm::hashTagName(name), name);
    EXPECT_TRUE(added) << lm::toUtf8(std::u16string(name)) << " and "
                       << lm::toUtf8(std::u16string(it->second));
  }
}

TEST(EpubPandoc, TextEqualsPandocsPlainText) {
  if (!lmtest::havePandoc()) GTEST_SKIP() << "pandoc is not installed";
  for (const char* name : {"pandoc2.epub", "pandoc3.epub"}) {
    EpubBook book(name);
    ASSERT_TRUE(book.opened) << name;
    const auto theirs = lmtest::pandocWords("epub", lmtest::fixturePath(std::string("formats/") + name));
    ASSERT_GT(theirs.size(), 50u) << name;
    // pandoc's EPUB 3 reader leaves the title page out.
    const bool epub3 = std::string(name) == "pandoc3.epub";
    const int32_t from = epub3 ? targetOf(*book.book, u"\\EPUB\\text\\ch001.xhtml") : 0;
    ASSERT_GE(from, 0);
    EXPECT_EQ(lmtest::firstDifference(lmtest::modelWords(*book.book, from), theirs), "") << name;
  }
}

}  // namespace
