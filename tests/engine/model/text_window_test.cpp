#include <gtest/gtest.h>

#include <vector>

#include "model_fixture.h"

namespace {

using namespace lm;
using lmtest::TestFormat;
using namespace std::literals;

struct Window {
  const char16_t* text = nullptr;
  const uint64_t* styles = nullptr;
  int32_t count = 0;
};

Window layoutWindow(TestFormat& m, int32_t position, int32_t key = 1,
                    LmWindowSettings settings = {}) {
  Window w;
  w.count = m.getLayoutWindow(position, w.text, w.styles, key, settings);
  return w;
}

uint64_t paragraphOf(uint64_t style) { return kCharParagraph.get(style); }

TEST(TextWindow, WindowsStartAtMultiplesOf32768) {
  TestFormat m;
  for (int i = 0; i < 40; ++i) m.paragraph(std::u16string(1000, u'a'));
  ASSERT_EQ(m.getSymbolCount(), 40000);
  // Asked at its start and then at its last unit: the window decoded to its end.
  layoutWindow(m, kWindowSize);
  Window w = layoutWindow(m, 39999);
  EXPECT_EQ(w.count, 7232);
  EXPECT_EQ(w.text[0], u'a');
  EXPECT_EQ(paragraphOf(w.styles[0]), 32u);  // position 32768 lies in paragraph 32
  EXPECT_EQ(paragraphOf(w.styles[7231]), 39u);
  layoutWindow(m, 0);
  Window first = layoutWindow(m, kWindowSize - 1);
  EXPECT_EQ(first.count, kWindowSize);
  EXPECT_EQ(first.styles[1000] & kCharLineStart, kCharLineStart);  // a paragraph start
  EXPECT_EQ(first.styles[1001] & kCharLineStart, 0u);
  // Both windows stay cached; the paging cache is separate.
  const char16_t* again = nullptr;
  const uint64_t* styles = nullptr;
  EXPECT_EQ(m.getLayoutWindow(35000, again, styles, 1, {}), 7232);
  int32_t decodedFrom = -1;
  EXPECT_EQ(m.getPagingWindow(kWindowSize - 1, again, styles, 1, {}, &decodedFrom), kWindowSize);
  // Asked afresh inside a window, it is decoded from the paragraph there,
  // its units and styles still indexed from the window start.
  EXPECT_EQ(decodedFrom, 32000);
  EXPECT_EQ(again[32000], u'a');
  EXPECT_EQ(again[kWindowSize - 1], u'a');
  EXPECT_EQ(styles[32000] & kCharLineStart, kCharLineStart);
  EXPECT_EQ(paragraphOf(styles[kWindowSize - 1]), 32u);
}

// A paragraph longer than a window: each window decoded after the one
// before it (going on where that one stopped) equals the same window decoded
// on its own, styles, links and names included.
TEST(TextWindow, WindowsOfALongParagraphDecodeAlikeInOrderAndAlone) {
  TestFormat m;
  for (int i = 0; i < 10000; ++i) {
    m.text(u"word ").on(kCharBold).text(u"bold").off(kCharBold).text(u" ");
    if (i % 7 == 0) m.link(u"#n").on(kCharLink).text(u"12").off(kCharLink).text(u" ");
    if (i % 11 == 0) m.image(u"pic.png");
  }
  m.newParagraph();
  const int32_t total = m.getSymbolCount();
  ASSERT_EQ(m.getParagraphCount(), 1);
  ASSERT_GT(total, 3 * kWindowSize);
  std::vector<std::u16string> texts;
  std::vector<std::vector<uint64_t>> styles;
  for (int32_t s = 0; s < total; s += kWindowSize) {
    Window w = layoutWindow(m, s, 1);
    texts.emplace_back(w.text, w.text + w.count);
    styles.emplace_back(w.styles, w.styles + w.count);
  }
  for (int32_t s = total / kWindowSize * kWindowSize; s >= 0; s -= kWindowSize) {
    Window w = layoutWindow(m, s, 2 + s);  // a new key each time: decoded afresh
    const size_t i = static_cast<size_t>(s / kWindowSize);
    EXPECT_EQ(std::u16string(w.text, w.text + w.count), texts[i]) << s;
    EXPECT_EQ(std::vector<uint64_t>(w.styles, w.styles + w.count), styles[i]) << s;
  }
}

TEST(TextWindow, ANewKeyDecodesAgain) {
  TestFormat m;
  m.paragraph(u"abc");
  Window w = layoutWindow(m, 0, 5);
  EXPECT_EQ(w.text[1], u'b');
  m.store.getParagraph(0)->text[1] = u'x';
  EXPECT_EQ(layoutWindow(m, 0, 5).text[1], u'b');  // cached
  EXPECT_EQ(layoutWindow(m, 0, 6).text[1], u'x');
}

// Per-unit output of small paragraphs: the text, and chosen bits of the
// style words.
TEST(TextWindow, CodesMarksAndNamesBecomeUnitsAndStyleWords) {
  TestFormat m;
  m.text(u"ab").on(kCharBold).text(u"c").off(kCharBold).link(u"target").text(u"d");
  m.writeStyleCodes();
  m.styleStack.top().fontSize = 150.0f;
  m.writeStyleCodes();
  m.text(u"e").image(u"pic").text(u"\x07"sv).newParagraph();
  m.insertSymbol(10, false);
  m.text(u"x").newParagraph();

  const std::u16string_view raw = m.store.getParagraph(0)->text;
  ASSERT_EQ(raw, u"ab\xE401" u"c\xE400\x01target\x04" u"d\xE400\xEC64\xE400\xEC96" u"e\x02pic\x03"sv);
  Window w = layoutWindow(m, 0);
  ASSERT_EQ(w.count, m.getSymbolCount());
  const std::u16string_view out(w.text, static_cast<size_t>(w.count));
  EXPECT_EQ(out.substr(0, raw.size()),
            u"ab\0c\0\0\0\0\0\0\0\0\0d\0\0\0\0e\0\0\0\0\x03"sv);
  struct Check {
    int index;
    uint64_t mask;
    uint64_t value;
  } checks[] = {
      {0, kCharLineStart, kCharLineStart},
      {1, kCharLineStart, 0},
      {0, kCharSize.mask(), kCharSize.value(100)},
      {3, kCharBold, kCharBold},
      {13, kCharBold, 0},
      {18, kCharSize.mask(), kCharSize.value(150)},
      {23, kCharObject, kCharObject},
      {23, kCharParagraph.mask(), 0},
  };
  for (const auto& c : checks) EXPECT_EQ(w.styles[c.index] & c.mask, c.value) << c.index;
  // The second paragraph starts a line, and so does the unit after a 10.
  const size_t second = raw.size();
  EXPECT_EQ(paragraphOf(w.styles[second]), 1u);
  EXPECT_EQ(w.text[second], 0);
  EXPECT_EQ(w.text[second + 1], u'x');
  EXPECT_NE(w.styles[second + 1] & kCharLineStart, 0u);
}

TEST(TextWindow, LinkEndMarksTheLastVisibleUnit) {
  TestFormat m;
  m.text(u"see ").on(kCharLink).text(u"here").off(kCharLink).text(u" and ");
  m.on(kCharLink).image(u"a.png").off(kCharLink).newParagraph();
  Window w = layoutWindow(m, 0);
  const std::u16string_view raw = m.store.getParagraph(0)->text;
  for (int32_t i = 0; i < w.count; ++i) {
    const bool expected = (raw[static_cast<size_t>(i)] == u'e' && i == 8) || raw[static_cast<size_t>(i)] == 3;
    EXPECT_EQ((w.styles[i] & kCharLinkEnd) != 0, expected) << i;
  }
  // Link text takes colour slot 2.
  EXPECT_EQ(kCharColourSlot.get(w.styles[6]), kSlotLink);
}

TEST(TextWindow, FirstLetter) {
  struct Case {
    const char16_t* text;
    int32_t mode;
    uint64_t paraBits;
    int marked;  // index of the unit with the first-letter bit, or -1
  } cases[] = {
      {u"Hello world", 1, 0, 0},
      {u"HELLO world", 1, 0, -1},
      {u"A cat", 1, 0, 0},
      {u"Hello world", 0, 0, -1},
      {u"Hello world", 2, 0, -1},
      {u"Hello world", 2, kParaSectionStart, 0},
      {u"  Hello", 3, 0, 2},
      {u"hello", 1, 0, -1},
  };
  for (const auto& c : cases) {
    TestFormat m;
    m.setParaBits(c.paraBits);
    m.paragraph(c.text);
    LmWindowSettings settings;
    settings.firstLetterMode = c.mode;
    Window w = layoutWindow(m, 0, 1, settings);
    for (int32_t i = 0; i < w.count; ++i)
      EXPECT_EQ((w.styles[i] & kCharFirstLetter) != 0, i == c.marked)
          << std::string(c.text, c.text + 5) << " mode " << c.mode << " at " << i;
  }
  // Nested, bold or set-apart paragraphs get none.
  TestFormat nested;
  nested.incNestLevel();
  nested.paragraph(u"Hello");
  LmWindowSettings settings;
  settings.firstLetterMode = 1;
  EXPECT_EQ(layoutWindow(nested, 0, 1, settings).styles[0] & kCharFirstLetter, 0u);
}

TEST(TextWindow, ColourSlotsFollowTheDisplayColours) {
  TestFormat m;
  m.text(u"a").on(kCharBold).text(u"b").on(kCharItalic).text(u"c").off(kCharBold).text(u"d");
  m.on(kCharMonospace).text(u"e").newParagraph();
  LmWindowSettings colours;
  colours.textColour = 1;
  colours.boldColour = 2;
  colours.italicColour = 3;
  colours.boldItalicColour = 4;
  colours.monospaceColour = 5;
  const std::u16string_view raw = m.store.getParagraph(0)->text;
  Window w = layoutWindow(m, 0, 1, colours);
  auto slotOf = [&](char16_t letter) {
    return kCharColourSlot.get(w.styles[raw.find(letter)]);
  };
  EXPECT_EQ(slotOf(u'a'), 0u);
  EXPECT_EQ(slotOf(u'b'), kSlotBold);
  EXPECT_EQ(slotOf(u'c'), kSlotBoldItalic);
  EXPECT_EQ(slotOf(u'd'), kSlotItalic);
  EXPECT_EQ(slotOf(u'e'), kSlotMonospace);
  // Colours equal to the text colour leave the slot at 0.
  LmWindowSettings plain;
  w = layoutWindow(m, 0, 2, plain);
  EXPECT_EQ(slotOf(u'c'), 0u);
}

// Long runs of text between codes: every unit of a run carries its run's
// colour, and a link's end marks its last letter, not the spaces after it.
TEST(TextWindow, LongRunsKeepTheStyleOfTheirRun) {
  const std::u16string letters = u"abcdefghijklmnopqrstuvw";  // runs over 8-unit blocks
  TestFormat m;
  m.text(letters).on(kCharBold).text(letters).off(kCharBold).text(u" ");
  m.on(kCharLink).text(letters + u"   ").off(kCharLink).text(letters);
  m.on(kCharMonospace).text(letters).newParagraph();
  LmWindowSettings colours;
  colours.boldColour = 2;
  colours.monospaceColour = 5;
  Window w = layoutWindow(m, 0, 1, colours);
  const std::u16string_view raw = m.store.getParagraph(0)->text;
  ASSERT_EQ(static_cast<size_t>(w.count), raw.size());
  const uint64_t runSlots[] = {0, kSlotBold, kSlotLink, 0, kSlotMonospace};
  int32_t run = -1;
  int32_t linkEnds = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (isInBandCode(raw[i])) continue;
    if (raw[i] == u'a') ++run;
    if (raw[i] == u' ' && (run == 1 || run == 2)) continue;  // spaces between runs
    ASSERT_EQ(w.text[i], raw[i]) << i;
    EXPECT_EQ(kCharColourSlot.get(w.styles[i]), runSlots[run]) << i;
    const bool linkEnd = (w.styles[i] & kCharLinkEnd) != 0;
    linkEnds += linkEnd;
    if (linkEnd) {
      EXPECT_EQ(raw.substr(i, 4), u"w   "sv);
    }
  }
  EXPECT_EQ(run, 4);
  EXPECT_EQ(linkEnds, 1);
}

