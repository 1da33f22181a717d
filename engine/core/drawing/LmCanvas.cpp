/*
 * Draws page backgrounds, pictures, lines and text onto one of two surfaces, and measures text for
 * the layout. A page runs from beginPage, which opens a cleared surface over the bitmap's pixel
 * buffer, through the drawing calls, to endPage, which closes the surface and then applies the
 * gamma table straight to the buffer. Outside that span the drawing calls find no surface and do
 * nothing, while measuring needs only the current font. Nine-patches are first parsed into segment
 * boundaries, which drawNinePatch fits to the page size. The two repeated variants put a memo in
 * front of the ordinary drawing calls.
 */
#include "core/drawing/LmCanvas.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/base/LmCharTable.h"
#include "core/base/LmSeededHash.h"
#include "core/drawing/LmFontCache.h"
#include "core/drawing/LmPlatform.h"
#include "platform/gdi/LmPixelBuffer.h"
#include "platform/imaging/LmPicture.h"

namespace lm {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;
constexpr uint32_t kTintArgb = 0x40000020u;  // dark blue at alpha 0x40

PixelSource sourceOf(const PixelBuffer& buffer) {
  return PixelSource{buffer.pixels(), buffer.width(), buffer.height(), buffer.stride(),
                     std::nullopt};
}

PixelSource sourceOf(const Picture& picture) {
  return PixelSource{picture.pixels.data(), picture.width, picture.height, picture.stride(),
                     picture.onlyWithin};
}

const PixelBuffer* bufferOf(const LmPageBitmap* picture) {
  return picture != nullptr ? pageBitmapBuffer(*picture) : nullptr;
}

// An empty picture counts as none, so callers need only test for null before they read its pixels
// or size.
const Picture* imageOf(const LmPageBitmap* picture) {
  if (picture == nullptr) return nullptr;
  const Picture* image = pageBitmapPicture(*picture);
  return image != nullptr && !image->empty() ? image : nullptr;
}

// The alpha byte is dropped, so marker pixels are compared by colour alone.
uint32_t rgbAt(const Picture& picture, int32_t x, int32_t y) {
  return picture.argbAt(x, y) & 0xFFFFFF;
}

// Reads one marker line of a nine-patch (the top row or the left column):
// boundaries between fixed (white) and stretching (black) segments.
bool readMarkers(const Picture& picture, bool columns, std::vector<int32_t>& bounds,
                 int32_t& kind, int32_t& fixedPixels, int32_t& stretchPixels, int32_t fixedKind) {
  // Boundaries are in content coordinates, one less than the picture's because of the marker
  // border, and name the fixed pixels next to a stretch. In a row 12 wide with white at 1..3,
  // black at 4..7 and white at 8..10, the bounds are 0, 2, 7, 9, with 6 fixed and 4 stretching
  // pixels. The length must be at least 3, which parseNinePatch checks.
  const int32_t length = columns ? picture.width : picture.height;
  auto at = [&](int32_t i) { return columns ? rgbAt(picture, i, 0) : rgbAt(picture, 0, i); };
  uint32_t previous = at(1);
  if (previous == kWhite) {
    kind = fixedKind;
    bounds.push_back(0);
  } else if (previous == kBlack) {
    kind = 0;
    // A line that starts stretching gets a boundary just before the content, so that its first
    // stretch also lies strictly between two boundaries.
    bounds.push_back(-1);
  } else {
    return false;
  }
  // Starts again at pixel 1 so that it is counted; it equals previous, so it adds no second
  // boundary. The corner pixels are left out.
  for (int32_t i = 1; i <= length - 2; ++i) {
    const uint32_t pixel = at(i);
    if (pixel == kWhite) {
      ++fixedPixels;
      if (previous == kBlack) bounds.push_back(i - 1);
    } else if (pixel == kBlack) {
      ++stretchPixels;
      if (previous == kWhite) bounds.push_back(i - 2);
    } else {
      return false;
    }
    previous = pixel;
  }
  // The last content pixel is length - 3. A closing stretch ends one beyond it, matching the -1 at
  // the start.
  bounds.push_back(previous == kWhite ? length - 3 : length - 2);
  return true;
}

// The padding a marker line of the bottom row or right column gives from
// one end: its distance to the first black pixel, 0 when another colour
// comes first or none.
int32_t paddingFrom(const Picture& picture, bool bottomRow, bool fromStart) {
  const int32_t length = bottomRow ? picture.width : picture.height;
  // The corner pixel counts as a step: with the first black pixel at index 3 the answer is 3. A
  // line that is white throughout gives 0.
  for (int32_t step = 0; step < length; ++step) {
    const int32_t i = fromStart ? step : length - 1 - step;
    const uint32_t pixel = bottomRow ? rgbAt(picture, i, picture.height - 1)
                                     : rgbAt(picture, picture.width - 1, i);
    if (pixel == kWhite) continue;
    return pixel == kBlack ? step : 0;
  }
  return 0;
}

// Target boundaries for a page side: fixed segments keep their size, the
// stretching ones share what is left.
template <typename Widen>
void stretchBounds(const std::vector<int32_t>& source, std::vector<int32_t>& target, int32_t side,
                   int32_t fixedPixels, int32_t stretchPixels, int32_t firstKind, Widen widen) {
  // Pixels of page per stretching pixel of picture. With 6 fixed and 4 stretching pixels on a side
  // of 30 it is (30 - 6) / 4 = 6. A patch with nothing to stretch gets 0 instead of a division by
  // zero.
  const float factor =
      stretchPixels > 0 ? static_cast<float>(side - fixedPixels) / stretchPixels : 0.0f;
  const size_t count = source.size();
  target = source;
  float sum = 0.0f;
  // Set to the opposite of the first segment's kind, because the loop flips it before use.
  bool stretching = firstKind != 0;
  for (size_t i = 1; i < count; ++i) {
    stretching = !stretching;
    // The bounds around a stretch lie one further apart than it has pixels. The half that widen
    // adds and the half added in rounding make up that one: bounds 0, 2, 7, 9 on a side of 30 give
    // 2, then 2 + 24.5 + 0.5 = 27, then 29, leaving 24 pixels between 2 and 27.
    const float m = stretching ? widen((source[i] - (source[i - 1] + 1)) * factor)
                               : static_cast<float>(source[i] - source[i - 1]);
    sum += m;
    // The sum is kept unrounded, so rounding errors don't pile up from one segment to the next.
    target[i] = static_cast<int32_t>(sum + 0.5f);
  }
  // When rounding leaves the last boundary short of the side, it moves out by one pixel. If the
  // last segment is fixed, its first boundary moves too, so that it keeps its size.
  if (count >= 2 && target[count - 1] < side - 1) {
    ++target[count - 1];
    if (!stretching) ++target[count - 2];
  }
}

// What a nine-patch's drawing takes from its markers, folded.
uint64_t ninePatchHash(const LmNinePatch& patch) {
  // The target boundaries are left out, since they follow from these fields and the page size,
  // which the memo key holds itself. The paddings are left out because drawing doesn't read them.
  // A new field that changes the drawing must be added here, or the memo would replay an outdated
  // result.
  std::vector<int32_t> fields = {
      patch.firstColumnKind,  patch.firstRowKind,   patch.fixedColumnPixels,
      patch.stretchColumnPixels, patch.fixedRowPixels, patch.stretchRowPixels,
      patch.hasAlpha ? 1 : 0, patch.columnCount,    patch.rowCount,
      static_cast<int32_t>(patch.sourceColumns.size())};
  fields.insert(fields.end(), patch.sourceColumns.begin(), patch.sourceColumns.end());
  fields.insert(fields.end(), patch.sourceRows.begin(), patch.sourceRows.end());
  return seededBytesHash(fields.data(), fields.size() * sizeof(int32_t));
}

}  // namespace

