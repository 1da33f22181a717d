#include "platform/gdi/LmDrawSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <cairo.h>

namespace lm {

namespace {

void setColour(cairo_t* cairo, uint32_t argb) {
  cairo_set_source_rgba(cairo, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
}

// The inverted copy of a premultiplied picture: each channel c of alpha a
// becomes a - c, which is one minus the straight colour.
std::vector<uint8_t> invertedCopy(const PixelSource& source) {
  std::vector<uint8_t> copy(static_cast<size_t>(source.width) * source.height * 4);
  for (int32_t y = 0; y < source.height; ++y) {
    const uint8_t* s = source.pixels + static_cast<size_t>(y) * source.stride;
    uint8_t* d = copy.data() + static_cast<size_t>(y) * source.width * 4;
    for (int32_t x = 0; x < source.width; ++x, s += 4, d += 4) {
      d[0] = static_cast<uint8_t>(s[3] - std::min(s[0], s[3]));
      d[1] = static_cast<uint8_t>(s[3] - std::min(s[1], s[3]));
      d[2] = static_cast<uint8_t>(s[3] - std::min(s[2], s[3]));
      d[3] = s[3];
    }
  }
  return copy;
}

// The target pixels in [from, from + length) that sampling can reach from
// source pixels [first, end) when the whole source of that length is drawn
// over them. A target pixel samples around its centre, scaled into the
// source, no farther than the filter reaches: a pixel or two, or about one
// target pixel's width of source pixels when shrinking. The span allows
// twice that and a few pixels more.
std::pair<int32_t, int32_t> reachedSpan(int32_t first, int32_t end, int32_t sourceLength,
                                        int32_t from, int32_t length) {
  const double scale = static_cast<double>(sourceLength) / length;  // source per target
  const double reach = 2 * std::max(scale, 1.0) + 4;
  const double low = std::floor(from - 0.5 + (first - reach) / scale) - 1;
  const double high = std::ceil(from - 0.5 + (end + reach) / scale) + 2;
  const double start = std::max<double>(from, low);
  const double stop = std::min<double>(static_cast<double>(from) + length, high);
  if (stop <= start) return {from, from};
  return {static_cast<int32_t>(start), static_cast<int32_t>(stop)};
}

cairo_filter_t filterFor(PictureDraw::Filter filter) {
  switch (filter) {
    case PictureDraw::Filter::Nearest: return CAIRO_FILTER_NEAREST;
    case PictureDraw::Filter::Smooth: return CAIRO_FILTER_GOOD;
    case PictureDraw::Filter::Bilinear: break;
  }
  return CAIRO_FILTER_BILINEAR;
}

}  // namespace

DrawSurface::DrawSurface(uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
    : pixels_(pixels), width_(width), height_(height), stride_(stride) {
  // What cairo takes for an image surface over these pixels, which it is
  // given only when something needs it: a page of text never does.
  valid_ = pixels != nullptr && width > 0 && height > 0 && width <= kMaxCairoSide &&
           height <= kMaxCairoSide && stride % 4 == 0 && stride / 4 >= width;
}

DrawSurface::~DrawSurface() {
  paintHeldClear();
  if (cairo_ != nullptr) cairo_destroy(cairo_);
  if (surface_ != nullptr) {
    cairo_surface_flush(surface_);
    cairo_surface_destroy(surface_);
  }
}

// Translucent fills, slanted lines and pictures are cairo's. Its surface is
// made at the first of them, over the pixels as they are then.
bool DrawSurface::cairoReady() {
  if (cairo_ != nullptr) return true;
  if (!valid_ || surface_ != nullptr) return false;  // made before and failed
  surface_ = cairo_image_surface_create_for_data(pixels_, CAIRO_FORMAT_ARGB32, width_, height_,
                                                 stride_);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) return false;
  cairo_t* context = cairo_create(surface_);
  if (cairo_status(context) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(context);
    return false;
  }
  cairo_ = context;
  return true;
}

// An opaque colour is its own premultiplied pixel, which is what cairo's
// fill of whole pixels writes: the glyphs' fill writes it the same way.
void DrawSurface::fillOpaque(int32_t left, int32_t top, int32_t right, int32_t bottom,
                             uint32_t argb) {
  // The glyph target takes 0x00BBGGRR.
  const uint32_t colour = (argb & 0xFF) << 16 | (argb & 0xFF00) | (argb >> 16 & 0xFF);
  GlyphTarget target = beginDirect();
  target.fill(left, top, right, bottom, colour);
  finishDirect();
}

void DrawSurface::clear(uint32_t argb) {
  if (!valid_) return;
  clearHeld_ = true;
  heldClear_ = argb | 0xFF000000u;
  clearedRows_ = 0;
  heldRow_.clear();
}

// An opaque colour is its own premultiplied pixel: the held clear is
// copied straight into the rows, as cairo's fill would write them. Rows
// are painted a band at a time, the band small enough to stay in the
// cache for the glyphs drawn into it next.
int32_t DrawSurface::paintHeldClearAbove(int32_t bottom) {
  constexpr int32_t kBandRows = 32;
  if (!clearHeld_) return height_;
  bottom = std::min(std::max(bottom, clearedRows_ + kBandRows), height_);
  if (bottom > clearedRows_) {
    if (surface_ != nullptr) cairo_surface_flush(surface_);
    if (heldRow_.empty()) {
      heldRow_.resize(static_cast<size_t>(width_) * 4);
      for (size_t at = 0; at < heldRow_.size(); at += 4) std::memcpy(&heldRow_[at], &heldClear_, 4);
    }
    for (int32_t row = clearedRows_; row < bottom; ++row)
      std::memcpy(pixels_ + static_cast<size_t>(row) * stride_, heldRow_.data(), heldRow_.size());
    if (surface_ != nullptr)
      cairo_surface_mark_dirty_rectangle(surface_, 0, clearedRows_, width_, bottom - clearedRows_);
    clearedRows_ = bottom;
  }
  if (clearedRows_ < height_) return clearedRows_;
  clearHeld_ = false;
  return height_;
}

int32_t DrawSurface::prepareGlyphRows(void* surface, int32_t bottom) {
  return static_cast<DrawSurface*>(surface)->paintHeldClearAbove(bottom);
}

void DrawSurface::fillRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                           uint32_t argb) {
  if (!valid_ || right <= left || bottom <= top) return;
  const uint32_t alpha = argb >> 24;
  if (alpha == 0) return;
  const bool wholeSurface = left <= 0 && top <= 0 && right >= width_ && bottom >= height_;
  if (alpha == 0xFF && wholeSurface) {
    clear(argb);
    return;
  }
  if (alpha == 0xFF) {
    fillOpaque(left, top, right, bottom, argb);
    return;
  }
  paintHeldClearAbove(bottom);
  if (!cairoReady()) return;
  cairo_save(cairo_);
  cairo_set_operator(cairo_, CAIRO_OPERATOR_OVER);
  setColour(cairo_, argb);
  cairo_rectangle(cairo_, left, top, static_cast<double>(right) - left,
                  static_cast<double>(bottom) - top);
  cairo_fill(cairo_);
  cairo_restore(cairo_);
}

void DrawSurface::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
                           uint32_t argb) {
  if (!valid_) return;
  width = std::max(width, 1);
  const int32_t before = width / 2;
  if (y1 == y2) {
    if (x1 == x2) return;
    const int32_t left = x1 < x2 ? x1 : x2 + 1, right = x1 < x2 ? x2 : x1 + 1;
    fillRect(left, y1 - before, right, y1 - before + width, argb);
    return;
  }
  if (x1 == x2) {
    const int32_t top = y1 < y2 ? y1 : y2 + 1, bottom = y1 < y2 ? y2 : y1 + 1;
    fillRect(x1 - before, top, x1 - before + width, bottom, argb);
    return;
  }
  paintHeldClear();
  if (!cairoReady()) return;
  cairo_save(cairo_);
  setColour(cairo_, argb);
  cairo_set_line_width(cairo_, width);
  cairo_set_line_cap(cairo_, CAIRO_LINE_CAP_BUTT);
  cairo_move_to(cairo_, x1 + 0.5, y1 + 0.5);
  cairo_line_to(cairo_, x2 + 0.5, y2 + 0.5);
  cairo_stroke(cairo_);
  cairo_restore(cairo_);
}

