// The header and status bars as painted: a bar image for each state, and
// the places where the progress line's coloured bands, the contents marks
// and the header text lie in it.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>

#include "app/Book.h"
#include "app/Customdevice.h"
#include "app/Paintstatus.h"
#include "dialogs/VisualUtilities.h"
#include "settings/Pref.h"
#include "support/WindowRun.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 40;

// Pixels of the area that are not of the colour.
int pixelsOtherThan(const QImage& image, const QRect& area, const QColor& colour) {
  int other = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) other += image.pixelColor(x, y) != colour;
  return other;
}

// A band that must be all one colour, inclusive coordinates.
struct Band {
  const char* what;
  QRect area;
  char colour;  // 'p' progress, 's' status, 'b' background
};

struct BarState {
  const char* name = "";
  bool header = false;
  bool bookOpen = true;
  int marginLeft = 0, marginRight = 0;
  int usestatus = 0;
  bool fullLine = false, reverse = false, filled = false, marks = false;
  int pageStart = 0;
  std::vector<Band> bands;
  // Columns [from, to) where the image is inked apart from the bands; -1: none checked.
  int inkFrom = -1, inkTo = -1;
};

class BarPainting : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run.open(lmtest::writeLongBook(run.root())), lm::kEngineBookOpened);
    pref = lm::getGlobals().settings;
    pref->statussize = 13;
    pref->fullscreen = 0;
    pref->infoheader = 1;
    pref->infostatus = 1;
    lm::getGlobals().device->hasBattery = false;
  }

  QImage paint(const BarState& state) {
    lm::EngineBinding& binding = run.binding();
    LmProfile& profile = *pref->getProfile();
    profile.mleft = state.marginLeft;
    profile.mright = state.marginRight;
    profile.twoColumns = 0;
    pref->usestatus = state.usestatus;
    pref->statusfullline = state.fullLine;
    pref->statusreverse = state.reverse;
    pref->filledprogress = state.filled;
    pref->contentonprogress = state.marks;
    binding.bookOpen = state.bookOpen;
    binding.textLength = 7600;  // ten positions a pixel on a 760-pixel line
    binding.pageStart = state.pageStart;
    binding.currentPage = binding.pageTotal = 1;
    binding.readPercent = 0;
    binding.title = QStringLiteral("Tests Lumora");
    binding.fileName.clear();
    binding.contents.clear();
    for (int position : {1900, 5700}) {
      lm::ContentItem item;
      item.position = position;
      binding.contents.append(item);
    }
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(background());
    QPainter painter(&image);
    run.form().statusPainter().paintBars(painter, state.header, kWidth, kHeight);
    painter.end();
    binding.bookOpen = true;
    return image;
  }

  QColor colour(char which) const {
    switch (which) {
      case 'p': return lm::colourOf(pref->getProgressColour());
      case 's': return lm::colourOf(pref->getStatusColour());
      default: return background();
    }
  }
  QColor background() const { return lm::colourOf(pref->getBackgroundColour()); }

  lmtest::WindowRun run;
  lm::Pref* pref = nullptr;
};

