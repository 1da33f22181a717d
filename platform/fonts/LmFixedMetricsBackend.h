// A font backend with fixed, predictable metrics for exact layout tests: all
// sizes are percentages of the pixel height, and glyphs are drawn as solid
// boxes so that tests can find them in the pixels.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/fonts/LmFontBackend.h"

namespace lm {

struct FixedMetricsRules {
  int32_t ascentPercent = 80;
  int32_t advancePercent = 50;
  int32_t spacePercent = 25;   // U+0020 and U+00A0
  int32_t hyphenPercent = 20;  // U+002D
  int32_t widePercent = 100;   // ideographs, kana, hangul, full-width forms
  int32_t boldExtra = 1;       // pixels added to each advance at weight 600 and above
  int32_t italicAngle = -120;  // reported by italic fonts, tenths of a degree
};

class FixedMetricsBackend : public FontBackend {
 public:
  explicit FixedMetricsBackend(FixedMetricsRules rules = FixedMetricsRules(),
                               std::vector<std::u16string> families = {u"Fixed Sans",
                                                                       u"Fixed Mono"});

  std::unique_ptr<Font> createFont(const FontRequest& request) override;
  std::vector<std::u16string> familyNames() override { return families_; }

  // What tests ask of the backend: every request so far and the fonts alive.
  std::vector<FontRequest> requests() const;
  int32_t liveFonts() const;

 private:
  friend class FixedMetricsFont;
  struct Shared {
    mutable std::mutex mutex;
    std::vector<FontRequest> requests;
    int32_t live = 0;
  };

  FixedMetricsRules rules_;
  std::vector<std::u16string> families_;
  std::shared_ptr<Shared> shared_;
};

// The advance the rules give one unit at a pixel height (no bold, natural width).
int32_t fixedAdvance(const FixedMetricsRules& rules, int32_t pixelHeight, char16_t unit);

}  // namespace lm
