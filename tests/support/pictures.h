// Encoders that make test pictures of known pixels in every format the
// engine decodes, and helpers to damage them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace lm {
struct Picture;
}

namespace lmtest {

using Bytes = std::vector<uint8_t>;

// Straight (not premultiplied) pixels, 0xAARRGGBB, rows top-down.
struct TestImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;

  TestImage() = default;
  TestImage(int w, int h, uint32_t fill = 0xFF000000u) : width(w), height(h), argb(w * h, fill) {}
  uint32_t& at(int x, int y) { return argb[static_cast<size_t>(y) * width + x]; }
  uint32_t at(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
  void fillRect(int x, int y, int w, int h, uint32_t colour);
};

// Whether two 0xAARRGGBB colours differ by at most `tolerance` in every
// channel.
inline bool near(uint32_t a, uint32_t b, int tolerance = 1) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(d) > tolerance) return false;
  }
  return true;
}

// The bytes as base64 text with padding, as books embed pictures.
std::string base64(const Bytes& bytes);

// Four quadrants red, green, blue, white: easy to check after any decode.
TestImage quadrantImage(int width, int height);

Bytes encodePng(const TestImage& image, bool withAlpha);
Bytes encodePngPalette(const TestImage& image);  // at most 256 distinct colours
Bytes encodeJpeg(const TestImage& image, int quality = 100);
Bytes encodeJpegGray(const TestImage& image);
Bytes encodeJpegCmyk(const TestImage& image);  // Adobe-style inverted CMYK
Bytes encodeJpegProgressive(const TestImage& image);
// Progressive, in `scans` scans (at most 192).
Bytes encodeJpegScans(const TestImage& image, int scans);
// Colours must be opaque except fully transparent pixels; at most 255 colours.
Bytes encodeGif(const TestImage& image, bool interlaced);
Bytes encodeTiff(const TestImage& image, bool withAlpha);
// bitCount 1, 4, 8 (palette), 16 (5-6-5 bit fields), 24, 32 (alpha bit fields).
Bytes encodeBmp(const TestImage& image, int bitCount, bool topDown = false);
// 8-bit run-length BMP (runs only), at most 256 colours.
Bytes encodeBmpRle8(const TestImage& image);

// Rewrites the declared width and height in a picture's header (fixing
// checksums where the format has them).
Bytes withDeclaredSize(const Bytes& picture, uint32_t width, uint32_t height);

// The decoded form of a test image (premultiplied, as the decoders make it).
lm::Picture toPicture(const TestImage& image);

Bytes truncated(const Bytes& bytes, size_t keep);

bool readFile(const std::string& path, Bytes& bytes);
bool writeFile(const std::string& path, const Bytes& bytes);

// Base64 with padding, as documents that hold their pictures write it.
std::string encodeBase64(const std::string& bytes);

}  // namespace lmtest