TEST(TextWindow, TableSizesAreSmaller) {
  TestFormat m;
  m.setCharBits(kCharTable | kCharCover);
  m.text(u"a");
  m.writeStyleCodes();
  m.insertSymbol(sizeCodeOf(10), false);  // below the reduction: never negative
  m.text(u"b").newParagraph();
  Window w = layoutWindow(m, 0);
  EXPECT_EQ(kCharSize.get(w.styles[0]), 100u);  // the paragraph's own size
  EXPECT_EQ(w.styles[0] & kCharCover, 0u);      // high word dropped in tables
  EXPECT_EQ(kCharSize.get(w.styles[3]), 0u);
  EXPECT_EQ(kCharSize.get(w.styles[2]), 80u);
}

TEST(TextWindow, CaptionsShowOnlyBesideAnImageAlone) {
  for (bool withWords : {false, true}) {
    TestFormat m;
    if (withWords) m.text(u"words ");
    m.image(u"p.png").generated(u"\x0B" u"Cap\x0C"sv).newParagraph();
    Window w = layoutWindow(m, 0);
    const std::u16string_view raw = m.store.getParagraph(0)->text;
    const size_t at = raw.find(u'C');
    EXPECT_EQ(w.text[at], withWords ? 0 : u'C') << withWords;
    if (!withWords) {
      EXPECT_NE(w.styles[at] & kCharLineStart, 0u);
    }
  }
}

