// The FictionBook 2 parser: detection, metadata, the head of the book,
// sections, titles and contents, notes, links, images and binaries.
#include <gtest/gtest.h>

#include <algorithm>

#include "formats/LmFormatFB2.h"
#include "html_support.h"
#include "model/LmStyleWords.h"

using namespace std::string_literals;

namespace {

using lmtest::MemoryFiles;
using lmtest::OpenOptions;

// Parses bytes held in memory. The result gives the model through the arrow and the helpers, such
// as text() and paragraph(), through the dot.
lmtest::Opened<lm::LmFormatFB2> openFb2(const std::string& bytes, const OpenOptions& options = {}) {
  return lmtest::openBytes<lm::LmFormatFB2>(bytes, options);
}

// Wraps the parts in a whole book. The description is the inside of its element, while bodies and
// binaries come with their own tags. Even an empty description leaves the element in place, which
// is why the expected texts below begin with a cover paragraph or with three zeros.
std::string book(const std::string& description, const std::string& bodies,
                 const std::string& binaries = "") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
         "xmlns:l=\"http://www.w3.org/1999/xlink\">\n<description>" +
         description + "</description>\n" + bodies + binaries + "</FictionBook>\n";
}

// Holds the awkward cases on purpose: spaces inside and around names, an upper-case language, a
// series without a number, and a document-info author who must not be taken for an author of the
// book.
const char* kTitleInfo =
    "<title-info><genre>sf</genre><genre>adventure</genre>"
    "<author><first-name>Anna</first-name><middle-name> M. </middle-name>"
    "<last-name>Ivanova</last-name><nickname>A.I.</nickname></author>"
    "<author><last-name>Petrov</last-name></author>"
    "<book-title> The  Book </book-title>"
    "<annotation><p>About it.</p></annotation>"
    "<date>2001</date><lang>RU</lang>"
    "<sequence name=\"Cycle\" number=\"3\"/><sequence name=\"Other\"></sequence>"
    "<coverpage><image l:href=\"#cover.jpg\"/></coverpage>"
    "</title-info><document-info><author><nickname>maker</nickname></author>"
    "<program-used>x</program-used></document-info>";

// Both the XML declaration and the FictionBook tag are needed, in any case and in either order, as
// the second entry shows. The UTF-16 entries are big-endian with a byte-order mark and
// little-endian without one.
TEST(Fb2Parser, Detection) {
  const struct {
    std::string bytes;
    bool fb2;
  } cases[] = {
      {"<?xml version=\"1.0\"?><FictionBook>", true},
      {"<FICTIONBOOK><?XML?>", true},
      {"<FictionBook xmlns=\"x\"><description/>", false},  // no XML declaration
      {lmtest::utf16Bytes(u"<?xml version=\"1.0\"?><FictionBook>", true, true), true},
      {lmtest::utf16Bytes(u"<?xml version=\"1.0\"?><FictionBook>", false, false), true},
      {"<?xml version=\"1.0\"?><html><head>", false},
      {"", false},
  };
  for (const auto& c : cases) {
    MemoryFiles files(c.bytes);
    EXPECT_EQ(lm::detectFB2(&files), c.fb2) << c.bytes;
  }
}

TEST(Fb2Parser, MetadataFromTheTitleInfo) {
  auto o = openFb2(book(kTitleInfo, "<body><section><p>Text</p></section></body>"));
  EXPECT_EQ(o->formatName, u"FB2");
  // Runs of spaces shrink to one and the ends are trimmed: " The  Book " becomes "The Book". The
  // paragraph shown in the text keeps one space at its end, as the next test expects.
  EXPECT_EQ(o->title, u"The Book");
  ASSERT_EQ(o->authors.size(), 2u);
  // The order is last, first and middle name, then the nickname in quotes, with the spaces around
  // " M. " dropped. Parts that are absent leave no gap, so the second author is just "Petrov".
  EXPECT_EQ(o->authors[0], u"Ivanova Anna M. \"A.I.\"");
  EXPECT_EQ(o->authors[1], u"Petrov");
  EXPECT_EQ(o->genres, (std::vector<std::u16string>{u"sf", u"adventure"}));
  EXPECT_EQ(o->language, u"ru");
  // The bullet and number appear only when the sequence has a number. "Other" has none and stands
  // alone.
  EXPECT_EQ(o->series, (std::vector<std::u16string>{u"Cycle \u2022 3", u"Other"}));
  EXPECT_EQ(o->coverName, u"cover.jpg");
}

