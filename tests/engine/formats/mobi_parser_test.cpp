// The Mobipocket and KF8 parser: markup-only cases over bytes in memory, and
// calibre-made books read through the MOBI layer, their text checked against
// what mobitool decodes.
#include <gtest/gtest.h>

#include <cctype>
#include <regex>

#include "containers/LmFilesBypassNative.h"
#include "containers/LmFilesMOBI.h"
#include "core/engine/LmContainerChain.h"
#include "engine/containers/palm_support.h"
#include "formats/LmFormatMOBI.h"
#include "html_support.h"

namespace {

using namespace lmtest;
using lm::LmFormatMOBI;

// The title text "Hidden" must never turn up in a result; the tests list body text only. The
// wrapper puts 46 bytes before the body, which matters wherever source offsets are compared.
Opened<LmFormatMOBI> openMarkup(const std::string& body, OpenOptions options = {}) {
  return openBytes<LmFormatMOBI>("<html><head><title>Hidden</title></head><body>" + body +
                                     "</body></html>",
                                 options);
}

// A book read from a fixture file through its MOBI layer, as the engine
// opens it.
struct Book {
  // Members are destroyed in reverse order, so the parser goes before the settings and the layer
  // whose plain pointers openFormat received. Keep this order. Returning a Book by value is fine,
  // since the objects stay where they are on the heap.
  std::unique_ptr<lm::LmFilesMOBI> layer;
  std::unique_ptr<lm::LmStyleSettings> settings = std::make_unique<lm::LmStyleSettings>();
  std::unique_ptr<LmFormatMOBI> book = std::make_unique<LmFormatMOBI>();
  LmFormatMOBI* operator->() const { return book.get(); }
};

// Takes over the layer and runs the whole parse, so the Book it returns is ready to be inspected.
// The code page is left to detection here, unlike in openMarkup, which asks for 65001.
Book openLayer(std::unique_ptr<lm::LmFilesMOBI> layer, uint8_t hideCover = 0) {
  Book b;
  b.layer = std::move(layer);
  b.settings->tableMode = 1;
  LmOpenParams params{};
  params.requestedCodePage = -1;
  params.defaultCodePage = 1251;
  params.flags = 0x80000000u;
  params.hideCover = hideCover;
  b.book->openFormat(&params, b.layer.get(), b.settings.get());
  b.book->finishParse();
  return b;
}

Book openBook(const std::string& file, uint8_t hideCover = 0) {
  return openLayer(openOver<lm::LmFilesMOBI>(fileLayer(palmFixture(file))), hideCover);
}

std::u16string paragraphAt(const lm::LmFormat& m, int32_t symbol) {
  const lm::LmOneParagraph* p = m.store.getParagraph(m.store.findParagraphNum(symbol));
  return p ? withoutCodes(p->text) : u"<none>";
}

// Returns the first link with exactly this name, or null. The book keeps ownership, so the pointer
// must not outlive it.
const lm::LmOneLink* findLink(const lm::LmFormat& m, const std::u16string& name) {
  for (const auto& link : m.links)
    if (link->name == name) return link.get();
  return nullptr;
}

TEST(MobiParser, DetectsTheMobiLayerOnly) {
  EXPECT_TRUE(lm::detectMOBI(openOver<lm::LmFilesMOBI>(fileLayer(palmFixture("book.mobi"))).get()));
  EXPECT_FALSE(lm::detectMOBI(openOver<lm::LmFilesPDB>(fileLayer(palmFixture("palmdoc.pdb"))).get()));
  MemoryFiles memory("<html></html>");
  // Bytes that do not come through a container of this kind are refused, whatever they hold.
  EXPECT_FALSE(lm::detectMOBI(&memory));
  // The engine's chain builds the layer for a book file.
  LmOpenParams params{};
  lm::LmChain chain = lm::buildContainerChain(widen(palmFixture("book.azw3")), params, false);
  ASSERT_EQ(chain.outcome, lm::LmChain::kBuilt);
  // The top layer's type name tells a KF8 book from the plain Palm database checked next.
  EXPECT_EQ(chain.top->typeName(), u"mobicomp8");
  lm::LmChain pdb = lm::buildContainerChain(widen(palmFixture("palmdoc.pdb")), params, false);
  ASSERT_EQ(pdb.outcome, lm::LmChain::kBuilt);
  EXPECT_EQ(pdb.top->typeName(), u"pdbcomp");
}

TEST(MobiParser, ImagesByRecordNumber) {
  // The expected name is the record number less one. recindex is decimal, so "00003" gives 2; the
  // embed number is base 32, so 000V is 31 and gives 30. An embed of 0000 names no picture and
  // lets recindex decide, 5 giving 4. An ordinary src wins over recindex, and a recindex of 0
  // drops the image.
  struct Case {
    const char* markup;
    const char* text;
  } cases[] = {
      {"<p>a</p><img recindex=\"00003\"/>", "[a][\\u00022\\u0003]"},
      {"<p>a</p><img src=\"kindle:embed:0003?mime=image/jpeg\"/>", "[a][\\u00022\\u0003]"},
      {"<p>a</p><img src=\"kindle:embed:000V\"/>", "[a][\\u000230\\u0003]"},
      {"<p>a</p><img src=\"kindle:embed:0000\" recindex=\"5\"/>", "[a][\\u00024\\u0003]"},
      {"<p>a</p><img recindex=\"0\"/>", "[a]"},
      {"<p>a</p><img src=\"pic.png\" recindex=\"5\"/>", "[a][\\u0002pic.png\\u0003]"},
      {"<p>a</p><img src=\"kindle:flow:0001\"/>", "[a]"},  // no flow: dropped
  };
  for (const Case& c : cases) EXPECT_EQ(openMarkup(c.markup).text(), c.text) << c.markup;
  // The first picture before any text stands for the missing cover.
  auto cover = openMarkup("<img recindex=\"1\"/><p>text</p>");
  EXPECT_TRUE(cover.paragraph(0).style.charStyle & lm::kCharCover);
  auto later = openMarkup("<p>text</p><img recindex=\"1\"/>");
  EXPECT_FALSE(later.paragraph(1).style.charStyle & lm::kCharCover);
}

TEST(MobiParser, FileposLinksTargetSourceOffsets) {
  // The target paragraph's text starts at source offset 400.
  const std::string prefix = "<html><head><title>Hidden</title></head><body>";
  // The link is written before its target, so its offset points forward to text not yet parsed.
  std::string body = "<p><a filepos=\"0000000400\">jump</a></p>";
  while (prefix.size() + body.size() < 360) body += "<p>filler</p>";
  // The filler loop stops at 372 bytes at most, counting the prefix, so this only adds blanks and
  // never cuts markup. It brings the source to 397 bytes; the "<p>" that follows takes 397 to 399,
  // and the target's text begins at 400.
  body.resize(397 - prefix.size(), ' ');
  body += "<p>the target paragraph</p><p>after</p>";
  auto o = openMarkup(body);
  // The link's name is the attribute as written, leading zeros included, so the lookup below needs
  // the same ten digits.
  EXPECT_EQ(withoutCodes(o.paragraph(0).text), u"\u0001" u"0000000400\u0004jump");
  const lm::LmOneLink* link = findLink(*o.book, u"0000000400");
  ASSERT_NE(link, nullptr);
  // The source offset has been turned into a text position, which is what start holds.
  EXPECT_EQ(paragraphAt(*o.book, link->start), u"the target paragraph");
  EXPECT_EQ(link->kind, 0);
  // A negative filepos is no link; neither is an a without href or filepos.
  EXPECT_EQ(openMarkup("<p><a filepos=\"-5\">x</a><a>y</a></p>").text(), "[xy]");
}

TEST(MobiParser, NameAnchorsLandOnTheirOwnParagraph) {
  auto o = openMarkup("<p>one</p><p>two</p><p>three</p><p><a name=\"x\"></a>target</p><p>last</p>");
  const lm::LmOneLink* anchor = findLink(*o.book, u"x");
  ASSERT_NE(anchor, nullptr);
  // The anchor is empty and opens its paragraph, so its position must belong to the text after it
  // and not to "three".
  EXPECT_EQ(paragraphAt(*o.book, anchor->start), u"target");
}

TEST(MobiParser, FootnoteAsidesBecomeNotes) {
  const std::string markup =
      "<p>text<a href=\"#n1\">1</a></p><p>more</p>"
      "<aside epub:type=\"footnote\"><p><a name=\"n1\"></a>The note.</p></aside><p>end</p>";
  // The same markup is parsed with notes shown and with notes off; only the hidden bit may differ.
  for (uint8_t hide : {0, 1}) {
    Opened<LmFormatMOBI> o;
    o.files = std::make_unique<MemoryFiles>("<html><body>" + markup + "</body></html>");
    // The setting has to be in place before openFormat. This is why the test opens the parser by
    // hand: openBytes offers no option for it.
    o.settings->notesOff = hide;
    LmOpenParams params{};
    params.requestedCodePage = 65001;
    params.flags = 0x80000000u;
    o.book->openFormat(&params, o.files.get(), o.settings.get());
    o.book->finishParse();
    ASSERT_EQ(o->footnoteRanges().size(), 1u);
    const lm::LmOneLink* note = findLink(*o.book, u"n1");
    ASSERT_NE(note, nullptr);
    // Kind 1 marks a link to a note, where an ordinary target has 0, and its range is exactly that
    // of the aside.
    EXPECT_EQ(note->kind, 1);
    EXPECT_EQ(note->start, o->footnoteRanges()[0].start);
    EXPECT_EQ(note->end, o->footnoteRanges()[0].end);
    const int32_t number = o->store.findParagraphNum(note->start);
    const lm::LmOneParagraph& aside = *o->store.getParagraph(number);
    EXPECT_EQ(withoutCodes(aside.text), u"The note.");
    EXPECT_EQ((aside.style.charStyle & lm::kCharHidden) != 0, hide != 0);
    // The paragraph after the aside is "end". It must stay visible in both runs, which shows that
    // hiding stops with the aside.
    EXPECT_FALSE(o->store.getParagraph(number + 1)->style.charStyle & lm::kCharHidden);
  }
}

// A link's target is the first aside, in the order they closed, that
// holds it; asides may overlap, and the targets come in any order.
TEST(MobiParser, TargetsFindTheFirstAsideHoldingThem) {
  // Ranges include their start but not their end. The second is empty and the last runs backwards,
  // so neither can hold a position.
  const std::vector<lm::MOBIFootnote> notes = {{10, 20}, {20, 20}, {18, 30},
                                                {40, 50}, {45, 60}, {70, 65}};
  // Position 45 lies in notes 3 and 4 and gets 3, the earlier one; 19 lies in 0 and 2 and gets 0.
  // At 20 note 0 has ended and note 1 is empty, so the answer is 2. Position 50 has just left note
  // 3 but is still in 4. Anything outside, such as 9, 66 or -1, gives -1.
  const std::vector<int32_t> positions = {45, 9, 10, 19, 20, 29, 30, 39, 50, 59, 60, 66, -1};
  const std::vector<int32_t> expected = {3, -1, 0, 0, 2, 2, -1, -1, 4, 4, -1, -1, -1};
  EXPECT_EQ(lm::firstNotesHolding(notes, positions), expected);
  // Without notes there is still one answer for each position.
  EXPECT_EQ(lm::firstNotesHolding({}, {1, 2}), (std::vector<int32_t>{-1, -1}));
  EXPECT_TRUE(lm::firstNotesHolding(notes, {}).empty());
}

TEST(MobiParser, PageBreaksTitlesAndHeadings) {
  auto o = openMarkup(
      "<h1>Part</h1><p>a</p><mbp:pagebreak/><p>b</p><pagebreak></pagebreak><p>c</p>"
      "<h2>Sub</h2><p>d</p>");
  // Both spellings of the break leave no paragraph of their own; they only mark the one that
  // follows.
  EXPECT_EQ(o.text(), "[Part][a][b][c][Sub][d]");
  // The h1 starts a page with no break tag before it, while the h2 at index 4 does not.
  EXPECT_TRUE(o.paragraph(0).style.paraStyle & lm::kParaPageBreakBefore);
  EXPECT_TRUE(o.paragraph(2).style.paraStyle & lm::kParaPageBreakBefore);
  EXPECT_TRUE(o.paragraph(3).style.paraStyle & lm::kParaPageBreakBefore);
  EXPECT_FALSE(o.paragraph(4).style.paraStyle & lm::kParaPageBreakBefore);
  ASSERT_EQ(o->contents.size(), 2u);
  EXPECT_EQ(o->contents[0].titleText, u"Part");
  // Levels count from zero: h1 is 0 and h2 is 1.
  EXPECT_EQ(o->contents[0].level, 0);
  EXPECT_EQ(o->contents[1].titleText, u"Sub");
  EXPECT_EQ(o->contents[1].level, 1);
}

TEST(MobiParser, WideWidthsStayInTheIndentField) {
  auto o = openMarkup("<p width=\"9em\">wide</p><p width=\"2em\">narrow</p>");
  const uint64_t wide = o.paragraph(0).style.boxStyle, narrow = o.paragraph(1).style.boxStyle;
  // Indents are stored at eight units to the em: 2em gives 16. 9em would be 72 and is held at 63.
  EXPECT_EQ(lm::kBoxIndent.get(wide), 63u);
  EXPECT_TRUE(wide & lm::kBoxIndentEm);
  EXPECT_EQ(lm::kBoxIndent.get(narrow), 16u);
}

TEST(MobiParser, ShortFragmentReferencesWriteNoLink) {
  auto o = openMarkup("<p><a href=\"kindle:pos:fid:00\">x</a> y</p>");
  // The reference is too short to name a place, so the text is kept and no link marks are written
  // around it.
  EXPECT_EQ(o.text(), "[x y]");
}

// ---- books ---------------------------------------------------------------------

TEST(MobiParser, BooksTakeContentsAndMetadataFromTheLayer) {
  for (const char* file : {"book.mobi", "book.azw3"}) {
    Book b = openBook(file);
    EXPECT_EQ(b->title, u"Palm Test Book");
    EXPECT_EQ(b->authors, (std::vector<std::u16string>{u"Ann Author", u"Bob Writer"}));
    EXPECT_EQ(b->formatName, u"MOBI");
    EXPECT_FALSE(b->coverName.empty());
    // The cover paragraph comes first.
    EXPECT_EQ(withoutCodes(b->store.getParagraph(0)->text), u"\u0002*\u0003") << file;
    std::vector<std::u16string> titles;
    // Each entry's position must lead to a paragraph whose whole text is the entry's title, and
    // that paragraph must start a page. This holds for the sections inside a chapter as well.
    for (const LmOneContent& entry : b->contents) {
      titles.push_back(entry.titleText);
      EXPECT_EQ(paragraphAt(*b.book, entry.position), entry.titleText) << file;
      EXPECT_TRUE(b->store.getParagraph(b->store.findParagraphNum(entry.position))->style.paraStyle &
                  lm::kParaPageBreakBefore);
    }
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"Chapter One", u"Chapter Two",
                                                   u"Section Two One", u"Section Two Two",
                                                   u"Notes"}))
        << file;
    // Links land on the paragraphs they name.
    int32_t followed = 0;
    // Three known targets are counted and other links are passed over, so extra links in a fixture
    // do no harm.
    for (const auto& link : b->links) {
      const std::u16string target = paragraphAt(*b.book, link->start);
      if (target.find(u"The note text") != std::u16string::npos ||
          target == u"Chapter Two" || target.find(u"Another section") != std::u16string::npos)
        ++followed;
    }
    EXPECT_GE(followed, 3) << file;
    Book hidden = openBook(file, 1);
    // With the cover hidden, the first paragraph must be something other than the cover picture.
    EXPECT_NE(withoutCodes(hidden->store.getParagraph(0)->text), u"\u0002*\u0003");
  }
}

