/*
 * Lays out and paints the header and status bars around the page. measureBarFonts must run first:
 * it sets the scale and the sample width from which the later painting takes its font size and
 * column positions. paintBars then works out the insets and either draws the header text or hands
 * over to paintStatusLine, which places the texts and fits the progress bar into the room they
 * leave or into a row of its own. The helpers that format texts and place content marks use only
 * their arguments.
 */
#include "app/Paintstatus.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QTime>
#include <algorithm>

#include "app/Book.h"
#include "app/Customdevice.h"
#include "app/Mainapp.h"
#include "dialogs/VisualUtilities.h"
#include "settings/Pref.h"

namespace lm {

// The width of this text in the bar font is the column unit of the status line, so a longer sample
// widens every column.
const QString kBarSample = QStringLiteral("A\u0429FlS8888");

namespace {

QFont barFont(const Pref& pref, int pixelSize) {
  QFont font(pref.interfacefont);
  // Qt rejects pixel sizes of zero or less, hence the floor of 1.
  font.setPixelSize(std::max(1, pixelSize));
  return font;
}

// Text drawn with its top at y, as the bars place it.
void drawTextAt(QPainter& painter, int x, int y, const QString& text) {
  // drawText expects the baseline, which lies one ascent below the top.
  painter.drawText(x, y + painter.fontMetrics().ascent(), text);
}

void fillRect(QPainter& painter, int left, int top, int right, int bottom, const QColor& colour) {
  // Right and bottom are exclusive: 10 to 11 fills one pixel column. Empty or reversed spans draw
  // nothing, so callers need not test for them.
  if (right > left && bottom > top) painter.fillRect(left, top, right - left, bottom - top, colour);
}

}  // namespace

QString shortenToWidth(const QString& text, int maxWidth, const QFontMetrics& metrics) {
  QString shown = text;
  // Each pass drops the last character and puts the ellipsis over the new last one: "Chapter"
  // becomes "Chapt…", then "Chap…". It stops at a single character, which may still be wider than
  // maxWidth.
  while (metrics.horizontalAdvance(shown) > maxWidth && shown.size() >= 2) {
    shown.chop(1);
    shown[shown.size() - 1] = QChar(0x2026);
  }
  return shown;
}

QString batteryText(int32_t status) {
  // The low byte is the percentage and a bit in 0x0F00 adds the tilde: 0x0150 gives "~80%", while
  // 0x0065, being 101, gives "ERR".
  if (status > 0xEFFF || (status & 0xFF) > 100) return QStringLiteral("ERR");
  QString text = QStringLiteral("%1%").arg(status & 0xFF);
  if (status & 0x0F00) text.prepend(u'~');
  return text;
}

StatusTexts statusTexts(float readPercent, int currentPage, int pageTotal, QTime time,
                        std::optional<int32_t> batteryStatus) {
  StatusTexts texts;
  // Padded to five characters before the sign, so 7.5 shows as " 7.50%" and keeps the width of
  // two-digit values in digits.
  texts.percent = QString::asprintf("%5.2f%%", double(readPercent));
  texts.pages = QStringLiteral("%1/%2").arg(currentPage).arg(pageTotal);
  texts.clock = time.toString(QStringLiteral("hh:mm"));
  if (batteryStatus) texts.battery = batteryText(*batteryStatus);
  return texts;
}

std::vector<int> contentMarkPositions(const QList<ContentItem>& contents, int left, int length,
                                      double textLength, int t) {
  std::vector<int> marks;
  if (length <= 0 || textLength <= 0) return marks;
  // Marks closer than two pixels to the last one kept are dropped, as are entries that go
  // backwards. Starting at left - t drops a mark on the bar's first pixel when t is 1 but keeps it
  // when t is 2.
  int last = left - t;
  for (const ContentItem& item : contents) {
    // The inner quotient is text units per pixel: with left 10, length 100 and a text of 1000,
    // position 250 lands at 35.
    const int mx = int(item.position / (textLength / length)) + left;
    if (mx <= last + 1) continue;
    marks.push_back(mx);
    last = mx;
  }
  return marks;
}

void PaintStatus::measureBarFonts(bool forced) {
  AppGlobals& globals = getGlobals();
  // A changed font or status size leaves the scale as it was, so such a change takes effect here
  // only with forced.
  if (scale == globals.scale && !forced) return;
  scale = globals.scale;
  const Pref* pref = globals.settings;
  if (!pref) return;
  const QFontMetrics bar(barFont(*pref, int(pref->statussize * scale)));
  // Twice the font height lets text drawn at a quarter of the bar sit centred: 40 high, text from
  // 10 to 30.
  globals.barHeight = 2 * bar.height();
  sampleWidth = bar.horizontalAdvance(kBarSample);
  globals.smallTextHeight = QFontMetrics(barFont(*pref, int(scale * 14))).height();
  globals.largeTextHeight = QFontMetrics(barFont(*pref, int(scale * 17))).height();
}

void PaintStatus::paintBars(QPainter& painter, bool isHeader, int width, int height) {
  const AppGlobals& globals = getGlobals();
  EngineBinding* binding = globals.binding;
  Pref* pref = globals.settings;
  if (!binding || !pref || !binding->bookOpen) return;
  painter.setFont(barFont(*pref, int(scale * pref->statussize)));
  painter.setPen(colourOf(pref->getStatusColour()));
  const LmProfile& profile = *pref->getProfile();
  const int leftMargin = profile.mleft;
  // With two columns the left margin serves both sides.
  const int rightMargin = profile.twoColumns ? profile.mleft : profile.mright;
  const int minimum = int(20 * scale);
  // At scale 1 a margin of 5 gives an inset of 38, while a margin of 2 would give 15 and is raised
  // to 20.
  const int leftInset = std::max(int(7.68 * leftMargin), minimum);
  const int rightInset = std::max(int(7.68 * rightMargin), minimum);
  if (isHeader) {
    const int avail = width - leftInset - rightInset;
    QString text = binding->barText(pref->infoheader);
    if (text.isEmpty()) text = binding->fileName;
    // The header takes at most three quarters of the room and is aligned to the right inset.
    text = shortenToWidth(text, 3 * avail / 4, painter.fontMetrics());
    drawTextAt(painter, leftInset + avail - painter.fontMetrics().horizontalAdvance(text), height / 4,
               text);
    return;
  }
  paintStatusLine(painter, width, height, leftInset, rightInset);
}

void PaintStatus::paintStatusLine(QPainter& painter, int width, int height, int leftInset,
                                  int rightInset) {
  const AppGlobals& globals = getGlobals();
  // Binding and settings are used unchecked: paintBars has already tested both and set the font.
  EngineBinding& binding = *globals.binding;
  const Pref& pref = *globals.settings;
  const CustomDevice* device = globals.device;
  const QFontMetrics metrics = painter.fontMetrics();
  const int avail = width - leftInset - rightInset;
  // Bit 1 of usestatus counts when fullscreen is even, bit 2 when it is odd; a usestatus of 3
  // shows the texts in both.
  const int modeBit = (pref.fullscreen & 1) + 1;
  const bool textsShown = pref.usestatus & modeBit;
  int textY = height / 4;
  // With a full-width bar the texts take the other half: upper when the bar is at the bottom,
  // lower when it is at the top.
  if (pref.statusfullline) textY = pref.statusreverse ? int(height * 0.1) : int(height * 0.5);

  int x0 = leftInset;
  int w = avail;
  const bool battery = device && device->hasBattery;
  if (textsShown) {
    const StatusTexts texts =
        statusTexts(binding.readPercent, binding.currentPage, binding.pageTotal, QTime::currentTime(),
                    battery ? std::optional<int32_t>(device->batteryStatus()) : std::nullopt);
    drawTextAt(painter, leftInset, textY, texts.percent);
    drawTextAt(painter, leftInset + sampleWidth, textY, texts.pages);
    drawTextAt(painter, width - rightInset - metrics.horizontalAdvance(texts.clock), textY, texts.clock);
    if (battery)
      drawTextAt(painter, width - rightInset - sampleWidth - metrics.horizontalAdvance(texts.battery),
                 textY, texts.battery);
    x0 = leftInset + 2 * sampleWidth;
    // Two columns are taken on the left, one on the right and one more for a battery. With avail
    // 1000, a sample of 100, scale 1 and a battery, 583 pixels remain.
    w = avail - 3 * sampleWidth - (battery ? sampleWidth : 0) - int(17 * scale);
    if (w > sampleWidth / 2) {
      x0 += int(17 * scale) / 2;
      QString text = binding.barText(pref.infostatus);
      if (!text.isEmpty()) {
        text = shortenToWidth(text, w, metrics);
        const int textWidth = metrics.horizontalAdvance(text);
        // The clamp keeps a text that could not be shortened enough from starting left of its
        // space.
        drawTextAt(painter, x0 + std::max(0, (w - textWidth) / 2), textY, text);
      }
    }
  }

  // Between the texts the bar needs more than one column of room; a full-width bar has its own row
  // and is drawn regardless.
  if (!(w > sampleWidth || pref.statusfullline)) return;
  // All bar heights are multiples of this unit, the scale rounded to whole pixels: 1.5 gives 2.
  const int t = std::max(1, int(scale + 0.5f));
  int left = leftInset, length = avail, top = t;
  if (textsShown && pref.statusfullline) {
    top = pref.statusreverse ? height - 10 * t - 2 : 2;
  } else if (textsShown) {
    left = x0;
    length = w;
    top = (height - 6 * t) / 2;
  } else if (pref.statusreverse) {
    top = height - 10 * t;
  }
  // An unknown length becomes 1 to avoid dividing by zero.
  const double textLength = binding.textLength > 0 ? binding.textLength : 1;
  const double readTo = left + length * (binding.pageStart / textLength);
  const int r = std::max(1, int(readTo));
  // The exclusive right edge of the read part: left 10, length 200 and page start 300 of 1200 give
  // r 60 and r1 61.
  const int r1 = int(readTo + 1);
  const QColor status = colourOf(pref.getStatusColour());
  const QColor progress = colourOf(pref.getProgressColour());
  const QColor background = colourOf(pref.getBackgroundColour());

  if (pref.contentonprogress) {
    for (const int mx : contentMarkPositions(binding.contents, left, length, textLength, t)) {
      if (mx > r) {
        fillRect(painter, mx, top, mx + 1, top + 9 * t, status);
      } else if (pref.filledprogress) {
        fillRect(painter, mx, top + t, mx + 1, top + 8 * t, progress);
      } else {
        // Two stubs above and below leave the inside of the outlined bar open.
        fillRect(painter, mx, top, mx + 1, top + 3 * t, progress);
        fillRect(painter, mx, top + 7 * t, mx + 1, top + 9 * t, progress);
      }
    }
  }
  if (pref.filledprogress) {
    fillRect(painter, left, top + 3 * t, r1, top + 6 * t, progress);
  } else {
    fillRect(painter, left, top + 2 * t, r1, top + 3 * t, progress);
    fillRect(painter, left, top + 6 * t, r1, top + 7 * t, progress);
  }
  // Overlaps the read part by t so that no gap shows; the maximum stops it from starting before
  // the bar on the first page.
  fillRect(painter, std::max(r1 - t, left), top + 4 * t, left + length + 1, top + 5 * t, status);
  // Ticks at each fifth, drawn last because they cut through what is already there. A length of
  // 500 from 0 puts them at 101, 201, 301 and 401.
  for (int k = 1; k <= 4; ++k) {
    const int xk = int(left + double(length) * k / 5 + 1);
    const QColor& colour = pref.filledprogress || xk > r1 ? background : progress;
    fillRect(painter, xk - t, top + 4 * t, xk + t, top + 5 * t, colour);
  }
}

}  // namespace lm
