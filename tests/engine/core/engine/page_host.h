// A host that shows pages: a book opened through the exported functions,
// a display profile with the DejaVu fonts, a screen, and the current page
// painted; plus the words of the painted page as the layout placed them.
#pragma once

#include <algorithm>
#include <thread>
#include <string>
#include <vector>

#include "book_host.h"
#include "core/engine/LmEngine.h"
#include "core/page/LmHitTest.h"

namespace lmtest {

// One word of the painted page: its characters' text positions, the box of
// each character, and the word's bounds over hyphenated line breaks.
struct PaintedChar {
  char16_t unit;
  int32_t position;
  int32_t left, right, top, bottom;  // the character's box on the page
  bool link;
};

struct PaintedWord {
  std::vector<PaintedChar> chars;
  int32_t start = -1, end = -1;  // bounds, continued over break hyphens
  bool noteLine = false;
};

class PageHost : public BookHost {
 protected:
  static constexpr int32_t kWidth = 600;
  static constexpr int32_t kHeight = 800;

  // English hyphenation from the pattern files the build makes.
  void SetUp() override {
    BookHost::SetUp();
    LmInitParams init{};
    init.scale = 1.0;
    init.logCallback = recordLog;
    init.dictionaryFolder = u"" LUMORA_ASSETS;
    init.hyphenationLanguage = 1;
    init.notesPerPage = 2;
    ASSERT_EQ(tlm_initializeLumcore(engine_, &init), 0);
  }

  // The profile every page test starts from; tests change it before show().
  LmProfile profile() {
    LmProfile p{};
    p.fontsize = 20;
    p.fontwidth = 100;
    p.fontsizemono = 100;
    p.fontsizetitle = 120;
    p.fontsizeflet = 100;
    p.fontsizenotes = 80;
    std::u16string font = u"DejaVu Sans";
    std::copy(font.begin(), font.end(), p.fontname);
    p.colortext = 0x000000;
    p.colorbg = 0xFFFFFF;
    p.colorlink = 0xC00000;
    p.mleft = p.mright = p.mtop = p.mbottom = 5;
    p.justify = 1;
    p.shownotes = 1;
    return p;
  }

  // Sets the profile and the screen and paints the current page.
  const LmPageBitmap* show(LmProfile p) {
    EXPECT_EQ(tlm_setNewProfile(engine_, &p), 0);
    EXPECT_EQ(tlm_setNewScreenSize(engine_, kWidth, kHeight), 0);
    waitIdle();
    return tlm_getPageBitmap(engine_, 1, kWidth, kHeight);
  }
  const LmPageBitmap* repaint() { return tlm_getPageBitmap(engine_, 1, kWidth, kHeight); }

  // Waits for a re-pagination the profile may have started.
  void waitIdle() {
    while (engine_->job.busyCount.load() != 0) std::this_thread::yield();
  }

  // The page bitmap's pixel at (x, y) as 0xRRGGBB.
  static uint32_t pixel(const LmPageBitmap& page, int32_t x, int32_t y) {
    const uint8_t* p = page.pixels + static_cast<size_t>(y) * page.stride + x * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  // Whether any pixel of the box differs from the background colour.
  static bool inked(const LmPageBitmap& page, int32_t left, int32_t top, int32_t right,
                    int32_t bottom, uint32_t background = 0xFFFFFF) {
    for (int32_t y = std::max(top, 0); y < std::min(bottom, page.height); ++y)
      for (int32_t x = std::max(left, 0); x < std::min(right, page.width); ++x)
        if (pixel(page, x, y) != background) return true;
    return false;
  }

  // The painted columns of the current page, as the engine measures taps.
  lm::LmPaintedColumn column(bool right) {
    lm::LmPaintedColumn c;
    c.layout = &engine_->painter().column(0, right);
    c.lines = std::min(engine_->layout().linesToFinish(*c.layout),
                       static_cast<int32_t>(c.layout->lines.size()));
    const lm::LmPageMetrics& m = engine_->layout().metrics();
    c.x = right ? kWidth / 2 + m.right : m.left;
    return c;
  }

  // The words of the page in reading order (left column, then right).
  std::vector<PaintedWord> words() {
    std::vector<PaintedWord> out;
    bool carry = false;  // the last word goes on after a break hyphen
    const bool spread = engine_->layout().twoColumns();
    for (bool right : {false, true}) {
      if (right && !spread) break;
      const lm::LmPaintedColumn c = column(right);
      for (int32_t i = 0; i < c.lines; ++i) {
        const lm::LmLine& line = c.layout->line(i);
        if (line.empty() || line.baselineY < 0) continue;
        if (line.paragraphStart || line.noteLine) carry = false;
        int32_t x = c.x + line.leftIndent + line.firstIndent;
        bool inWord = carry;
        for (int32_t k = 0; k < line.count(); ++k) {
          const int32_t p = line.positions[k];
          const char16_t ch = line.chars[k];
          const int32_t w = line.widths[k];
          if (ch == u' ' || p == lm::kInsertedSpace) {
            inWord = false;
          } else if (p >= 0 && ch >= 32) {
            if (!inWord) {
              out.emplace_back();
              out.back().noteLine = line.noteLine;
            }
            inWord = true;
            PaintedWord& word = out.back();
            word.chars.push_back({ch, p, x, x + w, line.baselineY - line.ascent,
                                  line.baselineY + line.descent,
                                  (line.styles[k] & lm::kCharLink) != 0});
            word.start = word.start < 0 ? p : std::min(word.start, p);
            word.end = std::max(word.end, p);
          }
          x += w;
        }
        carry = inWord && line.positions.back() == lm::kInsertedHyphen;
      }
    }
    return out;
  }
};

}  // namespace lmtest