const Picture* pageBitmapPicture(const LmPageBitmap& bitmap) {
  // The cast is unchecked: whatever fills the record's image must store a Picture there, or null.
  return static_cast<const Picture*>(bitmap.image);
}

LmCanvas::LmCanvas() = default;
LmCanvas::~LmCanvas() = default;

void LmCanvas::beginPage(bool pageSurface, LmPageBitmap& bitmap, LmColorRef background) {
  // The old surface goes first, so when the bitmap has no usable buffer none is left open and the
  // page's drawing calls do nothing.
  closeSurface(pageSurface);
  PixelBuffer* buffer = pageBitmapBuffer(bitmap);
  if (buffer == nullptr) return;
  auto opened = std::make_unique<DrawSurface>(buffer->pixels(), buffer->width(),
                                              buffer->height(), buffer->stride());
  if (!opened->valid()) return;
  // The top byte is masked off, so fillArgb makes the background opaque whatever the caller
  // passes.
  opened->clear(fillArgb(background & 0xFFFFFF));
  surfaces_[pageSurface ? 1 : 0] = std::move(opened);
}

void LmCanvas::endPage(bool pageSurface, LmPageBitmap* bitmap, int32_t visibleWidth,
                       int32_t visibleHeight) {
  closeSurface(pageSurface);
  // No table is built before the first setting, and 10 means none.
  if (bitmap == nullptr || gamma_ == 10 || gamma_ == 0) return;
  PixelBuffer* buffer = pageBitmapBuffer(*bitmap);
  if (buffer == nullptr) return;
  // A visible size beyond the buffer is cut to it, and a negative one corrects nothing.
  const int32_t width = std::clamp(visibleWidth, 0, buffer->width());
  const int32_t height = std::clamp(visibleHeight, 0, buffer->height());
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = buffer->row(y);
    // All four bytes of a pixel go through the table, alpha included; 0 and 255 map to themselves,
    // so opaque pixels stay opaque. The change is made in place: a second call for the same drawn
    // page would correct it twice.
    for (int32_t i = 0; i < width * 4; ++i) row[i] = gammaTable_[row[i]];
  }
}

