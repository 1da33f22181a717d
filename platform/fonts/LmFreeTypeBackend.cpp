// The FreeType backend: fontconfig picks the face (and fallback faces for
// characters the face lacks), FreeType gives metrics, hinted integer
// advances and glyph coverage, which is blended into the page directly.
// Right-to-left stretches are shaped with HarfBuzz, so that Arabic letters
// join and marks sit on their letters; other text keeps one glyph a unit.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include "platform/fonts/LmFontBackend.h"
#include "platform/fonts/LmFontFamilies.h"
#include "platform/fonts/LmFontFiles.h"
#include "platform/fonts/LmFontMatcher.h"
#include "platform/fonts/LmFontsAhead.h"

namespace lm {

namespace {

constexpr int32_t kMaxEm = 2000;
// Rendered glyphs kept per font, bounded in count and in bytes (drop caps
// can be hundreds of pixels tall).
constexpr size_t kMaxCachedGlyphs = 4096;
constexpr size_t kMaxCachedGlyphBytes = 8 * 1024 * 1024;
// Units below this have their advances in a table (U+0000 to U+04FF).
constexpr size_t kTabledAdvances = 0x500;
// The slant of a synthesised oblique face: x += 0.2 y, in 16.16.
const FT_Matrix kShear = {0x10000, 0x0366A, 0, 0x10000};

int32_t roundPixels(FT_Pos value) { return static_cast<int32_t>((value + 32) >> 6); }
int32_t ceilPixels(FT_Pos value) { return static_cast<int32_t>((value + 63) >> 6); }

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Faces a backend keeps opened ahead, at most one a file and face index.
constexpr size_t kMaxOpenedAhead = 8;
// Characters of a sample whose glyphs a font made ahead prepares, and the
// coverage bytes it prepares at most (a font kept unused holds them).
constexpr size_t kMaxPreparedGlyphs = 256;
constexpr size_t kMaxPreparedGlyphBytes = 1024 * 1024;

struct OpenedFace {
  std::string file;
  int32_t index = 0;
  FT_Face face = nullptr;
  std::shared_ptr<const MappedFontFile> bytes;  // the face's file, when mapped here
};

// The library and the lock that serialises every FreeType call of the
// backend's fonts: a face must not be used by two threads at once. It also
// keeps the faces opened for the fonts ahead of their use (on the matching
// thread, while the book is read), under the same lock.
struct Library {
  FT_Library library = nullptr;
  std::mutex mutex;
  // Threads waiting for the lock to measure or draw: glyphs prepared ahead
  // give way to them.
  std::atomic<int32_t> waitingUsers{0};
  std::vector<OpenedFace> opened;
  FontFiles files;  // the font files the faces are opened on

  Library() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~Library() {
    for (OpenedFace& face : opened) FT_Done_Face(face.face);
    if (library != nullptr) FT_Done_FreeType(library);
  }

  // The lock, for a font's use.
  std::unique_lock<std::mutex> lockForUse() {
    std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
      waitingUsers.fetch_add(1, std::memory_order_relaxed);
      lock.lock();
      waitingUsers.fetch_sub(1, std::memory_order_relaxed);
    }
    return lock;
  }

  void openAhead(const FaceLocation& location) {
    std::lock_guard<std::mutex> lock(mutex);
    if (library == nullptr || opened.size() >= kMaxOpenedAhead) return;
    for (const OpenedFace& face : opened)
      if (face.index == location.index && face.file == location.file) return;
    OpenedFace face{location.file, location.index, nullptr, nullptr};
    face.face = newFace(location, face.bytes);
    if (face.face != nullptr) opened.push_back(std::move(face));
  }

  // A face of the file, on the file's one mapping; FreeType maps the file
  // itself where it cannot be mapped here. The caller holds the mutex.
  FT_Face newFace(const FaceLocation& location, std::shared_ptr<const MappedFontFile>& bytes) {
    bytes = files.map(location.file);
    FT_Face face = nullptr;
    const FT_Error error =
        bytes ? FT_New_Memory_Face(library, bytes->bytes(), static_cast<FT_Long>(bytes->size()),
                                   location.index, &face)
              : FT_New_Face(library, location.file.c_str(), location.index, &face);
    if (error == 0) return face;
    bytes.reset();
    return nullptr;
  }

