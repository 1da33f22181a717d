// Our own BMP reader: core and info headers (up to version 5), 1, 4, 8, 16,
// 24 and 32 bits per pixel, RLE4 and RLE8, bit-field masks. Every offset and
// count from the file is checked against the buffer before it is used.
#include <array>
#include <cstring>

#include "platform/imaging/LmPictureDecoder.h"

namespace lm {

namespace {

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One channel of a bit-field pixel, widened to eight bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  // Finds the lowest set bit and the length of the run of ones from there: 0x03E0 gives shift 5
  // and bits 5. A zero mask must return first, since the search for a set bit would never find
  // one; it leaves bits at 0, which the readers take as an absent channel.
  explicit Channel(uint32_t m = 0) : mask(m) {
    if (mask == 0) return;
    while (((mask >> shift) & 1) == 0) ++shift;
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1) != 0) ++bits;
  }
  uint8_t extract(uint32_t pixel) const {
    if (bits == 0) return 0;
    uint32_t value = (pixel & mask) >> shift;
    // Wide channels keep their top eight bits, so a 10-bit value loses its lowest two.
    if (bits >= 8) return static_cast<uint8_t>(value >> (bits - 8));
    const uint32_t maximum = (1u << bits) - 1;
    // Scales with rounding so that the largest value becomes exactly 255: for 5 bits, 31 gives 255
    // and 16 gives (4080 + 15) / 31 = 132.
    return static_cast<uint8_t>((value * 255 + maximum / 2) / maximum);
  }
};

struct BmpInfo {
  int64_t width = 0;
  int64_t height = 0;
  bool topDown = false;
  uint32_t bitCount = 0;
  uint32_t compression = kRgb;
  uint32_t colorsUsed = 0;
  uint32_t headerSize = 0;
  uint32_t pixelOffset = 0;
  bool core = false;
  Channel red, green, blue, alpha;
};

struct Palette {
  std::array<uint32_t, 256> colors{};  // 0x00RRGGBB; absent entries are black
  int count = 0;

  void put(uint8_t* p, uint32_t index) const {
    const uint32_t c = index < 256 ? colors[index] : 0;
    putStraightPixel(p, static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                     static_cast<uint8_t>(c), 255);
  }
};

// Fills the info from the file and header fields and rejects combinations the decoders below don't
// handle. They rely on what it checks: positive sides, a known bit count, a compression that fits
// it, and a pixel offset inside the data.
DecodeStatus readHeader(const uint8_t* data, size_t size, BmpInfo& info) {
  // 26 bytes are the file header plus the smallest info header, so the fixed reads up to the
  // header size stay inside the data.
  if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return DecodeStatus::Corrupt;
  info.pixelOffset = le32(data + 10);
  info.headerSize = le32(data + 14);
  // Compared by subtraction, which can't go below zero after the check above; the header fields
  // read next then lie inside the data.
  if (info.headerSize > size - 14) return DecodeStatus::Corrupt;
  const uint8_t* h = data + 14;
  if (info.headerSize == 12) {
    info.core = true;
    info.width = le16(h + 4);
    info.height = le16(h + 6);
    info.bitCount = le16(h + 10);
  } else if (info.headerSize >= 40) {
    info.width = static_cast<int32_t>(le32(h + 4));
    info.height = static_cast<int32_t>(le32(h + 8));
    info.bitCount = le16(h + 14);
    info.compression = le32(h + 16);
    info.colorsUsed = le32(h + 32);
  } else {
    return DecodeStatus::Unsupported;  // OS/2 version 2 headers
  }
  if (info.height < 0) {
    info.topDown = true;
    // The height is held in 64 bits, so even the most negative 32-bit value can be negated.
    info.height = -info.height;
  }
  if (info.width <= 0 || info.height <= 0) return DecodeStatus::Corrupt;
  switch (info.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return DecodeStatus::Corrupt;
  }
  switch (info.compression) {
    case kRgb: break;
    case kRle8: if (info.bitCount != 8 || info.topDown) return DecodeStatus::Corrupt; break;
    case kRle4: if (info.bitCount != 4 || info.topDown) return DecodeStatus::Corrupt; break;
    case kBitFields:
    case kAlphaBitFields:
      if (info.bitCount != 16 && info.bitCount != 32) return DecodeStatus::Corrupt;
      break;
    default: return DecodeStatus::Unsupported;  // embedded JPEG or PNG, CMYK
  }
  // The offset must leave at least one byte after it, so size minus offset can't wrap in the
  // decoders.
  if (info.pixelOffset < 14 + info.headerSize || info.pixelOffset >= size)
    return DecodeStatus::Corrupt;
  return DecodeStatus::Ok;
}