TEST(Fb2Parser, TheHeadOfTheBook) {
  auto o = openFb2(book(kTitleInfo, "<body><section><p>Text</p></section></body>"));
  // Cover, book title, annotation and series show; genres, authors, date,
  // language and document-info do not.
  EXPECT_EQ(o.text(),
            "[\\u0002*\\u0003][The Book ][About it.][Cycle \u2022 3][Other][Text]");
  // The paragraphs are 0 cover, 1 title, 2 annotation, 3 and 4 series, 5 the first text of the
  // body. The indexes below rely on this order.
  EXPECT_TRUE(o.paragraph(0).style.charStyle & lm::kCharCover);
  EXPECT_TRUE(o.paragraph(1).style.charStyle & lm::kCharSetApart);
  EXPECT_TRUE(o.paragraph(5).style.paraStyle & lm::kParaPageBreakBefore);
  EXPECT_TRUE(o.paragraph(5).style.paraStyle & lm::kParaSectionStart);
  ASSERT_FALSE(o->contents.empty());
  EXPECT_EQ(o->contents[0].titleText, u"The Book");
  // The title's entry leads to the very start of the book, where the cover stands, and not to the
  // title paragraph behind it.
  EXPECT_EQ(o->contents[0].position, 0);
}

TEST(Fb2Parser, CoverParagraphGoesWithoutACoverOrWhenHidden) {
  const std::string noCover =
      book("<title-info><book-title>T</book-title></title-info>", "<body><p>x</p></body>");
  // The cover paragraph's three symbols become zeros in front of the next
  // paragraph, so positions after it keep their values.
  EXPECT_EQ(openFb2(noCover).text(), "[\\u0000\\u0000\\u0000T][x]");

  OpenOptions hide;
  hide.hideCover = 1;
  auto hidden = openFb2(book(kTitleInfo, "<body><p>x</p></body>"), hide);
  // The s suffix keeps the length of the literal. Without it the string would end at its first
  // zero and compare as empty.
  EXPECT_EQ(hidden.texts().front(), u"\0\0\0The Book "s);
  // Hiding removes the cover's paragraph only; its name stays known.
  EXPECT_EQ(hidden->coverName, u"cover.jpg");
}

TEST(Fb2Parser, SectionsTitlesAndContents) {
  auto o = openFb2(book("<title-info><book-title>B</book-title></title-info>",
                        "<body><title><p>Book</p></title>"
                        "<section><title><p>Part</p><p>One</p></title>"
                        "<section><title><p></p></title><subtitle>Sub</subtitle><p>a</p></section>"
                        "<section><title><p>Two</p></title><p>b</p></section></section>"
                        "<section><p>c</p></section></body>"));
  // The empty title paragraph adds nothing to the text, so "Sub" follows "One" directly. The
  // paragraph indexes used below count along this list, from 0 for "B" to 8 for "c".
  EXPECT_EQ(o.text(), "[\\u0000\\u0000\\u0000B][Book][Part][One][Sub][a][Two][b][c]");
  std::string entries;
  for (const auto& e : o->contents) entries += std::to_string(e.level) + lm::toUtf8(e.titleText) + ";";
  // The two paragraphs of one title join with a space into "Part One". The empty title still makes
  // an entry, shown as "*", while the last section has no title and makes none. The subtitle is
  // not listed without the request flag.
  EXPECT_EQ(entries, "0B;0Book;1Part One;2*;2Two;");
  // The first top-level section and every section end start a new page.
  EXPECT_TRUE(o.paragraph(2).style.paraStyle & lm::kParaPageBreakBefore);
  // "Sub" opens the first nested section, and no section has ended before it, so it stays on the
  // page of "Part One". "Two" and "c" each follow a section end and start a new page.
  EXPECT_FALSE(o.paragraph(4).style.paraStyle & lm::kParaPageBreakBefore);
  EXPECT_TRUE(o.paragraph(6).style.paraStyle & lm::kParaPageBreakBefore);
  EXPECT_TRUE(o.paragraph(8).style.paraStyle & lm::kParaPageBreakBefore);

  // Request flag bit 0 lists subtitles one level deeper.
  OpenOptions subtitles;
  subtitles.flags |= 1;
  auto s = openFb2(book("", "<body><section><title><p>T</p></title><subtitle>S</subtitle></section></body>"),
                   subtitles);
  // With an empty description there is no entry for a book title, so "T" comes first and the
  // subtitle second.
  ASSERT_EQ(s->contents.size(), 2u);
  EXPECT_EQ(s->contents[1].titleText, u"S");
  EXPECT_EQ(s->contents[1].level, s->contents[0].level + 1);
}

