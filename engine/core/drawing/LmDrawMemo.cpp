/*
 * Remembers one picture drawing at a time and pastes its result back when the same drawing is
 * asked for over the same pixels. A caller tries replay first; when that returns false it calls
 * begin, draws, then calls end. begin copies the key, the picture and the pixels about to be
 * covered, and end copies what the drawing left there. The flags pending_ and held_ mark the two
 * stages, and replay answers only once end has set held_.
 */
#include "core/drawing/LmDrawMemo.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace lm {

namespace {

// A drawing whose picture or place holds more is drawn every time: a copy
// of it would cost more memory than the drawing costs time.
constexpr size_t kMostKeptBytes = size_t{64} << 20;

size_t bytesOf(const PixelRect& area) {
  // The cast makes the whole product size_t rather than int32_t. An area of 100 by 50 gives 20000
  // bytes, and an empty one gives 0, which begin takes as nothing to keep.
  return static_cast<size_t>(area.right - area.left) * (area.bottom - area.top) * 4;
}

// The kept copy holds rows of the picture's width packed.
bool samePixels(const PixelSource& kept, const PixelSource& picture) {
  if (kept.width != picture.width || kept.height != picture.height) return false;
  // Only the visible bytes of a row are compared, so padding between the picture's width and its
  // stride cannot cause a mismatch.
  const size_t rowBytes = static_cast<size_t>(picture.width) * 4;
  for (int32_t row = 0; row < picture.height; ++row)
    if (std::memcmp(kept.pixels + row * rowBytes,
                    picture.pixels + static_cast<size_t>(row) * picture.stride, rowBytes) != 0)
      return false;
  return true;
}

// The pixel every pixel of the bytes is, if one is.
std::optional<uint32_t> onePixel(const std::vector<uint8_t>& bytes) {
  uint32_t first = 0;
  if (bytes.size() < 4) return std::nullopt;
  std::memcpy(&first, bytes.data(), 4);
  for (size_t at = 4; at + 4 <= bytes.size(); at += 4)
    if (std::memcmp(bytes.data() + at, &first, 4) != 0) return std::nullopt;
  return first;
}

}  // namespace

PixelRect DrawMemo::areaOf(const DrawSurface& surface, const DrawMemoKey& key) {
  PixelRect area;
  area.left = std::max(key.x, 0);
  area.top = std::max(key.y, 0);
  // The sum is made in 64 bits so that a large x plus width cannot overflow before it is cut to
  // the surface. With x -10, width 100 and a surface 50 wide, the area runs from 0 to 50.
  area.right =
      static_cast<int32_t>(std::min<int64_t>(int64_t{key.x} + key.width, surface.width()));
  area.bottom =
      static_cast<int32_t>(std::min<int64_t>(int64_t{key.y} + key.height, surface.height()));
  if (area.right <= area.left || area.bottom <= area.top) return PixelRect{};
  return area;
}

bool DrawMemo::sameKey(const DrawSurface& surface, const DrawMemoKey& key) const {
  // The surface's size decides where a clipped drawing starts sampling.
  return held_ && surfaceWidth_ == surface.width() && surfaceHeight_ == surface.height() &&
         key_.x == key.x && key_.y == key.y && key_.width == key.width &&
         key_.height == key.height && key_.way == key.way && key_.colour == key.colour &&
         key_.detail == key.detail &&
         key_.picture.onlyWithin == key.picture.onlyWithin &&
         samePixels(key_.picture, key.picture);
}

bool DrawMemo::replay(DrawSurface& surface, const DrawMemoKey& key) {
  if (!sameKey(surface, key)) return false;
  const bool sameUnder = underPixel_ ? surface.holdsPixel(area_, *underPixel_)
                                     : surface.holdsPixels(area_, under_.data());
  if (!sameUnder) return false;
  surface.writePixels(area_, result_.data());
  ++replays_;
  return true;
}

void DrawMemo::keepPicture(const PixelSource& picture) {
  const size_t rowBytes = static_cast<size_t>(std::max(picture.width, 0)) * 4;
  picture_.resize(rowBytes * static_cast<size_t>(std::max(picture.height, 0)));
  for (int32_t row = 0; row < picture.height; ++row)
    std::memcpy(picture_.data() + row * rowBytes,
                picture.pixels + static_cast<size_t>(row) * picture.stride, rowBytes);
  // The key was copied with the caller's pointer and stride; both now describe the packed copy, so
  // the caller may free or change its picture.
  key_.picture.pixels = picture_.data();
  key_.picture.stride = static_cast<int32_t>(rowBytes);
}

void DrawMemo::forget() {
  held_ = false;
  pending_ = false;
  std::vector<uint8_t>().swap(picture_);
  std::vector<uint8_t>().swap(under_);
  std::vector<uint8_t>().swap(result_);
  underPixel_.reset();
}

void DrawMemo::begin(DrawSurface& surface, const DrawMemoKey& key) {
  // The old drawing is dropped before anything is overwritten, so a begin that stops early or is
  // never ended leaves nothing to replay.
  held_ = false;
  pending_ = false;
  area_ = areaOf(surface, key);
  const size_t pictureBytes =
      key.picture.empty() ? 0 : size_t{4} * key.picture.width * key.picture.height;
  if (pictureBytes == 0 || bytesOf(area_) == 0 || pictureBytes > kMostKeptBytes ||
      bytesOf(area_) > kMostKeptBytes) {
    forget();
    return;
  }
  try {
    key_ = key;
    keepPicture(key.picture);
    surfaceWidth_ = surface.width();
    surfaceHeight_ = surface.height();
    under_.resize(bytesOf(area_));
    surface.readPixels(area_, under_.data());
    underPixel_ = onePixel(under_);
    // A uniform background needs 4 bytes instead of the whole area, and replay then tests it with
    // holdsPixel, so under_ is no longer read.
    if (underPixel_) std::vector<uint8_t>().swap(under_);
    pending_ = true;
  } catch (const std::bad_alloc&) {
    forget();  // drawn, not kept
  }
}

void DrawMemo::end(DrawSurface& surface) {
  if (!pending_) return;
  pending_ = false;
  try {
    result_.resize(bytesOf(area_));
  } catch (const std::bad_alloc&) {
    forget();
    return;
  }
  surface.readPixels(area_, result_.data());
  // Set last, once key, pixels under and result are all complete.
  held_ = true;
}

}  // namespace lm
