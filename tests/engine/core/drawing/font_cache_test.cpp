#include <memory>

#include <gtest/gtest.h>

#include "core/drawing/LmAppliedSettings.h"
#include "core/drawing/LmFontCache.h"
#include "platform/fonts/LmFixedMetricsBackend.h"

namespace {

using lm::LmFontCache;
using lm::LmFontDisplay;

constexpr uint64_t kBase = 0x640000;           // plain text at 100 %
constexpr uint64_t kBold = 1, kItalic = 2, kUnderline = 1 << 5, kStrike = 1 << 6;
constexpr uint64_t kTable = 1ull << 25, kFirstLetter = 1ull << 35;
uint64_t sized(int percent) { return static_cast<uint64_t>(percent) << 16; }
uint64_t colourSlot(int slot) { return static_cast<uint64_t>(slot) << 28; }
uint64_t family(int f) { return static_cast<uint64_t>(f) << 26; }

class FontCacheTest : public ::testing::Test {
 protected:
  explicit FontCacheTest(lm::FixedMetricsRules rules = lm::FixedMetricsRules()) {
    auto fake = std::make_unique<lm::FixedMetricsBackend>(rules);
    backend = fake.get();
    cache = std::make_unique<LmFontCache>(std::move(fake));
    cache->initFontCache(nullptr, &record, 0.7);
    for (size_t i = 0; i < 4; ++i) display.families[i].face = u"Fixed Sans";
    display.families[0].size = 20;
    for (size_t i = 0; i < 8; ++i) display.textColours[i] = 0x100 * static_cast<uint32_t>(i) + 1;
  }

  void select(uint64_t style) {
    cache->selectFont(last, style, display);
    last = style;
  }
  void force(uint64_t style) {
    last = LmFontCache::kForceSelection;
    select(style);
  }
  lm::FontRequest lastRequest() const { return backend->requests().back(); }
  size_t created() const { return backend->requests().size(); }