  // The fonts alive have a lock of their own: asking whether one is alive
  // must not wait behind another thread's glyph work.
  bool isLive(const FontRequest& request) {
    std::lock_guard<std::mutex> lock(liveMutex_);
    return std::find(live_.begin(), live_.end(), request) != live_.end();
  }
  void addLive(const FontRequest& request) {
    std::lock_guard<std::mutex> lock(liveMutex_);
    live_.push_back(request);
  }
  void removeLive(const FontRequest& request) {
    std::lock_guard<std::mutex> lock(liveMutex_);
    auto found = std::find(live_.begin(), live_.end(), request);
    if (found != live_.end()) live_.erase(found);
  }

  // The face opened ahead for the location, now the caller's with its
  // file's bytes; null when there is none. The caller holds the mutex.
  FT_Face takeOpened(const FaceLocation& location, std::shared_ptr<const MappedFontFile>& bytes) {
    for (auto face = opened.begin(); face != opened.end(); ++face) {
      if (face->index != location.index || face->file != location.file) continue;
      FT_Face taken = face->face;
      bytes = std::move(face->bytes);
      opened.erase(face);
      return taken;
    }
    return nullptr;
  }

 private:
  std::mutex liveMutex_;
  std::vector<FontRequest> live_;  // the requests of the fonts alive, one entry a font
};

struct Face {
  FT_Face face = nullptr;
  std::shared_ptr<const MappedFontFile> bytes;  // released after the face
  bool embolden = false;
  bool oblique = false;
  hb_font_t* shaper = nullptr;  // made on first need, sized as the face

  ~Face() {
    if (shaper != nullptr) hb_font_destroy(shaper);
    if (face != nullptr) FT_Done_Face(face);
  }
};

// One glyph of a shaped stretch, in the order it is shown (left to right).
struct ShapedGlyph {
  Face* face = nullptr;
  uint32_t index = 0;
  int32_t unit = 0;     // the first text unit of its cluster
  int32_t advance = 0;  // pixels
  int32_t dx = 0, dy = 0;
};

struct Glyph {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t rows = 0;
  std::vector<uint8_t> coverage;
};

// Metrics with the meanings the layout uses: ascent and descent from the
// OS/2 table's Windows figures, rounded outward as FreeType rounds its own.
FontMetrics computeMetrics(FT_Face face, int32_t em) {
  FontMetrics m;
  const FT_Size_Metrics& size = face->size->metrics;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  auto vertical = [&](FT_Long units) { return ceilPixels(FT_MulFix(units, size.y_scale)); };
  const bool windows = FT_IS_SCALABLE(face) && os2 != nullptr && os2->version != 0xFFFF &&
                       os2->usWinAscent + os2->usWinDescent > 0;
  if (windows) {
    m.ascent = vertical(os2->usWinAscent);
    m.descent = vertical(os2->usWinDescent);
  } else {
    m.ascent = ceilPixels(size.ascender);
    m.descent = ceilPixels(-size.descender);
  }
  m.height = m.ascent + m.descent;
  m.internalLeading = std::max(0, m.height - em);
  if (windows && hhea != nullptr) {
    const FT_Long gap = hhea->Line_Gap - ((os2->usWinAscent + os2->usWinDescent) -
                                          (hhea->Ascender - hhea->Descender));
    m.externalLeading = gap > 0 ? vertical(gap) : 0;
  }
  if (os2 != nullptr && os2->version != 0xFFFF && os2->xAvgCharWidth > 0)
    m.averageCharWidth = roundPixels(FT_MulFix(os2->xAvgCharWidth, size.x_scale));
  if (post != nullptr) m.italicAngle = static_cast<int32_t>(std::lround(post->italicAngle / 6553.6));
  if (os2 != nullptr && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
    m.strikeoutPosition = vertical(os2->yStrikeoutPosition);
    m.strikeoutSize = std::max(1, vertical(os2->yStrikeoutSize));
  } else {
    m.strikeoutPosition = (em * 26 + 50) / 100;
    m.strikeoutSize = std::max(1, em / 16);
  }
  return m;
}

// What fontconfig is asked for a request.
FaceQuery faceQueryFor(const FontRequest& request) {
  return FaceQuery{request.face, std::clamp(request.pixelHeight, 1, kMaxEm), request.weight,
                   request.italic};
}

// A font's entry in its library's list of fonts alive, for as long as the
// font is: a font whose construction throws takes its entry out again.
class LiveEntry {
 public:
  LiveEntry(Library& library, const FontRequest& request) : library_(library), request_(request) {
    library_.addLive(request_);
  }
  ~LiveEntry() { library_.removeLive(request_); }
  LiveEntry(const LiveEntry&) = delete;
  LiveEntry& operator=(const LiveEntry&) = delete;

