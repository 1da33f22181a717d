/*
 * Encodes small images of known colours in memory, decodes them with lm::decodePicture and checks
 * the status, the size, the alpha flag and chosen pixels. One table of encodings feeds the
 * decoding, truncation and declared-size tests. The tests for damaged or extreme input start from
 * a valid encoded file and overwrite or cut bytes of it, so the bytes they change are what the
 * decoder has to react to. Each test builds its own data, so the order of the tests does not
 * matter.
 */
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <functional>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/imaging/LmPictureDecoder.h"
#include "support/pictures.h"

namespace {

using lm::DecodeStatus;
using lm::Picture;
using lm::PixelRect;
using lm::PictureKind;
using lm::PictureLimits;
using lmtest::Bytes;
using lmtest::TestImage;

struct Encoded {
  const char* name;
  std::function<Bytes(const TestImage&)> encode;
  // What sniffPictureKind must say of the encoded bytes; several rows share one kind.
  PictureKind kind;
  int tolerance;  // per channel; lossy formats differ a little
};

// A row added here is decoded, cut short and given a huge declared size by three tests, so its
// encoder must also suit lmtest::truncated and lmtest::withDeclaredSize. Sixteen bits cannot hold
// three full 8-bit channels, hence the tolerance of bmp16 although it is not a lossy format.
std::vector<Encoded> allEncodings() {
  return {
      {"png", [](const TestImage& i) { return lmtest::encodePng(i, false); }, PictureKind::Png, 0},
      {"png-alpha", [](const TestImage& i) { return lmtest::encodePng(i, true); }, PictureKind::Png, 0},
      {"png-palette", lmtest::encodePngPalette, PictureKind::Png, 0},
      {"jpeg", [](const TestImage& i) { return lmtest::encodeJpeg(i); }, PictureKind::Jpeg, 8},
      {"jpeg-progressive", lmtest::encodeJpegProgressive, PictureKind::Jpeg, 8},
      {"jpeg-cmyk", lmtest::encodeJpegCmyk, PictureKind::Jpeg, 8},
      {"gif", [](const TestImage& i) { return lmtest::encodeGif(i, false); }, PictureKind::Gif, 0},
      {"gif-interlaced", [](const TestImage& i) { return lmtest::encodeGif(i, true); }, PictureKind::Gif, 0},
      {"tiff", [](const TestImage& i) { return lmtest::encodeTiff(i, false); }, PictureKind::Tiff, 0},
      {"tiff-alpha", [](const TestImage& i) { return lmtest::encodeTiff(i, true); }, PictureKind::Tiff, 0},
      {"bmp4", [](const TestImage& i) { return lmtest::encodeBmp(i, 4); }, PictureKind::Bmp, 0},
      {"bmp8", [](const TestImage& i) { return lmtest::encodeBmp(i, 8); }, PictureKind::Bmp, 0},
      {"bmp8-rle", lmtest::encodeBmpRle8, PictureKind::Bmp, 0},
      {"bmp16", [](const TestImage& i) { return lmtest::encodeBmp(i, 16); }, PictureKind::Bmp, 4},
      {"bmp24", [](const TestImage& i) { return lmtest::encodeBmp(i, 24); }, PictureKind::Bmp, 0},
      {"bmp24-topdown", [](const TestImage& i) { return lmtest::encodeBmp(i, 24, true); }, PictureKind::Bmp, 0},
      {"bmp32", [](const TestImage& i) { return lmtest::encodeBmp(i, 32); }, PictureKind::Bmp, 0},
  };
}

using lmtest::near;

// Samples the middle of each quadrant, away from lossy block edges.
void expectQuadrants(const Picture& picture, int tolerance, const char* name) {
  // The size checks are ASSERTs because argbAt below relies on them. They leave only this helper:
  // the calling test goes on with its next check.
  ASSERT_EQ(picture.width, 32) << name;
  ASSERT_EQ(picture.height, 16) << name;
  ASSERT_EQ(picture.pixels.size(), 32u * 16 * 4) << name;
  // Four different colours make mistakes in layout visible. A picture decoded upside down has blue
  // at (8, 4) instead of red, a mirrored one has green there, and swapped red and blue channels
  // also show as blue.
  EXPECT_TRUE(near(picture.argbAt(8, 4), 0xFFFF0000u, tolerance)) << name;
  EXPECT_TRUE(near(picture.argbAt(24, 4), 0xFF00FF00u, tolerance)) << name;
  EXPECT_TRUE(near(picture.argbAt(8, 12), 0xFF0000FFu, tolerance)) << name;
  EXPECT_TRUE(near(picture.argbAt(24, 12), 0xFFFFFFFFu, tolerance)) << name;
}

TEST(PictureDecoder, DecodesEveryFormatWithRightColoursAndOrientation) {
  const TestImage image = lmtest::quadrantImage(32, 16);
  for (const Encoded& e : allEncodings()) {
    const Bytes bytes = e.encode(image);
    EXPECT_EQ(lm::sniffPictureKind(bytes.data(), bytes.size()), e.kind) << e.name;
    Picture picture;
    ASSERT_EQ(lm::decodePicture(bytes.data(), bytes.size(), picture), DecodeStatus::Ok) << e.name;
    expectQuadrants(picture, e.tolerance, e.name);
    // The rows with an alpha channel must pass this too: an opaque picture stored with alpha does
    // not count as having any.
    EXPECT_FALSE(picture.hasAlpha) << e.name;
  }
}

TEST(PictureDecoder, GrayJpegDecodesToEqualChannels) {
  TestImage image(16, 16, 0xFF808080u);
  const Bytes bytes = lmtest::encodeJpegGray(image);
  Picture picture;
  ASSERT_EQ(lm::decodePicture(bytes.data(), bytes.size(), picture), DecodeStatus::Ok);
  EXPECT_TRUE(near(picture.argbAt(5, 5), 0xFF808080u, 2));
}

TEST(PictureDecoder, TranslucentPixelsArePremultiplied) {
  TestImage image(4, 4, 0xFFFFFFFFu);
  image.at(1, 1) = 0x80FF0000u;  // half-transparent red
  image.at(2, 2) = 0x00000000u;  // fully transparent
  for (const char* format : {"png", "tiff", "bmp32"}) {
    // The name is wrapped in std::string because == on two const char* would compare addresses,
    // not text.
    Bytes bytes = std::string(format) == "png"    ? lmtest::encodePng(image, true)
                  : std::string(format) == "tiff" ? lmtest::encodeTiff(image, true)
                                                  : lmtest::encodeBmp(image, 32);
    Picture picture;
    ASSERT_EQ(lm::decodePicture(bytes.data(), bytes.size(), picture), DecodeStatus::Ok) << format;
    EXPECT_TRUE(picture.hasAlpha) << format;
    // A row holds four bytes a pixel in the order blue, green, red, alpha, so + 4 is the pixel at
    // x = 1 and p[3] is its alpha.
    const uint8_t* p = picture.row(1) + 4;
    EXPECT_EQ(p[3], 0x80) << format;
    // 255 * 128 / 255 = 128, which is 0x80; a decoder that left the colour unmultiplied would give
    // 0xFF.
    EXPECT_EQ(p[2], 0x80) << format;  // red premultiplied by one half
    EXPECT_EQ(p[1], 0) << format;
    // The alpha byte of the pixel at x = 2: 2 * 4 + 3.
    EXPECT_EQ(picture.row(2)[8 + 3], 0) << format;
    EXPECT_EQ(picture.argbAt(0, 0), 0xFFFFFFFFu) << format;
  }
}

TEST(PictureDecoder, GifTransparentIndexLeavesPixelsClear) {
  TestImage image(8, 8, 0xFF00FF00u);
  image.fillRect(0, 0, 4, 8, 0x00000000u);
  const Bytes bytes = lmtest::encodeGif(image, false);
  Picture picture;
  ASSERT_EQ(lm::decodePicture(bytes.data(), bytes.size(), picture), DecodeStatus::Ok);
  EXPECT_TRUE(picture.hasAlpha);
  // The whole value must be zero, not just its alpha: a palette colour left under a clear pixel
  // would break premultiplied drawing.
  EXPECT_EQ(picture.argbAt(1, 1), 0u);
  EXPECT_EQ(picture.argbAt(6, 6), 0xFF00FF00u);
}

// The second number of statm is the count of resident pages, turned into bytes here. A result of 0
// means that it could not be read.
size_t residentBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long size = 0, resident = 0;
  const bool read = std::fscanf(statm, "%lu %lu", &size, &resident) == 2;
  std::fclose(statm);
  return read ? resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// A few bytes can declare a 160 MB canvas around a tiny frame: the canvas
// must cost only what the frame writes, or a book of such pictures takes
// seconds to lay out.
TEST(PictureDecoder, SmallGifFrameOnHugeScreenLeavesTheCanvasUntouched) {
  Bytes bytes = lmtest::encodeGif(TestImage(2, 2, 0xFFFF0000u), false);
  // The canvas has 39,990,000 pixels, or 159,960,000 bytes at four each. It has to stay within the
  // default PictureLimits, since the decode below must succeed.
  const uint16_t width = 30000, height = 1333;
  // Bytes 6 to 9 hold the screen's width and height, low byte first: 30000 is 0x7530, stored as
  // 0x30 0x75. The frame's own descriptor is not touched, so the frame stays 2 x 2.
  bytes[6] = width & 0xFF, bytes[7] = width >> 8, bytes[8] = height & 0xFF, bytes[9] = height >> 8;
  const size_t before = residentBytes();
  Picture picture;
  ASSERT_EQ(lm::decodePicture(bytes.data(), bytes.size(), picture), DecodeStatus::Ok);
  const size_t grown = residentBytes() - std::min(before, residentBytes());
  ASSERT_EQ(picture.width, width);
  ASSERT_EQ(picture.height, height);
  // (1, 1) is the last pixel of the frame and (2, 0) the first one past its right edge.
  EXPECT_EQ(picture.argbAt(1, 1), 0xFFFF0000u);
  EXPECT_EQ(picture.argbAt(2, 0), 0u);
  EXPECT_EQ(picture.argbAt(width - 1, height - 1), 0u);
  EXPECT_TRUE(picture.hasAlpha);
  // Without a first reading there is nothing to measure the growth against, so the bound is
  // checked only where /proc gave one.
  if (before != 0) {
    EXPECT_LT(grown, size_t{16} << 20) << "of a canvas of 160 MB";
  }
}

// The offset of the first image descriptor of a GIF: after the screen
// descriptor, its colour table and any extensions.
size_t firstImageDescriptor(const Bytes& gif) {
  // Six bytes of signature and version, then seven of screen descriptor.
  size_t at = 13;
  // The top bit of byte 10 says that a colour table follows, and its low three bits n give 2^(n+1)
  // colours of three bytes. With n = 1 that is 3 << 2 = 12 bytes.
  if (gif[10] & 0x80) at += 3u << ((gif[10] & 7) + 1);
  // An extension is 0x21, a label, then blocks that each begin with their length, up to a length
  // of zero. The inner loop adds one to the length to step over the length byte as well.
  while (at < gif.size() && gif[at] == 0x21) {
    at += 2;
    while (at < gif.size() && gif[at] != 0) at += gif[at] + 1u;
    // Steps over the zero that ends the blocks.
    ++at;
  }
  return at;
}

// Drawing reads only where the frame lies: the rest of the screen is
// transparent black and said to be so.
TEST(PictureDecoder, GifSaysWhereItsFrameLiesOnTheScreen) {
  struct Case {
    const char* name;
    uint16_t left, top;  // the frame's place, 6 x 4
    PixelRect expected;  // on a 40 x 30 screen
  };
  // Right and bottom are exclusive: 10 + 6 = 16 and 20 + 4 = 24. In the second case 37 + 6 = 43
  // and 28 + 4 = 32 are cut to 40 and 30. In the third all edges are cut to the screen's corner,
  // which leaves an empty rectangle.
  const Case cases[] = {
      {"inside", 10, 20, {10, 20, 16, 24}},
      {"over the right and bottom edges", 37, 28, {37, 28, 40, 30}},
      {"off the screen", 50, 40, {40, 30, 40, 30}},
  };
  for (const Case& c : cases) {
    Bytes bytes = lmtest::encodeGif(TestImage(6, 4, 0xFF0000FFu), false);
    bytes[6] = 40, bytes[7] = 0, bytes[8] = 30, bytes[9] = 0;
    const size_t image = firstImageDescriptor(bytes);
    // Makes sure that the scan stopped at an image descriptor before the bytes after it are
    // overwritten as the frame's left and top.
    ASSERT_EQ(bytes.at(image), 0x2C) << c.name;
    bytes[image + 1] = c.left & 0xFF, bytes[image + 2] = c.left >> 8;
    bytes[image + 3] = c.top & 0xFF, bytes[image + 4] = c.top >> 8;
    Picture picture;
    ASSERT_EQ(lm::decodePicture(bytes.data(), bytes.size(), picture), DecodeStatus::Ok) << c.name;
    ASSERT_TRUE(picture.onlyWithin.has_value()) << c.name;
    const PixelRect& r = *picture.onlyWithin;
    EXPECT_EQ(r.left, c.expected.left) << c.name;
    EXPECT_EQ(r.top, c.expected.top) << c.name;
    EXPECT_EQ(r.right, c.expected.right) << c.name;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.name;
    // Walks the whole screen, so a pixel drawn outside the reported rectangle fails as well as one
    // missing inside it. For the empty rectangle all pixels must be clear.
    for (int32_t y = 0; y < picture.height; ++y)
      for (int32_t x = 0; x < picture.width; ++x) {
        const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        EXPECT_EQ(picture.argbAt(x, y), inside ? 0xFF0000FFu : 0u)
            << c.name << " " << x << "," << y;
      }
  }
}

// Each scan of a progressive JPEG passes over the whole picture: the more
// pixels, the fewer scans are read before the file is refused.
TEST(PictureDecoder, ProgressiveJpegScansAreBoundedByPictureSize) {
  PictureLimits limits;
  // At 32 x 32 both limits allow exactly 100 scans. At 64 x 64 only the pixel limit bites: 25 *
  // 4096 = 102,400 just fits, while 26 * 4096 = 106,496 does not.
  limits.maxScans = 100;
  limits.maxScanPixels = 100 * 32 * 32;  // 100 scans of 32 x 32, 25 of 64 x 64
  struct Case {
    const char* name;
    int side;
    int scans;
    bool decodes;
  };
  const Case cases[] = {
      {"small, within the cap", 32, 100, true},
      {"small, over the cap", 32, 101, false},
      {"four times the pixels, a quarter of the scans", 64, 25, true},
      {"four times the pixels, over a quarter", 64, 26, false},
  };
  for (const Case& c : cases) {
    const TestImage image = lmtest::quadrantImage(c.side, c.side);
    const Bytes bytes = lmtest::encodeJpegScans(image, c.scans);
    Picture picture;
    const DecodeStatus status = lm::decodePicture(bytes.data(), bytes.size(), picture, limits);
    EXPECT_EQ(status == DecodeStatus::Ok, c.decodes) << c.name;
    // A refused file must leave no partly decoded picture behind, though earlier scans may already
    // have been read.
    EXPECT_EQ(picture.empty(), !c.decodes) << c.name;
  }
  // The library's own progression decodes at the largest size allowed.
  EXPECT_GE(PictureLimits().scansAllowed(PictureLimits().maxSide, 1333), 50);
  // Pins the default limits: a picture of a million pixels may be passed over 1000 times.
  EXPECT_EQ(PictureLimits().scansAllowed(1000, 1000), 1000);
}

TEST(PictureDecoder, TruncatedFilesFailWithoutPixels) {
  const TestImage image = lmtest::quadrantImage(32, 16);
  for (const Encoded& e : allEncodings()) {
    const Bytes bytes = e.encode(image);
    // Of 1000 bytes these keep 600, 250, 20 and 3, so the cut falls in the picture data of some
    // files and in the headers of others. The list needs one type throughout, hence size_t{20}.
    for (size_t keep : {bytes.size() * 3 / 5, bytes.size() / 4, size_t{20}, size_t{3}}) {
      const Bytes cut = lmtest::truncated(bytes, keep);
      Picture picture;
      const DecodeStatus status = lm::decodePicture(cut.data(), cut.size(), picture);
      // Which failure is reported may depend on where the cut falls, so only Ok is ruled out.
      EXPECT_NE(status, DecodeStatus::Ok) << e.name << " cut to " << keep;
      EXPECT_TRUE(picture.pixels.empty()) << e.name << " cut to " << keep;
    }
  }
}

TEST(PictureDecoder, HugeDeclaredSizeIsRefusedBeforeAllocating) {
  const TestImage image = lmtest::quadrantImage(32, 16);
  for (const Encoded& e : allEncodings()) {
    // 60000 * 60000 is 3.6 billion pixels, more than a signed 32-bit integer holds, so a product
    // computed in one would wrap. TooLarge is the required answer although the file also has far
    // too little data for that size.
    const Bytes huge = lmtest::withDeclaredSize(e.encode(image), 60000, 60000);
    Picture picture;
    EXPECT_EQ(lm::decodePicture(huge.data(), huge.size(), picture), DecodeStatus::TooLarge)
        << e.name;
    EXPECT_TRUE(picture.pixels.empty()) << e.name;
  }
}

// Both limits are inclusive. A side of 31 refuses the 32-pixel width, 511 pixels refuse the
// picture's 512, and exactly 512 let it through.
TEST(PictureDecoder, LimitsAreTheCallersToChoose) {
  const Bytes bytes = lmtest::encodePng(lmtest::quadrantImage(32, 16), false);
  Picture picture;
  lm::PictureLimits narrow;
  narrow.maxSide = 31;
  EXPECT_EQ(lm::decodePicture(bytes.data(), bytes.size(), picture, narrow), DecodeStatus::TooLarge);
  lm::PictureLimits few;
  few.maxPixels = 32 * 16 - 1;
  EXPECT_EQ(lm::decodePicture(bytes.data(), bytes.size(), picture, few), DecodeStatus::TooLarge);
  few.maxPixels = 32 * 16;
  // The same Picture is passed again after two refusals: a failed decode must leave it fit for
  // another.
  EXPECT_EQ(lm::decodePicture(bytes.data(), bytes.size(), picture, few), DecodeStatus::Ok);
}

TEST(PictureDecoder, SniffsKindsAndRefusesMetafiles) {
  struct Case {
    Bytes bytes;
    PictureKind kind;
  };
  // The EMF mark sits at offset 40, well past the first bytes, so this case needs a longer buffer
  // than the others.
  Bytes emf(64, 0);
  emf[0] = 1;
  emf[40] = ' ';
  emf[41] = 'E';
  emf[42] = 'M';
  emf[43] = 'F';
  // Near misses stand beside real signatures: GIF87a counts but GIF88a does not, and the first two
  // bytes of a JPEG are too few. The empty case checks that a size of 0 is handled before any byte
  // is read.
  const Case cases[] = {
      {{0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0}, PictureKind::Wmf},
      {{0x01, 0x00, 0x09, 0x00, 0x00, 0x03, 0, 0}, PictureKind::Wmf},
      {emf, PictureKind::Emf},
      {{'<', '?', 'x', 'm', 'l', ' '}, PictureKind::Unknown},
      {{'M', 'M', 0, '*', 0, 0, 0, 8}, PictureKind::Tiff},
      {{'G', 'I', 'F', '8', '7', 'a'}, PictureKind::Gif},
      {{'G', 'I', 'F', '8', '8', 'a'}, PictureKind::Unknown},
      {{0xFF, 0xD8}, PictureKind::Unknown},
      {{}, PictureKind::Unknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lm::sniffPictureKind(c.bytes.data(), c.bytes.size()), c.kind);
    Picture picture;
    // The Tiff and Gif rows are bare signatures with no picture behind them, so they are only
    // sniffed.
    if (c.kind == PictureKind::Wmf || c.kind == PictureKind::Emf ||
        c.kind == PictureKind::Unknown) {
      EXPECT_EQ(lm::decodePicture(c.bytes.data(), c.bytes.size(), picture),
                DecodeStatus::Unsupported);
    }
  }
}

TEST(PictureDecoder, BmpOneBitAndRunLengthFourBit) {
  // At one bit a pixel, nine pixels need a second byte in each row. Column 8 is that byte's top
  // bit, so (8, 2) and (8, 1) check the step from one byte to the next.
  TestImage two(9, 3, 0xFF000000u);
  two.fillRect(0, 0, 3, 3, 0xFFFFFFFFu);
  two.at(8, 2) = 0xFFFFFFFFu;
  const Bytes bits = lmtest::encodeBmp(two, 1);
  Picture picture;
  ASSERT_EQ(lm::decodePicture(bits.data(), bits.size(), picture), DecodeStatus::Ok);
  EXPECT_EQ(picture.argbAt(2, 0), 0xFFFFFFFFu);
  EXPECT_EQ(picture.argbAt(3, 0), 0xFF000000u);
  EXPECT_EQ(picture.argbAt(8, 2), 0xFFFFFFFFu);
  EXPECT_EQ(picture.argbAt(8, 1), 0xFF000000u);

  // 4 x 2, bottom row: a run of 4 alternating indices 1,2; top row: an
  // absolute run 3 1 2 (padded), a delta past the last pixel, end of picture.
  Bytes rle = lmtest::encodeBmp(TestImage(4, 2), 4);
  rle[30] = 2;  // RLE4
  // The pixel offset is a 32-bit field; its low byte is enough while the headers and the palette
  // stay below 256 bytes.
  const size_t offset = rle[10];
  // Drops the uncompressed pixels and keeps the headers and the palette; the runs are appended in
  // their place.
  rle.resize(offset);
  rle[46] = 4;  // four palette colours: black, red, green, blue
  // Entries are blue, green, red and an unused byte, so 0, 0, 255, 0 is red.
  const uint8_t palette[] = {0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
  // The palette begins after the 14-byte file header and the 40-byte info header.
  std::copy(std::begin(palette), std::end(palette), rle.begin() + 54);
  // 4, 0x12 writes 1 2 1 2 and 0, 0 ends the row. 0, 3 announces three literal pixels, packed as
  // 0x31 0x20. 0, 2, 1, 0 then moves one pixel right, from x = 3 to x = 4, and 0, 1 ends the
  // picture. Pixel 3 of the top row is never written and must come out as colour 0, opaque black.
  const uint8_t runs[] = {4, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 2, 1, 0, 0, 1};
  rle.insert(rle.end(), std::begin(runs), std::end(runs));
  ASSERT_EQ(lm::decodePicture(rle.data(), rle.size(), picture), DecodeStatus::Ok);
  EXPECT_EQ(picture.argbAt(0, 1), 0xFFFF0000u);
  EXPECT_EQ(picture.argbAt(1, 1), 0xFF00FF00u);
  EXPECT_EQ(picture.argbAt(2, 1), 0xFFFF0000u);
  EXPECT_EQ(picture.argbAt(0, 0), 0xFF0000FFu);
  EXPECT_EQ(picture.argbAt(1, 0), 0xFFFF0000u);
  EXPECT_EQ(picture.argbAt(2, 0), 0xFF00FF00u);
  EXPECT_EQ(picture.argbAt(3, 0), 0xFF000000u);  // skipped by the delta
}

TEST(PictureDecoder, BmpHeaderFieldsOutOfRangeAreCorrupt) {
  const Bytes good = lmtest::encodeBmp(lmtest::quadrantImage(8, 8), 8);
  // Returns a copy of the good file with a 32-bit value written low byte first. The bit count at
  // offset 28 is only two bytes wide, so that case also writes zeros over the first half of the
  // compression field at 30.
  auto patched = [&](size_t at, uint32_t value) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return b;
  };
  // A negative height marks a top-down bitmap, and 0x80000000 is the one value whose positive
  // counterpart does not fit in 32 signed bits. Offset 20 lies within the 54 bytes of headers.
  const Bytes cases[] = {
      patched(10, 0xFFFFFFF0u),  // pixel offset beyond the file
      patched(10, 20),           // pixel offset inside the header
      patched(14, 0x7FFFFFFFu),  // header larger than the file
      patched(18, 0),            // zero width
      patched(28, 7),            // bit count 7 (and planes)
      patched(22, 0x80000000u),  // most negative height
  };
  for (const Bytes& b : cases) {
    Picture picture;
    EXPECT_NE(lm::decodePicture(b.data(), b.size(), picture), DecodeStatus::Ok);
    EXPECT_TRUE(picture.pixels.empty());
  }
}

}  // namespace