// Masks: in the header from version 2 on, else right after a 40-byte header.
DecodeStatus readMasks(const uint8_t* data, size_t size, BmpInfo& info) {
  uint32_t r, g, b, a = 0;
  if (info.compression == kBitFields || info.compression == kAlphaBitFields) {
    const bool withAlpha = info.compression == kAlphaBitFields;
    const size_t at = 14 + 40;
    const size_t needed = withAlpha ? 16 : 12;
    if (at + needed > size) return DecodeStatus::Corrupt;
    r = le32(data + at);
    g = le32(data + at + 4);
    b = le32(data + at + 8);
    // A header of 56 bytes or more has a fourth mask at this place, and the header size check
    // already proved it present. With a 40-byte header these bytes belong to the alpha mask only
    // in the compression that declares one.
    if (withAlpha || info.headerSize >= 56) a = le32(data + at + 12);
  } else if (info.bitCount == 16) {
    r = 0x7C00; g = 0x03E0; b = 0x001F;
  } else {
    r = 0xFF0000; g = 0xFF00; b = 0xFF;
  }
  info.red = Channel(r);
  info.green = Channel(g);
  info.blue = Channel(b);
  info.alpha = Channel(a);
  return DecodeStatus::Ok;
}

void readPalette(const uint8_t* data, size_t size, const BmpInfo& info, Palette& palette) {
  const size_t entrySize = info.core ? 3 : 4;
  const size_t start = 14 + info.headerSize;
  // Zero colours used means a full table, such as 16 entries for 4 bits; a core header has no such
  // field and always takes this path.
  size_t count = info.colorsUsed != 0 ? info.colorsUsed : (size_t{1} << info.bitCount);
  if (count > 256) count = 256;
  const size_t end = info.pixelOffset < size ? info.pixelOffset : size;
  // The table can only fill the gap between header and pixels. A count beyond it is cut down, and
  // the colours left out stay black.
  const size_t available = end > start ? (end - start) / entrySize : 0;
  if (count > available) count = available;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = data + start + i * entrySize;
    palette.colors[i] = (static_cast<uint32_t>(e[2]) << 16) | (e[1] << 8) | e[0];
  }
  palette.count = static_cast<int>(count);
}

// Turns one file row into 32-bit pixels. It checks no lengths: the caller must have made sure that
// the source row is complete.
void convertRow(const uint8_t* src, uint8_t* dst, const BmpInfo& info, const Palette& palette) {
  const int64_t width = info.width;
  switch (info.bitCount) {
    case 1:
      // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
      for (int64_t x = 0; x < width; ++x) palette.put(dst + x * 4, (src[x >> 3] >> (7 - (x & 7))) & 1);
      break;
    case 4:
      for (int64_t x = 0; x < width; ++x)
        palette.put(dst + x * 4, (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4));
      break;
    case 8:
      for (int64_t x = 0; x < width; ++x) palette.put(dst + x * 4, src[x]);
      break;
    case 24:
      for (int64_t x = 0; x < width; ++x)
        putStraightPixel(dst + x * 4, src[x * 3 + 2], src[x * 3 + 1], src[x * 3], 255);
      break;
    case 16:
    case 32: {
      const bool wide = info.bitCount == 32;
      for (int64_t x = 0; x < width; ++x) {
        const uint32_t pixel = wide ? le32(src + x * 4) : le16(src + x * 2);
        // Without an alpha mask the pixel is opaque, so the spare byte of a plain 32-bit pixel has
        // no effect.
        const uint8_t a = info.alpha.bits ? info.alpha.extract(pixel) : 255;
        putStraightPixel(dst + x * 4, info.red.extract(pixel), info.green.extract(pixel),
                         info.blue.extract(pixel), a);
      }
      break;
    }
  }
}

DecodeStatus decodeUncompressed(const uint8_t* data, size_t size, const BmpInfo& info,
                                const Palette& palette, Picture& out) {
  // Rows are padded to four bytes, but the last one may lack its padding: 3 pixels of 24 bits take
  // 12 bytes per row and need only 9 in the last.
  const int64_t rowBytes = ((info.width * info.bitCount + 31) / 32) * 4;
  const int64_t lastRowBytes = (info.width * info.bitCount + 7) / 8;
  const int64_t available = static_cast<int64_t>(size - info.pixelOffset);
  if ((info.height - 1) * rowBytes + lastRowBytes > available) return DecodeStatus::Corrupt;
  const uint8_t* pixels = data + info.pixelOffset;
  for (int64_t y = 0; y < info.height; ++y) {
    // Bottom-up files store the lowest row first: with height 3, file row 0 lands in picture row
    // 2.
    const int64_t target = info.topDown ? y : info.height - 1 - y;
    convertRow(pixels + y * rowBytes, out.row(static_cast<int32_t>(target)), info, palette);
  }
  return DecodeStatus::Ok;
}