 private:
  Library& library_;
  const FontRequest& request_;
};

class FreeTypeFont : public Font {
 public:
  FreeTypeFont(std::shared_ptr<Library> library, const FontRequest& request)
      : library_(std::move(library)), request_(request) {
    for (std::atomic<int32_t>& entry : tabledAdvances_) entry.store(-1, std::memory_order_relaxed);
    em_ = std::clamp(request.pixelHeight, 1, kMaxEm);
    query_ = faceQueryFor(request);
    loadFlags_ = FT_LOAD_DEFAULT | (request.antialiased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    // Matching waits for fontconfig, which may still be loading: FreeType's
    // lock is not held meanwhile.
    FaceLocation location;
    const bool matched =
        matchFace(query_, location) ||
        matchFace(FaceQuery{u"sans-serif", em_, request.weight, request.italic}, location);
    std::lock_guard<std::mutex> lock(library_->mutex);
    if (matched) {
      family_ = location.family;
      primary_ = openFace(location, 0);
    }
    if (!primary_) return;
    metrics_ = computeMetrics(primary_->face, em_);
    if (request.averageWidth > 0 && metrics_.averageCharWidth > 0) {
      xppem_ = std::clamp(static_cast<int32_t>(std::lround(static_cast<double>(em_) * request.averageWidth / metrics_.averageCharWidth)), 1, kMaxEm * 4);
      if (FT_Set_Pixel_Sizes(primary_->face, xppem_, em_) == 0) {
        metrics_ = computeMetrics(primary_->face, em_);
      }
    }
    // Synthetic bold thickens strokes by about a twenty-fourth of the em,
    // at least a pixel, and widens each advance by the same.
    emboldenStrength_ = std::max<FT_Pos>(64, ((em_ + 12) / 24) * 64);
    if (metrics_.averageCharWidth == 0) metrics_.averageCharWidth = advanceOf(U'x');
  }

  ~FreeTypeFont() override {
    std::lock_guard<std::mutex> lock(library_->mutex);
    hb_buffer_destroy(buffer_);
    fallbackFaces_.clear();
    primary_.reset();
  }
  FreeTypeFont(const FreeTypeFont&) = delete;
  FreeTypeFont& operator=(const FreeTypeFont&) = delete;

  const FontMetrics& metrics() const override { return metrics_; }
  std::u16string familyName() const override { return family_; }

  // Advances and glyphs of the sample's characters that the face has, made
  // before the font is used. Each takes the lock on its own, and once a
  // thread waits for it to measure or draw the rest are left to be made
  // when used: a page laid out meanwhile would otherwise wait a glyph for
  // every word. Right-to-left text is shaped when drawn and fallback faces
  // are looked for when needed: neither is prepared, nor are controls,
  // surrogates and the private-use units that carry the model's codes.
  void prepareGlyphs(std::u16string_view sample) {
    std::vector<bool> seen(0x10000);
    size_t prepared = 0;
    for (const char16_t c : sample) {
      if (c < 0x20 || (c >= 0xD800 && c <= 0xF8FF) || isRtlChar(c) || seen[c]) continue;
      seen[c] = true;
      if (++prepared > kMaxPreparedGlyphs) return;
      if (library_->waitingUsers.load(std::memory_order_relaxed) > 0) return;
      std::lock_guard<std::mutex> lock(library_->mutex);
      if (glyphBytes_ >= kMaxPreparedGlyphBytes) return;
      if (!primary_ || FT_Get_Char_Index(primary_->face, c) == 0) continue;
      advanceOf(c);
      glyphOf(c);
    }
  }

  // A shaped stretch puts each cluster's advance on its first unit.
  void measure(const char16_t* text, int32_t count, int32_t* widths) override {
    if (measureTabled(text, count, widths)) return;
    const std::unique_lock<std::mutex> lock = library_->lockForUse();
    forEachDirectionStretch(text, count, [&](int32_t start, int32_t end, bool rtl) {
      if (rtl) {
        std::fill(widths + start, widths + end, 0);
        for (const ShapedGlyph& g : shapeStretch(text, count, start, end))
          widths[g.unit] += g.advance;
        return;
      }
      forEachCharacter(text + start, end - start, [&](int32_t i, char32_t c, int32_t units) {
        widths[start + i] = advanceOf(c);
        if (units == 2) widths[start + i + 1] = 0;
      });
    });
  }

  int32_t inkOverhang(char16_t unit) override {
    const std::unique_lock<std::mutex> lock = library_->lockForUse();
    auto cached = overhangs_.find(unit);
    if (cached != overhangs_.end()) return cached->second;
    int32_t overhang = 0;
    Face* face = isHighSurrogate(unit) || isLowSurrogate(unit) ? nullptr : faceOf(unit);
    if (face != nullptr && loadGlyph(*face, unit) &&
        face->face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      // The outline as drawn (slanted or emboldened where synthesised).
      FT_BBox box;
      FT_Outline_Get_CBox(&face->face->glyph->outline, &box);
      FT_Pos advance = face->face->glyph->advance.x;
      if (face->embolden) advance += emboldenStrength_;
      overhang = std::max(0, static_cast<int32_t>((box.xMax - advance + 63) / 64));
    }
    overhangs_.emplace(unit, overhang);
    return overhang;
  }

  void drawPart(GlyphTarget& target, int32_t x, int32_t baselineY, const char16_t* text,
                int32_t count, int32_t from, int32_t to, uint32_t colour) override {
    const std::unique_lock<std::mutex> lock = library_->lockForUse();
    int32_t pen = x;
    int32_t left = INT32_MAX, right = INT32_MIN;  // what was drawn, for the strike line
    auto drawn = [&](int32_t a, int32_t b) {
      left = std::min(left, a);
      right = std::max(right, b);
    };
    forEachDirectionStretch(text, count, [&](int32_t start, int32_t end, bool rtl) {
      if (rtl) {
        for (const ShapedGlyph& g : shapeStretch(text, count, start, end)) {
          if (g.unit >= from && g.unit < to) {
            const Glyph* glyph = glyphOf(*g.face, g.index);
            if (glyph != nullptr) blendGlyph(target, *glyph, pen + g.dx, baselineY - g.dy, colour);
            drawn(pen, pen + g.advance);
          }
          pen += g.advance;
        }
        return;
      }
      forEachCharacter(text + start, end - start, [&](int32_t i, char32_t c, int32_t) {
        const int32_t advance = advanceOf(c);
        if (start + i >= from && start + i < to) {
          if (const Glyph* glyph = glyphOf(c)) blendGlyph(target, *glyph, pen, baselineY, colour);
          drawn(pen, pen + advance);
        }
        pen += advance;
      });
    });
    if (request_.strikeOut && right > left) {
      const int32_t top = baselineY - metrics_.strikeoutPosition;
      target.fill(left, top, right, top + metrics_.strikeoutSize, colour);
    }
  }

 private:
  template <typename Visit>
  static void forEachCharacter(const char16_t* text, int32_t count, Visit visit) {
    for (int32_t i = 0; i < count; ++i) {
      const char16_t unit = text[i];
      if (isHighSurrogate(unit) && i + 1 < count && isLowSurrogate(text[i + 1])) {
        const char32_t c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        visit(i, c, 2);
        ++i;
      } else {
        visit(i, static_cast<char32_t>(unit), 1);
      }
    }
  }

  // Shapes units [start, end) of the text, all right to left, with the rest
  // of the text as context; a part drawn by a face of its own (a fallback
  // for units the chosen face lacks) is shaped with that face.
  const std::vector<ShapedGlyph>& shapeStretch(const char16_t* text, int32_t count,
                                               int32_t start, int32_t end) {
    shaped_.clear();
    if (!buffer_) buffer_ = hb_buffer_create();
    // Shown right to left: the last part of the text comes first.
    for (int32_t partEnd = end; partEnd > start;) {
      Face* face = faceOfUnit(text, partEnd - 1);
      int32_t partStart = partEnd - 1;
      while (partStart > start && faceOfUnit(text, partStart - 1) == face) --partStart;
      if (face != nullptr) shapePart(*face, text, count, partStart, partEnd);
      partEnd = partStart;
    }
    return shaped_;
  }

  // HarfBuzz makes its language records lazily in a lock-free list; taking
  // the default language once, before any thread shapes, publishes the
  // record to every engine's thread (the value guessing would give).
  static hb_language_t shapingLanguage() {
    static const hb_language_t language = hb_language_get_default();
    return language;
  }

  // The face of a unit (right-to-left units are never surrogates).
  Face* faceOfUnit(const char16_t* text, int32_t i) { return faceOf(static_cast<char32_t>(text[i])); }

  void shapePart(Face& face, const char16_t* text, int32_t count, int32_t start, int32_t end) {
    if (face.shaper == nullptr) {
      face.shaper = hb_ft_font_create_referenced(face.face);
      hb_ft_font_set_load_flags(face.shaper, loadFlags_);
    }
    hb_buffer_clear_contents(buffer_);
    hb_buffer_add_utf16(buffer_, reinterpret_cast<const uint16_t*>(text), count,
                        static_cast<unsigned>(start), end - start);
    hb_buffer_set_direction(buffer_, HB_DIRECTION_RTL);
    hb_buffer_set_language(buffer_, shapingLanguage());
    hb_buffer_guess_segment_properties(buffer_);
    hb_shape(face.shaper, buffer_, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &n);
    const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer_, nullptr);
    for (unsigned i = 0; i < n; ++i) {
      ShapedGlyph g;
      g.face = &face;
      g.index = info[i].codepoint;
      g.unit = std::clamp(static_cast<int32_t>(info[i].cluster), start, end - 1);
      FT_Pos advance = position[i].x_advance;
      if (face.embolden && advance > 0) advance += emboldenStrength_;
      g.advance = std::max(0, roundPixels(advance));
      g.dx = roundPixels(position[i].x_offset);
      g.dy = roundPixels(position[i].y_offset);
      shaped_.push_back(g);
    }
  }

