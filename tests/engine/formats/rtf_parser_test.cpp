// The RTF parser over small documents in memory: groups, escapes, fonts and
// code pages, fields, pictures and the destinations that never show.
#include <gtest/gtest.h>

#include "formats/LmFormatDispatch.h"
#include "formats/LmFormatRTF.h"
#include "html_support.h"

namespace {

using lm::LmFormatRTF;
using lmtest::OpenOptions;

// The body is wrapped in the outer group here and must not bring a header of its own. A '}' too
// many in it closes that group early, and the one added at the end then has nothing left to close.
lmtest::Opened<LmFormatRTF> openRtf(const std::string& body) {
  OpenOptions options;
  options.codePage = -1;
  // The blank after 1252 ends the control word; without it a body starting with a digit would be
  // read into the page number.
  return lmtest::openBytes<LmFormatRTF>("{\\rtf1\\ansi\\ansicpg1252 " + body + "}", options);
}

// Joins the paragraphs so one string shows both their texts and where they break. The bar goes in
// only once something has been written, so empty leading paragraphs leave no trace: "" and "a"
// give "a", not "|a".
std::u16string allText(const lmtest::Opened<LmFormatRTF>& o) {
  std::u16string out;
  for (const auto& text : o.texts()) {
    if (!out.empty()) out += u'|';
    out += text;
  }
  return out;
}

// The text with object marks made visible: [1target4] and [2name3].
std::string marked(const lmtest::Opened<LmFormatRTF>& o) { return lmtest::visible(allText(o)); }

// The members are plain pointers, so cases must be built from string literals, which outlive the
// test run.
struct TextCase {
  const char* name;
  const char* body;
  const char16_t* text;  // paragraphs joined by '|'
};

class RtfText : public testing::TestWithParam<TextCase> {};

// Expected and actual text both pass through visible(), so any special character takes the same
// printable form on each side.
TEST_P(RtfText, ReadsAsWritten) {
  const TextCase& c = GetParam();
  EXPECT_EQ(lmtest::visible(allText(openRtf(c.body))), lmtest::visible(std::u16string(c.text)))
      << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, RtfText,
    testing::Values(
        TextCase{"plain paragraphs", "one\\par two\\par", u"one|two"},
        TextCase{"literal braces and backslash", "a\\{b\\}c\\\\d", u"a{b}c\\d"},
        TextCase{"control symbols", "a\\~b\\_c\\-d", u"a\u00A0b-cd"},
        TextCase{"quotes and dashes", "\\ldblquote x\\rdblquote\\emdash\\lquote y\\rquote\\endash",
                 u"\u201Cx\u201D\u2014\u2018y\u2019\u2013"},
        TextCase{"tab", "a\\tab b", u"a b"},
        TextCase{"unicode drops one fallback", "\\u1072?b", u"\u0430b"},
        TextCase{"uc0 drops nothing", "\\uc0\\u1072?", u"\u0430?"},
        TextCase{"the blank after the parameter is its delimiter", "\\u1072 ?b", u"\u0430b"},
        TextCase{"uc2 drops two fallback bytes", "\\uc2\\u12354\\'82\\'a0x", u"\u3042x"},
        TextCase{"fallback never crosses a group", "{\\u1072}z", u"\u0430z"},
        TextCase{"hex in the document page", "\\'80\\'e9", u"\u20AC\u00E9"},
        TextCase{"a semicolon after a word is text", "x\\i; y", u"x; y"},
        TextCase{"in-band codes from escapes are dropped", "a\\u58368?b\\u60416?c", u"abc"},
        TextCase{"raw line ends and tabs are no text", "a\r\nb\tc", u"abc"},
        TextCase{"an escaped line end ends the paragraph", "a\\\nb", u"a|b"}));

// Most cases put shown text next to a hidden group, so they fail both when the group leaks and
// when hiding outlasts its closing brace. In the field case only the result, 7, may remain.
INSTANTIATE_TEST_SUITE_P(
    Destinations, RtfText,
    testing::Values(
        TextCase{"tables of fonts, colours and styles",
                 "{\\fonttbl{\\f0 Times;}}{\\colortbl;\\red0\\green0\\blue0;}"
                 "{\\stylesheet{\\s0 Normal;}}text",
                 u"text"},
        TextCase{"information", "{\\info{\\title T}{\\author A}}body", u"body"},
        TextCase{"headers and footers", "{\\header h}{\\footer f}{\\headerl hl}{\\footerr fr}body",
                 u"body"},
        TextCase{"footnotes", "a{\\footnote note}b", u"ab"},
        TextCase{"unknown starred destinations", "a{\\*\\generator Writer;}b", u"ab"},
        TextCase{"a picture's non-shape twin", "a{\\nonshppict{\\pict ffd8}}b", u"ab"},
        TextCase{"list text", "{\\pntext 1.\\tab}item", u"item"},
        TextCase{"an old unstarred field instruction",
                 "{\\field{\\fldinst PAGE}{\\fldrslt 7}}", u"7"}));

TEST(RtfParser, DetectsTheSignatureInTheFirstSixteenCharacters) {
  lmtest::MemoryFiles rtf("{\\rtf1 <html><body>x</body></html>}");
  EXPECT_TRUE(lm::detectRTF(&rtf));
  // The document holds HTML tags as text, so this also checks that they do not draw the choice to
  // another parser.
  EXPECT_NE(dynamic_cast<LmFormatRTF*>(lm::createParser(&rtf, u".rtf").get()), nullptr);
  // Sixteen blanks put the signature at offset 16, the first position too late to count.
  lmtest::MemoryFiles late("                {\\rtf1 x}");
  EXPECT_FALSE(lm::detectRTF(&late));
  lmtest::MemoryFiles empty("");
  EXPECT_FALSE(lm::detectRTF(&empty));
}

TEST(RtfParser, GroupsScopeCharacterFormatting) {
  const auto o = openRtf("{\\b bold} plain {\\i it\\i0 alic}");
  ASSERT_EQ(o.texts().size(), 1u);
  // The view points into the model owned by o, so o has to stay alive as long as text is used.
  const std::u16string_view text = o.paragraph(0).text;
  // The paragraph begins bold; the group's close writes the plain style.
  EXPECT_TRUE(o.paragraph(0).style.charStyle & lm::kCharBold);
  const size_t plain = text.find(u" plain");
  ASSERT_NE(plain, std::u16string::npos);
  // A style change is one code unit in the text, placed just before the first character it applies
  // to. The blank before "plain" is already such a character, so the code stands in front of it.
  EXPECT_EQ(text[plain - 1], lm::styleCodeOf(0));
  // \i0 ends italic inside its own group.
  const size_t it = text.find(u"it");
  EXPECT_EQ(text[it - 1], lm::styleCodeOf(lm::kCharItalic));
  // The blank after \i0 is its delimiter, so "it" and "alic" are parted by the style code alone
  // and join into "italic" once codes are removed.
  EXPECT_EQ(text[it + 2], lm::styleCodeOf(0));
  EXPECT_EQ(lmtest::withoutCodes(text), u"bold plain italic");
}

// Each letter occurs once in the text and each blank after a control word is swallowed, so the
// unit before a letter is the code of the change made there. An "off" word has to bring back style
// 0.
TEST(RtfParser, UnderlineAndScriptsSwitchOnAndOff) {
  const auto o = openRtf("a\\ul b\\ulnone c\\super 2\\nosupersub d\\strike e\\strike0 f");
  const std::u16string_view text = o.paragraph(0).text;
  EXPECT_EQ(text[text.find(u'b') - 1], lm::styleCodeOf(lm::kCharUnderline));
  EXPECT_EQ(text[text.find(u'c') - 1], lm::styleCodeOf(0));
  EXPECT_EQ(text[text.find(u'2') - 1], lm::styleCodeOf(lm::kCharSuperscript));
  EXPECT_EQ(text[text.find(u'e') - 1], lm::styleCodeOf(lm::kCharLineThrough));
  EXPECT_EQ(text[text.find(u'f') - 1], lm::styleCodeOf(0));
}

TEST(RtfParser, FontCharsetsChooseTheCodePageOfHexEscapes) {
  // \'82\'a0 in the Japanese font is one character from two escapes, so the first byte has to wait
  // for the second, while \'b1 is a character by itself. The second font table comes after text
  // has been read, and its fonts must still work; there a semicolon ends an entry and the next \f
  // starts another.
  const auto o = openRtf(
      "{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset128 MS Mincho;}{\\f2\\fcharset204 Cyr;}}"
      "{\\f1 \\'82\\'a0\\'b1}\\par {\\f0 \\'80}\\par {\\f2 \\'c0}\\par "
      // entries written without groups of their own, as some writers do
      "{\\fonttbl\\f3\\fcharset161 Greek;\\f4\\fcharset238 CE;}{\\f3 \\'e1}{\\f4 \\'b9}");
  EXPECT_EQ(lmtest::visible(allText(o)),
            lmtest::visible(std::u16string(u"\u3042\uFF71|\u20AC|\u0410|\u03B1\u0105")));
}

TEST(RtfParser, LanguagesChooseTheCodePageOfTheirScript) {
  struct Case {
    int32_t language, page;
  };
  // For Chinese the page depends on the region, not only on the language: 2052 and 4100 are
  // written in simplified script (936), 1028 and 3076 in traditional (950), and a bare 4 counts as
  // simplified. 99 is no known language and returns the fallback passed as second argument.
  for (const Case& c : {Case{1049, 1251}, Case{1033, 1252}, Case{1041, 932}, Case{2052, 936},
                        Case{4, 936}, Case{4100, 936}, Case{1028, 950}, Case{3076, 950},
                        Case{1042, 949}, Case{1054, 874}, Case{1032, 1253}, Case{1025, 1256},
                        Case{1045, 1250}, Case{1062, 1257}, Case{99, 1251}})
    EXPECT_EQ(LmFormatRTF::codePageFromLanguage(c.language, 1251), c.page) << c.language;
  EXPECT_EQ(LmFormatRTF::codePageFromCharset(134, 1251), 936);
  // An unknown charset returns the fallback too.
  EXPECT_EQ(LmFormatRTF::codePageFromCharset(7, 1251), 1251);
}

TEST(RtfParser, TheDocumentCodePageDecodesRawBytes) {
  OpenOptions options;
  // The default page applies only while the document names none. The first document has no page
  // word, so its bytes are read as 1251; the next two name theirs and override the same default.
  options.defaultCodePage = 1251;
  auto cyrillic = lmtest::openBytes<LmFormatRTF>("{\\rtf1 \xcf\xf0\xe8}", options);
  EXPECT_EQ(cyrillic.texts().at(0), u"\u041F\u0440\u0438");
  auto ansi = lmtest::openBytes<LmFormatRTF>("{\\rtf1\\ansi\\ansicpg1252 \xe9}", options);
  EXPECT_EQ(ansi.texts().at(0), u"\u00E9");
  // \'80 is U+00C7 in the DOS page but U+0402 in 1251, so the result shows that \pc replaced the
  // default.
  auto dos = lmtest::openBytes<LmFormatRTF>("{\\rtf1\\pc \\'80}", options);
  EXPECT_EQ(dos.texts().at(0), u"\u00C7");
}

TEST(RtfParser, HyperlinkFieldsLinkTheirResult) {
  for (const char* field :
       {"{\\field{\\*\\fldinst{HYPERLINK \"http://example.org/\"}}{\\fldrslt{\\ul click}}}",
        // as word processors write it: formatting words and hex inside
        "{\\field{\\*\\fldinst {\\rtlch\\fcs1 \\insrsid1234 HYPERLINK \"http://example.org/\" }}"
        "{\\fldrslt {\\insrsid1234 click}}}"}) {
    const auto o = openRtf(std::string("see ") + field + " after");
    // The address is stored in the text between marks 1 and 4, ahead of the words it links. Style
    // codes do not show in this form, so the link style is looked for in the raw text below.
    EXPECT_EQ(marked(o), "see \\u0001http://example.org/\\u0004click after") << field;
    const std::u16string_view text = o.paragraph(0).text;
    const size_t click = text.find(u"click");
    EXPECT_NE(text.substr(0, click).find(lm::styleCodeOf(lm::kCharLink)),
              std::u16string::npos)
        << field;
  }
}

TEST(RtfParser, BookmarksBecomeLinkTargets) {
  const auto o = openRtf("first\\par {\\*\\bkmkstart chapter2}{\\*\\bkmkend chapter2}second");
  EXPECT_EQ(lmtest::visible(allText(o)), "first|second");
  // The start and end words of a bookmark give one link between them, and neither adds text.
  ASSERT_EQ(o->links.size(), 1u);
  EXPECT_EQ(o->links[0]->name, u"chapter2");
  // The bookmark stands after \par, so it points at the first symbol of the second paragraph, not
  // at the end of the first.
  EXPECT_EQ(o->links[0]->start, o.paragraph(1).firstSymbol);
  EXPECT_EQ(o->links[0]->kind, 0);
}

TEST(RtfParser, ShapePicturesKeepTheirHexData) {
  const std::string body = "a{\\*\\shppict{\\pict\\pngblip\\picw1\\pich1 89504e47}}"
                           "{\\nonshppict{\\pict\\wmetafile8 0100}}b";
  const auto o = openRtf(body);
  // Both groups hold a \pict, but the one in \nonshppict is a duplicate for older readers and must
  // not give a second image.
  ASSERT_EQ(o->images.size(), 1u);
  const auto& image = *o->images[0];
  EXPECT_EQ(image.encoding, 4);
  // Offsets count from the start of the file, header included, so this has to repeat the exact
  // prefix that openRtf adds. Change both together.
  const std::string source = "{\\rtf1\\ansi\\ansicpg1252 " + body + "}";
  EXPECT_EQ(source.substr(image.sourceStart, image.sourceEnd - image.sourceStart), "89504e47");
  EXPECT_EQ(marked(o), "a\\u0002" + lm::toUtf8(image.name) + "\\u0003b");

  // A picture whose group never closes keeps its mark but no data.
  const auto open = lmtest::openBytes<LmFormatRTF>("{\\rtf1 a{\\pict 0102");
  for (const auto& record : open->images) EXPECT_LT(record->sourceStart, 0);
}

TEST(RtfParser, BinaryDataIsCountedInBytes) {
  // The raw bytes hold braces and backslashes, and the group's language
  // asks for a double-byte text page: neither may change what follows.
  const std::string data = "}\\\x82{";
  // Read as page 932, byte 0x82 would pair with the '{' after it into one character, and a count
  // of four characters would run one byte too far, over the closing brace. The blank after \bin4
  // is its delimiter and not data. A negative count takes nothing, so x stays text.
  const std::string body = "{\\lang1041{\\pict\\bin4 " + data + "}}after{\\bin-5 x}y";
  const auto o = openRtf(body);
  ASSERT_EQ(o->images.size(), 1u);
  const std::string source = "{\\rtf1\\ansi\\ansicpg1252 " + body + "}";
  const auto& image = *o->images[0];
  EXPECT_EQ(image.encoding, 16);
  EXPECT_EQ(source.substr(image.sourceStart, image.sourceEnd - image.sourceStart), data);
  // The comparison starts at "after" to leave out the picture's mark and name.
  EXPECT_EQ(lmtest::withoutCodes(o.texts().at(0)).substr(lmtest::withoutCodes(o.texts().at(0)).find(u"after")),
            u"afterxy");
}

TEST(RtfParser, SectionsBreakPagesAndAlignmentComesFromTheDefaultSheet) {
  const auto o = openRtf("\\qc centred\\par\\pard left\\par\\sect next");
  // Three texts also means that \sect right after \par adds no empty paragraph of its own.
  ASSERT_EQ(o.texts().size(), 3u);
  EXPECT_EQ(lm::kParaAlign.get(o.paragraph(0).style.paraStyle), lm::kAlignCenter);
  // Only "not centred" is checked, since the alignment \pard returns to comes from the style
  // sheet.
  EXPECT_NE(lm::kParaAlign.get(o.paragraph(1).style.paraStyle), lm::kAlignCenter);
  EXPECT_TRUE(o.paragraph(2).style.paraStyle & lm::kParaPageBreakBefore);
  EXPECT_FALSE(o.paragraph(1).style.paraStyle & lm::kParaPageBreakBefore);
}

TEST(RtfParser, ParagraphResetsAddNoEmptyLines) {
  // Word writes "\par }\pard..." before nearly every paragraph.
  const auto o = openRtf("{\\pard one\\par}\\pard\\plain two\\par\\pard three\\par\\par four");
  // The lone \par gives no fifth text; it survives only as the line break flag on the paragraph
  // after it.
  ASSERT_EQ(o.texts().size(), 4u);
  EXPECT_FALSE(o.paragraph(1).style.paraStyle & lm::kParaLineBreak);
  EXPECT_FALSE(o.paragraph(2).style.paraStyle & lm::kParaLineBreak);
  EXPECT_TRUE(o.paragraph(3).style.paraStyle & lm::kParaLineBreak);  // the empty \par
}

TEST(RtfParser, BrokenInputIsReadByFixedRules) {
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "{\\b ";
  deep += "deep";
  // The body is a std::string here, unlike in TextCase, because the deep case is built at run
  // time.
  const struct {
    const char* name;
    std::string body;
    const char16_t* text;
  } cases[] = {
      {"unbalanced closes", "}}} a {{b}}}}} c", u"a b c"},
      {"unclosed groups", "{{{ a {\\i b", u"a b"},
      {"a hex escape cut short", "x\\'4", u"x"},
      {"a bad hex escape", "x\\'zzy", u"xy"},
      {"a huge parameter", "\\u99999999999999999999?z\\uc99999999999 q", u"\uFFFFzq"},
      {"a control word at the end", "x\\par", u"x"},
      {"nesting past the style stack", deep, u"deep"},
  };
  for (const auto& c : cases) {
    const auto o = openRtf(c.body);
    EXPECT_EQ(lmtest::visible(lmtest::withoutCodes(allText(o))),
              lmtest::visible(lmtest::withoutCodes(c.text)))
        << c.name;
  }
}

}  // namespace
