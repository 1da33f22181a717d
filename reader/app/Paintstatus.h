// Paints the two thin bars around the page: the header line with one piece
// of book information, and the status line with the reading percentage,
// the page number, a book-information text, the battery, the clock and a
// progress line.
#pragma once

#include <QList>
#include <QString>
#include <QTime>
#include <cstdint>
#include <optional>
#include <vector>

class QFontMetrics;
class QPainter;
class QWidget;

namespace lm {

class PaintStatus {
 public:
  // scale -1 makes the first measurement run.
  PaintStatus(float scale, int sampleWidth) : scale(scale), sampleWidth(sampleWidth) {}

  // Measures the bar font when the display scale changed or when forced:
  // barHeight, smallTextHeight and largeTextHeight of the globals.
  void measureBarFonts(bool forced);
  // Paints one bar over its background.
  void paintBars(QPainter& painter, bool isHeader, int width, int height);

  float scale;
  int sampleWidth;

 private:
  void paintStatusLine(QPainter& painter, int width, int height, int leftInset, int rightInset);
};

struct ContentItem;

// The texts of the status line; battery is empty without a battery.
struct StatusTexts {
  QString percent;
  QString pages;
  QString clock;
  QString battery;
};

StatusTexts statusTexts(float readPercent, int currentPage, int pageTotal, QTime time,
                        std::optional<int32_t> batteryStatus);
// The charge in percent, "~" before it on mains power, "ERR" when the
// status is no charge at all.
QString batteryText(int32_t status);

// x of each contents mark on a progress line from left over length pixels
// for a text of textLength positions; a mark within a pixel of the one
// before is left out. t is the line's unit thickness.
std::vector<int> contentMarkPositions(const QList<ContentItem>& contents, int left, int length,
                                      double textLength, int t);

// The sample text bars are measured with.
extern const QString kBarSample;

// The text shortened, one character a step, until it fits the width; its
// last character then is U+2026. A one-character text stays as it is.
QString shortenToWidth(const QString& text, int maxWidth, const QFontMetrics& metrics);

}  // namespace lm