  std::unique_ptr<Face> openFace(const FaceLocation& location, int32_t xppem) {
    if (library_->library == nullptr) return nullptr;
    auto face = std::make_unique<Face>();
    face->face = library_->takeOpened(location, face->bytes);
    if (face->face == nullptr) face->face = library_->newFace(location, face->bytes);
    if (face->face == nullptr) return nullptr;
    if (FT_Set_Pixel_Sizes(face->face, xppem, em_) != 0) return nullptr;
    face->embolden = location.embolden;
    face->oblique = location.oblique;
    return face;
  }

  // The face that draws the character: the chosen one when it has it, else
  // the first fallback font that has it, else the chosen one's missing glyph.
  Face* faceOf(char32_t c) {
    if (!primary_) return nullptr;
    if (FT_Get_Char_Index(primary_->face, c) != 0) return primary_.get();
    auto known = faceOfMissing_.find(c);
    if (known != faceOfMissing_.end()) return known->second;
    Face* chosen = primary_.get();
    if (!fallbacks_) fallbacks_ = std::make_unique<FallbackFonts>(query_);
    FaceLocation location;
    if (fallbacks_->find(c, location)) {
      const std::string key = location.file + '#' + std::to_string(location.index);
      auto open = fallbackFaces_.find(key);
      if (open == fallbackFaces_.end())
        open = fallbackFaces_.emplace(key, openFace(location, xppem_)).first;
      if (open->second && FT_Get_Char_Index(open->second->face, c) != 0) chosen = open->second.get();
    }
    faceOfMissing_.emplace(c, chosen);
    return chosen;
  }

