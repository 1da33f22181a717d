/*
 * Checks the texts and marks of the status and header bars without opening a window. Tables of
 * cases feed plain values or a hand-filled EngineBinding to the text functions and compare the
 * exact strings. The mark positions and the shortening are checked on small inputs that can be
 * worked out by hand.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <optional>

#include "app/Book.h"
#include "app/Paintstatus.h"

namespace {

using namespace lm;

TEST(StatusText, StatusLineTexts) {
  struct Case {
    float percent;
    int page, total;
    QTime time;
    std::optional<int32_t> battery;
    StatusTexts expected;
  };
  // The number in the percentage is padded to five characters, so 7.5 gives " 7.50%". No battery
  // gives an empty text. The low byte is the charge, and 0x100 or 0x800 above it adds "~"; 101 and
  // 0xF000 both give "ERR".
  const Case cases[] = {
      {7.5f, 3, 120, QTime(9, 5), std::nullopt, {" 7.50%", "3/120", "09:05", ""}},
      {0.0f, 1, 1, QTime(0, 0), 57, {" 0.00%", "1/1", "00:00", "57%"}},
      {100.0f, 120, 120, QTime(23, 59), 0x100 | 57, {"100.00%", "120/120", "23:59", "~57%"}},
      {33.333f, 40, 120, QTime(12, 30), 0xF000, {"33.33%", "40/120", "12:30", "ERR"}},
      {50.0f, 60, 120, QTime(12, 30), 101, {"50.00%", "60/120", "12:30", "ERR"}},
      {50.0f, 60, 120, QTime(12, 30), 0x800 | 100, {"50.00%", "60/120", "12:30", "~100%"}},
  };
  for (const Case& c : cases) {
    const StatusTexts texts = statusTexts(c.percent, c.page, c.total, c.time, c.battery);
    SCOPED_TRACE(c.expected.pages.toStdString());
    EXPECT_EQ(texts.percent, c.expected.percent);
    EXPECT_EQ(texts.pages, c.expected.pages);
    EXPECT_EQ(texts.clock, c.expected.clock);
    EXPECT_EQ(texts.battery, c.expected.battery);
  }
}

ContentItem chapter(int position, const QString& title) {
  ContentItem item;
  item.position = position;
  item.title = title;
  return item;
}

TEST(StatusText, BookInformationTexts) {
  struct Case {
    const char* what;
    bool open;
    QString title;
    QStringList authors;
    int kind;
    int pageStart;
    QString expected;
  };
  // Kind 1 is the title, 2 the first author, 3 both and 4 the chapter; any other kind falls back
  // to the file name.
  const Case cases[] = {
      {"closed book", false, "Title", {"Author"}, 1, 0, ""},
      {"title", true, "Title", {"Author"}, 1, 0, "Title"},
      {"no title: the file name", true, "", {"Author"}, 1, 0, "book.fb2"},
      {"author", true, "Title", {"Author", "Second"}, 2, 0, "Author"},
      {"author and title", true, "Title", {"Author"}, 3, 0, "Author \u2022 Title"},
      {"author, no title", true, "", {"Author"}, 3, 0, "Author \u2022 "},
      {"no author, title", true, "Title", {}, 3, 0, "Title"},
      {"unknown kind", true, "Title", {"Author"}, 7, 0, "book.fb2"},
      // Chapter two spans 1000..11000 at 1500 characters a page.
      {"chapter, first page", true, "T", {}, 4, 1000, "[1/6] Two"},
      {"chapter, 3100 in", true, "T", {}, 4, 4100, "[3/6] Two"},
      {"chapter, past the last whole page", true, "T", {}, 4, 10999, "[6/6] Two"},
      {"last chapter runs to the end", true, "T", {}, 4, 11000, "[1/6] Three"},
      {"before the first chapter: the file name", true, "T", {}, 4, 10, "book.fb2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineBinding binding;
    binding.bookOpen = c.open;
    binding.fileName = QStringLiteral("book.fb2");
    binding.title = c.title;
    binding.authors = c.authors;
    binding.contents = {chapter(100, "One"), chapter(1000, "Two"), chapter(11000, "Three")};
    binding.textLength = 20000;
    // Chapter two has 10000 / 1500 = 6 whole pages. Position 4100 is 3100 in, and 3100 / 1500 = 2
    // makes it page 3. Position 10999 would be page 7 and is held at 6. The last chapter ends at
    // textLength: 9000 / 1500 = 6.
    binding.charsPerPage = 1500;
    binding.pageStart = c.pageStart;
    EXPECT_EQ(binding.barText(c.kind), c.expected);
  }
}

TEST(StatusText, ContentsMarksSkipCrowdedEntries) {
  const QList<ContentItem> contents = {chapter(0, "a"), chapter(100, "b"), chapter(101, "c"),
                                       chapter(5000, "d"), chapter(9999, "e")};
  // One pixel per 100 positions from x 10; the first sits on the line's start.
  EXPECT_EQ(contentMarkPositions(contents, 10, 100, 10000, 1), (std::vector<int>{11, 60, 109}));
  // Entries 100 and 101 both fall on x 11. With 1 as the last argument they share one mark there;
  // with 2 the marks begin at 10 and none stands at 11.
  EXPECT_EQ(contentMarkPositions(contents, 10, 100, 10000, 2), (std::vector<int>{10, 60, 109}));
  EXPECT_TRUE(contentMarkPositions(contents, 10, 0, 10000, 1).empty());
  EXPECT_TRUE(contentMarkPositions({}, 10, 100, 10000, 1).empty());
}

TEST(StatusText, ShorteningEndsInAnEllipsis) {
  // Glyph widths depend on the installed font, so the test compares measured widths instead of
  // expecting a fixed cut.
  QFont font;
  font.setPixelSize(12);
  const QFontMetrics metrics(font);
  const QString text = QStringLiteral("A rather long header text");
  const QString fitted = shortenToWidth(text, metrics.horizontalAdvance(text) / 2, metrics);
  EXPECT_LE(metrics.horizontalAdvance(fitted), metrics.horizontalAdvance(text) / 2);
  EXPECT_EQ(fitted.back(), QChar(0x2026));
  // Without the ellipsis the rest must be an unchanged beginning of the text.
  EXPECT_TRUE(text.startsWith(fitted.chopped(1)));
  EXPECT_EQ(shortenToWidth(text, 100000, metrics), text);
  // A single character is kept even when nothing fits, so the result is not empty.
  EXPECT_EQ(shortenToWidth(QStringLiteral("W"), 0, metrics), QStringLiteral("W"));
}

}  // namespace
