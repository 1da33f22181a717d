// GIF through giflib: the first frame only, placed on the logical screen.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <gif_lib.h>

#include "platform/imaging/LmPictureDecoder.h"

namespace lm {

namespace {

// Borrows the caller's bytes. position starts at 0 and only readGif moves it, so it stays at or
// below size.
struct GifSource {
  const uint8_t* data;
  size_t size;
  size_t position;
};

// giflib's read callback. A request past the end gets what is left: with 10 bytes remaining and 16
// asked for, it copies 10 and returns 10. giflib takes the short count as a read error, so
// truncated data fails the decode.
int readGif(GifFileType* gif, GifByteType* buffer, int length) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  if (length <= 0) return 0;
  const size_t count = std::min(static_cast<size_t>(length), source->size - source->position);
  std::memcpy(buffer, source->data + source->position, count);
  source->position += count;
  return static_cast<int>(count);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// Reads extensions up to the first image descriptor; remembers the
// transparent colour index of the graphic control block before it.
bool findFirstImage(GifFileType* gif, int& transparent) {
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) != GIF_ERROR;
    if (type == TERMINATE_RECORD_TYPE) return false;
    if (type != EXTENSION_RECORD_TYPE) continue;
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    // block[0] is the block's length, so at least 4 makes block[4] readable. Bit 0 of block[1]
    // says whether block[4] is a transparent index. Without it the result is -1, which matches no
    // pixel, as indices run from 0 to 255.
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
      transparent = (block[1] & 1) ? block[4] : -1;
    // The remaining sub-blocks have to be consumed before the next record type can be read; a null
    // block marks their end.
    while (block != nullptr) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
  }
}

}  // namespace

DecodeStatus decodeGif(const uint8_t* data, size_t size, Picture& out,
                       const PictureLimits& limits) {
  out = Picture();
  if (data == nullptr || size == 0) return DecodeStatus::Corrupt;
  GifSource source{data, size, 0};
  int error = 0;
  // giflib keeps a pointer to source, so source is declared first and outlives the handle.
  GifHandle gif(DGifOpen(&source, readGif, &error));
  if (!gif) return DecodeStatus::Corrupt;
  int transparent = -1;
  if (!findFirstImage(gif.get(), transparent)) return DecodeStatus::Corrupt;

  const GifImageDesc& frame = gif->Image;
  int64_t width = gif->SWidth, height = gif->SHeight;
  // A screen without a size is replaced by the smallest one that holds the frame: Left 10 and
  // Width 50 give a width of 60.
  if (width <= 0 || height <= 0) {
    width = static_cast<int64_t>(frame.Left) + frame.Width;
    height = static_cast<int64_t>(frame.Top) + frame.Height;
  }
  // The frame may be larger than the screen, so its sides are checked on their own before they
  // size the line buffer.
  if (!limits.allows(width, height) || frame.Width > limits.maxSide ||
      frame.Height > limits.maxSide)
    return DecodeStatus::TooLarge;
  if (frame.Width <= 0 || frame.Height <= 0) return DecodeStatus::Corrupt;
  // The frame's own colour table takes precedence over the one shared by the file.
  const ColorMapObject* palette = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (palette == nullptr || palette->Colors == nullptr) return DecodeStatus::Corrupt;
  if (!allocatePicture(out, static_cast<int32_t>(width), static_cast<int32_t>(height)))
    return DecodeStatus::TooLarge;

  std::vector<GifPixelType> line;
  try {
    line.resize(static_cast<size_t>(frame.Width));
  } catch (const std::bad_alloc&) {
    out = Picture();
    return DecodeStatus::TooLarge;
  }
  // Interlaced frames deliver rows in four passes.
  static const int kStart[] = {0, 4, 2, 1};
  static const int kStep[] = {8, 8, 4, 2};
  const int passes = frame.Interlace ? 4 : 1;
  // Counts the opaque pixels written. Each frame row is visited once, so a total below width *
  // height means that some pixel stayed transparent.
  int64_t covered = 0;
  for (int pass = 0; pass < passes; ++pass) {
    const int start = frame.Interlace ? kStart[pass] : 0;
    const int step = frame.Interlace ? kStep[pass] : 1;
    // For an interlaced frame of 10 rows the passes visit 0 and 8, then 4, then 2 and 6, then 1,
    // 3, 5, 7 and 9.
    for (int y = start; y < frame.Height; y += step) {
      if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) {
        out = Picture();
        return DecodeStatus::Corrupt;
      }
      const int64_t targetY = static_cast<int64_t>(frame.Top) + y;
      // The row is skipped only after it has been read, because the compressed rows must be taken
      // in sequence.
      if (targetY >= height) continue;
      uint8_t* row = out.row(static_cast<int32_t>(targetY));
      for (int x = 0; x < frame.Width; ++x) {
        const int64_t targetX = static_cast<int64_t>(frame.Left) + x;
        if (targetX >= width) break;
        const int index = line[x];
        if (index == transparent) continue;
        uint8_t* p = row + targetX * 4;
        // An index beyond the colour table is drawn as opaque black instead of reading past
        // Colors.
        if (index < palette->ColorCount) {
          const GifColorType& c = palette->Colors[index];
          putStraightPixel(p, c.Red, c.Green, c.Blue, 255);
        } else {
          putStraightPixel(p, 0, 0, 0, 255);
        }
        ++covered;
      }
    }
  }
  out.hasAlpha = covered < width * height;
  // The screen around the frame stays as allocated, transparent black.
  const auto across = [width](int64_t x) { return static_cast<int32_t>(std::min(x, width)); };
  const auto down = [height](int64_t y) { return static_cast<int32_t>(std::min(y, height)); };
  // Both edges are clipped to the screen: on a width of 100, Left 90 and Width 20 give 90 to 100,
  // and a frame wholly outside gives an empty rectangle.
  out.onlyWithin = PixelRect{across(frame.Left), down(frame.Top),
                             across(int64_t{frame.Left} + frame.Width),
                             down(int64_t{frame.Top} + frame.Height)};
  return DecodeStatus::Ok;
}

}  // namespace lm
