// A picture drawn at one place page after page: the shading at a page's
// edges and gutter, a background picture. Stretching it costs more than
// the rest of a page turn, and it gives the same pixels whenever the
// picture, the place and the pixels under it are the same: the memo keeps
// what was under the last drawing and what it left, and the next drawing
// over the same pixels is a copy of that.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/gdi/LmDrawSurface.h"
#include "platform/imaging/LmPixelRect.h"

namespace lm {

// Everything a drawing depends on but the pixels under it.
struct DrawMemoKey {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t way = 0;       // how the canvas draws this kind of picture
  uint32_t colour = 0;   // one the drawing fills with, if any
  uint64_t detail = 0;   // a hash of anything else it depends on
  PixelSource picture;
};

class DrawMemo {
 public:
  // True when the memo holds a drawing with this key over exactly the
  // surface's pixels now: its result is then put in their place.
  bool replay(DrawSurface& surface, const DrawMemoKey& key);
  // Around a drawing the replay did not answer: keeps its key and the
  // pixels under it, then the pixels it left.
  void begin(DrawSurface& surface, const DrawMemoKey& key);
  void end(DrawSurface& surface);
  // Lets the kept pixels go, when the drawing is no longer made.
  void forget();
  // The drawings copied so far.
  int32_t replays() const { return replays_; }

 private:
  // The key's rectangle inside the surface.
  static PixelRect areaOf(const DrawSurface& surface, const DrawMemoKey& key);
  bool sameKey(const DrawSurface& surface, const DrawMemoKey& key) const;
  void keepPicture(const PixelSource& picture);

  bool held_ = false;     // a whole drawing: key, pixels under and result
  bool pending_ = false;  // begun and not yet ended
  int32_t surfaceWidth_ = 0;
  int32_t surfaceHeight_ = 0;
  DrawMemoKey key_;  // its picture's pixels point into picture_
  std::vector<uint8_t> picture_;
  PixelRect area_;
  // The pixels under the drawing: one pixel repeated (a page's background
  // colour) is kept as that pixel alone.
  std::vector<uint8_t> under_;
  std::optional<uint32_t> underPixel_;
  std::vector<uint8_t> result_;
  int32_t replays_ = 0;
};

}  // namespace lm