// Run-length data: pairs (count, index) or escapes 0 0 end of line, 0 1 end
// of picture, 0 2 dx dy move, 0 n an absolute run padded to a 16-bit boundary.
DecodeStatus decodeRunLength(const uint8_t* data, size_t size, const BmpInfo& info,
                             const Palette& palette, Picture& out) {
  const bool four = info.compression == kRle4;
  size_t at = info.pixelOffset;
  int64_t x = 0, y = 0;  // y counts from the bottom row
  // Pixels beyond the right edge or the top are dropped, yet x still advances; a run never wraps
  // to the next row, which only an escape can start.
  auto plot = [&](uint32_t index) {
    if (x < info.width && y < info.height)
      palette.put(out.row(static_cast<int32_t>(info.height - 1 - y)) + x * 4, index);
    ++x;
  };
  // Ends once y passes the top row, so the end marker may be missing; data that runs out earlier
  // is corrupt.
  while (y < info.height) {
    if (at + 2 > size) return DecodeStatus::Corrupt;
    const uint8_t count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {
      // In RLE4 the two halves of the byte alternate, high first: count 5 with value 0x3A plots 3,
      // A, 3, A, 3.
      for (int i = 0; i < count; ++i)
        plot(four ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
      continue;
    }
    if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return DecodeStatus::Ok;
    } else if (value == 2) {
      if (at + 2 > size) return DecodeStatus::Corrupt;
      // Moves only go right and up, and may leave the picture: plot then drops the pixels, and the
      // loop stops when y is too large.
      x += data[at];
      y += data[at + 1];
      at += 2;
    } else {
      const size_t bytes = four ? (value + 1) / 2 : value;
      if (at + bytes > size) return DecodeStatus::Corrupt;
      for (int i = 0; i < value; ++i) {
        const uint8_t b = data[at + (four ? i / 2 : i)];
        plot(four ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
      }
      // Five RLE4 pixels take 3 bytes and advance by 4. The padding byte itself may be missing at
      // the end of the data, since the check at the top of the loop runs before anything more is
      // read.
      at += (bytes + 1) & ~size_t{1};
    }
  }
  return DecodeStatus::Ok;
}

}  // namespace

DecodeStatus decodeBmp(const uint8_t* data, size_t size, Picture& out,
                       const PictureLimits& limits) {
  // Cleared first, so that an early return leaves an empty picture and nothing from a former call.
  out = Picture();
  if (data == nullptr) return DecodeStatus::Corrupt;
  BmpInfo info;
  DecodeStatus status = readHeader(data, size, info);
  if (status != DecodeStatus::Ok) return status;
  // Must come before the allocation and the casts to 32 bits below, which rely on the limited
  // size.
  if (!limits.allows(info.width, info.height)) return DecodeStatus::TooLarge;
  if (info.bitCount >= 16) {
    status = readMasks(data, size, info);
    if (status != DecodeStatus::Ok) return status;
  }
  Palette palette;
  if (info.bitCount <= 8) readPalette(data, size, info, palette);
  if (!allocatePicture(out, static_cast<int32_t>(info.width), static_cast<int32_t>(info.height)))
    return DecodeStatus::TooLarge;
  if (info.compression == kRle4 || info.compression == kRle8) {
    // Pixels a run skips stay opaque black.
    for (size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
    status = decodeRunLength(data, size, info, palette, out);
  } else {
    status = decodeUncompressed(data, size, info, palette, out);
  }
  if (status != DecodeStatus::Ok) {
    // Drops rows decoded before the error, so a failed call never hands out part of a picture.
    out = Picture();
    return status;
  }
  // An alpha mask alone doesn't count: the flag is set only if some pixel is not fully opaque.
  if (info.alpha.bits != 0) {
    for (size_t i = 3; i < out.pixels.size(); i += 4) {
      if (out.pixels[i] != 255) {
        out.hasAlpha = true;
        break;
      }
    }
  }
  return DecodeStatus::Ok;
}

}  // namespace lm
