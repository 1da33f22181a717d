// LmFontCache: turns a character style word into the font it is drawn in,
// keeps up to 64 fonts for one set of display settings, and writes the
// current-font record that the canvas draws with and the layout measures by.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "lumcore/lumcore.h"
#include "model/LmStyleWords.h"
#include "platform/fonts/LmFontBackend.h"

namespace lm {

struct LmAppliedSettings;

// The font in force and the metrics the layout reads. Written only by the
// font cache.
struct LmCurrentFont {
  bool owned = false;            // the font is in no slot; freed at the next change
  Font* font = nullptr;
  uint32_t keyLow = 0;
  uint32_t keyHigh = 0;
  int32_t italicShift = 0;
  int32_t baseHyphenWidth = 0;
  int32_t baseSpaceWidth = 0;
  int32_t baseEmWidth = 0;
  int32_t emWidth = 0;
  int32_t spaceWidth = 0;
  int32_t naturalSpaceWidth = 0;
  int32_t hyphenWidth = 0;
  int32_t baseLineHeight = 0;
  int32_t descent = 0;
  int32_t ascent = 0;
  int32_t capHeight = 0;
  int32_t firstLetterShift = 0;
  int32_t baseDescent = 0;
  int32_t baseCapHeight = 0;
  int32_t baseUnit = 0;
  LmColorRef colour = 0;
  bool hidden = false;
  std::shared_ptr<Font> ownedFont;  // holds the font while owned
};

// One family slot of the display values: text (size in pixels), monospace,
// first letter and titles (sizes in percent of the text size).
struct LmFontFamilySlot {
  std::u16string face;
  float size = 100.0f;
  bool bold = false;
  bool italic = false;
  int32_t weight = 0;         // weight step 0..10; 0 leaves bold to the style
  int32_t widthPercent = 100;
};

// What the cache reads of the engine's display settings.
struct LmFontDisplay {
  std::array<LmFontFamilySlot, 4> families;
  bool smoothing = true;
  bool firstLetterSwitch = false;
  int32_t firstLetterShiftPercent = 0;
  float scale = 1.0f;
  double wordSpacing = 1.0;
  std::array<LmColorRef, 8> textColours{};  // by colour slot; slot 1 is hidden text
};

// The display values for the settings in force at the given scale.
LmFontDisplay fontDisplayFrom(const LmAppliedSettings& settings, float scale);

class LmFontCache {
 public:
  static constexpr int32_t kSlotCount = 64;
  // Style-word halves that no masked key equals: passing them as the
  // previous style forces a selection.
  static constexpr uint64_t kForceSelection = 0x000000FFFFFFFFFFull;

  // Without a backend the FreeType one is used.
  explicit LmFontCache(std::unique_ptr<FontBackend> backend = nullptr);
  ~LmFontCache();
  LmFontCache(const LmFontCache&) = delete;
  LmFontCache& operator=(const LmFontCache&) = delete;

  void initFontCache(const LmInitParams* options, LmCurrentFont* record,
                     double superscriptFactor);
  void setCjkFlag(bool cjk) { cjk_ = cjk; }
  bool cjkFlag() const { return cjk_; }

  // Text the layout will soon show, in one style.
  struct StyledText {
    uint64_t style = 0;
    std::u16string_view text;
  };
  // Lets the backend prepare the fonts of the styles (each font once), and
  // the glyphs of their text, on a thread of its own, before the layout
  // asks for them. A font's sample is the characters of its runs' text, each
  // once, in the order they first come.
  void expectText(const std::vector<StyledText>& runs, const LmFontDisplay& display);
  void expectStyles(const std::vector<uint64_t>& styles, const LmFontDisplay& display);
  // The plain, italic and bold text fonts of the display: every page asks
  // for the plain one, and text is emphasised in the others.
  void expectBaseFonts(const LmFontDisplay& display);
  // The fonts of a page about to be shown: the plain and italic text fonts
  // first, with all the page's text, then those of its runs.
  void expectPage(const std::vector<StyledText>& runs, const LmFontDisplay& display);
  // Makes the font of `style` current; cheap when `previous` has the same key.
  void selectFont(uint64_t previous, uint64_t style, const LmFontDisplay& display);
  // Frees every slot's font. The current record forgets a cached font too,
  // so nothing can draw with a freed one before the next selection.
  void resetFontCache();

  // Made on first request: only a host's font choice needs it.
  const LmFontList& getFontList() const;
  LmCurrentFont* currentFont() const { return record_; }
  FontBackend& backend() { return *backend_; }

  static uint32_t keyLow(uint64_t style) { return static_cast<uint32_t>(style & kCharFontBits); }
  static uint32_t keyHigh(uint64_t style) {
    return static_cast<uint32_t>((style & kCharFontBits) >> 32);
  }

 private:
  // Styles whose sizes come to the same pixels share one font: its slots
  // hold it together, each under its own key.
  struct Slot {
    std::shared_ptr<Font> font;
    FontRequest request;       // as first asked, before any width adjustment
    int32_t widthPercent = 100;  // of the family, which adjusts the width
    uint32_t keyLow = 0;
    uint32_t keyHigh = 0;
    FontMetrics metrics;
    int32_t spaceWidth = 0;
    int32_t hyphenWidth = 0;
    int32_t emWidth = 0;
    int32_t italicAngle = 0;
  };

  // The family slot, size and slant a style is drawn in.
  struct StyleFont {
    int32_t family = 0;
    float size = 0;
    bool bold = false;
    bool italic = false;
  };
  StyleFont styleFont(uint64_t style, const LmFontDisplay& display) const;
  // The size in pixels the style asks for (step 4 to 7 of a selection).
  float styleSize(uint64_t style, int32_t family, const LmFontDisplay& display) const;
  FontRequest requestFor(uint64_t style, int32_t family, float size, bool bold, bool italic,
                         const LmFontDisplay& display) const;
  std::unique_ptr<Font> createFont(FontRequest request, int32_t family,
                                   const LmFontDisplay& display);
  // A slot that holds the font of the request at that width already, or null.
  const Slot* slotWithFont(const FontRequest& request, int32_t widthPercent) const;
  void fillSlot(Slot& slot, const FontRequest& request, int32_t family, float size,
                const LmFontDisplay& display);
  void fillRecord(const Slot& slot, uint64_t style, int32_t family, float size, bool italic,
                  const LmFontDisplay& display);

  std::unique_ptr<FontBackend> backend_;
  std::array<Slot, kSlotCount> slots_;
  LmCurrentFont fallbackRecord_;
  LmCurrentFont* record_ = &fallbackRecord_;
  double superscriptFactor_ = 0.7;
  bool cjk_ = false;
  mutable std::once_flag fontsListed_;
  mutable LmFontList fonts_;
};

}  // namespace lm