// Opening a context also drops the surface: a layout pass can then run the same drawing calls
// without touching a bitmap, while measureChars goes on working.
void LmCanvas::openPageContext(bool pageSurface) { closeSurface(pageSurface); }

void LmCanvas::closePageContext(bool pageSurface) { closeSurface(pageSurface); }

void LmCanvas::fillRect(bool pageSurface, int32_t left, int32_t top, int32_t right,
                        int32_t bottom, LmColorRef colour) {
  if (DrawSurface* target = surface(pageSurface)) target->fillRect(left, top, right, bottom, fillArgb(colour));
}

void LmCanvas::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
                        LmColorRef colour) {
  // Lines go to the page surface only and are always opaque, unlike fillRect, which honours a
  // translucent top byte.
  if (DrawSurface* target = surface(kPageSurface))
    target->drawLine(x1, y1, x2, y2, width, fillArgb(colour & 0xFFFFFF));
}

void LmCanvas::drawTextLine(int32_t x, int32_t baselineY, const char16_t* text, int32_t count) {
  drawTextPart(x, baselineY, text, count, 0, count);
}

void LmCanvas::drawTextPart(int32_t x, int32_t baselineY, const char16_t* text, int32_t count,
                            int32_t from, int32_t to) {
  DrawSurface* target = surface(kPageSurface);
  // A hidden font draws nothing, yet measureChars still measures it, so hidden text keeps its room
  // in the line. An empty or out-of-range part is refused as a whole, not cut to fit.
  if (target == nullptr || font_ == nullptr || font_->font == nullptr || font_->hidden ||
      text == nullptr || count <= 0 || from < 0 || to > count || from >= to)
    return;
  GlyphTarget glyphs = target->beginDirect();
  // The whole text is passed along with the range, because the part must appear exactly where
  // drawing the full text would put it.
  font_->font->drawPart(glyphs, x, baselineY, text, count, from, to, font_->colour & 0xFFFFFF);
  target->finishDirect();
}

void LmCanvas::measureChars(const char16_t* text, int32_t count, int32_t* widths,
                            bool wholeRun) {
  if (text == nullptr || widths == nullptr || count <= 0) return;
  if (font_ == nullptr || font_->font == nullptr) {
    // Without a font the widths are still written, so the caller never reads stale values.
    std::fill(widths, widths + count, 0);
    return;
  }
  // Units are always measured one by one; a whole run is their sum, so
  // counting pages and painting them agree.
  font_->font->measure(text, count, widths);
  if (!wholeRun) return;
  // Widths 5, 7, 6 become 18, 0, 0.
  int32_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    sum += widths[i];
    widths[i] = 0;
  }
  widths[0] = sum;
}

void LmCanvas::blitScaled(DrawSurface& target, const PixelSource& source, int32_t x, int32_t y,
                          int32_t width, int32_t height) {
  PictureDraw copy;
  copy.copy = true;
  copy.filter = PictureDraw::Filter::Smooth;
  target.drawPicture(source, 0, 0, source.width, source.height, x, y, width, height, copy);
}