  lm::FixedMetricsBackend* backend = nullptr;
  std::unique_ptr<LmFontCache> cache;
  lm::LmCurrentFont record;
  LmFontDisplay display;
  uint64_t last = LmFontCache::kForceSelection;
};

TEST_F(FontCacheTest, UnderlineAndColourShareAFontButChangeColourAndHidden) {
  force(kBase);
  lm::Font* font = record.font;
  const size_t count = created();
  select(kBase | kUnderline | colourSlot(2));
  EXPECT_EQ(record.font, font);
  EXPECT_EQ(created(), count);
  EXPECT_EQ(record.colour, 0x201u);
  EXPECT_FALSE(record.hidden);
  select(kBase | colourSlot(1));
  EXPECT_TRUE(record.hidden);
  force(kBase | colourSlot(3));  // a forced selection finds the slot again
  EXPECT_EQ(record.font, font);
  EXPECT_EQ(created(), count);
  EXPECT_FALSE(record.hidden);
  EXPECT_EQ(record.colour, 0x301u);
}

TEST_F(FontCacheTest, SizeFollowsPercentFamilyScriptTableAndFirstLetter) {
  struct Case {
    uint64_t style;
    float base;
    float scale;
    bool firstLetterSwitch;
    int expected;
  };
  const Case cases[] = {
      {sized(100), 20, 1, false, 20},
      {sized(50), 20, 1, false, 13},          // 20 x (100 - 35) / 100
      {sized(200), 20, 1, false, 34},         // 20 x 170 / 100
      {sized(100), 20, 1.5f, false, 30},
      {sized(100) | 8, 20, 1, false, 14},     // superscript x 0.7
      {sized(100) | kTable, 20, 1, false, 16},  // table text x 0.83
      {sized(100), 400, 1, false, 300},       // held at 300
      {sized(100) | kFirstLetter, 400, 1, true, 540},
      {sized(100) | kFirstLetter, 20, 1, false, 20},  // switch off
      {sized(10), 10, 1, false, 5},           // held at 5
      {sized(100) | family(3), 20, 1, false, 30},  // titles at 150 %
      {sized(100) | 0x80, 20, 1, false, 10},  // monospace at 50 %
  };
  display.families[3].size = 150;
  display.families[1].size = 50;
  for (const Case& c : cases) {
    display.families[0].size = c.base;
    display.scale = c.scale;
    display.firstLetterSwitch = c.firstLetterSwitch;
    cache->resetFontCache();
    force(c.style);
    EXPECT_EQ(lastRequest().pixelHeight, c.expected) << std::hex << c.style;
  }
}

TEST_F(FontCacheTest, BoldSwitchInvertsBoldAndWeightStepKeepsBoldBold) {
  struct Case {
    bool boldSwitch;
    int step;
    uint64_t style;
    int weight;
  };
  const Case cases[] = {
      {false, 0, kBase, 400}, {false, 0, kBase | kBold, 700},
      {true, 0, kBase, 700},  {true, 0, kBase | kBold, 400},
      {false, 1, kBase, 400},  // step 1 is weight 0, taken as normal
      {false, 4, kBase, 300}, {false, 4, kBase | kBold, 700},
      {false, 10, kBase, 900}, {false, 10, kBase | kBold, 900},
  };
  for (const Case& c : cases) {
    for (auto& slot : display.families) slot.bold = c.boldSwitch;
    display.families[0].weight = c.step;
    cache->resetFontCache();
    force(c.style);
    EXPECT_EQ(lastRequest().weight, c.weight) << c.boldSwitch << " " << c.step << " " << c.style;
  }
}

TEST_F(FontCacheTest, ItalicAndStrikeOutReachTheFont) {
  force(kBase | kItalic | kStrike);
  EXPECT_TRUE(lastRequest().italic);
  EXPECT_TRUE(lastRequest().strikeOut);
  // Fake italic angle -12 degrees, cap height 16: 16 tan 12 = 3.4, then
  // 16 / 7 more for the italic style.
  EXPECT_EQ(record.italicShift, 5);
  force(kBase);
  EXPECT_EQ(record.italicShift, 0);
  EXPECT_FALSE(lastRequest().strikeOut);
}

// Sizes 101 + 8 i % come to 20 + i pixels: with the four slants and weights,
// 64 keys of 64 fonts.
uint64_t distinctFont(int i) {
  const uint64_t slants[4] = {0, kBold, kItalic, kBold | kItalic};
  return sized(101 + 8 * (i % 16)) | slants[i / 16];
}

TEST_F(FontCacheTest, SixtyFifthFontIsOwnedAndFreedAtTheNextChange) {
  for (int i = 0; i < 64; ++i) select(distinctFont(i));
  EXPECT_EQ(backend->liveFonts(), 64);
  EXPECT_FALSE(record.owned);
  select(sized(200) | kStrike);
  EXPECT_TRUE(record.owned);
  EXPECT_EQ(backend->liveFonts(), 65);
  EXPECT_EQ(lastRequest().pixelHeight, 34);
  select(sized(210) | kStrike);  // another uncached font replaces it
  EXPECT_TRUE(record.owned);
  EXPECT_EQ(backend->liveFonts(), 65);
  select(distinctFont(0));  // a cached one: the owned font goes
  EXPECT_FALSE(record.owned);
  EXPECT_EQ(backend->liveFonts(), 64);
  cache->resetFontCache();
  EXPECT_EQ(backend->liveFonts(), 0);
  EXPECT_EQ(record.font, nullptr);
}

TEST_F(FontCacheTest, SizesComingToTheSamePixelsShareOneFont) {
  force(sized(100));
  lm::Font* font = record.font;
  const size_t count = created();
  for (int percent : {101, 107}) {  // 20.14 and 20.98 pixels
    select(sized(percent));
    EXPECT_EQ(record.font, font) << percent;
    EXPECT_EQ(record.emWidth, 20) << percent;
  }
  EXPECT_EQ(created(), count);
  select(sized(108));  // 21.12 pixels
  EXPECT_NE(record.font, font);
  EXPECT_EQ(created(), count + 1);

  // A key beyond the slots shares a slot's font, which outlives the change.
  for (int i = 0; i < 64; ++i) select(distinctFont(i) | kStrike);
  const size_t full = created();
  select(sized(102));
  EXPECT_TRUE(record.owned);
  EXPECT_EQ(record.font, font);
  EXPECT_EQ(created(), full);
  select(distinctFont(1) | kStrike);
  EXPECT_FALSE(record.owned);
  select(sized(100));
  EXPECT_EQ(record.font, font);
}

TEST_F(FontCacheTest, BaseMetricsRefreshOnlyForTheBaseStyle) {
  force(kBase);
  EXPECT_EQ(record.baseLineHeight, 20);
  EXPECT_EQ(record.baseDescent, 4);
  EXPECT_EQ(record.baseCapHeight, 16);
  EXPECT_EQ(record.baseSpaceWidth, 5);
  EXPECT_EQ(record.baseHyphenWidth, 4);
  EXPECT_EQ(record.baseEmWidth, 20);
  EXPECT_EQ(record.baseUnit, 2);
  select(sized(200));
  EXPECT_EQ(record.ascent, 27);  // 34 x 80 %
  EXPECT_EQ(record.baseLineHeight, 20);
  EXPECT_EQ(record.baseCapHeight, 16);
  display.families[0].size = 30;
  cache->resetFontCache();
  force(kBase);
  EXPECT_EQ(record.baseLineHeight, 30);
}

TEST_F(FontCacheTest, EmWidthIsTheIdeographicSpaceInCjkMode) {
  display.families[0].size = 21.7f;
  force(kBase);
  EXPECT_EQ(record.emWidth, 21);  // the truncated size
  cache->setCjkFlag(true);
  cache->resetFontCache();
  force(kBase | kBold);
  EXPECT_EQ(record.emWidth, 22);  // U+3000 is 100 % wide, plus a bold pixel
}

TEST_F(FontCacheTest, WordSpacingAndWidthPercent) {
  display.wordSpacing = 0.3;
  display.families[0].widthPercent = 150;
  force(kBase);
  ASSERT_EQ(backend->requests().size(), 2u);  // made, measured, made again wider
  EXPECT_EQ(lastRequest().averageWidth, 15);  // 10 x 150 %
  EXPECT_EQ(record.naturalSpaceWidth, 7);     // 5 x 15 / 10
  EXPECT_EQ(record.spaceWidth, 2);            // 7 x 0.3, raised to 2
  lm::Font* text = record.font;
  force(kBase | family(3));
  EXPECT_EQ(record.spaceWidth, record.naturalSpaceWidth);  // word spacing is for the text family
  // The same face and size in a family of its natural width is a font of its own.
  EXPECT_NE(record.font, text);
  EXPECT_EQ(record.naturalSpaceWidth, 5);
}

class FirstLetterTest : public FontCacheTest {
 protected:
  static lm::FixedMetricsRules tallFace() {
    lm::FixedMetricsRules rules;
    rules.ascentPercent = 150;  // ascent well above the em, as decorative faces have
    return rules;
  }
  FirstLetterTest() : FontCacheTest(tallFace()) {}
};

TEST_F(FirstLetterTest, DropCapMetricsAreScaledToItsSize) {
  display.firstLetterSwitch = true;
  display.firstLetterShiftPercent = 10;
  force(kBase | kFirstLetter);  // 36 pixels: ascent 54, descent -18
  EXPECT_EQ(lastRequest().pixelHeight, 36);
  // ratio 36/54: ascent 36, descent -12, cap height max(36, -12); shift (36 - 12) / 10
  EXPECT_EQ(record.capHeight, 36);
  EXPECT_EQ(record.firstLetterShift, 2);
  EXPECT_EQ(record.ascent, 54);  // the record keeps the face's own figures
}

TEST_F(FontCacheTest, FontListComesFromTheBackend) {
  const LmFontList& fonts = cache->getFontList();
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_EQ(std::u16string(fonts[0].familyName), u"Fixed Sans");
  EXPECT_EQ(fonts[1].familyName, fonts[1].familyText.c_str());
}

TEST(FontDisplay, TakesTheAppliedSettings) {
  lm::LmAppliedSettings settings;
  settings.textFamily = u"DejaVu Serif";
  settings.monoFamily = u"DejaVu Sans Mono";
  settings.fontSize = 18;
  settings.bold = true;
  settings.fontWeight = 6;
  settings.monoSizePercent = 90;
  settings.linkColour = 0x0000FF;
  const LmFontDisplay display = lm::fontDisplayFrom(settings, 2.0f);
  EXPECT_EQ(display.families[0].face, u"DejaVu Serif");
  EXPECT_EQ(display.families[1].face, u"DejaVu Sans Mono");
  EXPECT_EQ(display.families[2].face, u"DejaVu Serif");  // empty: the text family
  EXPECT_EQ(display.families[0].size, 18);
  EXPECT_EQ(display.families[1].size, 90);
  EXPECT_TRUE(display.families[3].bold);
  EXPECT_EQ(display.families[0].weight, 6);
  EXPECT_EQ(display.families[1].weight, 0);
  EXPECT_EQ(display.scale, 2.0f);
  EXPECT_EQ(display.textColours[2], 0x0000FFu);
}

}  // namespace