TEST(Fb2Parser, BlocksAreSetApart) {
  auto o = openFb2(book("", "<body><section><epigraph><p>E</p><text-author>A</text-author></epigraph>"
                            "<poem><stanza><v>one</v><v>two</v></stanza></poem>"
                            "<cite><p>C</p></cite><p>plain</p></section></body>"));
  EXPECT_EQ(o.text(), "[\\u0000\\u0000\\u0000E][A][one][two][C][plain]");
  // The first five paragraphs cover the epigraph with its author, both verses and the citation.
  // The sixth shows that the style ends with the last block and does not leak into plain text.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(o.paragraph(i).style.charStyle & lm::kCharSetApart) << i;
  EXPECT_FALSE(o.paragraph(5).style.charStyle & lm::kCharSetApart);
}

TEST(Fb2Parser, EveryParagraphFontIsNotedOnce) {
  auto o = openFb2(book("<title-info><book-title>B</book-title></title-info>",
                        "<body><title><p>Book</p></title><section><title><p>Part</p></title>"
                        "<epigraph><p>E</p><text-author>A</text-author></epigraph>"
                        "<subtitle>Sub</subtitle><p>text</p><poem><stanza><v>v</v></stanza></poem>"
                        "<p>more</p></section></body>"));
  // Fonts are compared through the mask only, so two styles that differ in other bits count as one
  // font. The checks go both ways: no font is noted twice, and no paragraph uses a font that was
  // not noted.
  const std::vector<uint64_t>& fonts = o->store.fontStyles();
  auto fontOf = [](uint64_t style) { return style & lm::kCharFontBits; };
  for (size_t i = 0; i < fonts.size(); ++i)
    for (size_t j = i + 1; j < fonts.size(); ++j) EXPECT_NE(fontOf(fonts[i]), fontOf(fonts[j]));
  for (int32_t i = 0; i < o->getParagraphCount(); ++i) {
    const uint64_t font = fontOf(o.paragraph(i).style.charStyle);
    EXPECT_TRUE(std::any_of(fonts.begin(), fonts.end(),
                            [&](uint64_t noted) { return fontOf(noted) == font; }))
        << "paragraph " << i;
  }
  EXPECT_GE(fonts.size(), 3u);  // titles, text, and the set-apart blocks
}