TEST_F(BarPainting, BandsLieWhereTheStateSaysAtScaleOne) {
  ASSERT_EQ(lm::getGlobals().scale, 1.0f);
  const int sample = run.form().statusPainter().sampleWidth;
  ASSERT_GT(sample, 0);
  // Texts shown without the full line: the line fills the middle field.
  const int middleLeft = 20 + 2 * sample + 8;
  const int middleLength = 760 - 3 * sample - 17;
  const int middleTop = (kHeight - 6) / 2;

  std::vector<BarState> states;
  {
    BarState s;
    s.name = "no book: the status bar keeps its background";
    s.bookOpen = false;
    s.usestatus = 3;
    s.marks = true;
    s.pageStart = 3800;
    s.bands = {{"all", QRect(0, 0, kWidth, kHeight), 'b'}};
    states.push_back(s);
    s.name = "no book: the header keeps its background";
    s.header = true;
    states.push_back(s);
  }
  {
    // Margins 10 and 5 per cent of 7.68: insets 76 and 38, the line 686
    // long at the top; nothing read yet, drawn hollow.
    BarState s;
    s.name = "margins, hollow line at the top";
    s.marginLeft = 10;
    s.marginRight = 5;
    s.bands = {{"left of the line", QRect(0, 0, 76, kHeight), 'b'},
               {"right of the line", QRect(763, 0, kWidth - 763, kHeight), 'b'},
               {"read, upper edge", QRect(76, 3, 1, 1), 'p'},
               {"read, lower edge", QRect(76, 7, 1, 1), 'p'},
               {"over the upper edge", QRect(76, 2, 1, 1), 'b'},
               {"between the upper edge and the unread line", QRect(76, 4, 1, 1), 'b'},
               {"between the unread line and the lower edge", QRect(76, 6, 1, 1), 'b'},
               {"under the lower edge", QRect(76, 8, 1, 2), 'b'},
               {"unread to the first fifth", QRect(76, 5, 213 - 76, 1), 's'},
               {"first fifth's gap", QRect(213, 5, 2, 1), 'b'},
               {"unread after the last fifth", QRect(627, 5, 763 - 627, 1), 's'},
               {"between the edges", QRect(77, 3, 686, 1), 'b'},
               {"above the line", QRect(0, 0, kWidth, 1), 'b'}};
    states.push_back(s);
  }
  {
    // Insets 20; half read; filled; at the bottom; marks at a quarter
    // (read, x 210) and three quarters (unread, x 590).
    BarState s;
    s.name = "filled line at the bottom with contents marks";
    s.reverse = true;
    s.filled = true;
    s.marks = true;
    s.pageStart = 3800;
    const int top = kHeight - 10;
    s.bands = {{"read part", QRect(20, top + 3, 152, 3), 'p'},
               {"read part after the first fifth", QRect(174, top + 3, 400 - 174, 1), 'p'},
               {"first fifth's gap in the read part", QRect(172, top + 4, 2, 1), 'b'},
               {"unread part", QRect(401, top + 4, 476 - 401, 1), 's'},
               {"third fifth's gap", QRect(476, top + 4, 2, 1), 'b'},
               {"nothing below the read part", QRect(211, top + 6, 590 - 211, 4), 'b'},
               {"read mark", QRect(210, top + 1, 1, 7), 'p'},
               {"above the read mark", QRect(210, top, 1, 1), 'b'},
               {"unread mark", QRect(590, top, 1, 9), 's'},
               {"above the line", QRect(0, 0, kWidth, top), 'b'}};
    states.push_back(s);
  }
  {
    // Texts shown with the full line: the line at the top, texts below.
    BarState s;
    s.name = "full line above the texts";
    s.usestatus = 3;
    s.fullLine = true;
    s.bands = {{"read, upper edge", QRect(20, 4, 1, 1), 'p'},
               {"read, lower edge", QRect(20, 8, 1, 1), 'p'},
               {"unread", QRect(21, 6, 172 - 21, 1), 's'},
               {"right of the line", QRect(781, 0, kWidth - 781, 20), 'b'},
               {"above the line", QRect(0, 0, kWidth, 2), 'b'}};
    states.push_back(s);
  }
  {
    BarState s;
    s.name = "texts shown, the line in the middle field";
    s.usestatus = 3;
    s.filled = true;
    s.pageStart = 7600 / 4;
    const int read = middleLeft + middleLength / 4;
    s.bands = {{"read part", QRect(middleLeft, middleTop + 3, read - middleLeft, 1), 'p'},
               {"unread part", QRect(read + 1, middleTop + 4, 8, 1), 's'},
               {"unread to the field's end", QRect(middleLeft + middleLength - 4, middleTop + 4, 5, 1), 's'},
               {"past the field", QRect(middleLeft + middleLength + 1, middleTop + 3, 4, 3), 'b'}};
    states.push_back(s);
  }
  {
    // The header's title ends at the right inset (76 for a margin of 10).
    BarState s;
    s.name = "header text right-aligned";
    s.header = true;
    s.marginRight = 10;
    s.bands = {{"right of the text", QRect(kWidth - 76, 0, 76, kHeight), 'b'},
               {"left of the text", QRect(0, 0, 20, kHeight), 'b'}};
    s.inkFrom = kWidth - 76 - 4;
    s.inkTo = kWidth - 76;
    states.push_back(s);
  }

  for (const BarState& state : states) {
    const QImage image = paint(state);
    for (const Band& band : state.bands)
      EXPECT_EQ(pixelsOtherThan(image, band.area, colour(band.colour)), 0) << state.name << ": " << band.what;
    if (state.inkFrom < 0) continue;
    const QRect nearInset(state.inkFrom, 0, state.inkTo - state.inkFrom, kHeight);
    EXPECT_GT(lmtest::inkedPixels(image, nearInset, background()), 0) << state.name << ": the text reaches the inset";
  }
}

}  // namespace
