/*
 * Provides fonts whose widths come from percentages of the pixel height instead of glyph outlines,
 * and draws characters as plain filled boxes. Measuring and drawing take their advances from the
 * same calculation, so boxes land where the measured widths put them. The backend logs each
 * request before building its font, and fonts count themselves in and out of a tally. Log and
 * tally sit in one mutex-guarded block that fonts co-own, so a font may outlive its backend.
 */
#include "platform/fonts/LmFixedMetricsBackend.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace lm {

namespace {

bool isWide(char16_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF01 && c <= 0xFF60);
}

bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// Integer division rounds towards zero: height 15 at 50 percent gives 750 / 100 = 7. A low
// surrogate gets 0 because the high surrogate before it already carries the pair's width.
int32_t fixedAdvance(const FixedMetricsRules& rules, int32_t pixelHeight, char16_t unit) {
  int32_t percent = rules.advancePercent;
  if (unit == 0x20 || unit == 0xA0) percent = rules.spacePercent;
  else if (unit == u'-') percent = rules.hyphenPercent;
  else if (isWide(unit)) percent = rules.widePercent;
  else if (isLowSurrogate(unit)) percent = 0;
  return pixelHeight * percent / 100;
}

class FixedMetricsFont : public Font {
 public:
  FixedMetricsFont(const FixedMetricsRules& rules, const FontRequest& request,
                   std::shared_ptr<FixedMetricsBackend::Shared> shared)
      : rules_(rules), request_(request), shared_(std::move(shared)) {
    const int32_t h = request.pixelHeight > 0 ? request.pixelHeight : 1;
    // Must be set before the advanceOf call below, which reads the height from request_.
    request_.pixelHeight = h;
    metrics_.ascent = h * rules.ascentPercent / 100;
    // Taken as the remainder, so ascent and descent add up to the height despite rounding: 13 at
    // 80 percent splits into 10 and 3.
    metrics_.descent = h - metrics_.ascent;
    metrics_.height = h;
    metrics_.averageCharWidth = advanceOf(u'x');
    metrics_.italicAngle = request.italic ? rules.italicAngle : 0;
    metrics_.strikeoutPosition = metrics_.ascent / 3;
    metrics_.strikeoutSize = 1;
    std::lock_guard<std::mutex> lock(shared_->mutex);
    ++shared_->live;
  }

  ~FixedMetricsFont() override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    --shared_->live;
  }

  const FontMetrics& metrics() const override { return metrics_; }

  void measure(const char16_t* text, int32_t count, int32_t* widths) override {
    for (int32_t i = 0; i < count; ++i) widths[i] = advanceOf(text[i]);
  }

  void drawPart(GlyphTarget& target, int32_t x, int32_t baselineY, const char16_t* text,
                int32_t count, int32_t from, int32_t to, uint32_t colour) override {
    int32_t pen = x;
    int32_t left = INT32_MAX, right = INT32_MIN;  // what was drawn, for the strike line
    forEachDirectionStretch(text, count, [&](int32_t start, int32_t end, bool rtl) {
      for (int32_t k = start; k < end; ++k) {
        // For a stretch from 2 to 5, k = 2, 3, 4 visits units 4, 3, 2.
        const int32_t i = rtl ? start + end - 1 - k : k;  // shown right to left
        const int32_t advance = advanceOf(text[i]);
        if (i >= from && i < to) {
          // A box one pixel narrower than the advance, from the ascent line
          // down to the baseline; spaces draw nothing.
          if (advance > 1 && text[i] != 0x20 && text[i] != 0xA0)
            target.fill(pen, baselineY - metrics_.ascent, pen + advance - 1, baselineY, colour);
          left = std::min(left, pen);
          right = std::max(right, pen + advance);
        }
        // Units outside from..to still move the pen, so a part lands where it would in the whole
        // text.
        pen += advance;
      }
    });
    // If nothing fell in the range, right is still below left and no line is drawn.
    if (request_.strikeOut && right > left) {
      const int32_t top = baselineY - metrics_.strikeoutPosition;
      target.fill(left, top, right, top + metrics_.strikeoutSize, colour);
    }
  }

  std::u16string familyName() const override { return request_.face; }

 private:
  int32_t advanceOf(char16_t unit) const {
    int32_t advance = fixedAdvance(rules_, request_.pixelHeight, unit);
    // Leaves early so that boldExtra cannot give a low surrogate a width.
    if (advance == 0) return 0;
    if (request_.averageWidth > 0) {
      const int32_t natural = fixedAdvance(rules_, request_.pixelHeight, u'x');
      // Scales so that x gets the requested average: natural 7, requested 14 turns an advance of 5
      // into 10. A tiny height can round natural to 0, hence the check before dividing.
      if (natural > 0) advance = advance * request_.averageWidth / natural;
    }
    if (request_.weight >= 600) advance += rules_.boldExtra;
    return advance;
  }

  FixedMetricsRules rules_;
  FontRequest request_;
  FontMetrics metrics_;
  std::shared_ptr<FixedMetricsBackend::Shared> shared_;
};

FixedMetricsBackend::FixedMetricsBackend(FixedMetricsRules rules,
                                         std::vector<std::u16string> families)
    : rules_(rules), families_(std::move(families)), shared_(std::make_shared<Shared>()) {}

std::unique_ptr<Font> FixedMetricsBackend::createFont(const FontRequest& request) {
  {
    // The inner block releases the mutex before the font's constructor locks it again; holding it
    // would deadlock.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->requests.push_back(request);
  }
  return std::make_unique<FixedMetricsFont>(rules_, request, shared_);
}

std::vector<FontRequest> FixedMetricsBackend::requests() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  // The copy is made while the lock is held.
  return shared_->requests;
}

int32_t FixedMetricsBackend::liveFonts() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->live;
}

}  // namespace lm