TEST(TextWindow, DisplayPreparation) {
  struct Case {
    const char* name;
    std::u16string_view text;
    uint64_t charBits;
    std::u16string_view prepared;
  } cases[] = {
      {"dialogue dash", u"- Yes"sv, 0, u"\x2014\xA0Yes"sv},
      {"dash after spaces", u"  \x2013  no"sv, 0, u"\0\0\x2014\xA0\0no"sv},
      {"bullet kept", u"\x2022 item"sv, 0, u"\x2022\xA0item"sv},
      {"no-break space after a letter", u"\xA0" u"a\xA0" u"b\x2011" u"c\x3000"sv, 0,
       u"\0a b-c "sv},
      {"preformatted keeps both", u"- a\xA0" u"b"sv, kCharPreformatted, u"- a\xA0" u"b"sv},
      {"replacements past long runs of letters",
       u"Several words of plain text\xA0then\x2011more text, then\x3000" u"end"sv, 0,
       u"Several words of plain text then-more text, then end"sv},
      {"no-break space after punctuation only",
       u"... ,,, ;;; !!! ??? \xA0" u"a\xA0"sv, 0, u"... ,,, ;;; !!! ??? \xA0" u"a "sv},
  };
  for (const auto& c : cases) {
    TestFormat m;
    m.paragraph(u"first");
    m.setCharBits(c.charBits);
    m.generated(c.text).newParagraph();
    m.prepareParagraph(1);
    EXPECT_EQ(m.store.getParagraph(1)->text, c.prepared) << c.name;
  }
}