void DrawSurface::drawPicture(const PixelSource& source, int32_t srcX, int32_t srcY,
                              int32_t srcWidth, int32_t srcHeight, int32_t x, int32_t y,
                              int32_t width, int32_t height, const PictureDraw& how) {
  if (!valid_ || source.empty() || srcWidth <= 0 || srcHeight <= 0 || width <= 0 ||
      height <= 0)
    return;
  paintHeldClear();
  if (!cairoReady()) return;
  std::vector<uint8_t> inverted;
  const uint8_t* pixels = source.pixels;
  int32_t stride = source.stride;
  if (how.invert) {
    inverted = invertedCopy(source);
    pixels = inverted.data();
    stride = source.width * 4;
  }
  // cairo does not write to a surface it only reads from.
  cairo_surface_t* picture = cairo_image_surface_create_for_data(
      const_cast<uint8_t*>(pixels), CAIRO_FORMAT_ARGB32, source.width, source.height, stride);
  if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(picture);
    return;
  }
  // A part of the picture is drawn from a view of just that part, so that
  // smoothing at its edges does not reach the pixels around it.
  const bool part = !how.repeat && srcX >= 0 && srcY >= 0 && srcX + srcWidth <= source.width &&
                    srcY + srcHeight <= source.height &&
                    (srcWidth != source.width || srcHeight != source.height);
  if (part) {
    cairo_surface_t* view =
        cairo_surface_create_for_rectangle(picture, srcX, srcY, srcWidth, srcHeight);
    cairo_surface_destroy(picture);
    picture = view;
    srcX = 0;
    srcY = 0;
  }
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(picture);
  // The pattern matrix maps target coordinates to picture coordinates.
  cairo_matrix_t matrix;
  cairo_matrix_init_translate(&matrix, srcX, srcY);
  cairo_matrix_scale(&matrix, static_cast<double>(srcWidth) / width,
                     static_cast<double>(srcHeight) / height);
  cairo_matrix_translate(&matrix, -x, -y);
  cairo_pattern_set_matrix(pattern, &matrix);
  const bool unscaled = srcWidth == width && srcHeight == height;
  cairo_pattern_set_filter(pattern, unscaled ? CAIRO_FILTER_NEAREST : filterFor(how.filter));
  cairo_pattern_set_extend(pattern, how.repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);

  // Blended over the page, transparent black changes nothing: only the
  // target pixels that can sample the source's painted part are drawn, so
  // that a large mostly empty screen is not read. Rows still start at the
  // left edge: the sampler steps along a row from its first pixel, and a
  // later start would round its positions differently.
  int32_t fillY = y, fillWidth = width, fillHeight = height;
  const bool wholeSource =
      srcX == 0 && srcY == 0 && srcWidth == source.width && srcHeight == source.height;
  if (source.onlyWithin && !how.copy && !how.repeat && !how.invert && wholeSource) {
    const PixelRect& painted = *source.onlyWithin;
    const auto [left, right] = reachedSpan(painted.left, painted.right, srcWidth, x, width);
    const auto [top, bottom] = reachedSpan(painted.top, painted.bottom, srcHeight, y, height);
    const bool reached = right > left && bottom > top;
    fillY = top;
    fillWidth = reached ? right - x : 0;
    fillHeight = reached ? bottom - top : 0;
  }
  cairo_save(cairo_);
  cairo_set_operator(cairo_, how.copy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
  cairo_set_source(cairo_, pattern);
  cairo_rectangle(cairo_, x, fillY, fillWidth, fillHeight);
  cairo_fill(cairo_);
  cairo_restore(cairo_);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(picture);
  if (how.copy) {
    // A blit keeps the page opaque whatever the picture's alpha.
    cairo_surface_flush(surface_);
    const int32_t left = std::max(x, 0), right = std::min(x + width, width_);
    for (int32_t row = std::max(y, 0); row < std::min(y + height, height_); ++row) {
      uint8_t* p = pixels_ + static_cast<size_t>(row) * stride_;
      for (int32_t col = left; col < right; ++col) p[col * 4 + 3] = 0xFF;
    }
    cairo_surface_mark_dirty(surface_);
  }
}