  bool loadGlyph(Face& face, char32_t c) { return loadGlyphIndex(face, FT_Get_Char_Index(face.face, c)); }

  bool loadGlyphIndex(Face& face, uint32_t index) {
    if (FT_Load_Glyph(face.face, index, loadFlags_) != 0) return false;
    FT_GlyphSlot slot = face.face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      if (face.oblique) FT_Outline_Transform(&slot->outline, &kShear);
      if (face.embolden) FT_Outline_Embolden(&slot->outline, emboldenStrength_);
    }
    return true;
  }

  // Text of units whose advances are all in the table (left to right,
  // none a surrogate) is measured without taking the library's lock.
  bool measureTabled(const char16_t* text, int32_t count, int32_t* widths) const {
    for (int32_t i = 0; i < count; ++i) {
      if (text[i] >= kTabledAdvances) return false;
      widths[i] = tabledAdvances_[text[i]].load(std::memory_order_relaxed);
      if (widths[i] < 0) return false;
    }
    return true;
  }

  // Advances of the first units (Latin, Greek, Cyrillic) sit in a table,
  // the rest in a map. The table is written under the lock and read
  // without it; an entry only ever changes from -1 to its advance.
  int32_t advanceOf(char32_t c) {
    if (c < kTabledAdvances) {
      std::atomic<int32_t>& entry = tabledAdvances_[c];
      int32_t advance = entry.load(std::memory_order_relaxed);
      if (advance < 0) {
        advance = loadAdvance(c);
        entry.store(advance, std::memory_order_relaxed);
      }
      return advance;
    }
    auto cached = advances_.find(c);
    if (cached != advances_.end()) return cached->second;
    const int32_t advance = loadAdvance(c);
    advances_.emplace(c, advance);
    return advance;
  }

