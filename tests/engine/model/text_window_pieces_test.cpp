// Windows decoded a piece at a time, as far as they are asked for, hand out
// exactly the units of a window decoded in one go: whatever the order of the
// positions asked for, for hand-made books that put links, names, first
// letters and paragraph ends on the pieces' borders and for real books.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/formats/golden_support.h"
#include "formats/LmFormatFB2.h"
#include "formats/LmFormatHTML.h"
#include "formats/LmFormatTXT.h"
#include "model_fixture.h"

namespace {

using namespace lm;
using lmtest::TestFormat;
using namespace std::literals;

struct Decoded {
  std::u16string text;
  std::vector<uint64_t> styles;
};

int32_t lastPosition(LmFormat& book) { return std::max(book.store.storedLength() - 1, 0); }

// Every window asked for at its start and then at its last unit, each under
// a key of its own: each decoded from its start in one go, from the book alone.
std::vector<Decoded> wholeWindows(LmFormat& book, int32_t key, const LmWindowSettings& settings) {
  std::vector<Decoded> out;
  for (int32_t s = 0; s <= lastPosition(book); s += kWindowSize) {
    const char16_t* text = nullptr;
    const uint64_t* styles = nullptr;
    const int32_t last = std::min(s + kWindowSize - 1, lastPosition(book));
    book.getLayoutWindow(s, text, styles, key + s / kWindowSize, settings);
    const int32_t n = book.getLayoutWindow(last, text, styles, key + s / kWindowSize, settings);
    out.push_back({std::u16string(text, text + n), std::vector<uint64_t>(styles, styles + n)});
  }
  return out;
}

// The positions a caller asks for, in turn; each gets the units handed out
// for the one before.
using Order = std::function<int32_t(int32_t step, int32_t last, int32_t windowEnd)>;

struct NamedOrder {
  const char* name;
  Order next;  // a position, or -1 when done
};

const NamedOrder kOrders[] = {
    // As the line builder: on from the end of what the last call handed out.
    {"to each end",
     [](int32_t step, int32_t last, int32_t end) { return step == 0 ? 0 : end > last ? -1 : end; }},
    {"forwards",
     [](int32_t step, int32_t last, int32_t) { return step * 1500 <= last ? step * 1500 : -1; }},
    {"backwards",
     [](int32_t step, int32_t last, int32_t) {
       return last - step * 2500 >= 0 ? last - step * 2500 : -1;
     }},
    // Jumps between windows, more than the two a cache holds.
    {"scattered",
     [](int32_t step, int32_t last, int32_t) {
       const uint32_t spread = static_cast<uint32_t>(step) * 2654435761u;
       return step < 60 ? static_cast<int32_t>(spread % static_cast<uint32_t>(last + 1)) : -1;
     }},
};

// Asks for positions in the given order under a fresh key and checks that
// every call covers its position, decoded from the window start or from the
// start of a paragraph at or before it, and hands out units equal to `whole`
// from there on. Returns how many calls were decoded from a paragraph inside
// the window.
int32_t expectPiecesMatch(LmFormat& book, const std::vector<Decoded>& whole,
                          const NamedOrder& order, int32_t key, const LmWindowSettings& settings) {
  const int32_t last = lastPosition(book);
  int32_t windowEnd = 0;
  int32_t fromParagraphs = 0;
  for (int32_t step = 0;; ++step) {
    const int32_t position = order.next(step, last, windowEnd);
    if (position < 0) break;
    const char16_t* text = nullptr;
    const uint64_t* styles = nullptr;
    int32_t low = -1;
    const int32_t n = book.getLayoutWindow(position, text, styles, key, settings, &low);
    const int32_t s = position & ~(kWindowSize - 1);
    const Decoded& expected = whole[static_cast<size_t>(s / kWindowSize)];
    EXPECT_GT(n, position - s) << order.name << " at " << position;
    EXPECT_LE(static_cast<size_t>(n), expected.text.size()) << order.name << " at " << position;
    EXPECT_TRUE(low >= s && low <= position) << order.name << " at " << position;
    if (low > s) {
      ++fromParagraphs;
      EXPECT_EQ(book.store.getParagraph(book.store.findParagraphNum(low))->firstSymbol, low)
          << order.name << " at " << position;
    }
    if (::testing::Test::HasFailure()) return fromParagraphs;
    const int32_t from = low - s;
    const auto unequal = std::mismatch(text + from, text + n, expected.text.begin() + from).first;
    EXPECT_TRUE(unequal == text + n) << order.name << ": text at " << s + (unequal - text);
    const auto unlike =
        std::mismatch(styles + from, styles + n, expected.styles.begin() + from).first;
    EXPECT_TRUE(unlike == styles + n) << order.name << ": style at " << s + (unlike - styles);
    if (::testing::Test::HasFailure()) return fromParagraphs;
    windowEnd = s + n;
  }
  return fromParagraphs;
}

void expectAllOrdersMatch(LmFormat& book, const LmWindowSettings& settings) {
  if (book.store.storedLength() == 0) {  // nothing stored: no units, wherever asked
    const char16_t* text = nullptr;
    const uint64_t* styles = nullptr;
    EXPECT_EQ(book.getLayoutWindow(5, text, styles, 1, settings), 0);
    return;
  }
  const std::vector<Decoded> whole = wholeWindows(book, 1, settings);
  int32_t key = 1000;
  int32_t fromParagraphs = 0;
  for (const NamedOrder& order : kOrders) {
    SCOPED_TRACE(order.name);
    fromParagraphs += expectPiecesMatch(book, whole, order, key++, settings);
  }
  // A book of many paragraphs is decoded from paragraphs inside windows.
  if (book.getParagraphCount() > 20) {
    EXPECT_GT(fromParagraphs, 0);
  }
}

// Pads the book with letters up to `position`.
void fillTo(TestFormat& m, int32_t position) {
  ASSERT_GE(position, m.getSymbolCount());
  m.text(std::u16string(static_cast<size_t>(position - m.getSymbolCount()), u'a'));
}

// A book of three and a half windows: the pieces of a caller going on from
// each end (visible units at 4096, 8192, ...) end on a link's last letter, on
// a letter before an empty link and on a name; a paragraph starting with a
// picture runs over the first window's end; the rest mixes links, note
// references, names, captions, section starts, capitals and links that end
// in the next paragraph.
void buildMixedBook(TestFormat& m) {
  fillTo(m, kDecodeAhead - 5);
  m.generated(u"\xE404"sv).text(u"link!").generated(u"\xE400"sv);  // '!' at 4096
  fillTo(m, 2 * kDecodeAhead);
  m.text(u"b").generated(u"\xE404\xE400"sv);  // an empty link marks the 'b' at 8192
  fillTo(m, 3 * kDecodeAhead);
  m.text(u"c").link(u"#hidden").text(u" after a name").newParagraph();
  for (int i = 0; m.getSymbolCount() < kWindowSize - 200; ++i) {
    if (i % 4 == 0) m.setParaBits(kParaSectionStart);
    if (i % 3 == 0) m.link(u"anchor");
    if (i % 7 == 1) {  // a link of the paragraph before ends here: its last letter is marked
      m.on(kCharLink).generated(u"\xE400"sv).off(kCharLink);
    }
    m.text(u"Paragraph ").text(i % 2 ? u"Y" : u"yes").text(u" word");
    m.link(u"#n").on(kCharLink).text(u"[1]").off(kCharLink).text(u" and ");
    if (i % 5 == 0) m.image(u"p.png").generated(u"\x0B" u"Caption\x0C"sv);
    m.on(kCharBold).text(u"bold").off(kCharBold).newParagraph();
    m.clearParaBits(kParaSectionStart);
  }
  m.newParagraph();
  fillTo(m, kWindowSize - 5);
  m.newParagraph();
  m.image(u"pic").text(u"Word after the picture").newParagraph();  // its mark 3 at 32767
  // A paragraph of two windows and more, links closing all along it.
  for (int i = 0; m.getSymbolCount() < 3 * kWindowSize + 9000; ++i) {
    m.text(u"Long ").on(kCharLink).text(u"link").off(kCharLink).text(u" ");
    if (i % 13 == 0) m.generated(u"\x0E" u"name\x0F"sv);
    if (i % 17 == 0) m.link(u"#x").on(kCharLink).off(kCharLink);
  }
  m.newParagraph();
  m.paragraph(u"The end.");
}

TEST(TextWindowPieces, HandMadeBookInEveryOrderAndFirstLetterMode) {
  for (int32_t mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    TestFormat m;
    buildMixedBook(m);
    ASSERT_EQ(m.store.getParagraph(0)->text[kDecodeAhead], u'!');
    const char16_t* text = nullptr;
    const uint64_t* styles = nullptr;
    m.getLayoutWindow(0, text, styles, 0, {});
    m.getLayoutWindow(kWindowSize - 1, text, styles, 0, {});
    int32_t marked = m.store.getParagraph(2)->firstSymbol - 1;
    while (text[marked] <= 32) --marked;
    ASSERT_NE(styles[marked] & kCharLinkEnd, 0u) << "a link closing in the next paragraph";
    LmWindowSettings settings;
    settings.firstLetterMode = mode;
    settings.boldColour = 7;
    expectAllOrdersMatch(m, settings);
  }
}

TEST(TextWindowPieces, SmallBooks) {
  const std::u16string_view books[] = {u"A", u" ", u"\x01name\x04"sv, u"Short book."};
  for (std::u16string_view text : books) {
    TestFormat m;
    m.generated(text).newParagraph();
    expectAllOrdersMatch(m, LmWindowSettings{});
  }
}

template <typename Parser>
void expectFixtureMatches(const std::string& name) {
  SCOPED_TRACE(name);
  lmtest::DiskBook<Parser> book(name);
  ASSERT_TRUE(book.opened);
  for (int32_t mode : {0, 1}) {
    LmWindowSettings settings;
    settings.firstLetterMode = mode;
    expectAllOrdersMatch(*book.book, settings);
  }
}

TEST(TextWindowPieces, RealBooks) {
  expectFixtureMatches<LmFormatFB2>("fb2_full.fb2");
  expectFixtureMatches<LmFormatFB2>("../layout/long.fb2");
  expectFixtureMatches<LmFormatTXT>("../layout/plain.txt");
  expectFixtureMatches<LmFormatHTML>("html_full.html");
}

}  // namespace
