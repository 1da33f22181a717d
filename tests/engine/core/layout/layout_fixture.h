// A layout over a hand-made book with the fixed-metrics font: at the base
// size of 20 pixels a character is 10 wide, a space 5, a hyphen 4, the
// ascent 16 and the descent 4.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/drawing/LmAppliedSettings.h"
#include "core/drawing/LmCanvas.h"
#include "core/drawing/LmFontCache.h"
#include "core/layout/LmHyphenator.h"
#include "core/layout/LmLayout.h"
#include "engine/model/model_fixture.h"
#include "platform/fonts/LmFixedMetricsBackend.h"

namespace lmtest {

class LayoutBench {
 public:
  explicit LayoutBench(int32_t width = 400, int32_t height = 300)
      : fonts(std::make_unique<lm::FixedMetricsBackend>()) {
    applied.textFamily = u"Fixed Sans";
    applied.fontSize = 20.0f;
    applied.margins = {0, 0, 0, 0};
    book.settings.defaults.bodyBoxStyle = 0;  // no first-line indent
    book.open();
    book.settings.verticalAlign = 0;
    fonts.initFontCache(nullptr, &layout.font(), 0.7);
    canvas.setCurrentFontRecord(&layout.font());
    lm::LmLayout::Services& s = layout.services();
    s.book = &book;
    s.fonts = &fonts;
    s.canvas = &canvas;
    s.hyphenator = &hyphenator;
    s.settings = &book.settings;
    s.applied = &applied;
    layout.setWindow(width, height);
    refresh();
  }

  // After a change of the settings: new fonts, metrics and generation.
  void refresh() {
    fonts.resetFontCache();
    layout.setDisplay(lm::fontDisplayFrom(applied, book.settings.scale));
    layout.setGeneration(++generation);
    layout.preparePageMetrics();
  }

  // Lays out one column of the given size from `start` and finishes it.
  lm::LmPageLayout& page(int32_t start = 0, int32_t width = -1, int32_t height = -1,
                         bool finish = true) {
    layout.preparePageMetrics();
    layout.layoutPage(width < 0 ? layout.columnWidth() : width,
                      height < 0 ? layout.columnHeight() : height, column, start);
    if (finish) layout.finishPage(column);
    return column;
  }

  // The text of a closed line as drawn (inserted spaces and hyphens too).
  static std::u16string text(const lm::LmLine& line) {
    return std::u16string(line.chars.begin(), line.chars.end());
  }
  std::vector<std::u16string> lines(bool notes = false) const {
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < column.lineIndex; ++i)
      if (column.line(i).noteLine == notes) out.push_back(text(column.line(i)));
    return out;
  }

  TestFormat book;
  lm::LmAppliedSettings applied;
  lm::LmFontCache fonts;
  lm::LmCanvas canvas;
  lm::LmHyphenator hyphenator;
  lm::LmLayout layout;
  lm::LmPageLayout column;
  int32_t generation = 0;
};

}  // namespace lmtest