  int32_t loadAdvance(char32_t c) {
    int32_t advance = 0;
    Face* face = faceOf(c);
    if (face != nullptr && loadGlyph(*face, c)) {
      FT_Pos value = face->face->glyph->advance.x;
      if (face->embolden) value += emboldenStrength_;
      advance = std::max(0, roundPixels(value));
    }
    return advance;
  }

  const Glyph* glyphOf(char32_t c) {
    auto cached = glyphs_.find(c);
    if (cached != glyphs_.end()) return &cached->second;
    Face* face = faceOf(c);
    if (face == nullptr || !loadGlyph(*face, c)) return nullptr;
    return keep(glyphs_, c, renderLoaded(*face));
  }

  // A glyph of a shaped stretch, by its index in the face.
  const Glyph* glyphOf(Face& face, uint32_t index) {
    const std::pair<const Face*, uint32_t> key{&face, index};
    auto cached = shapedGlyphs_.find(key);
    if (cached != shapedGlyphs_.end()) return &cached->second;
    if (!loadGlyphIndex(face, index)) return nullptr;
    return keep(shapedGlyphs_, key, renderLoaded(face));
  }

  template <typename Cache, typename Key>
  const Glyph* keep(Cache& cache, const Key& key, std::optional<Glyph> glyph) {
    if (!glyph) return nullptr;
    if (glyphs_.size() + shapedGlyphs_.size() >= kMaxCachedGlyphs ||
        glyphBytes_ + glyph->coverage.size() > kMaxCachedGlyphBytes) {
      glyphs_.clear();
      shapedGlyphs_.clear();
      glyphBytes_ = 0;
    }
    glyphBytes_ += glyph->coverage.size();
    return &cache.emplace(key, std::move(*glyph)).first->second;
  }

