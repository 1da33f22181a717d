// TIFF through libtiff's RGBA interface: the first directory only, read from
// memory, with the library's messages silenced and its allocations capped.
#include <cstdarg>
#include <cstring>
#include <memory>
#include <utility>

#include <tiffio.h>

#include "platform/imaging/LmPictureDecoder.h"

namespace lm {

namespace {

// Caps each single allocation by libtiff, so a damaged tag cannot request an arbitrary amount.
constexpr tmsize_t kMaxSingleAllocation = 256 * 1024 * 1024;

// A cursor over borrowed bytes. Unlike size, position may be moved beyond the end by a seek.
struct TiffSource {
  const uint8_t* data;
  toff_t size;
  toff_t position;
};

TiffSource* sourceOf(thandle_t handle) { return static_cast<TiffSource*>(handle); }

tmsize_t readTiff(thandle_t handle, void* buffer, tmsize_t length) {
  TiffSource* source = sourceOf(handle);
  // The position is compared first because a seek may have gone past the end, and the unsigned
  // subtraction below would then wrap.
  if (length <= 0 || source->position >= source->size) return 0;
  toff_t count = source->size - source->position;
  if (static_cast<toff_t>(length) < count) count = static_cast<toff_t>(length);
  std::memcpy(buffer, source->data + source->position, count);
  source->position += count;
  return static_cast<tmsize_t>(count);
}

// The file is opened for reading only, so this callback exists to fill the slot and accepts
// nothing.
tmsize_t writeTiff(thandle_t, void*, tmsize_t) { return 0; }

// SEEK_SET keeps base at 0. A target beyond the end is accepted here, and the next readTiff then
// returns 0 bytes.
toff_t seekTiff(thandle_t handle, toff_t offset, int whence) {
  TiffSource* source = sourceOf(handle);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = source->position;
  else if (whence == SEEK_END) base = source->size;
  // Offsets come from the file; an overflowing one is refused.
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  source->position = base + offset;
  return source->position;
}

// There is nothing to close, as the bytes belong to the caller of decodeTiff.
int closeTiff(thandle_t) { return 0; }
toff_t sizeTiff(thandle_t handle) { return sourceOf(handle)->size; }
// Returning 0 declines memory mapping, so the data is fetched through readTiff.
int mapTiff(thandle_t, void**, toff_t*) { return 0; }
void unmapTiff(thandle_t, void*, toff_t) {}

// Returning 1 marks the message as handled, which keeps libtiff from passing it on to its global
// handler.
int quietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace

DecodeStatus decodeTiff(const uint8_t* data, size_t size, Picture& out,
                        const PictureLimits& limits) {
  out = Picture();
  if (data == nullptr || size == 0) return DecodeStatus::Corrupt;
  std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return DecodeStatus::Corrupt;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxSingleAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quietHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quietHandler, nullptr);

  // Declared before the handle, so that it still exists when TIFFClose runs and may use the
  // callbacks.
  TiffSource source{data, size, 0};
  // In the mode, "r" opens for reading and "m" turns memory mapping off.
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt(
      "picture", "rm", &source, readTiff, writeTiff, seekTiff, closeTiff, sizeTiff, mapTiff,
      unmapTiff, options.get()));
  if (!tiff) return DecodeStatus::Corrupt;

  uint32_t width = 0, height = 0;
  if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
      TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) != 1)
    return DecodeStatus::Corrupt;
  // The unsigned sides widen to int64_t, so a huge value stays positive and is refused, which
  // makes the later casts to int32_t fit.
  if (!limits.allows(width, height)) return DecodeStatus::TooLarge;
  char message[1024] = {};
  // Asks whether the RGBA interface can convert this kind of TIFF before pixel memory is taken;
  // the reason in message is not used.
  if (TIFFRGBAImageOK(tiff.get(), message) != 1) return DecodeStatus::Corrupt;
  if (!allocatePicture(out, static_cast<int32_t>(width), static_cast<int32_t>(height)))
    return DecodeStatus::TooLarge;
  // The RGBA interface writes premultiplied R, G, B, A bytes per pixel.
  auto* raster = reinterpret_cast<uint32_t*>(out.pixels.data());
  // The top-left orientation gives the row order of Picture, where libtiff's default starts at the
  // bottom. The final 1 stops at the first read error, so a damaged file fails instead of yielding
  // a partial picture.
  if (TIFFReadRGBAImageOriented(tiff.get(), width, height, raster, ORIENTATION_TOPLEFT, 1) != 1) {
    out = Picture();
    return DecodeStatus::Corrupt;
  }
  bool translucent = false;
  for (size_t i = 0; i < out.pixels.size(); i += 4) {
    uint8_t* p = out.pixels.data() + i;
    // Swapping red and blue turns R, G, B, A into B, G, R, A: 10, 20, 30, 255 becomes 30, 20, 10,
    // 255. The colour is already premultiplied, so nothing else changes.
    std::swap(p[0], p[2]);
    if (p[3] != 255) translucent = true;
  }
  out.hasAlpha = translucent;
  return DecodeStatus::Ok;
}

}  // namespace lm