void LmCanvas::drawImage(bool pageSurface, int32_t x, int32_t y, int32_t width, int32_t height,
                         const LmPageBitmap* picture, bool opaque, bool invert, bool tint) {
  DrawSurface* target = surface(pageSurface);
  if (target == nullptr) return;
  // White goes underneath when the picture may let it show through, or when it is to be inverted
  // or tinted. It is laid even if the record turns out to hold no picture.
  if (!opaque || invert || tint) target->fillRect(x, y, x + width, y + height, fillArgb(kWhite));
  // The pixel buffer wins over the decoded image here, the reverse of drawBackground. It is copied
  // as it stands: invert and tint act only on the decoded image.
  if (const PixelBuffer* buffer = bufferOf(picture)) {
    blitScaled(*target, sourceOf(*buffer), x, y, width, height);
  } else if (const Picture* image = imageOf(picture)) {
    PictureDraw how;
    how.invert = invert;
    // Shrinking averages the pixels a target pixel covers, so that photos and
    // line art drawn small keep their detail instead of breaking up.
    if (width < image->width || height < image->height) how.filter = PictureDraw::Filter::Smooth;
    target->drawPicture(sourceOf(*image), 0, 0, image->width, image->height, x, y, width, height,
                        how);
    if (tint) target->fillRect(x, y, x + width, y + height, kTintArgb);
  }
}

void LmCanvas::drawImageRepeated(DrawMemo& memo, bool pageSurface, int32_t x, int32_t y,
                                 int32_t width, int32_t height, const LmPageBitmap* picture,
                                 bool opaque, bool invert, bool tint) {
  DrawSurface* target = surface(pageSurface);
  const PixelBuffer* buffer = bufferOf(picture);
  // Follows drawImage's choice of buffer before image, so that the key names the pixels really
  // drawn. Change both together.
  const Picture* image = buffer ? nullptr : imageOf(picture);
  if (target == nullptr || (buffer == nullptr && image == nullptr)) {
    drawImage(pageSurface, x, y, width, height, picture, opaque, invert, tint);
    return;
  }
  // Every argument that alters the result must be in the key. The flags take separate bits of way:
  // an opaque, inverted decoded image gives 4 + 8 = 12.
  const DrawMemoKey key{.x = x,
                        .y = y,
                        .width = width,
                        .height = height,
                        .way = (buffer ? 1 : 0) | (opaque ? 4 : 0) | (invert ? 8 : 0) |
                               (tint ? 16 : 0),
                        .picture = buffer ? sourceOf(*buffer) : sourceOf(*image)};
  drawThrough(memo, *target, key,
              [&] { drawImage(pageSurface, x, y, width, height, picture, opaque, invert, tint); });
}

void LmCanvas::drawBackgroundRepeated(DrawMemo& memo, bool pageSurface, int32_t width,
                                      int32_t height, LmColorRef colour,
                                      const LmPageBitmap* picture, int32_t tileMode,
                                      LmNinePatch* patch) {
  DrawSurface* target = surface(pageSurface);
  const PixelBuffer* buffer = bufferOf(picture);
  const Picture* image = imageOf(picture);
  auto draw = [&] {
    if (patch)
      drawNinePatch(pageSurface, width, height, colour, picture, patch);
    else
      drawBackground(pageSurface, width, height, colour, picture, tileMode);
  };
  // The pixels the drawing reads: a background takes the image first, a
  // nine-patch blends it unless an opaque bitmap is copied.
  const bool fromImage = image != nullptr && (patch == nullptr || patch->hasAlpha || !buffer);
  // A background of one colour is only held: nothing to keep.
  if (target == nullptr || (!fromImage && buffer == nullptr)) {
    memo.forget();
    draw();
    return;
  }
  // Bit 5 sets a background's ways apart from a picture's.
  const DrawMemoKey key{.width = width,
                        .height = height,
                        .way = (fromImage ? 0 : 1) | (patch ? 2 : 0) | 32 | tileMode << 6,
                        .colour = colour,
                        .detail = patch ? ninePatchHash(*patch) : 0,
                        .picture = fromImage ? sourceOf(*image) : sourceOf(*buffer)};
  drawThrough(memo, *target, key, draw);
}