  // The coverage of the glyph loaded in the face's slot.
  std::optional<Glyph> renderLoaded(Face& face) {
    FT_GlyphSlot slot = face.face->glyph;
    const FT_Render_Mode mode = request_.antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, mode) != 0) return std::nullopt;
    const FT_Bitmap& bitmap = slot->bitmap;
    Glyph glyph;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    if (bitmap.pitch > 0 && (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY || bitmap.pixel_mode == FT_PIXEL_MODE_MONO)) {
      glyph.width = static_cast<int32_t>(bitmap.width);
      glyph.rows = static_cast<int32_t>(bitmap.rows);
      glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.rows);
      for (int32_t y = 0; y < glyph.rows; ++y) {
        const uint8_t* row = bitmap.buffer + static_cast<size_t>(y) * bitmap.pitch;
        for (int32_t x = 0; x < glyph.width; ++x) {
          const uint8_t value = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY
                                    ? row[x]
                                    : ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255;
          glyph.coverage[static_cast<size_t>(y) * glyph.width + x] = value;
        }
      }
    }
    return glyph;
  }

  static void blendGlyph(GlyphTarget& target, const Glyph& glyph, int32_t pen, int32_t baselineY,
                         uint32_t colour) {
    target.blendMask(pen + glyph.left, baselineY - glyph.top, glyph.coverage.data(), glyph.width,
                     glyph.rows, colour);
  }

  std::shared_ptr<Library> library_;
  FontRequest request_;
  LiveEntry live_{*library_, request_};  // after the two it refers to
  FaceQuery query_;
  int32_t em_ = 1;
  int32_t xppem_ = 0;
  FT_Int32 loadFlags_ = FT_LOAD_DEFAULT;
  FT_Pos emboldenStrength_ = 64;
  std::u16string family_;
  FontMetrics metrics_;
  std::unique_ptr<Face> primary_;
  std::unique_ptr<FallbackFonts> fallbacks_;
  std::unordered_map<std::string, std::unique_ptr<Face>> fallbackFaces_;
  std::unordered_map<char32_t, Face*> faceOfMissing_;
  std::array<std::atomic<int32_t>, kTabledAdvances> tabledAdvances_;
  std::unordered_map<char32_t, int32_t> advances_;
  std::unordered_map<char16_t, int32_t> overhangs_;
  std::unordered_map<char32_t, Glyph> glyphs_;
  std::map<std::pair<const Face*, uint32_t>, Glyph> shapedGlyphs_;
  size_t glyphBytes_ = 0;
  hb_buffer_t* buffer_ = nullptr;  // reused by every shaping
  std::vector<ShapedGlyph> shaped_;
};

class FreeTypeBackend : public FontBackend {
 public:
  FreeTypeBackend()
      : library_(std::make_shared<Library>()), ahead_(std::make_shared<FontsAhead>()) {}
  ~FreeTypeBackend() override { ahead_->close(); }
  FreeTypeBackend(const FreeTypeBackend&) = delete;
  FreeTypeBackend& operator=(const FreeTypeBackend&) = delete;

  std::unique_ptr<Font> createFont(const FontRequest& request) override {
    if (std::unique_ptr<Font> made = ahead_->take(request)) return made;
    return std::make_unique<FreeTypeFont>(library_, request);
  }
  std::vector<std::u16string> familyNames() override { return installedFontFamilies(); }
  // The face is matched and its file opened ahead; with a sample, the font
  // itself is made there too, with the sample's glyphs. Nothing is done for
  // a font that is alive already (the font cache holds it) or on its way.
  void expect(const FontRequest& request, std::u16string_view sample) override {
    if (library_->isLive(request)) return;
    const bool makeFont = !sample.empty();
    if (makeFont && !ahead_->reserve(request)) return;
    matchFacesAhead({faceQueryFor(request)},
                    [library = library_, ahead = ahead_, request, makeFont,
                     text = std::u16string(sample)](const FaceLocation& location) {
                      library->openAhead(location);
                      if (makeFont) makeAhead(library, *ahead, request, text);
                    });
  }

 private:
  static void makeAhead(const std::shared_ptr<Library>& library, FontsAhead& ahead,
                        const FontRequest& request, std::u16string_view sample) {
    if (!ahead.begin(request)) return;
    std::unique_ptr<FreeTypeFont> font;
    try {
      font = std::make_unique<FreeTypeFont>(library, request);
      font->prepareGlyphs(sample);
    } catch (const std::exception&) {
      font.reset();  // the caller makes it when it asks
    }
    ahead.finish(request, std::move(font));
  }

  std::shared_ptr<Library> library_;
  std::shared_ptr<FontsAhead> ahead_;
};

}  // namespace

std::unique_ptr<FontBackend> createFreeTypeBackend() {
  return std::make_unique<FreeTypeBackend>();
}

}  // namespace lm
