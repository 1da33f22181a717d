// The shared HTML semantics and the tag completion, read through the HTML
// parser: character styles, blocks, pre and code, scripts, style blocks,
// alignment, margins, breaks, font sizes and the declared encoding.
#include <gtest/gtest.h>

#include "html_support.h"
#include "model/LmCSSHtml.h"
#include "model/LmStyleWords.h"

namespace {

using lmtest::openHtml;
using lmtest::OpenOptions;

std::string body(const std::string& inner) { return "<html><body>" + inner + "</body></html>"; }

uint64_t alignOf(const lm::LmOneParagraph& p) { return lm::kParaAlign.get(p.style.paraStyle); }

// The charStyle of the last style code before the unit at index i.
uint64_t styleBefore(std::u16string_view text, size_t i) {
  // Each style code carries the whole style, so a later code replaces the value instead of adding
  // to it. Zero is returned when no code comes before the unit, meaning the text is still plain
  // there.
  uint64_t style = 0;
  // The second bound covers a failed find: with npos as the index the scan stops at the end of the
  // text and gives the last style of the paragraph.
  for (size_t k = 0; k < i && k < text.size(); ++k)
    if (lm::isStyleCode(text[k])) style = text[k] & lm::kCharCodeBits;
  return style;
}

TEST(HtmlElements, BlocksAndLineBreaks) {
  auto o = openHtml(body("a<p>b</p><div>c<br>d</div><ul><li>e</li></ul><dd/>f"));
  EXPECT_EQ(o.text(), "[a][b][c][d][e][f]");
  EXPECT_TRUE(o.paragraph(5).style.paraStyle & lm::kParaLineBreak);  // after the empty dd
  // The list raises the nesting level of its item by one, and closing it must bring the level back
  // to 0 for the text that follows.
  EXPECT_EQ(lm::kParaNestLevel.get(o.paragraph(4).style.paraStyle), 1u);
  EXPECT_EQ(lm::kParaNestLevel.get(o.paragraph(5).style.paraStyle), 0u);
}

// The parser has to remember how many bold elements are open. If the inner close just cleared the
// bit, "c" would lose its bold although the outer element still holds it.
TEST(HtmlElements, NestedBoldStaysBoldAfterTheInnerClose) {
  auto o = openHtml(body("<p>x<b>a<b>b</b>c</b>d</p>"));
  const std::u16string_view t = o.paragraph(0).text;
  const size_t c = t.find(u'c'), d = t.find(u'd');
  EXPECT_TRUE(styleBefore(t, c) & lm::kCharBold);
  EXPECT_FALSE(styleBefore(t, d) & lm::kCharBold);
}

TEST(HtmlElements, CharacterStyles) {
  const struct {
    const char* element;
    uint64_t bit;
  } cases[] = {{"b", lm::kCharBold},          {"strong", lm::kCharBold},
               {"i", lm::kCharItalic},        {"em", lm::kCharItalic},
               {"u", lm::kCharUnderline},     {"ins", lm::kCharUnderline},
               {"s", lm::kCharLineThrough},   {"del", lm::kCharLineThrough},
               {"strike", lm::kCharLineThrough}, {"sup", lm::kCharSuperscript},
               {"sub", lm::kCharSubscript},   {"tt", lm::kCharMonospace},
               {"spacing", lm::kCharLetterSpacing}};
  // The letter after the element proves that closing it writes a new style code. Without one, the
  // code in force at "y" would still be the last one before "z" and the second check would fail.
  for (const auto& c : cases) {
    const std::string e = c.element;
    auto o = openHtml(body("<p>x<" + e + ">y</" + e + ">z</p>"));
    const std::u16string_view t = o.paragraph(0).text;
    EXPECT_TRUE(styleBefore(t, t.find(u'y')) & c.bit) << e;
    EXPECT_FALSE(styleBefore(t, t.find(u'z')) & c.bit) << e;
  }
}

// Two rules in a row give no empty paragraph between "a" and "b". A rule has no paragraph of its
// own: it leaves the break bit on the paragraph that comes next.
TEST(HtmlElements, EmptyLinesInARowMakeOneBreak) {
  auto o = openHtml(body("a<hr/><hr/>b<hr/>c"));
  EXPECT_EQ(o.text(), "[a][b][c]");
  EXPECT_TRUE(o.paragraph(1).style.paraStyle & lm::kParaLineBreak);
  EXPECT_TRUE(o.paragraph(2).style.paraStyle & lm::kParaLineBreak);
}

// Within a line the first blank stays ordinary and the second becomes a no-break space, while
// blanks that begin a line all become no-break. Newlines split paragraphs. Closing the inner code
// element must not end the outer pre, which "e  f" shows by keeping both blanks.
TEST(HtmlElements, PreAndCodeKeepWhiteSpace) {
  auto o = openHtml(body("<pre>a  b\n<code>c  d</code>\ne  f\n  g</pre>h  i"));
  EXPECT_EQ(o.text(), "[a \u00A0b][c \u00A0d][e \u00A0f][\u00A0\u00A0g][h i]");
  EXPECT_TRUE(o.paragraph(0).style.charStyle & lm::kCharSetApart);
  EXPECT_FALSE(o.paragraph(4).style.charStyle & lm::kCharSetApart);
  // Back at zero once both elements are closed; otherwise the blanks in "h  i" would have been
  // kept instead of folded.
  EXPECT_EQ(o->preformatted, 0);
}

TEST(HtmlElements, QuotationsAreSetApart) {
  auto o = openHtml(body("a<blockquote>b</blockquote>c"));
  EXPECT_EQ(o.text(), "[a][b][c]");
  EXPECT_TRUE(o.paragraph(1).style.charStyle & lm::kCharSetApart);
  EXPECT_TRUE(o.paragraph(1).style.paraStyle & lm::kParaLineBreak);
  EXPECT_FALSE(o.paragraph(2).style.charStyle & lm::kCharSetApart);
}

// The script holds a bare less-than sign and a quoted paragraph end and start. Read as markup,
// they would separate "a" from "b". The second script closes itself, so "c" must still be shown
// instead of being swallowed as script text.
TEST(HtmlElements, ScriptsShowNothingAndTheirMarkupIsNotRead) {
  auto o = openHtml(body("<p>a<script>if (x < 1) s = \"</p><p>\";</script>b</p>"
                         "<script src=\"x.js\"/>c"));
  EXPECT_EQ(o.text(), "[ab][c]");
  EXPECT_EQ(o->scriptDepth, 0);
  EXPECT_EQ(o->skipDepth, 0);
}

TEST(HtmlElements, OptionsAreSeparated) {
  auto o = openHtml(body("<select><option>one</option><option>two</option></select>"));
  EXPECT_EQ(o.text(), "[one two]");
}

// Opening the right-aligned span leaves "b" in the centred paragraph, and it is the close that
// starts a new one for "c". A span aligned left splits nothing. After the inner paragraph in the
// third block, "h" returns to the alignment of its enclosing div.
TEST(HtmlElements, AlignmentChangesSplitParagraphs) {
  auto o = openHtml(body("<div align=center>a<span align=right>b</span>c</div>"
                         "<div>d<span align=left>e</span>f</div>"
                         "<div align=center><p align=right>g</p>h</div>"));
  EXPECT_EQ(o.text(), "[ab][c][def][g][h]");
  EXPECT_EQ(alignOf(o.paragraph(0)), lm::kAlignCenter);
  EXPECT_EQ(alignOf(o.paragraph(1)), lm::kAlignCenter);
  EXPECT_EQ(alignOf(o.paragraph(3)), lm::kAlignRight);
  EXPECT_EQ(alignOf(o.paragraph(4)), lm::kAlignCenter);

  // The flag is added to the default options, so the two runs differ in nothing else. With it the
  // align attribute has no effect and the paragraph stays justified.
  OpenOptions ignoreLayout;
  ignoreLayout.flags |= 0x800000;
  auto plain = openHtml(body("<p align=right>g</p>"), ignoreLayout);
  EXPECT_EQ(alignOf(plain.paragraph(0)), lm::kAlignJustify);
}

// Neighbouring margins are compared, not added. Between "a" and "b" the bottom margin of 2em beats
// the top margin of 1em, giving 2 * 5 = 10, where a sum would give 15. Before "c" the top margin
// of 3em meets a bottom margin of 0 and gives 15. The leading margin:0 clears the other margins,
// so these values alone decide.
TEST(HtmlElements, BottomMarginBecomesTheNextTopMarginWhenLarger) {
  auto o = openHtml(body("<p style=\"margin:0; margin-bottom:2em\">a</p>"
                         "<p style=\"margin:0; margin-top:1em\">b</p>"
                         "<p style=\"margin:0; margin-top:3em\">c</p>"));
  ASSERT_EQ(o.text(), "[a][b][c]");
  EXPECT_EQ(lm::kParaMarginTop.get(o.paragraph(1).style.paraStyle), 10u);  // fifths of an em
  EXPECT_EQ(lm::kParaMarginTop.get(o.paragraph(2).style.paraStyle), 15u);
}

// The pending break is used up by the first paragraph after the element: "b" takes it and "c" must
// not.
TEST(HtmlElements, PageBreakAfterStartsTheNextParagraphOnANewPage) {
  auto o = openHtml(body("<div style=\"page-break-after:always\">a</div><p>b</p><p>c</p>"
                         "<div style=\"page-break-after:always\"><p>d</div><p>e</p>"));
  ASSERT_EQ(o.text(), "[a][b][c][d][e]");
  EXPECT_TRUE(o.paragraph(1).style.paraStyle & lm::kParaPageBreakBefore);
  EXPECT_FALSE(o.paragraph(2).style.paraStyle & lm::kParaPageBreakBefore);
  // The break of an element whose last child was left open is kept too.
  EXPECT_TRUE(o.paragraph(4).style.paraStyle & lm::kParaPageBreakBefore);
}

// A relative size scales the base of 100: +2 matches two steps of 1.2, or 144, and -1 one step
// down, 83.3 cut to 83. The value 10 lies outside the range of 1 to 7 that HTML defines and leaves
// 100. An absolute 3 gives 101, which tells it apart from an untouched size.
TEST(HtmlElements, FontSizes) {
  auto o = openHtml(body("<p><font size=\"+2\">a</font></p><p><font size=\"10\">b</font></p>"
                         "<p><big>c</big></p><p><font size=\"3\">d</font></p>"
                         "<p><font size=\"-1\">e</font></p>"));
  const uint32_t sizes[] = {144, 100, 120, 101, 83};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(lm::kCharSize.get(o.paragraph(i).style.charStyle), sizes[i]) << i;
}

// The rules of both style elements must be in force together, so reading the second block may not
// discard the first.
TEST(HtmlElements, StyleBlocksAlsoInsideComments) {
  auto o = openHtml("<html><head><style><!--\n.r { text-align: right }\n--></style>"
                    "<style>.c { text-align: center }</style></head>"
                    "<body><p class=\"r\">a</p><p class=\"c\">b</p></body></html>");
  ASSERT_EQ(o.text(), "[a][b]");
  EXPECT_EQ(alignOf(o.paragraph(0)), lm::kAlignRight);
  EXPECT_EQ(alignOf(o.paragraph(1)), lm::kAlignCenter);
}

TEST(HtmlElements, MetaCharsetSwitchesADetectedCodePage) {
  // Cyrillic "да" in Windows-1251 after the declaration.
  const std::string page =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
      "charset=windows-1251\"></head><body><p>\xE4\xE0</p></body></html>";
  // The same two bytes are letters in both code pages, so the text shows which one was used:
  // Cyrillic under 1251, accented Latin under 1252. The default of 1252 makes sure that the
  // Cyrillic result can't come from the fallback.
  OpenOptions detect;
  detect.codePage = -1;
  detect.defaultCodePage = 1252;
  auto detected = openHtml(page, detect);
  EXPECT_EQ(detected.text(), "[\u0434\u0430]");
  EXPECT_EQ(detected->codePage, 1251);

  // A code page requested by the caller outranks the declaration in the page.
  OpenOptions forced;
  forced.codePage = 1252;
  auto kept = openHtml(page, forced);
  EXPECT_EQ(kept.text(), "[\u00E4\u00E0]");
}

// Obeying the declared UTF-8 would split each two-byte unit and spoil the text. The expected code
// page also follows the byte order: 1200 for little-endian, 1201 for big-endian.
TEST(HtmlElements, ByteOrderMarkWinsOverTheDeclaredEncoding) {
  const std::u16string page = u"<html><head><meta charset=\"utf-8\"></head><body><p>\u0434a</p></body></html>";
  for (bool big : {false, true}) {
    OpenOptions detect;
    detect.codePage = -1;
    auto o = openHtml(lmtest::utf16Bytes(page, big, true), detect);
    EXPECT_EQ(o.text(), "[\u0434a]") << big;
    EXPECT_EQ(o->codePage, big ? 1201 : 1200);
  }
}

TEST(HtmlElements, DeepUnclosedMarginsStayInTheirFields) {
  // Every unclosed level adds its margins; the composed margins never go
  // below zero or spill into the alignment and break bits.
  std::string source = "<html><body>";
  // Added up without a limit, the margins would reach 1500 em on the left and 300 em on the right,
  // far beyond what the fields can hold.
  for (int i = 0; i < 300; ++i) source += "<div style=\"margin-left:5em; margin-right:1em\">x";
  source += "<p align=center>end</p>";
  auto o = openHtml(source);
  const lm::LmOneParagraph& last = o.paragraph(o->getParagraphCount() - 1);
  const uint64_t para = last.style.paraStyle;
  EXPECT_EQ(alignOf(last), lm::kAlignCenter);
  EXPECT_FALSE(para & lm::kParaPageBreakBefore);
  // The limit applies to both sides together, so capping each margin alone at 254 would not be
  // enough.
  EXPECT_LE(lm::kParaMarginLeftEm.get(para) + lm::kParaMarginRightEm.get(para), 254u);
  EXPECT_EQ(lm::kParaNestLevel.get(para), 0u);
}

}  // namespace