TEST(TextWindow, EmptyParagraphsLoseTheirSpaces) {
  TestFormat m;
  m.paragraph(u"first");
  m.generated(u"   \x01id\x04"sv).newParagraph();
  layoutWindow(m, 0);
  EXPECT_EQ(m.store.getParagraph(1)->text, u"\0\0\0\x01id\x04"sv);

  // An empty opening paragraph keeps the next one off a new page.
  TestFormat opening;
  opening.generated(u" \x01top\x04"sv).newParagraph();
  opening.setParaBits(kParaPageBreakBefore);
  opening.paragraph(u"Text");
  layoutWindow(opening, 0);
  EXPECT_EQ(opening.store.getParagraph(1)->style.paraStyle & kParaPageBreakBefore, 0u);
}

TEST(TextWindow, NoteReferencesBecomeSuperscript) {
  TestFormat m;
  m.text(u"word").link(u"#n1").on(kCharLink).text(u"[1]").off(kCharLink).text(u" more");
  m.text(u" and ").link(u"#x").on(kCharLink).text(u"link").off(kCharLink).newParagraph();
  m.prepareParagraph(0);
  const std::u16string_view t = m.store.getParagraph(0)->text;
  // The note number's link code gained the superscript bit, the code that
  // ends it did not; the ordinary link after a space is left alone.
  const size_t superscript = t.find(static_cast<char16_t>(0xE40C));
  ASSERT_NE(superscript, std::u16string::npos);
  EXPECT_EQ(t.substr(superscript, 5), u"\xE40C[1]\xE400"sv);
  EXPECT_EQ(t.find(static_cast<char16_t>(0xE40C), superscript + 1), std::u16string::npos);
  EXPECT_NE(t.find(u"\xE404link"sv), std::u16string::npos);

  // A note after a long run of text, and a second one further on.
  TestFormat longer;
  longer.text(u"A sentence of many words").link(u"#n1").on(kCharLink).text(u"1").off(kCharLink);
  longer.text(u" and a second sentence too").link(u"#n2").on(kCharLink).text(u"2");
  longer.off(kCharLink).newParagraph();
  longer.prepareParagraph(0);
  const std::u16string_view notes = longer.store.getParagraph(0)->text;
  EXPECT_NE(notes.find(u"\xE40C" u"1\xE400"sv), std::u16string::npos);
  EXPECT_NE(notes.find(u"\xE40C" u"2\xE400"sv), std::u16string::npos);
}

}  // namespace
