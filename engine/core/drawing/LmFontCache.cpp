/*
 * Turns style words into fonts and fills the current-font record with their metrics. selectFont
 * reduces a style to its key, looks for that key in the slots, and on a miss builds a request and
 * fills a slot, or lends the font to the record when the slots are full. The expect methods derive
 * their requests through the same styleFont and requestFor, so what the backend prepares is what a
 * later selection asks for. Slots are found by key alone, not by display settings, so changed
 * settings need resetFontCache and then a selection whose previous key differs.
 */
#include "core/drawing/LmFontCache.h"

#include <algorithm>
#include <bitset>
#include <cmath>

#include "core/drawing/LmAppliedSettings.h"
#include "model/LmStyleWords.h"

namespace lm {

namespace {

constexpr uint64_t kBaseStyle = 0x640000;  // plain text at 100 %
constexpr size_t kMaxFaceName = 31;

bool bitSet(uint64_t style, int n) { return ((style >> n) & 1) != 0; }

// Step 4 gives 300 for plain text and 700 for bold, while step 9 gives 800 for both. Step 1 comes
// to 0 and is replaced by the normal 400.
int32_t weightFor(bool bold, int32_t step) {
  if (step == 0) return bold ? 700 : 400;
  // A weight step sets the weight of plain text; bold text stays at least
  // bold (the step alone would make it as light as plain text).
  int32_t weight = std::min((step - 1) * 100, 1000);
  if (weight == 0) weight = 400;
  return bold ? std::max(weight, 700) : weight;
}

}  // namespace

LmFontDisplay fontDisplayFrom(const LmAppliedSettings& settings, float scale) {
  LmFontDisplay display;
  const std::u16string* faces[4] = {&settings.textFamily, &settings.monoFamily,
                                    &settings.firstLetterFamily, &settings.titleFamily};
  // The first size is in pixels and the other three are percentages of it, which styleSize relies
  // on.
  const float sizes[4] = {settings.fontSize, static_cast<float>(settings.monoSizePercent),
                          static_cast<float>(settings.firstLetterSizePercent),
                          static_cast<float>(settings.titleSizePercent)};
  for (size_t i = 0; i < 4; ++i) {
    LmFontFamilySlot& slot = display.families[i];
    slot.face = faces[i]->empty() ? settings.textFamily : *faces[i];
    slot.size = sizes[i];
    slot.bold = settings.bold;
    slot.italic = false;
    // The weight step and the width setting apply to the text family alone; the others keep weight
    // step 0 and their natural width.
    slot.weight = i == 0 ? settings.fontWeight : 0;
    slot.widthPercent = i == 0 ? settings.fontWidth : 100;
  }
  display.smoothing = settings.clearType;
  display.firstLetterSwitch = settings.firstLetterFlag;
  display.firstLetterShiftPercent = settings.firstLetterShift;
  display.scale = scale;
  // The order is that of the colour slots selectFont reads from the style. Entry 1 only fills the
  // place of hidden text.
  display.textColours = {settings.textColour,  settings.textColour,   settings.linkColour,
                         settings.boldColour,  settings.italicColour, settings.boldItalicColour,
                         settings.codeColour,  settings.firstLetterColour};
  return display;
}

LmFontCache::LmFontCache(std::unique_ptr<FontBackend> backend)
    : backend_(backend ? std::move(backend) : createFreeTypeBackend()) {}

LmFontCache::~LmFontCache() {
  // A font that sits in a slot dies with the cache, so the record must not go on pointing to it.
  // The record given to initFontCache must therefore still exist here. An owned font stays, as the
  // record itself holds it.
  if (record_ != nullptr && !record_->owned) record_->font = nullptr;
}

// The list is built once, even when several threads ask first. Name pointers are taken in a second
// pass because growing the list can move the strings, and a short string's characters move with
// it.
const LmFontList& LmFontCache::getFontList() const {
  std::call_once(fontsListed_, [this] {
    for (std::u16string& family : backend_->familyNames()) {
      LmOneFont font{};
      font.familyText = std::move(family);
      fonts_.push_back(std::move(font));
    }
    // The texts stay where they are once the list is complete.
    for (LmOneFont& font : fonts_)
      font.familyName = font.familyText.empty() ? nullptr : font.familyText.c_str();
  });
  return fonts_;
}

// A null record or null options leaves the earlier value in force. Slots already filled keep the
// sizes and em widths made under the old factor and flag until they are reset.
void LmFontCache::initFontCache(const LmInitParams* options, LmCurrentFont* record,
                                double superscriptFactor) {
  if (record != nullptr) record_ = record;
  if (options != nullptr) cjk_ = options->cjkFormatting != 0;
  superscriptFactor_ = superscriptFactor;
}

void LmFontCache::resetFontCache() {
  if (record_->font != nullptr && !record_->owned) record_->font = nullptr;
  // An empty font is what marks a slot as free; the old key may stay in it. Slots sharing a font
  // each drop their hold, and the last one frees it.
  for (Slot& slot : slots_) slot.font.reset();
}

float LmFontCache::styleSize(uint64_t style, int32_t family, const LmFontDisplay& display) const {
  float size = display.families[0].size * display.scale;
  // Only seven tenths of a requested size change is applied.
  const int32_t percent = static_cast<int32_t>((style >> 16) & 0x1FF);
  if (percent < 100) size = size * static_cast<float>(100 - (100 - percent) * 0.7) / 100;
  else if (percent > 100) size = size * static_cast<float>((percent - 100) * 0.7 + 100) / 100;
  const float familyPercent = display.families[static_cast<size_t>(family)].size;
  if (family != 0 && familyPercent != 100) size = familyPercent / 100 * size;
  // Either bit, or both together, shrinks the text once. Bit 25 then shrinks it further: with a
  // factor of 0.7, 20 pixels become 14 and then 11.62.
  if (bitSet(style, 3) || bitSet(style, 4)) size = static_cast<float>(size * superscriptFactor_);
  if (bitSet(style, 25)) size = static_cast<float>(size * 0.83);
  // The limits come before the first-letter enlargement, so a drop cap may exceed 300 pixels and
  // reach 540.
  size = std::clamp(size, 5.0f, 300.0f);
  if (display.firstLetterSwitch && bitSet(style, 35)) size = static_cast<float>(size * 1.8);
  return size;
}

FontRequest LmFontCache::requestFor(uint64_t style, int32_t family, float size, bool bold,
                                    bool italic, const LmFontDisplay& display) const {
  const LmFontFamilySlot& slot = display.families[static_cast<size_t>(family)];
  FontRequest request;
  request.face = slot.face.substr(0, kMaxFaceName);
  // The fraction is dropped, so sizes 16.2 and 16.9 make equal requests if the rest agrees, and
  // slotWithFont can then share one font between them.
  request.pixelHeight = static_cast<int32_t>(size);
  request.weight = weightFor(bold, slot.weight);
  request.italic = italic;
  request.strikeOut = bitSet(style, 6);
  request.antialiased = display.smoothing;
  return request;
}

void LmFontCache::expectText(const std::vector<StyledText>& runs, const LmFontDisplay& display) {
  // One font a key, with the text of every run in it.
  struct Expected {
    uint64_t key;
    uint64_t style;
    std::vector<std::u16string_view> texts;
  };
  std::vector<Expected> fonts;
  for (const StyledText& run : runs) {
    const uint64_t key = uint64_t{keyHigh(run.style)} << 32 | keyLow(run.style);
    // Searching in order of arrival keeps the fonts in the order their keys first come, which
    // expectPage uses to put the plain and italic fonts first.
    auto known = std::find_if(fonts.begin(), fonts.end(),
                              [&](const Expected& font) { return font.key == key; });
    if (known == fonts.end()) fonts.push_back(Expected{key, run.style, {run.text}});
    else known->texts.push_back(run.text);
  }
  // A font's glyphs are those of its characters: its sample holds each once,
  // in the order they first come, rather than copies of the page's text.
  std::bitset<0x10000> seen;
  for (const Expected& expected : fonts) {
    std::u16string characters;
    // The set is shared by all fonts, so it is cleared for each one. Runs "hello" and "help" in
    // one font give the sample "helop".
    seen.reset();
    for (std::u16string_view text : expected.texts)
      for (char16_t c : text)
        if (!seen[c]) {
          seen[c] = true;
          characters += c;
        }
    const StyleFont font = styleFont(expected.style, display);
    backend_->expect(
        requestFor(expected.style, font.family, font.size, font.bold, font.italic, display),
        characters);
  }
}

void LmFontCache::expectStyles(const std::vector<uint64_t>& styles,
                               const LmFontDisplay& display) {
  std::vector<StyledText> runs;
  for (uint64_t style : styles) runs.push_back(StyledText{style, {}});
  expectText(runs, display);
}

void LmFontCache::expectBaseFonts(const LmFontDisplay& display) {
  expectStyles({kBaseStyle, kBaseStyle | kCharItalic, kBaseStyle | kCharBold}, display);
}

void LmFontCache::expectPage(const std::vector<StyledText>& runs, const LmFontDisplay& display) {
  std::vector<StyledText> page;
  // Each of the two base styles adds one empty run and a copy of every run, and the page's own
  // runs follow: 10 runs make 32 entries. The empty runs get both base fonts prepared even for a
  // page without text.
  page.reserve(3 * runs.size() + 2);
  for (uint64_t style : {kBaseStyle, kBaseStyle | kCharItalic}) {
    page.push_back({style, {}});
    for (const StyledText& run : runs) page.push_back({style, run.text});
  }
  page.insert(page.end(), runs.begin(), runs.end());
  expectText(page, display);
}

LmFontCache::StyleFont LmFontCache::styleFont(uint64_t style, const LmFontDisplay& display) const {
  StyleFont font;
  font.family = static_cast<int32_t>((style >> 26) & 3);
  // Bit 7 selects the monospace family whatever the family bits say.
  if (bitSet(style, 7)) font.family = 1;
  font.size = styleSize(style, font.family, display);
  const LmFontFamilySlot& slot = display.families[static_cast<size_t>(font.family)];
  // Emphasis toggles against the family's own setting: a bold style in a family already set bold
  // comes out plain, so it still stands out.
  font.bold = bitSet(style, 0) != slot.bold;
  font.italic = bitSet(style, 1) != slot.italic;
  return font;
}

std::unique_ptr<Font> LmFontCache::createFont(FontRequest request, int32_t family,
                                              const LmFontDisplay& display) {
  const LmFontFamilySlot& slot = display.families[static_cast<size_t>(family)];
  std::unique_ptr<Font> font = backend_->createFont(request);
  if (font && slot.widthPercent != 100) {
    // The natural width is known only once a font exists, so the first is made to be measured and
    // the second is asked for at the scaled width. An average of 8 at 90 % gives 7.2, rounded to
    // 7. The request is a copy, so the slot still records the unadjusted one.
    const int32_t width = static_cast<int32_t>(font->metrics().averageCharWidth *
                                                   slot.widthPercent / 100.0 + 0.5);
    if (width != request.averageWidth) {
      request.averageWidth = width;
      font = backend_->createFont(request);
    }
  }
  return font;
}

const LmFontCache::Slot* LmFontCache::slotWithFont(const FontRequest& request,
                                                   int32_t widthPercent) const {
  for (const Slot& slot : slots_) {
    // Stopping here is valid because selectFont takes the first free slot and resetFontCache
    // empties them all together, so no used slot follows a free one.
    if (!slot.font) break;  // slots fill from the first
    if (slot.request == request && slot.widthPercent == widthPercent) return &slot;
  }
  return nullptr;
}

void LmFontCache::fillSlot(Slot& slot, const FontRequest& request, int32_t family, float size,
                           const LmFontDisplay& display) {
  const int32_t widthPercent = display.families[static_cast<size_t>(family)].widthPercent;
  if (const Slot* twin = slotWithFont(request, widthPercent)) {
    // Everything below follows from the request and the width alone.
    slot = *twin;
    return;
  }
  slot.font = createFont(request, family, display);
  slot.request = request;
  slot.widthPercent = widthPercent;
  slot.metrics = slot.font->metrics();
  static const char16_t kIdeographicSpace = 0x3000, kSpace = 0x20, kHyphen = 0x2D;
  // With the CJK flag the em is the measured width of an ideographic space, otherwise the whole
  // pixels of the size. The request's height holds that same whole number, so a twin's em width
  // fits too.
  slot.emWidth = cjk_ ? slot.font->extent(&kIdeographicSpace, 1) : static_cast<int32_t>(size);
  slot.spaceWidth = slot.font->extent(&kSpace, 1);
  slot.hyphenWidth = slot.font->extent(&kHyphen, 1);
  slot.italicAngle = slot.metrics.italicAngle;
}

void LmFontCache::selectFont(uint64_t previous, uint64_t style, const LmFontDisplay& display) {
  LmCurrentFont& record = *record_;
  const uint32_t low = keyLow(style), high = keyHigh(style);
  if (keyLow(previous) != low || keyHigh(previous) != high) {
    record.keyLow = low;
    record.keyHigh = high;
    // The names bind to StyleFont's fields in declared order; reordering that struct would
    // silently swap values here.
    const auto [family, size, bold, italic] = styleFont(style, display);
    if (record.owned) {
      record.ownedFont.reset();
      record.font = nullptr;
      record.owned = false;
    }
    Slot* found = nullptr;
    for (Slot& slot : slots_) {
      // A free slot ends the search as well as a match, since no later slot can hold the key; the
      // new font then goes into it.
      if (!slot.font || (slot.keyLow == low && slot.keyHigh == high)) {
        found = &slot;
        break;
      }
    }
    Slot made;
    Slot* source = found;
    if (found == nullptr || !found->font) {
      Slot& target = found != nullptr ? *found : made;
      fillSlot(target, requestFor(style, family, size, bold, italic, display), family, size,
               display);
      // The key is written after fillSlot because a copied twin brings its own key along.
      target.keyLow = low;
      target.keyHigh = high;
      source = &target;
    }
    if (source == &made) {
      // Every slot holds another key: this font lives until the next change.
      record.ownedFont = std::move(made.font);
      record.font = record.ownedFont.get();
      record.owned = true;
    } else {
      record.font = source->font.get();
      record.owned = false;
    }
    // This reads the slot's metrics and widths but not its font, so it works for the temporary
    // slot whose font has just moved to the record.
    fillRecord(*source, style, family, size, italic, display);
  }
  // Colour is set even when the key is unchanged, so styles that share a font can still differ in
  // colour. Three bits give 0 to 7, which fits the eight colours.
  const uint32_t colourSlot = static_cast<uint32_t>((style >> 28) & 7);
  record.hidden = colourSlot == 1;
  record.colour = display.textColours[colourSlot];
}

void LmFontCache::fillRecord(const Slot& slot, uint64_t style, int32_t family, float size,
                             bool italic, const LmFontDisplay& display) {
  LmCurrentFont& record = *record_;
  const FontMetrics& m = slot.metrics;
  record.emWidth = slot.emWidth;
  record.naturalSpaceWidth = slot.spaceWidth;
  record.spaceWidth = slot.spaceWidth;
  if (family == 0)
    record.spaceWidth = std::max(2, static_cast<int32_t>(slot.spaceWidth * display.wordSpacing));
  record.hyphenWidth = slot.hyphenWidth;
  // The base values change only when exactly this style is selected and survive other selections,
  // so it must be selected once before they are read, and again after the display changes.
  if (style == kBaseStyle) {
    record.baseLineHeight = m.height + m.externalLeading;
    record.baseDescent = m.descent + m.externalLeading;
    record.baseEmWidth = record.emWidth;
    record.baseSpaceWidth = record.spaceWidth;
    record.baseHyphenWidth = record.hyphenWidth;
    record.baseCapHeight = m.ascent - m.internalLeading;
    record.baseUnit = 2;
  }
  record.ascent = m.ascent;
  record.descent = m.descent + m.externalLeading;
  record.capHeight = m.ascent - m.internalLeading;

  if (display.firstLetterSwitch && bitSet(style, 35)) {
    // A drop cap is placed by the height of its letters, not of its face.
    int32_t ascent = m.ascent, descent = m.descent, leading = m.internalLeading;
    // A face much taller than the requested size is scaled down to it. For size 90, ascent 120,
    // descent 30 and internal leading 20 the ratio is 0.75, giving 90, 22 and 15 and a cap height
    // of 75. A shift of 10 % is then 11 pixels.
    if (ascent > size + 5) {
      const double ratio = size / ascent;
      descent = static_cast<int32_t>(descent * ratio);
      ascent = static_cast<int32_t>(ascent * ratio);
      leading = static_cast<int32_t>(leading * ratio);
      record.capHeight = ascent - leading;
    }
    record.capHeight = std::max(record.capHeight, descent);
    record.firstLetterShift =
        static_cast<int32_t>((ascent + descent) * display.firstLetterShiftPercent / 100);
  }
  record.italicShift = 0;
  if (slot.italicAngle != 0) {
    // The angle is in tenths of a degree, negative for a slant to the right, and the shift is the
    // cap height times its tangent. A cap height of 70 at -120 gives 14; a slant to the left is
    // held at 0.
    const double shift = -record.capHeight / (1 / std::tan(slot.italicAngle * 3.14 / 1800));
    record.italicShift = std::max(0, static_cast<int32_t>(shift));
  }
  // An italic style adds a seventh of the cap height, even when the font reports no angle: 70 adds
  // 10, making 24 in the case above.
  if (italic) record.italicShift = static_cast<int32_t>(record.italicShift + record.capHeight / 7.0);
}

}  // namespace lm