namespace {

// The MOBI style-sheet type turns an em width on a block into a first-line
// indent; the field holds at most 63 eighths of an em.
class WidthIndentParser : public lm::LmFormatBaseHTML {
 public:
  // The sheet object must exist before openFormat runs, because that method calls initCSS through
  // it without a check.
  WidthIndentParser() { cssSet = std::make_unique<lm::LmCSSHtml>(); }
  int32_t openFormat(LmOpenParams* params, lm::LmFiles* files,
                     const lm::LmStyleSettings* settings) override {
    lm::LmFormat::openFormat(params, files, settings);
    setCodePageNoTable(65001);
    // The sheet is initialised ahead of parseRange because widths are turned into indents while
    // the elements are read.
    cssSet->initCSS(this, 65001, 3, lm::kAcceptAll);
    parseRange(0, -1);
    return 0;
  }
};

TEST(HtmlElements, EmWidthIndentStaysInItsField) {
  auto o = lmtest::openBytes<WidthIndentParser>(
      "<p width=\"2em\">a</p><p width=\"1.5 em\">b</p><p width=\"20em\">c</p><p width=\"3px\">d</p>");
  ASSERT_EQ(o.text(), "[a][b][c][d]");
  // Eighths of an em: 2em gives 2 * 8 = 16, "1.5 em" counts its whole em alone and gives 8, and
  // 20em would be 160 but is held at 63. The cap keeps the value out of the neighbouring unit and
  // sign bits checked below.
  const uint32_t expected[] = {16, 8, 63};
  for (int i = 0; i < 3; ++i) {
    const uint64_t box = o.paragraph(i).style.boxStyle;
    EXPECT_EQ(lm::kBoxIndent.get(box), expected[i]) << i;
    EXPECT_TRUE(box & lm::kBoxIndentEm) << i;
    EXPECT_FALSE(box & lm::kBoxIndentNegative) << i;
  }
}

}  // namespace