bool DrawSurface::insideSurface(const PixelRect& area) const {
  return valid_ && area.left >= 0 && area.top >= 0 && area.right <= width_ &&
         area.bottom <= height_ && area.left < area.right && area.top < area.bottom;
}

void DrawSurface::settle() {
  paintHeldClear();
  if (surface_ != nullptr) cairo_surface_flush(surface_);
}

void DrawSurface::readPixels(const PixelRect& area, uint8_t* to) {
  if (!insideSurface(area)) return;
  settle();
  const size_t rowBytes = static_cast<size_t>(area.right - area.left) * 4;
  for (int32_t row = area.top; row < area.bottom; ++row, to += rowBytes)
    std::memcpy(to, pixelAt(area.left, row), rowBytes);
}

bool DrawSurface::holdsPixels(const PixelRect& area, const uint8_t* bytes) {
  if (!insideSurface(area)) return false;
  settle();
  const size_t rowBytes = static_cast<size_t>(area.right - area.left) * 4;
  for (int32_t row = area.top; row < area.bottom; ++row, bytes += rowBytes)
    if (std::memcmp(bytes, pixelAt(area.left, row), rowBytes) != 0) return false;
  return true;
}

bool DrawSurface::holdsPixel(const PixelRect& area, uint32_t pixel) {
  if (!insideSurface(area)) return false;
  // Rows the held clear has not reached yet have not been drawn on.
  if (clearHeld_ && area.top >= clearedRows_) return heldClear_ == pixel;
  settle();
  for (int32_t row = area.top; row < area.bottom; ++row) {
    const uint8_t* const end = pixelAt(area.right, row);
    for (const uint8_t* p = pixelAt(area.left, row); p != end; p += 4)
      if (std::memcmp(p, &pixel, 4) != 0) return false;
  }
  return true;
}

void DrawSurface::writePixels(const PixelRect& area, const uint8_t* from) {
  if (!insideSurface(area)) return;
  const bool wholeSurface =
      area.left == 0 && area.top == 0 && area.right == width_ && area.bottom == height_;
  if (wholeSurface) clearHeld_ = false;
  settle();
  const size_t rowBytes = static_cast<size_t>(area.right - area.left) * 4;
  for (int32_t row = area.top; row < area.bottom; ++row, from += rowBytes)
    std::memcpy(pixelAt(area.left, row), from, rowBytes);
  if (surface_ != nullptr)
    cairo_surface_mark_dirty_rectangle(surface_, area.left, area.top, area.right - area.left,
                                       area.bottom - area.top);
}

GlyphTarget DrawSurface::beginDirect() {
  if (surface_ != nullptr) cairo_surface_flush(surface_);
  GlyphTarget target{pixels_, width_, height_, stride_};
  target.readyRows = clearHeld_ ? clearedRows_ : height_;
  target.owner = this;
  target.prepareRows = &DrawSurface::prepareGlyphRows;
  return target;
}

void DrawSurface::finishDirect() {
  if (surface_ != nullptr) cairo_surface_mark_dirty(surface_);
}

}  // namespace lm
