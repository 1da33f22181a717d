// Writes the small pictures that seed the picture decoders' fuzz targets:
// make_picture_seeds FIXTURES_DIR -> FIXTURES_DIR/fuzz/<decoder>/<name>.
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/pictures.h"

namespace {

// Makes the missing folders on the way, so an empty root will do: decoder "png" and name "rgb.png"
// end up in root/fuzz/png/rgb.png. A folder that can't be made throws; a failed write returns
// false.
bool put(const std::string& root, const std::string& decoder, const std::string& name,
         const lmtest::Bytes& bytes) {
  const std::filesystem::path dir = std::filesystem::path(root) / "fuzz" / decoder;
  std::filesystem::create_directories(dir);
  return lmtest::writeFile((dir / name).string(), bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_picture_seeds FIXTURES_DIR\n");
    return 2;
  }
  const std::string root = argv[1];
  using namespace lmtest;
  const TestImage small = quadrantImage(8, 8);
  // For the formats with an alpha channel: a 2 by 2 corner is fully transparent and one pixel has
  // alpha 0x80, about half, so both kinds of transparency occur.
  TestImage clear = small;
  clear.fillRect(0, 0, 2, 2, 0x00000000u);
  clear.at(5, 5) = 0x80FF0000u;
  // GIF pixels are either opaque or fully transparent, so this copy has the clear corner but no
  // half-transparent pixel.
  TestImage gifClear = small;
  gifClear.fillRect(0, 0, 2, 2, 0x00000000u);
  // Gathered with &= and not &&, which would skip the remaining pictures after a failure. This way
  // each put still runs, and one false result is enough for exit status 1.
  bool ok = true;
  ok &= put(root, "jpeg", "baseline.jpg", encodeJpeg(small, 75));
  ok &= put(root, "jpeg", "progressive.jpg", encodeJpegProgressive(small));
  ok &= put(root, "jpeg", "gray.jpg", encodeJpegGray(small));
  ok &= put(root, "jpeg", "cmyk.jpg", encodeJpegCmyk(small));
  ok &= put(root, "png", "rgb.png", encodePng(small, false));
  ok &= put(root, "png", "rgba.png", encodePng(clear, true));
  ok &= put(root, "png", "palette.png", encodePngPalette(small));
  ok &= put(root, "gif", "plain.gif", encodeGif(small, false));
  ok &= put(root, "gif", "interlaced.gif", encodeGif(gifClear, true));
  ok &= put(root, "tiff", "rgb.tif", encodeTiff(small, false));
  ok &= put(root, "tiff", "rgba.tif", encodeTiff(clear, true));
  ok &= put(root, "bmp", "four.bmp", encodeBmp(small, 4));
  ok &= put(root, "bmp", "eight.bmp", encodeBmp(small, 8));
  ok &= put(root, "bmp", "rle8.bmp", encodeBmpRle8(small));
  ok &= put(root, "bmp", "565.bmp", encodeBmp(small, 16));
  ok &= put(root, "bmp", "topdown.bmp", encodeBmp(small, 24, true));
  ok &= put(root, "bmp", "alpha.bmp", encodeBmp(clear, 32));
  return ok ? 0 : 1;
}