void LmCanvas::drawBackground(bool pageSurface, int32_t width, int32_t height, LmColorRef colour,
                              const LmPageBitmap* picture, int32_t tileMode) {
  DrawSurface* target = surface(pageSurface);
  if (target == nullptr) return;
  // The colour goes down first, so it shows through transparent parts of the picture and is the
  // whole background when there is none.
  target->fillRect(0, 0, width, height, fillArgb(colour));
  if (const Picture* image = imageOf(picture)) {
    // A set bit tiles the picture at its own size along that axis; a clear
    // one stretches it over the page.
    PictureDraw how;
    how.filter = PictureDraw::Filter::Smooth;
    how.repeat = true;
    // Asking for a source as wide as the page makes the repeat fill it at one to one: on a page of
    // 600, a picture of 200 is read three times over. With the bit clear, its 200 pixels are
    // stretched to 600.
    const int32_t sourceWidth = (tileMode & 1) ? width : image->width;
    const int32_t sourceHeight = (tileMode & 2) ? height : image->height;
    target->drawPicture(sourceOf(*image), 0, 0, sourceWidth, sourceHeight, 0, 0, width, height,
                        how);
    return;
  }
  const PixelBuffer* buffer = bufferOf(picture);
  if (buffer == nullptr) return;
  const PixelSource source = sourceOf(*buffer);
  const int32_t w = buffer->width(), h = buffer->height();
  // The same modes for a pixel buffer, tile by tile: 1 repeats across and stretches down, 2 the
  // other way round, 3 repeats both ways. The loops step by the buffer's size, so it must be above
  // 0. The last tile may reach past the page: width 250 with tiles of 100 starts them at 0, 100
  // and 200.
  switch (tileMode) {
    case 1:
      for (int32_t x = 0; x < width; x += w) blitScaled(*target, source, x, 0, w, height);
      break;
    case 2:
      for (int32_t y = 0; y < height; y += h) blitScaled(*target, source, 0, y, width, h);
      break;
    case 3:
      for (int32_t y = 0; y < height; y += h)
        for (int32_t x = 0; x < width; x += w) blitScaled(*target, source, x, y, w, h);
      break;
    default:
      blitScaled(*target, source, 0, 0, width, height);
      break;
  }
}

bool LmCanvas::parseNinePatch(const LmPageBitmap* picture, LmNinePatch& patch) {
  // The reset is needed because readMarkers appends to the bounds and adds to the counts. It also
  // sets the last target size to -1, so the next draw fits the boundaries afresh. After a false
  // answer the patch may be partly filled.
  patch = LmNinePatch();
  const Picture* image = imageOf(picture);
  // Three pixels are the least that leave one of content between the two border lines.
  if (image == nullptr || image->width < 3 || image->height < 3) return false;
  // Without a pixel buffer there is nothing to copy, so the patch is marked for blending from the
  // decoded image.
  patch.hasAlpha = bufferOf(picture) != nullptr ? image->hasAlpha : true;
  if (!readMarkers(*image, true, patch.sourceColumns, patch.firstColumnKind,
                   patch.fixedColumnPixels, patch.stretchColumnPixels, 1) ||
      !readMarkers(*image, false, patch.sourceRows, patch.firstRowKind, patch.fixedRowPixels,
                   patch.stretchRowPixels, 2))
    return false;
  patch.columnCount = static_cast<int32_t>(patch.sourceColumns.size());
  patch.rowCount = static_cast<int32_t>(patch.sourceRows.size());
  patch.targetColumns = patch.sourceColumns;
  patch.targetRows = patch.sourceRows;
  patch.paddingLeft = paddingFrom(*image, true, true);
  patch.paddingRight = paddingFrom(*image, true, false);
  patch.paddingTop = paddingFrom(*image, false, true);
  patch.paddingBottom = paddingFrom(*image, false, false);
  // A padding above a quarter of the picture's side is dropped, not capped: at a height of 40, 10
  // stays and 11 becomes 0.
  if (patch.paddingTop > image->height / 4) patch.paddingTop = 0;
  if (patch.paddingBottom > image->height / 4) patch.paddingBottom = 0;
  if (patch.paddingLeft > image->width / 4) patch.paddingLeft = 0;
  if (patch.paddingRight > image->width / 4) patch.paddingRight = 0;
  return patch.columnCount >= 2 && patch.rowCount >= 2;
}