// An image naming a flow shows the first embed the flow names, or the whole
// flow when that starts with one; the same flow named again, under another
// spelling or with another recindex, answers as the first time.
TEST(MobiParser, ImagesNamingFlowsShowTheirEmbeds) {
  const std::string markup =
      "<html><body><p>a</p>"
      "<img src=\"kindle:flow:1\"/>"
      "<img src=\"kindle:flow:0002?mime=image/svg+xml\"/>"
      "<img src=\"kindle:flow:3\"/>"
      "<img src=\"kindle:flow:4\" recindex=\"2\"/>"
      "<img src=\"kindle:flow:5\" recindex=\"3\"/>"
      "<img src=\"kindle:flow:5\" recindex=\"8\"/>"
      "<img src=\"kindle:flow:6\"/>"
      "<img src=\"kindle:flow:0001?mime=image/svg+xml\"/>"
      "<img src=\"kindle:flow:2\"/>"
      "<img src=\"kindle:flow:9\"/>"
      "<img src=\"kindle:flow:0\"/>"
      "<p>b</p></body></html>";
  // Flow 0 is the markup itself, so the references count from 1 for the strings after it. Flow 3
  // is a bare embed, and flow 6 breaks off inside its attribute value.
  const std::vector<std::string> flows{
      markup,
      "<svg><image width=\"1\" xlink:href=\"kindle:embed:0002?mime=image/jpeg\"/></svg>",
      "<svg a=\"kindle:embed:0005\"/><svg b=\"kindle:embed:0006\"/>",
      "kindle:embed:0007",
      "<svg>no picture; kindle:embed:0003</svg>",
      "<svg a=\"kindle:embed:0000\"/>",
      "<svg a=\"kindle:embed:000A?x",
  };
  Book b = openLayer(openOver<lm::LmFilesMOBI>(new MemoryFiles(palmbook::flowBook(flows))));
  ASSERT_EQ(b.layer->flowCount(), 7);
  std::string images;
  // Embeds 2, 5, 7 and 10 (000A) give 1, 4, 6 and 9. Flow 5 names embed 0000, so each image's own
  // recindex decides: 3 gives 2 and 8 gives 7. Flow 4, whose embed stands in the element's text,
  // adds nothing, and neither do flow 9, past the last one, and flow 0. The closing 1 and 4 are
  // the repeated flows.
  for (const char* name : {"1", "4", "6", "2", "7", "9", "1", "4"})
    images += std::string("\\u0002") + name + "\\u0003";
  EXPECT_EQ(visible(paragraphTexts(*b.book)), "[a][" + images + "][b]");
}

