#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include "platform/fonts/LmFixedMetricsBackend.h"
#include "platform/fonts/LmFontBackend.h"
#include "platform/fonts/LmFontMatcher.h"

namespace {

using lm::Font;
using lm::FontRequest;

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kWenQuanYi = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// FreeType opened directly on a font file, as the oracle for our figures.
class FreeTypeOracle {
 public:
  FreeTypeOracle(const char* file, int pixels) {
    FT_Init_FreeType(&library_);
    if (FT_New_Face(library_, file, 0, &face_) == 0) FT_Set_Pixel_Sizes(face_, 0, pixels);
    else face_ = nullptr;
  }
  ~FreeTypeOracle() {
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  bool ok() const { return face_ != nullptr; }
  int ascent() const { return static_cast<int>(face_->size->metrics.ascender >> 6); }
  int descent() const { return static_cast<int>(-face_->size->metrics.descender >> 6); }
  int advance(char32_t c) const {
    FT_Load_Char(face_, c, FT_LOAD_DEFAULT);
    return static_cast<int>((face_->glyph->advance.x + 32) >> 6);
  }
  bool has(char32_t c) const { return FT_Get_Char_Index(face_, c) != 0; }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// A white page for drawing tests.
struct WhitePage {
  int width, height;
  std::vector<uint8_t> bytes;
  lm::GlyphTarget target;

  WhitePage(int w, int h) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 4, 0xFF) {
    target = lm::GlyphTarget{bytes.data(), w, h, w * 4};
  }
  const uint8_t* at(int x, int y) const { return bytes.data() + (static_cast<size_t>(y) * width + x) * 4; }
  bool inked(int x, int y) const { return at(x, y)[0] < 128; }
  int inkedIn(int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
      for (int x = std::max(left, 0); x < std::min(right, width); ++x) n += inked(x, y);
    return n;
  }
  int ink() const { return inkedIn(0, 0, width, height); }
};

FontRequest request(const std::u16string& face, int pixels, int weight = 400, bool italic = false) {
  FontRequest r;
  r.face = face;
  r.pixelHeight = pixels;
  r.weight = weight;
  r.italic = italic;
  return r;
}

std::vector<int32_t> widthsOf(Font& font, const std::u16string& text) {
  std::vector<int32_t> widths(text.size());
  font.measure(text.data(), static_cast<int32_t>(text.size()), widths.data());
  return widths;
}

class FreeTypeBackendTest : public ::testing::Test {
 protected:
  std::unique_ptr<lm::FontBackend> backend = lm::createFreeTypeBackend();
};

TEST_F(FreeTypeBackendTest, DejaVuMetricsAndAdvancesEqualFreeTypesOwn) {
  const std::u16string text = u"Hello, World! fi AV \u00C4\u0416\u03A9 0123";
  for (int pixels : {8, 11, 16, 23, 40, 97}) {
    FreeTypeOracle oracle(kDejaVuSans, pixels);
    ASSERT_TRUE(oracle.ok());
    auto font = backend->createFont(request(u"DejaVu Sans", pixels));
    EXPECT_EQ(font->familyName(), u"DejaVu Sans");
    const lm::FontMetrics& m = font->metrics();
    EXPECT_EQ(m.ascent, oracle.ascent()) << pixels;
    EXPECT_EQ(m.descent, oracle.descent()) << pixels;
    EXPECT_EQ(m.height, m.ascent + m.descent);
    EXPECT_EQ(m.internalLeading, m.height - pixels) << pixels;
    EXPECT_GT(m.averageCharWidth, 0);
    const std::vector<int32_t> widths = widthsOf(*font, text);
    int32_t sum = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      EXPECT_EQ(widths[i], oracle.advance(text[i])) << pixels << " unit " << i;
      sum += widths[i];
    }
    EXPECT_EQ(font->extent(text.data(), static_cast<int32_t>(text.size())), sum);
  }
}

// The mappings of a file in this process, as /proc lists them.
int mappingsOf(const std::string& file) {
  std::ifstream maps("/proc/self/maps");
  int n = 0;
  for (std::string line; std::getline(maps, line);)
    n += line.size() > file.size() &&
         line.compare(line.size() - file.size(), file.size(), file) == 0;
  return n;
}

// Each size of a face is a face of its own; the file under them is mapped
// once while any is alive, and no longer when none is. One of them was
// opened ahead on the matching thread and handed over with its mapping.
TEST_F(FreeTypeBackendTest, FacesOfOneFileShareOneMapping) {
  ASSERT_EQ(mappingsOf(kDejaVuSans), 0);
  backend->expect(request(u"DejaVu Sans", 44), u"");
  // The matching thread takes queries in turn: once this one is answered,
  // the face above is open.
  std::promise<void> answered;
  lm::matchFacesAhead({lm::FaceQuery{u"DejaVu Serif", 20, 400, false}},
                      [&](const lm::FaceLocation&) { answered.set_value(); });
  ASSERT_EQ(answered.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  {
    std::vector<std::unique_ptr<Font>> fonts;
    for (int pixels : {44, 12, 20, 31})
      fonts.push_back(backend->createFont(request(u"DejaVu Sans", pixels)));
    for (const auto& font : fonts) {
      ASSERT_EQ(font->familyName(), u"DejaVu Sans");
      EXPECT_GT(font->extent(u"Mapped", 6), 0);
    }
    EXPECT_EQ(mappingsOf(kDejaVuSans), 1);
  }
  EXPECT_EQ(mappingsOf(kDejaVuSans), 0);
}

TEST_F(FreeTypeBackendTest, MonospaceFamilyHasEqualAdvances) {
  auto font = backend->createFont(request(u"DejaVu Sans Mono", 17));
  EXPECT_EQ(font->familyName(), u"DejaVu Sans Mono");
  const std::vector<int32_t> widths = widthsOf(*font, u"iiWW..mm");
  for (int32_t w : widths) EXPECT_EQ(w, widths[0]);
}

TEST_F(FreeTypeBackendTest, MissingFaceIsSubstituted) {
  auto font = backend->createFont(request(u"Tahoma", 16));
  EXPECT_FALSE(font->familyName().empty());
  EXPECT_GT(font->extent(u"Tahoma", 6), 0);
  EXPECT_GT(font->metrics().ascent, 0);
}

TEST_F(FreeTypeBackendTest, FallbackMeasuresAndDrawsCharactersTheFaceLacks) {
  // The icon font has none of these; the fallback face measures and draws them.
  struct Case {
    std::u16string face;
    char16_t character;
    const char* drawnBy;
  };
  const Case cases[] = {
      {u"Material Icons", u'\u0416', kDejaVuSans},  // Cyrillic
      {u"Material Icons", u'\u03A9', kDejaVuSans},  // Greek
      {u"Material Icons", u'\u05E9', kDejaVuSans},  // Hebrew
      {u"DejaVu Serif", u'\u05E9', kDejaVuSans},
      {u"Material Icons", u'\u4E2D', kWenQuanYi},   // CJK
      {u"DejaVu Sans", u'\u4E2D', kWenQuanYi},
  };
  for (const Case& c : cases) {
    FreeTypeOracle oracle(c.drawnBy, 20);
    ASSERT_TRUE(oracle.ok());
    auto font = backend->createFont(request(c.face, 20));
    const std::u16string text(1, c.character);
    const int32_t width = widthsOf(*font, text)[0];
    EXPECT_EQ(width, oracle.advance(c.character)) << static_cast<int>(c.character);
    WhitePage page(40, 30);
    font->draw(page.target, 5, 22, text.data(), 1, 0);
    EXPECT_GT(page.inkedIn(5, 0, 5 + width, 30), 6) << static_cast<int>(c.character);
    EXPECT_EQ(page.inkedIn(5 + width + 2, 0, 40, 30), 0) << static_cast<int>(c.character);
  }
}

TEST_F(FreeTypeBackendTest, SurrogatePairPutsItsWidthOnTheHighUnit) {
  const std::u16string text = u"a\U0001D11Eb";  // musical G clef outside the BMP
  auto font = backend->createFont(request(u"DejaVu Sans", 20));
  const std::vector<int32_t> widths = widthsOf(*font, text);
  ASSERT_EQ(widths.size(), 4u);
  EXPECT_GT(widths[1], 0);
  EXPECT_EQ(widths[2], 0);
  EXPECT_EQ(font->extent(text.data(), 4), widths[0] + widths[1] + widths[3]);
}

TEST_F(FreeTypeBackendTest, BoldItalicAndStrikeOutSelectAndDrawAsAsked) {
  const std::u16string text = u"Hillo";
  auto plain = backend->createFont(request(u"DejaVu Sans", 24));
  auto bold = backend->createFont(request(u"DejaVu Sans", 24, 700));
  auto italic = backend->createFont(request(u"DejaVu Sans", 24, 400, true));
  FontRequest struck = request(u"DejaVu Sans", 24);
  struck.strikeOut = true;
  auto strike = backend->createFont(struck);

  FreeTypeOracle boldOracle(kDejaVuSansBold, 24);
  EXPECT_EQ(widthsOf(*bold, text)[0], boldOracle.advance(u'H'));
  EXPECT_GT(bold->extent(text.data(), 5), plain->extent(text.data(), 5));
  WhitePage plainPage(120, 40), boldPage(120, 40), italicPage(120, 40), strikePage(120, 40);
  plain->draw(plainPage.target, 2, 30, text.data(), 5, 0);
  bold->draw(boldPage.target, 2, 30, text.data(), 5, 0);
  EXPECT_GT(boldPage.ink(), plainPage.ink() * 5 / 4);

  // Italic: the oblique face reports its slant, and the tall stroke of 'l'
  // leans right: its ink at the top lies further right than at the bottom.
  EXPECT_LT(italic->metrics().italicAngle, 0);
  EXPECT_EQ(plain->metrics().italicAngle, 0);
  const std::u16string l = u"l";
  italic->draw(italicPage.target, 10, 30, l.data(), 1, 0);
  auto firstInk = [&](int y) {
    for (int x = 0; x < 120; ++x)
      if (italicPage.inked(x, y)) return x;
    return -1;
  };
  EXPECT_GT(firstInk(14), firstInk(28));

  // Strike-out: a solid row across the run at the strike position.
  strike->draw(strikePage.target, 2, 30, text.data(), 5, 0);
  const int32_t extent = strike->extent(text.data(), 5);
  const int strikeRow = 30 - strike->metrics().strikeoutPosition;
  EXPECT_EQ(strikePage.inkedIn(2, strikeRow, 2 + extent, strikeRow + 1), extent);
  EXPECT_LT(plainPage.inkedIn(2, strikeRow, 2 + extent, strikeRow + 1), extent);
}

// Fonts whose faces were opened ahead, on the matching thread, and fonts
// made there with the glyphs of a sample, measure and draw exactly as fonts
// of a backend that prepared nothing: the same file for two sizes, a
// character from a fallback face, a sample with right-to-left text and
// codes in it, and a face left unused when the backend goes.
TEST_F(FreeTypeBackendTest, FontsPreparedAheadMeasureAndDrawAlike) {
  const std::vector<FontRequest> requests = {
      request(u"DejaVu Serif", 20), request(u"DejaVu Serif", 20, 400, true),
      request(u"DejaVu Serif", 26, 700), request(u"DejaVu Serif", 14)};
  const std::u16string sample =
      u"Quiet fjord \u0416\u0438\u0437\u043d\u044c \u05e9\u05dc\u05d5\u05dd \xe401\x01\x02.";
  std::unique_ptr<lm::FontBackend> ahead = lm::createFreeTypeBackend();
  ahead->expect(requests[0], sample);
  ahead->expect(requests[1], {});
  ahead->expect(requests[2], sample);
  ahead->expect(requests[3], {});
  ahead->expect(request(u"DejaVu Sans Mono", 20), sample);
  // The matching thread takes queries in turn: once this one is answered,
  // the faces and fonts above are ready.
  std::promise<void> answered;
  lm::matchFacesAhead({lm::FaceQuery{u"DejaVu Sans", 20, 400, false}},
                      [&](const lm::FaceLocation&) { answered.set_value(); });
  // Bounded only so that a broken thread fails the test instead of hanging it.
  ASSERT_EQ(answered.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);

  const std::u16string text =
      u"Quiet \u0416\u0438\u0437\u043d\u044c fjord \u4e2d \u05e9\u05dc\u05d5\u05dd";
  for (const FontRequest& r : requests) {
    SCOPED_TRACE(std::to_string(r.pixelHeight) + (r.italic ? " italic" : "") + " " +
                 std::to_string(r.weight));
    auto prepared = ahead->createFont(r);
    auto fresh = backend->createFont(r);
    ASSERT_NE(prepared, nullptr);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(prepared->metrics().ascent, fresh->metrics().ascent);
    EXPECT_EQ(prepared->metrics().descent, fresh->metrics().descent);
    EXPECT_EQ(widthsOf(*prepared, text), widthsOf(*fresh, text));
    WhitePage preparedPage(400, 40), freshPage(400, 40);
    prepared->draw(preparedPage.target, 2, 30, text.data(), static_cast<int32_t>(text.size()), 0);
    fresh->draw(freshPage.target, 2, 30, text.data(), static_cast<int32_t>(text.size()), 0);
    EXPECT_GT(preparedPage.ink(), 0);
    EXPECT_EQ(preparedPage.bytes, freshPage.bytes);
  }
}

TEST_F(FreeTypeBackendTest, InkOverhangIsWhereTheDrawnGlyphEndsPastItsAdvance) {
  for (bool italic : {false, true}) {
    auto font = backend->createFont(request(u"DejaVu Serif", 24, 400, italic));
    for (char16_t c : std::u16string(u"dfl.,x")) {
      WhitePage page(80, 40);
      const int32_t pen = 10;
      font->draw(page.target, pen, 30, &c, 1, 0);
      int lastInk = -1;
      for (int x = 0; x < 80; ++x)
        if (page.inkedIn(x, 0, x + 1, 40) > 0) lastInk = x;
      const int32_t advance = widthsOf(*font, std::u16string(1, c))[0];
      const int32_t drawnPast = std::max(0, lastInk + 1 - (pen + advance));
      const int32_t overhang = font->inkOverhang(c);
      EXPECT_GE(overhang, 0);
      // The outline's box may reach a pixel beyond the covered pixels.
      EXPECT_NEAR(overhang, drawnPast, 1) << (italic ? "italic " : "upright ") << char(c);
      if (!italic && (c == u'.' || c == u'x')) {
        EXPECT_EQ(overhang, 0) << char(c);
      }
    }
  }
}

TEST_F(FreeTypeBackendTest, StyleTheFaceLacksIsSynthesised) {
  // WenQuanYi Micro Hei has only a regular face.
  const std::u16string text = u"\u4E2D\u6587";
  auto plain = backend->createFont(request(u"WenQuanYi Micro Hei", 24));
  auto bold = backend->createFont(request(u"WenQuanYi Micro Hei", 24, 700));
  auto italic = backend->createFont(request(u"WenQuanYi Micro Hei", 24, 400, true));
  EXPECT_EQ(bold->familyName(), u"WenQuanYi Micro Hei");
  EXPECT_EQ(bold->extent(text.data(), 2), plain->extent(text.data(), 2) + 2);
  WhitePage plainPage(80, 40), boldPage(80, 40), italicPage(80, 40);
  plain->draw(plainPage.target, 2, 30, text.data(), 2, 0);
  bold->draw(boldPage.target, 2, 30, text.data(), 2, 0);
  italic->draw(italicPage.target, 2, 30, text.data(), 2, 0);
  EXPECT_GT(boldPage.ink(), plainPage.ink());
  EXPECT_NE(italicPage.bytes, plainPage.bytes);
}

TEST_F(FreeTypeBackendTest, AverageWidthWidensTheFont) {
  auto natural = backend->createFont(request(u"DejaVu Sans", 20));
  FontRequest wide = request(u"DejaVu Sans", 20);
  wide.averageWidth = natural->metrics().averageCharWidth * 2;
  auto widened = backend->createFont(wide);
  const int32_t a = natural->extent(u"mmmmmmmmmm", 10), b = widened->extent(u"mmmmmmmmmm", 10);
  EXPECT_GE(b, a * 2 - 10);
  EXPECT_LE(b, a * 2 + 10);
  EXPECT_EQ(widened->metrics().ascent, natural->metrics().ascent);
}

TEST_F(FreeTypeBackendTest, WithoutSmoothingGlyphsAreSolid) {
  FontRequest sharp = request(u"DejaVu Sans", 18);
  sharp.antialiased = false;
  auto font = backend->createFont(sharp);
  WhitePage page(100, 30);
  font->draw(page.target, 2, 22, u"Sharp", 5, 0x000000FF);  // red
  int partial = 0, solid = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x) {
      const uint8_t* p = page.at(x, y);
      if (p[2] == 255 && p[1] == 0 && p[0] == 0) ++solid;
      else if (!(p[0] == 255 && p[1] == 255 && p[2] == 255)) ++partial;
    }
  EXPECT_GT(solid, 20);
  EXPECT_EQ(partial, 0);
}

TEST_F(FreeTypeBackendTest, ListsInstalledFamilies) {
  const std::vector<std::u16string> families = backend->familyNames();
  EXPECT_NE(std::find(families.begin(), families.end(), u"DejaVu Sans"), families.end());
  EXPECT_NE(std::find(families.begin(), families.end(), u"DejaVu Serif"), families.end());
}

TEST(FixedMetricsBackend, SizesArePercentagesOfTheHeight) {
  lm::FixedMetricsBackend backend;
  auto font = backend.createFont(request(u"Fixed Sans", 20));
  EXPECT_EQ(font->metrics().ascent, 16);
  EXPECT_EQ(font->metrics().descent, 4);
  EXPECT_EQ(widthsOf(*font, u"a -\u4E2D\U0001D11E"),
            (std::vector<int32_t>{10, 5, 4, 20, 10, 0}));
  auto bold = backend.createFont(request(u"Fixed Sans", 20, 700));
  EXPECT_EQ(widthsOf(*bold, u"ab"), (std::vector<int32_t>{11, 11}));
  EXPECT_EQ(backend.liveFonts(), 2);
  font.reset();
  EXPECT_EQ(backend.liveFonts(), 1);
  ASSERT_EQ(backend.requests().size(), 2u);
  EXPECT_EQ(backend.requests()[1].weight, 700);
}

TEST(FixedMetricsBackend, DrawsABoxPerGlyph) {
  lm::FixedMetricsBackend backend;
  auto font = backend.createFont(request(u"Fixed Sans", 10));  // ascent 8, advance 5, space 2
  WhitePage page(30, 12);
  font->draw(page.target, 1, 10, u"a b", 3, 0);
  EXPECT_EQ(page.inkedIn(1, 2, 5, 10), 4 * 8);  // 'a' at 1..4, rows 2..9
  EXPECT_EQ(page.inkedIn(5, 0, 8, 12), 0);      // the gap and the space
  EXPECT_EQ(page.inkedIn(8, 2, 12, 10), 4 * 8);  // 'b' at 8..11
  EXPECT_EQ(page.inkedIn(0, 0, 30, 2), 0);
  EXPECT_EQ(page.inkedIn(0, 10, 30, 12), 0);
}

// HarfBuzz shaping a right-to-left text on FreeType directly, with the
// same hinted advances, and FreeType drawing the glyphs it chose.
class ShapingOracle {
 public:
  ShapingOracle(const char* file, int pixels) {
    FT_Init_FreeType(&library_);
    if (FT_New_Face(library_, file, 0, &face_) != 0) {
      face_ = nullptr;
      return;
    }
    FT_Set_Pixel_Sizes(face_, 0, pixels);
    font_ = hb_ft_font_create_referenced(face_);
    hb_ft_font_set_load_flags(font_, FT_LOAD_DEFAULT);
    buffer_ = hb_buffer_create();
  }
  ~ShapingOracle() {
    hb_buffer_destroy(buffer_);
    if (font_) hb_font_destroy(font_);
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  bool ok() const { return font_ != nullptr; }

  void shape(const std::u16string& text) {
    hb_buffer_clear_contents(buffer_);
    hb_buffer_add_utf16(buffer_, reinterpret_cast<const uint16_t*>(text.data()),
                        static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_set_direction(buffer_, HB_DIRECTION_RTL);
    hb_buffer_guess_segment_properties(buffer_);
    hb_shape(font_, buffer_, nullptr, 0);
  }
  unsigned glyphCount() const { return hb_buffer_get_length(buffer_); }
  // Each cluster's advance on its first unit.
  std::vector<int32_t> widths(size_t units) const {
    std::vector<int32_t> out(units, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, nullptr);
    for (unsigned i = 0; i < n; ++i) out[info[i].cluster] += (pos[i].x_advance + 32) >> 6;
    return out;
  }
  // The glyphs, left to right from x, solid where FreeType covers more than half.
  void draw(WhitePage& page, int x, int baseline) const {
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, nullptr);
    int pen = x;
    for (unsigned i = 0; i < n; ++i) {
      FT_Load_Glyph(face_, info[i].codepoint, FT_LOAD_DEFAULT);
      FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL);
      const FT_Bitmap& b = face_->glyph->bitmap;
      const int left = pen + ((pos[i].x_offset + 32) >> 6) + face_->glyph->bitmap_left;
      const int top = baseline - ((pos[i].y_offset + 32) >> 6) - face_->glyph->bitmap_top;
      for (unsigned row = 0; row < b.rows; ++row)
        for (unsigned col = 0; col < b.width; ++col) {
          const int px = left + static_cast<int>(col), py = top + static_cast<int>(row);
          if (b.buffer[row * b.pitch + col] > 127 && px >= 0 && py >= 0 && px < page.width &&
              py < page.height)
            std::fill_n(page.bytes.data() + (static_cast<size_t>(py) * page.width + px) * 4, 3, 0);
        }
      pen += (pos[i].x_advance + 32) >> 6;
    }
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  hb_font_t* font_ = nullptr;
  hb_buffer_t* buffer_ = nullptr;
};

// Whether two pages are inked alike; where glyphs overlap (a mark on its
// letter, joined letters) blending twice may ink a few more edge pixels.
bool sameInk(const WhitePage& a, const WhitePage& b) {
  int differing = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) differing += a.inked(x, y) != b.inked(x, y);
  return differing <= a.ink() / 50 + 2;
}

TEST_F(FreeTypeBackendTest, RightToLeftWordsAreShapedAsHarfBuzzShapesThem) {
  // Joined Arabic letters, a lam-alef ligature and marks over letters; a
  // Hebrew word. Each word is measured and drawn as HarfBuzz shapes it.
  const std::u16string words[] = {
      u"\u0628\u0627\u0644\u0639\u0631\u0628\u064A\u0629",        // بالعربية
      u"\u0633\u0644\u0627\u0645",                                // سلام
      u"\u0645\u064E\u0631\u0652\u062D\u064E\u0628\u064B\u0627",  // مَرْحَبًا
      u"\u05E9\u05DC\u05D5\u05DD",                                // שלום
  };
  ShapingOracle oracle(kDejaVuSans, 24);
  ASSERT_TRUE(oracle.ok());
  auto font = backend->createFont(request(u"DejaVu Sans", 24));
  for (const std::u16string& word : words) {
    oracle.shape(word);
    EXPECT_EQ(widthsOf(*font, word), oracle.widths(word.size()));
    WhitePage drawn(200, 40), expected(200, 40);
    font->draw(drawn.target, 10, 30, word.data(), static_cast<int32_t>(word.size()), 0);
    oracle.draw(expected, 10, 30);
    EXPECT_TRUE(sameInk(drawn, expected));
    EXPECT_GT(drawn.ink(), 20);
  }
  // Joined letters are fewer glyphs than units: سلام draws lam-alef as one.
  oracle.shape(words[1]);
  EXPECT_LT(oracle.glyphCount(), words[1].size());
}

TEST_F(FreeTypeBackendTest, APartOfAWordIsDrawnAsInTheWholeWord) {
  // Drawing the units of a part draws exactly their glyphs of the whole
  // word, in their places; the parts together draw the word.
  const std::u16string word = u"\u0628\u0627\u0644\u0639\u0631\u0628\u064A\u0629";
  const int32_t n = static_cast<int32_t>(word.size());
  auto font = backend->createFont(request(u"DejaVu Sans", 24));
  WhitePage whole(200, 40), parts(200, 40), middle(200, 40);
  font->draw(whole.target, 10, 30, word.data(), n, 0);
  font->drawPart(parts.target, 10, 30, word.data(), n, 0, 3, 0);
  font->drawPart(parts.target, 10, 30, word.data(), n, 3, n, 0);
  EXPECT_TRUE(sameInk(whole, parts));
  font->drawPart(middle.target, 10, 30, word.data(), n, 3, 5, 0);
  EXPECT_GT(middle.ink(), 10);
  EXPECT_LT(middle.ink(), whole.ink() * 2 / 3);
}

}  // namespace