void LmCanvas::drawNinePatch(bool pageSurface, int32_t width, int32_t height, LmColorRef colour,
                             const LmPageBitmap* picture, LmNinePatch* patch) {
  DrawSurface* target = surface(pageSurface);
  if (target == nullptr) return;
  // A patch without alpha skips the fill. A null patch gets the plain colour and nothing more.
  if (patch == nullptr || patch->hasAlpha) target->fillRect(0, 0, width, height, fillArgb(colour));
  const Picture* image = imageOf(picture);
  if (patch == nullptr || image == nullptr || width < patch->fixedColumnPixels ||
      height < patch->fixedRowPixels || patch->columnCount < 2 || patch->rowCount < 2)
    return;
  // The fitted boundaries are kept in the patch and worked out again only when the page size
  // changes, which is why the patch isn't const.
  if (width != patch->lastTargetWidth || height != patch->lastTargetHeight) {
    stretchBounds(patch->sourceColumns, patch->targetColumns, width, patch->fixedColumnPixels,
                  patch->stretchColumnPixels, patch->firstColumnKind,
                  [](float m) { return m + 0.5f; });
    stretchBounds(patch->sourceRows, patch->targetRows, height, patch->fixedRowPixels,
                  patch->stretchRowPixels, patch->firstRowKind,
                  [](float m) { return static_cast<float>(static_cast<double>(m) + 0.5); });
    patch->lastTargetWidth = width;
    patch->lastTargetHeight = height;
  }
  const std::vector<int32_t>& tx = patch->targetColumns;
  const std::vector<int32_t>& ty = patch->targetRows;
  const std::vector<int32_t>& sx = patch->sourceColumns;
  const std::vector<int32_t>& sy = patch->sourceRows;
  const PixelBuffer* buffer = bufferOf(picture);
  const bool blend = patch->hasAlpha || buffer == nullptr;
  PictureDraw how;
  if (!blend) {
    how.copy = true;
    how.filter = PictureDraw::Filter::Smooth;
  }
  const PixelSource source = blend ? sourceOf(*image) : sourceOf(*buffer);
  int32_t columnKind = patch->firstColumnKind;
  // Segments alternate between fixed and stretching, so flipping the kind's bit, 1 for columns and
  // 2 for rows, moves on to the next. Target and source bounds have equal counts and are walked
  // with one index.
  for (size_t i = 1; i < tx.size(); ++i, columnKind ^= 1) {
    const bool fixedColumn = columnKind != 0;
    int32_t rowKind = patch->firstRowKind;
    for (size_t j = 1; j < ty.size(); ++j, rowKind ^= 2) {
      const bool fixedRow = rowKind != 0;
      // Fixed segments include both boundaries; stretching ones lie between,
      // in the picture (one pixel right of and below the content
      // coordinates) as on the page. A stretching segment's source is taken
      // whole: leaving out its last pixel would leave a one-pixel segment
      // with nothing to draw.
      const int32_t dx = fixedColumn ? tx[i - 1] : tx[i - 1] + 1;
      const int32_t dw = fixedColumn ? tx[i] - tx[i - 1] + 1 : tx[i] - tx[i - 1] - 1;
      const int32_t dy = fixedRow ? ty[j - 1] : ty[j - 1] + 1;
      const int32_t dh = fixedRow ? ty[j] - ty[j - 1] + 1 : ty[j] - ty[j - 1] - 1;
      // For source bounds 2 and 7 fitted to 2 and 27, the stretch reads 4 pixels from picture
      // column 4 and fills 24 from page column 3. The fixed segment 0..2 before it reads 3 from
      // column 1 and fills 3 from 0.
      const int32_t srcX = fixedColumn ? sx[i - 1] + 1 : sx[i - 1] + 2;
      const int32_t srcW = fixedColumn ? sx[i] - sx[i - 1] + 1 : sx[i] - sx[i - 1] - 1;
      const int32_t srcY = fixedRow ? sy[j - 1] + 1 : sy[j - 1] + 2;
      const int32_t srcH = fixedRow ? sy[j] - sy[j - 1] + 1 : sy[j] - sy[j - 1] - 1;
      target->drawPicture(source, srcX, srcY, srcW, srcH, dx, dy, dw, dh, how);
    }
  }
}

void LmCanvas::setGamma(int32_t gamma) {
  if (gamma == gamma_) return;
  // For 10 the table is left as it was, since endPage doesn't use it then.
  if (gamma != 10) {
    gamma = std::clamp(gamma, 4, 23);
    // The exponent is 10 / gamma, so values above 10 brighten and values below darken. At 20 it is
    // a square root: 64 becomes 127, the fraction being cut off.
    for (int i = 0; i < 256; ++i)
      gammaTable_[static_cast<size_t>(i)] =
          static_cast<uint8_t>(std::pow(i / 255.0, 10.0 / gamma) * 255);
  }
  gamma_ = gamma;
}

}  // namespace lm
