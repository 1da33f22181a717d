/*
 * Checks how building calls such as text, newParagraph, addLink and addContent become stored
 * paragraphs, links and contents, and what finishParse then repairs. Added text first counts as
 * symbols of an open paragraph; newParagraph stores it or rolls the count back, so positions refer
 * to symbols of the whole book. Styles set on the style stack reach a paragraph when it is stored.
 * Tests that need final note ends, contents levels or margins must call finishParse before they
 * look.
 */
#include <gtest/gtest.h>

#include <random>

#include "model_fixture.h"

namespace {

using namespace lm;
using lmtest::TestFormat;
using namespace std::literals;

// The source range runs from the offset of the first text to the offset of the last, here 17 to
// 20; sourceEnd is therefore where the "!" stands, not the place after it.
TEST(Building, ParagraphRecordsItsStart) {
  TestFormat m;
  m.setParaBits(kParaAlign.value(kAlignCenter));
  m.sourceOffset = 17;
  m.text(u"Hi");
  m.sourceOffset = 20;
  m.text(u"!");
  m.newParagraph();
  ASSERT_EQ(m.getParagraphCount(), 1);
  const LmOneParagraph& p = *m.store.getParagraph(0);
  EXPECT_EQ(p.sourceStart, 17);
  EXPECT_EQ(p.sourceEnd, 20);
  EXPECT_EQ(p.firstSymbol, 0);
  EXPECT_EQ(p.length, 3);
  EXPECT_EQ(p.text, u"Hi!");
  EXPECT_EQ(p.style.charStyle, 0x640000u);
  EXPECT_EQ(kParaAlign.get(p.style.paraStyle), kAlignCenter);
  EXPECT_EQ(m.getSymbolCount(), 3);
}

// Blanks count as symbols while the paragraph is open: 3 for "one" and 3 blanks make 6. Dropping
// the paragraph has to take them back, or "two" would start at 6 instead of 3 and leave a gap in
// the positions.
TEST(Building, ParagraphWithoutVisibleTextIsDropped) {
  TestFormat m;
  m.paragraph(u"one");
  m.styleStack.pendingTopMargin = 6;
  m.text(u"   ");
  EXPECT_EQ(m.getSymbolCount(), 6);
  m.newParagraph();
  EXPECT_EQ(m.getSymbolCount(), 3);  // rolled back by 3
  EXPECT_EQ(m.getParagraphCount(), 1);
  EXPECT_EQ(m.styleStack.pendingTopMargin, 6);  // the spacing carries over
  m.paragraph(u"two");
  EXPECT_EQ(kParaMarginTop.get(m.store.getParagraph(1)->style.paraStyle), 6u);
  EXPECT_EQ(m.store.getParagraph(1)->firstSymbol, 3);
}

// Book text never carries in-band codes or marks, whoever adds it.
TEST(Building, BookTextCannotInjectCodesOrMarks) {
  // The E4xx and ECxx units and EFFF vanish, the tab and the line feed become a blank each, and
  // the three controls after "e" leave one blank in all. The literal is cut into pieces so that a
  // hex escape does not swallow the next letter, and it needs sv because it holds a zero unit.
  TestFormat m;
  m.text(u"a\xE400" u"b\xEC05" u"c\x02" u"d\x01" u"e\x0E\x0B\x00" u"f\tg\nh\xEFFF"sv);
  m.newParagraph();
  ASSERT_EQ(m.getParagraphCount(), 1);
  EXPECT_EQ(m.store.getParagraph(0)->text, u"abcde f g h");
  // The same units from the parser itself pass.
  m.generated(u"\x01x\x04\xE401"sv);
  m.text(u"z");
  m.newParagraph();
  EXPECT_EQ(m.store.getParagraph(1)->text, u"\x01x\x04\xE401z"sv);
}

// A code is written where the style changes inside a paragraph: E401 for bold on, E400 once it is
// off again. At the very start of a paragraph no code is written unless inBandCodes asks for it,
// so the second case begins with a plain "x".
TEST(Building, CharStyleChangesWriteCodesIntoText) {
  struct Case {
    const char* name;
    bool inBandFlag;
    bool textFirst;
    int32_t skip;
    std::u16string_view expected;
  } cases[] = {
      {"mid-paragraph", false, true, 0, u"ab\xE401x\xE400y"sv},
      {"empty paragraph", false, false, 0, u"x\xE400y"sv},
      {"in-band flag on an empty paragraph", true, false, 0, u"\xE401x\xE400y"sv},
  };
  for (const auto& c : cases) {
    TestFormat m;
    m.inBandCodes = c.inBandFlag;
    if (c.textFirst) m.text(u"ab");
    m.on(kCharBold).text(u"x").off(kCharBold).text(u"y").newParagraph();
    ASSERT_EQ(m.getParagraphCount(), 1) << c.name;
    EXPECT_EQ(m.store.getParagraph(0)->text, c.expected) << c.name;
  }
  // While content is skipped the code is still written, the text is not.
  TestFormat m;
  m.text(u"a");
  // The depth is set by hand, so it also has to be cleared by hand before the paragraph is closed.
  // The code must survive the skipping because the italic style is still on for the text that
  // follows.
  m.skipDepth = 2;
  m.on(kCharItalic).text(u"hidden");
  EXPECT_EQ(m.skipDepth, 2);
  m.skipDepth = 0;
  m.newParagraph();
  EXPECT_EQ(m.store.getParagraph(0)->text, u"a\xE402"sv);
  // Bits set without a code write none.
  TestFormat quiet;
  quiet.text(u"a");
  // The set-apart bit has no trace in the text: the explicit writeStyleCodes call gives E400, the
  // same unit as after bold is switched off, followed by EC64.
  quiet.setCharBits(kCharSetApart);
  quiet.writeStyleCodes();
  quiet.newParagraph();
  EXPECT_EQ(quiet.store.getParagraph(0)->text, u"a\xE400\xEC64"sv);
}

TEST(Building, StackIsCleanedAfterEachStoredParagraph) {
  TestFormat m;
  // These bits and the line break belong to the next stored paragraph alone. If they stayed on the
  // stack, "second" would begin a page and a section as well.
  m.setParaBits(kParaPageBreakBefore | kParaSectionStart);
  m.addLineBreak();
  m.paragraph(u"first");
  m.paragraph(u"second");
  const uint64_t first = m.store.getParagraph(0)->style.paraStyle;
  const uint64_t second = m.store.getParagraph(1)->style.paraStyle;
  EXPECT_EQ(first & (kParaPageBreakBefore | kParaSectionStart | kParaLineBreak),
            kParaPageBreakBefore | kParaSectionStart | kParaLineBreak);
  EXPECT_EQ(second & (kParaPageBreakBefore | kParaSectionStart | kParaLineBreak), 0u);
}

// Collected text holds what came from the source: the inserted "*" is left out, while the
// paragraph end and the line break each add one blank, which gives "ab c " with a blank at its
// end.
TEST(Building, CollectedTextGetsSourceUnitsAndBreaks) {
  TestFormat m;
  m.collectText = 1;
  m.text(u"ab");
  m.insertSymbol(u'*', false);
  m.newParagraph();
  m.text(u"c");
  m.addLineBreak();
  EXPECT_EQ(m.collectedText, u"ab c ");
}

TEST(Building, LinksAndNotes) {
  TestFormat m;
  m.text(u"abc");
  m.addLink(u"plain");
  // With noteFlag set, addLink records kind 1 instead of 0. Both links start at 3, and
  // closeNoteLink ends the note at the current symbol count, 3 + 2 = 5.
  m.noteFlag = 1;
  m.addLink(u"note");
  m.text(u"de");
  m.closeNoteLink();
  ASSERT_EQ(m.links.size(), 2u);
  EXPECT_EQ(m.links[0]->kind, 0);
  EXPECT_EQ(m.links[0]->start, 3);
  EXPECT_EQ(m.links[1]->kind, 1);
  EXPECT_EQ(m.links[1]->end, 5);
  EXPECT_EQ(m.links[0]->extra, -1);
}

// An entry is merged only if title and level agree and it lies less than 1024 symbols further on:
// 2023 - 1000 = 1023 merges, 2024 does not. Position 10 gives -990, which is below 1024 too, so a
// backward distance has to be ruled out separately.
TEST(Building, ContentsEntriesCloseTogetherAreMerged) {
  struct Case {
    const char* name;
    int32_t level2;
    int32_t position2;
    size_t expected;
  } cases[] = {
      {"same title and level 500 apart", 1, 1500, 1},
      {"1023 apart", 1, 2023, 1},
      {"1024 apart", 1, 2024, 2},
      {"another level", 2, 1500, 2},
      {"pointing back", 1, 10, 2},
  };
  for (const auto& c : cases) {
    TestFormat m;
    LmOneContent a{};
    a.titleText = u"Chapter";
    a.position = 1000;
    a.level = 1;
    m.addContent(a);
    LmOneContent b = a;
    b.level = c.level2;
    b.position = c.position2;
    m.addContent(b);
    EXPECT_EQ(m.contents.size(), c.expected) << c.name;
  }
  // Levels are limited when the entry is added, before finishParse: 40 is stored as 9.
  TestFormat m;
  LmOneContent deep{};
  deep.level = 40;
  m.addContent(deep);
  EXPECT_EQ(m.contents[0].level, 9);
}

// Title cleaning removes the stretches between 01 and 04 and between 02 and 03 along with their
// contents, drops the style code and the soft hyphen, joins the no-break space and the blanks
// around it into one, and trims the ends. Levels are moved so that the smallest becomes 0: 3 and 5
// turn into 0 and 2.
TEST(Building, FinishParseCleansContents) {
  TestFormat m;
  m.paragraph(u"text");
  LmOneContent e{};
  e.level = 3;
  e.titleText = u"  Chap\x01#x\x04ter\xE401\xA0 \xAD one\x02img\x03  "s;
  m.addContent(e);
  LmOneContent f{};
  f.level = 5;
  f.titleText = u"Two\x0E" u"1:2";  // an unclosed name runs to the end
  m.addContent(f);
  m.finishParse();
  EXPECT_EQ(m.contents[0].titleText, u"Chapter one");
  EXPECT_EQ(m.contents[0].level, 0);
  EXPECT_EQ(m.contents[1].titleText, u"Two");
  EXPECT_EQ(m.contents[1].level, 2);
}

// The open paragraph already counts, 3 + 10 = 13 symbols, but is not stored yet. Position 12 must
// therefore resolve to paragraph 0 at first and to paragraph 1 once finishParse has closed the
// text.
TEST(Building, FinishParseClosesAParagraphTheParserLeftOpen) {
  TestFormat m;
  m.paragraph(u"one");
  m.text(u"unfinished");
  EXPECT_EQ(m.getSymbolCount(), 13);
  EXPECT_EQ(m.store.findParagraphNum(12), 0);  // lookups stay inside the stored text
  m.finishParse();
  ASSERT_EQ(m.getParagraphCount(), 2);
  EXPECT_EQ(m.store.storedLength(), m.getSymbolCount());
  EXPECT_EQ(m.store.findParagraphNum(12), 1);

  // Closing at the end follows the rule of newParagraph: blanks alone are rolled back, from 5
  // symbols to 3, and no second paragraph appears.
  TestFormat blank;
  blank.paragraph(u"one");
  blank.text(u"  ");
  blank.finishParse();
  EXPECT_EQ(blank.getSymbolCount(), 3);
  EXPECT_EQ(blank.getParagraphCount(), 1);
}

// The flag needs more than 100 soft hyphens in the book; exactly 100 leave it at 0.
TEST(Building, SoftHyphenFlag) {
  for (int count : {100, 101}) {
    TestFormat m;
    for (int i = 0; i < count; ++i) m.text(u"a\xAD");
    m.newParagraph();
    m.finishParse();
    EXPECT_EQ(m.softHyphenFlag, count > 100 ? 1 : 0) << count;
  }
}

// Each link is written as name, start, end, kind and a last field left at -1. An end of -1 means
// still open, and kind 1 marks a note. The ends list gives the expected end of every link in the
// same order.
struct NoteCase {
  const char* name;
  std::vector<LmOneLink> links;
  std::vector<int32_t> ends;
};

// An open note ends at the next note with a later start, or at the end of the text, 100 here.
// Twins at one start must not end each other, since that would give an empty note from 10 to 10;
// they take 50 from "n2" together. An end already set on a twin wins, even if the twin is no note
// and another link stands between them.
TEST(Building, NotesRunUpToTheNextNote) {
  const NoteCase cases[] = {
      {"last note runs to the end", {{u"n1", 10, -1, 1, -1}}, {100}},
      {"a note ends where the next begins",
       {{u"n1", 10, -1, 1, -1}, {u"a", 20, -1, 0, -1}, {u"n2", 30, -1, 1, -1}},
       {30, -1, 100}},
      {"an already closed note stays", {{u"n1", 10, 15, 1, -1}}, {15}},
      {"a twin at the same start with its end set gives the end",
       {{u"n1", 10, -1, 1, -1}, {u"x", 40, -1, 0, -1}, {u"n1b", 10, 25, 0, -1}},
       {25, -1, 25}},
      {"twins at the same start close together, other links keep their ends",
       {{u"n1", 10, -1, 1, -1}, {u"a", 12, -1, 0, -1}, {u"n1b", 10, -1, 1, -1},
        {u"n2", 50, -1, 1, -1}},
       {50, -1, 50, 100}},
      {"a note past the end is clamped", {{u"n", 500, -1, 1, -1}}, {100}},
  };
  for (const auto& c : cases) {
    TestFormat m;
    m.paragraph(std::u16string(100, u'x'));
    // The links are put in directly, not through addLink, so that a case can state starts and ends
    // the text itself would not give, such as a note at 500 in a book of 100 symbols.
    for (const auto& l : c.links) m.links.push_back(std::make_unique<LmOneLink>(l));
    m.finishParse();
    ASSERT_EQ(m.links.size(), c.ends.size()) << c.name;
    for (size_t i = 0; i < c.ends.size(); ++i) EXPECT_EQ(m.links[i]->end, c.ends[i]) << c.name << i;
    EXPECT_EQ(m.hasNotes(), true) << c.name;
  }
}

TEST(Building, TheCommonMarginIsRemovedFromEveryParagraphOutsideTables) {
  TestFormat m;
  // Both styles are assigned whole, so nothing from the previous paragraph gets into the next.
  // 0x640000 is the character style a plain paragraph has in the first test.
  auto withMargin = [&](uint64_t left, uint64_t extraPara, uint64_t extraChar) {
    m.styleStack.paraStyle() = kParaMarginLeftEm.value(left) | extraPara;
    m.styleStack.charStyle() = 0x640000 | extraChar;
    m.paragraph(u"text");
  };
  // The two ordinary paragraphs set the common margin, min(6, 9) = 6. Had the others been counted,
  // it would be 2. Subtraction stops at zero: 3 and 2 become 0, while 10 leaves 4 and 8 leaves 2.
  withMargin(6, 0, 0);
  withMargin(9, 0, 0);
  // Centred and set-apart paragraphs are not counted, but lose the common
  // margin like the others: a centred heading stays centred on the page.
  withMargin(3, kParaAlign.value(kAlignCenter), 0);
  withMargin(2, 0, kCharSetApart);
  withMargin(10, kParaAlign.value(kAlignCenter), 0);
  withMargin(8, 0, kCharSetApart);
  withMargin(9, 0, kCharTable);  // table cells keep their margins
  m.finishParse();
  auto left = [&](int n) { return kParaMarginLeftEm.get(m.store.getParagraph(n)->style.paraStyle); };
  EXPECT_EQ(left(0), 0u);
  EXPECT_EQ(left(1), 3u);
  EXPECT_EQ(left(2), 0u);
  EXPECT_EQ(left(3), 0u);
  EXPECT_EQ(left(4), 4u);
  EXPECT_EQ(left(5), 2u);
  EXPECT_EQ(left(6), 9u);

  // A book where one ordinary paragraph has no margin keeps every margin.
  TestFormat flat;
  flat.styleStack.paraStyle() = 0;
  flat.paragraph(u"a");
  flat.styleStack.paraStyle() = kParaMarginLeftEm.value(6);
  flat.paragraph(u"b");
  flat.finishParse();
  EXPECT_EQ(kParaMarginLeftEm.get(flat.store.getParagraph(1)->style.paraStyle), 6u);
}

// Links keep absolute positions, so removing the cover must not shift the text after it. The
// anchor is at 5 because the image takes three symbols and "Ti" two; the same position still has
// to lead to the first "t" of "Title", and the total length stays as it was.
TEST(Building, RemovingTheCoverKeepsRecordedPositions) {
  TestFormat m;
  m.image(u"*").newParagraph();
  m.text(u"Ti");
  m.addLink(u"anchor");  // recorded inside the second paragraph
  m.text(u"tle").newParagraph();
  m.paragraph(u"Body");
  m.store.removeCoverParagraph();
  ASSERT_EQ(m.getParagraphCount(), 2);
  const LmOneLink& a = *m.links[0];
  EXPECT_EQ(a.start, 5);
  const LmOneParagraph& p = *m.store.getParagraph(m.store.findParagraphNum(a.start));
  EXPECT_EQ(p.text[static_cast<size_t>(a.start - p.firstSymbol)], u't');
  EXPECT_EQ(m.store.storedLength(), m.getSymbolCount());
}

// The result is the first argument of a hyperlink or reference field, in either case of the
// keyword, without switches such as \l and without quotes. A blank ends it even inside quotes, so
// "a b" loses its " b". Other fields and a missing argument give an empty text.
TEST(Building, FieldCodes) {
  struct Case {
    std::u16string code;
    std::u16string expected;
  } cases[] = {
      {u"HYPERLINK \\l \"_Toc123\"", u"_Toc123"},
      {u"  PAGEREF  _Ref42 \\h  ", u"_Ref42"},
      {u"REF bookmark", u"bookmark"},
      {u"hyperlink \"http://example.org/a b\"", u"http://example.org/a"},
      {u"HYPERLINK", u""},
      {u"TOC \\o \"1-3\"", u""},
      {u"", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LmFormat::parseFieldCode(c.code), c.expected) << std::string(c.code.begin(), c.code.end());
}

// Any order of building calls leaves a consistent model: the paragraphs
// cover the book, lookups end, and the readers stay inside the texts.
TEST(Building, HostileCallSequencesLeaveAConsistentModel) {
  // The fixed seed repeats the same calls on every run, so a failing round can be run again.
  std::mt19937 random(777);
  for (int round = 0; round < 300; ++round) {
    TestFormat m;
    const int steps = 1 + static_cast<int>(random() % 200);
    for (int s = 0; s < steps; ++s) {
      // About a third of the units lie below 40, where the controls and the blank are; the rest
      // spread over all 16-bit values, in-band codes and unpaired surrogates included.
      const char16_t unit = static_cast<char16_t>(random() % 3 == 0 ? random() % 40 : random() % 0x10000);
      switch (random() % 14) {
        case 0: m.newParagraph(); break;
        case 1: m.styleStack.pushLevel(); break;
        // Depths run from -2 to 5, so they may be negative or deeper than the stack.
        case 2: m.styleStack.popToDepth(static_cast<int>(random() % 8) - 2); break;
        case 3: m.insertSymbol(static_cast<char16_t>(random() % 20), false); break;
        case 4: m.addLinkAt(u"x", static_cast<int32_t>(random() % 1000) - 100, static_cast<int32_t>(random() % 2)); break;
        case 5: m.setCharStyle(static_cast<int32_t>(random())); break;
        case 6: m.clearCharStyle(static_cast<int32_t>(random())); break;
        case 7: m.addLineBreak(); break;
        case 8: m.skipDepth = static_cast<int32_t>(random() % 2); break;
        case 9: m.noteFlag = static_cast<uint8_t>(random() % 2); m.closeNoteLink(); break;
        case 10: m.store.removeCoverParagraph(); break;
        case 11: m.styleStack.top().fontSize = static_cast<float>(random() % 100000) / 7.0f; break;
        default: m.addSymbol(unit, true); break;
      }
    }
    m.skipDepth = 0;
    m.finishParse();
    const int32_t length = m.getSymbolCount();
    ASSERT_EQ(m.store.storedLength(), length);
    // Paragraphs must adjoin without gap or overlap: each one starts at the sum of the lengths
    // before it, also after a cover was removed.
    int32_t expected = 0;
    for (int32_t i = 0; i < m.getParagraphCount(); ++i) {
      const LmOneParagraph& p = *m.store.getParagraph(i);
      ASSERT_EQ(p.firstSymbol, expected);
      ASSERT_EQ(static_cast<size_t>(p.length), p.text.size());
      expected += p.length;
    }
    for (const auto& link : m.links) {
      ASSERT_LE(link->end, length);
    }
    LmWindowSettings settings;
    settings.firstLetterMode = 1;
    for (int probe = 0; probe < 10 && length > 0; ++probe) {
      // Positions run from -2 to length + 1, so both sides of the text are probed as well.
      const int32_t pos = static_cast<int32_t>(random() % static_cast<uint32_t>(length + 4)) - 2;
      const char16_t* text = nullptr;
      const uint64_t* styles = nullptr;
      const int32_t n = m.getLayoutWindow(pos, text, styles, 1, settings);
      ASSERT_GE(n, 0);
      ASSERT_LE(n, kWindowSize);
      std::u16string name;
      // From here to findText the calls matter for where they read, not for what they return; no
      // result is compared.
      m.getEmbeddedName(pos, name, static_cast<int32_t>(random() % 3));
      m.getTextByPosition(pos, pos + static_cast<int32_t>(random() % 50), random() % 2 == 0);
      m.getWordAt(pos, pos + 3);
    }
    m.findText(u"ab");
  }
}

// The first-page watch fires once, as the paragraph that completes about a
// page from the position is stored: the 24th paragraph reaching past the
// position, or the one that takes the text 4096 symbols past it.
TEST(Building, FirstPageWatchFiresOnceWhenAboutAPageIsStored) {
  // Paragraphs of 10 reach the 24th first; with 1000 symbols each, the fifth takes the text to
  // 5000, past 4096. From position 95 the tenth paragraph, 90 to 100, is the first to reach past
  // it, so the 24th is number 10 + 23 = 33.
  struct Case {
    const char* name;
    int32_t position;
    int32_t paragraphLength;
    int32_t paragraphs;  // stored in all
    int32_t firedAfter;  // paragraphs stored when it fired; 0 never
  };
  const Case cases[] = {
      {"short paragraphs from the start", 0, 10, 40, 24},
      {"long paragraphs from the start", 0, 1000, 10, 5},
      {"from a later position", 95, 10, 60, 33},
      {"a book shorter than a page", 0, 10, 23, 0},
      {"a position past the book", 1000000, 10, 50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFormat m;
    int32_t fired = 0;
    int32_t storedWhenFired = 0;
    m.watchFirstPage(c.position, [&] {
      ++fired;
      // The count is read inside the callback, which shows that the paragraph is already stored
      // when the watch fires.
      storedWhenFired = m.getParagraphCount();
    });
    const std::u16string text(static_cast<size_t>(c.paragraphLength), u'a');
    for (int32_t i = 0; i < c.paragraphs; ++i) m.paragraph(text);
    EXPECT_EQ(fired, c.firedAfter > 0 ? 1 : 0);
    EXPECT_EQ(storedWhenFired, c.firedAfter);
    // Stopping returns true only while the watch is still waiting; after it has fired, or on a
    // second stop, it returns false.
    EXPECT_EQ(m.stopWatchingFirstPage(), c.firedAfter == 0);
    EXPECT_FALSE(m.stopWatchingFirstPage());
  }
}

}  // namespace