// Words of a text: letters and digits, lower-cased ASCII.
std::vector<std::string> wordsOf(const std::string& utf8) {
  std::vector<std::string> words;
  std::string word;
  for (unsigned char c : utf8) {
    // Bytes from 0x80 up count as letters, so UTF-8 characters of several bytes are never split.
    // The loop variable is unsigned because isalnum and tolower do not accept negative values.
    if (std::isalnum(c) || c >= 0x80) {
      word += char(std::tolower(c));
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  // A text may end inside a word, with no separator to store it.
  if (!word.empty()) words.push_back(word);
  return words;
}

// The model's text without marks and their names.
std::string modelText(const lm::LmFormat& m) {
  std::u16string all;
  for (int32_t i = 0; i < m.getParagraphCount(); ++i) {
    // Units 1 and 2 open a link or an image and are followed by its name; 4 and 3 close the name.
    // So 1, "#n1", 4, "see" leaves only "see". The flag starts afresh in every paragraph, which
    // keeps an unclosed mark from swallowing the rest of the book.
    bool inMark = false;
    for (char16_t u : withoutCodes(m.store.getParagraph(i)->text)) {
      if (u == 1 || u == 2) inMark = true;
      else if (u == 3 || u == 4) inMark = false;
      else if (!inMark) all += u;
    }
    // The line end keeps the last word of one paragraph apart from the first of the next.
    all += u'\n';
  }
  return lm::toUtf8(all);
}

// mobitool's markup as text: head and tags dropped, entities decoded.
std::string markupText(std::string rawml) {
  // The head goes first and with its content; removing tags alone would leave the title behind as
  // text. Blanks take the place of what is removed, so neighbouring words do not merge.
  rawml = std::regex_replace(rawml, std::regex("<head[\\s\\S]*?</head>"), " ");
  rawml = std::regex_replace(rawml, std::regex("<[^>]*>"), " ");
  // Entities are decoded only once the tags are gone, since a decoded "<" could otherwise be taken
  // for the start of one.
  for (auto [entity, text] : {std::pair{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"},
                              {"&quot;", "\""}, {"&#160;", " "}, {"&nbsp;", " "}})
    rawml = std::regex_replace(rawml, std::regex(entity), text);
  return rawml;
}

TEST(MobiParser, TextEqualsMobitoolsAfterNormalisation) {
  if (!haveMobitool()) GTEST_SKIP() << "mobitool (libmobi-tools) is not installed";
  for (const char* file : {"book.mobi", "book.azw3", "huffcdic.mobi"}) {
    Book b = openBook(file);
    std::string rawml = mobitoolRawml(palmFixture(file));
    ASSERT_FALSE(rawml.empty()) << file;
    rawml.resize(size_t(b.layer->getSize()));  // KF8: the style flows follow
    // Comparing words leaves out blanks, punctuation and paragraph breaks, where the two sides may
    // differ freely.
    EXPECT_EQ(wordsOf(modelText(*b.book)), wordsOf(markupText(rawml))) << file;
  }
}

TEST(MobiParser, TruncatedBooksParseWithoutFault) {
  for (const char* file : {"book.mobi", "book.azw3", "huffcdic.mobi"}) {
    const std::string whole = readBytes(palmFixture(file));
    // The step gives at most 31 cuts, the first an empty file, and the added 1 keeps it above
    // zero. The full length is never reached.
    for (size_t cut = 0; cut < whole.size(); cut += whole.size() / 31 + 1) {
      auto layer = openOver<lm::LmFilesMOBI>(new MemoryFiles(whole.substr(0, cut)));
      lm::LmStyleSettings settings;
      LmOpenParams params{};
      params.flags = 0x80000000u;
      // The parser is declared after the layer and the settings so that it is destroyed before
      // them. Nothing is asserted about the result: the test passes if every parse returns.
      LmFormatMOBI parser;
      parser.openFormat(&params, layer.get(), &settings);
      parser.finishParse();
    }
  }
}

}  // namespace