namespace {

// Records the fonts it is told to expect.
class ExpectingBackend : public lm::FixedMetricsBackend {
 public:
  void expect(const lm::FontRequest& request, std::u16string_view sample) override {
    expected.push_back(request);
    samples.emplace_back(sample);
  }
  std::vector<lm::FontRequest> expected;
  std::vector<std::u16string> samples;
};

bool sameRequest(const lm::FontRequest& a, const lm::FontRequest& b) {
  return a.face == b.face && a.pixelHeight == b.pixelHeight && a.weight == b.weight &&
         a.italic == b.italic && a.strikeOut == b.strikeOut && a.antialiased == b.antialiased;
}

// A cache whose backend records what it is told to expect.
class FontCacheExpect : public ::testing::Test {
 protected:
  FontCacheExpect() {
    auto owned = std::make_unique<ExpectingBackend>();
    backend = owned.get();
    cache = std::make_unique<LmFontCache>(std::move(owned));
    cache->initFontCache(nullptr, &record, 0.7);
    for (size_t i = 0; i < 4; ++i) display.families[i].face = u"Fixed Sans";
    display.families[0].size = 20;
  }

  ExpectingBackend* backend = nullptr;
  std::unique_ptr<LmFontCache> cache;
  lm::LmCurrentFont record;
  LmFontDisplay display;
};

// The fonts expected for styles are those their selection then makes, each
// font once however many styles share it.
TEST_F(FontCacheExpect, ExpectsTheFontsTheStylesAreThenMadeIn) {
  display.families[3].size = 130;
  display.families[3].bold = true;
  const std::vector<uint64_t> styles = {
      kBase,          kBase | kUnderline,  kBase | kBold | colourSlot(3), sized(143),
      family(3) | sized(100), kBase | kItalic | kStrike, sized(80) | 0x80, sized(143) | kItalic};
  cache->expectStyles(styles, display);
  uint64_t last = LmFontCache::kForceSelection;
  for (uint64_t style : styles) {
    cache->selectFont(last, style, display);
    last = style;
  }
  const std::vector<lm::FontRequest> made = backend->requests();
  ASSERT_EQ(backend->expected.size(), made.size());
  for (size_t i = 0; i < made.size(); ++i)
    EXPECT_TRUE(sameRequest(backend->expected[i], made[i])) << i;
}

// Text expected in styles of one font goes to the backend as one sample:
// its characters, each once, in the order they first come; each font is
// expected once.
TEST_F(FontCacheExpect, TextOfRunsInOneFontIsOneSample) {
  // Underline and colour do not change the font; italic does.
  cache->expectText({{kBase, u"Title"},
                     {kBase | kItalic, u"epigraph"},
                     {kBase | kUnderline, u" and "},
                     {kBase | colourSlot(3), u"text"},
                     {kBase | kItalic, u" more"}},
                    display);
  ASSERT_EQ(backend->expected.size(), 2u);
  EXPECT_FALSE(backend->expected[0].italic);
  EXPECT_EQ(backend->samples[0], u"Title andx");
  EXPECT_TRUE(backend->expected[1].italic);
  EXPECT_EQ(backend->samples[1], u"epigrah mo");
  // Styles alone bring no sample.
  cache->expectStyles({kBase}, display);
  EXPECT_EQ(backend->samples.back(), u"");
}

// A page's fonts: the plain and italic text fonts first, whatever the
// page's styles, with all its text; then the fonts of its runs.
TEST_F(FontCacheExpect, APageExpectsTheTextFontsFirstWithAllItsText) {
  cache->expectPage({{sized(150), u"Title"}, {sized(120) | kBold, u"Part one"}}, display);
  ASSERT_EQ(backend->expected.size(), 4u);
  EXPECT_EQ(backend->expected[0].pixelHeight, 20);
  EXPECT_FALSE(backend->expected[0].italic);
  EXPECT_EQ(backend->expected[1].pixelHeight, 20);
  EXPECT_TRUE(backend->expected[1].italic);
  EXPECT_EQ(backend->samples[0], u"TitlePar on");
  EXPECT_EQ(backend->samples[1], u"TitlePar on");
  EXPECT_GT(backend->expected[2].pixelHeight, 20);
  EXPECT_EQ(backend->samples[2], u"Title");
  EXPECT_EQ(backend->expected[3].weight, 700);
  EXPECT_EQ(backend->samples[3], u"Part one");
}

}  // namespace