TEST(Fb2Parser, NotesWithBackLinks) {
  auto o = openFb2(book("", "<body><section><p id=\"p1\">Text<a l:href=\"#n1\" type=\"note\">1</a>"
                            "</p></section></body>"
                            "<body name=\"notes\"><title><p>Notes</p></title>"
                            "<section id=\"n1\"><title><p>1</p></title><p>The note. "
                            "<a l:href=\"#p1\">back</a></p></section>"
                            "<section id=\"n2\"><p>Second.</p></section></body>"));
  // In the text a link is code 1, its target, code 4 and then the visible words, so "#n1" with the
  // label "1" gives the four symbols "#n1" and "1" between and after the codes.
  EXPECT_EQ(o.text(),
            "[\\u0000\\u0000\\u0000Text\\u0001#n1\\u00041][Notes][1][The note. \\u0001#p1\\u0004back]"
            "[Second.]");
  std::string links;
  for (const auto& l : o->links)
    links += lm::toUtf8(l->name) + "/" + std::to_string(l->start) + "/" + std::to_string(l->end) +
             "/" + std::to_string(l->kind) + ";";
  // A note starts at the first paragraph of its section, here the title "1", and ends where the
  // next note starts. The last note ends with the text of the book.
  const int32_t n1 = o.paragraph(2).firstSymbol, n2 = o.paragraph(4).firstSymbol;
  const int32_t end = o->getSymbolCount();
  // An ordinary target has kind 0 and an end of -1; a note has kind 1 and a real end. "p1" starts
  // at 3 because the zeros left by the absent cover take symbols 0 to 2.
  EXPECT_EQ(links, "p1/3/-1/0;n1/" + std::to_string(n1) + "/" + std::to_string(n2) + "/1;n2/" +
                       std::to_string(n2) + "/" + std::to_string(end) + "/1;");
  // "Notes" is the only entry of the notes body; its sections make no page
  // breaks.
  ASSERT_EQ(o->contents.size(), 1u);
  EXPECT_EQ(o->contents[0].titleText, u"Notes");
  EXPECT_FALSE(o.paragraph(4).style.paraStyle & lm::kParaPageBreakBefore);
  EXPECT_TRUE(o->hasNotes());
}

TEST(Fb2Parser, ImagesAndBinaries) {
  const std::string source =
      book("<title-info><coverpage><image l:href=\"#c.png\"/></coverpage></title-info>",
           "<body><section><p>a<image l:href=\"#in.png\"/>b</p>"
           "<image xlink:href=\"#block.png\" title=\"Caption\"/><p>c</p>"
           "<image/></section></body>",
           "<binary id=\"c.png\" content-type=\"image/png\">iVBORw0KGgo=</binary>"
           "<binary content-type=\"image/png\">AAAA</binary>"
           "<binary id=\"in.png\" content-type=\"image/png\">\n  R0lG\n</binary>");
  auto o = openFb2(source);
  // The cover shows as "*" and not by its name, and a caption stands between codes 11 and 12. The
  // image without a reference leaves nothing. "block.png" keeps its place although no binary has
  // that name. Its xlink prefix is not declared in the book, and the reference is still found.
  EXPECT_EQ(o.text(),
            "[\\u0002*\\u0003][a\\u0002in.png\\u0003b]"
            "[\\u0002block.png\\u0003\\u000BCaption\\u000C][c]");
  // Three binaries give two images, since the one without an id could not be named by any
  // reference.
  ASSERT_EQ(o->images.size(), 2u);
  const lm::LmOneImage& cover = *o->images[0];
  EXPECT_EQ(cover.name, u"c.png");
  EXPECT_EQ(cover.encoding, lm::kImageBase64);
  // The image holds offsets into the source and not decoded data. The range is taken as it stands,
  // so the line breaks around "R0lG" below belong to it.
  EXPECT_EQ(source.substr(static_cast<size_t>(cover.sourceStart),
                          static_cast<size_t>(cover.sourceEnd - cover.sourceStart)),
            "iVBORw0KGgo=");
  EXPECT_EQ(source.substr(static_cast<size_t>(o->images[1]->sourceStart),
                          static_cast<size_t>(o->images[1]->sourceEnd - o->images[1]->sourceStart)),
            "\n  R0lG\n");
}

