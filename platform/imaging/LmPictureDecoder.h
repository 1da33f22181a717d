// Picture decoding from bytes in memory: kind sniffing, size caps and one
// decoder per format (libjpeg-turbo, libpng, giflib, libtiff, our own BMP).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/imaging/LmPicture.h"

namespace lm {

enum class PictureKind { Unknown, Jpeg, Png, Gif, Tiff, Bmp, Wmf, Emf };

enum class DecodeStatus {
  Ok,
  Unsupported,  // a kind no decoder here reads (WMF, EMF, unknown bytes)
  Corrupt,      // malformed or truncated data
  TooLarge,     // the declared size exceeds the limits
};

// Decoded sizes are checked against these before any pixel memory is taken.
struct PictureLimits {
  int32_t maxSide = 30000;
  int64_t maxPixels = 40000000;  // 160 MB of pixels
  // Each scan of a progressive JPEG passes over the whole picture, so a
  // large picture may have fewer of them: 1000 up to 2 MP, 52 at the
  // largest size. Real files have a dozen or two.
  int32_t maxScans = 1000;
  int64_t maxScanPixels = int64_t{1000} << 21;

  bool allows(int64_t width, int64_t height) const {
    return width > 0 && height > 0 && width <= maxSide && height <= maxSide &&
           width * height <= maxPixels;
  }
  int64_t scansAllowed(int64_t width, int64_t height) const {
    const int64_t pixels = width > 0 && height > 0 ? width * height : 1;
    return std::max<int64_t>(1, std::min<int64_t>(maxScans, maxScanPixels / pixels));
  }
};

PictureKind sniffPictureKind(const uint8_t* data, size_t size);
const char16_t* pictureKindName(PictureKind kind);
const char16_t* decodeStatusText(DecodeStatus status);

// Decodes the bytes by their sniffed kind. On failure the picture is empty.
DecodeStatus decodePicture(const uint8_t* data, size_t size, Picture& out,
                           const PictureLimits& limits = PictureLimits());

DecodeStatus decodeJpeg(const uint8_t* data, size_t size, Picture& out,
                        const PictureLimits& limits);
DecodeStatus decodePng(const uint8_t* data, size_t size, Picture& out,
                       const PictureLimits& limits);
DecodeStatus decodeGif(const uint8_t* data, size_t size, Picture& out,
                       const PictureLimits& limits);
DecodeStatus decodeTiff(const uint8_t* data, size_t size, Picture& out,
                        const PictureLimits& limits);
DecodeStatus decodeBmp(const uint8_t* data, size_t size, Picture& out,
                       const PictureLimits& limits);

// Takes a width * height pixel buffer for the picture after the limits have
// been checked; false when memory cannot be had.
bool allocatePicture(Picture& out, int32_t width, int32_t height);

}  // namespace lm