// U+3C3C and U+013C both contain the byte 3C, which is also half of "<" in UTF-16. A search by
// single bytes could stop inside them or go on half a character off, and the text behind the
// binary would turn to noise.
TEST(Fb2Parser, Utf16BinariesAreFoundWhole) {
  // The raw skip over a binary resumes on whole characters in either byte
  // order, so the text after it reads right.
  const std::u16string source = u"<?xml version=\"1.0\" encoding=\"utf-16\"?><FictionBook>"
                                u"<body><p>before</p></body>"
                                u"<binary id=\"x\">\u3C3C\u013C AB</binary><body><p>\u0416after</p></body>"
                                u"</FictionBook>";
  for (bool big : {false, true}) {
    OpenOptions detect;
    detect.codePage = -1;
    auto o = openFb2(lmtest::utf16Bytes(source, big, true), detect);
    // There are no zeros in front of "before", because this source has no description and so no
    // cover paragraph was ever begun.
    EXPECT_EQ(o.text(), "[before][\u0416after]") << big;
    ASSERT_EQ(o->images.size(), 1u);
    const size_t start = source.find(u"\u3C3C"), end = source.find(u"</binary>");
    // Offsets count bytes: two for the byte-order mark and two for each character before. The
    // content starts at character 93, which gives 2 + 186 = 188, and its five characters end it at
    // 198.
    EXPECT_EQ(o->images[0]->sourceStart, static_cast<int32_t>(2 + 2 * start)) << big;
    EXPECT_EQ(o->images[0]->sourceEnd, static_cast<int32_t>(2 + 2 * end)) << big;
  }
}

TEST(Fb2Parser, DeclaredEncoding) {
  // Windows-1251 text, declared, with the code page left to detection.
  const std::string source =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><FictionBook><body><p>\xCF\xF0\xE8\xE2\xE5\xF2"
      "</p></body></FictionBook>";
  OpenOptions detect;
  detect.codePage = -1;
  // The default differs from the declared encoding on purpose. If the declaration were ignored,
  // the bytes would read as accented Latin letters and the comparison would fail.
  detect.defaultCodePage = 1252;
  EXPECT_EQ(openFb2(source, detect).text(), "[\u041F\u0440\u0438\u0432\u0435\u0442]");
  // Byte F0 is the second letter of the word above in Windows-1251 but the first letter here in
  // KOI8-R, so one fixed Cyrillic table could not pass both.
  const std::string koi8 =
      "<?xml version=\"1.0\" encoding=\"koi8-r\"?><FictionBook><body><p>\xF0\xD2\xC9"
      "</p></body></FictionBook>";
  EXPECT_EQ(openFb2(koi8, detect).text(), "[\u041F\u0440\u0438]");
}

TEST(Fb2Parser, BrokenBooksParseAsFarAsTheyGo) {
  // Surplus section ends, a cover page inside the body, a title cut off in the middle and a binary
  // that never closes. The loop asks only that opening comes to an end and leaves a model that can
  // be read.
  for (const char* source :
       {"<?xml version=\"1.0\"?><FictionBook><body><section><p>a</section></section></section>"
        "<p>b</p></body>",
        "<?xml version=\"1.0\"?><FictionBook><body><coverpage><image l:href=\"#x\"/></coverpage>"
        "<p>visible</p></body>",
        "<?xml version=\"1.0\"?><FictionBook><description><title-info><book-title>T",
        "<?xml version=\"1.0\"?><FictionBook><binary id=\"x\">AAAA"}) {
    auto o = openFb2(source);
    EXPECT_GE(o->getParagraphCount(), 0) << source;
  }
  // One section is closed three times. The two surplus ends must not carry the depth below zero
  // into the next section, whose title is expected at level 0.
  auto stray = openFb2("<?xml version=\"1.0\"?><FictionBook><body><section><p>a</p></section>"
                       "</section></section><section><title><p>T</p></title></section></body>");
  ASSERT_EQ(stray->contents.size(), 1u);
  EXPECT_EQ(stray->contents[0].level, 0);
  auto cover = openFb2("<?xml version=\"1.0\"?><FictionBook><body><coverpage><image l:href=\"#x\"/>"
                       "</coverpage><p>visible</p></body>");
  // A cover page inside a body shows nothing, and what it hides ends with its closing tag.
  EXPECT_EQ(cover.text(), "[visible]");
}

}  // namespace
