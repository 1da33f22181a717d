/*
 * Copies 32-bit rows into a tightly packed RGB buffer, dropping alpha, and hands that to libpng's
 * simplified writer. The page variant only settles the size and then goes through the same path.
 */
#include "support/page_png.h"

#include <algorithm>
#include <vector>

#include <png.h>

namespace lmtest {

bool writeBgraPng(const std::string& path, const uint8_t* pixels, int width, int height,
                  int stride) {
  if (pixels == nullptr || width <= 0 || height <= 0) return false;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    // Source rows are stride bytes apart, which may be more than width * 4.
    const uint8_t* s = pixels + static_cast<size_t>(y) * stride;
    uint8_t* d = rgb.data() + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x, s += 4, d += 3) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // A row stride of 0 tells libpng that the rows are packed.
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool writePagePng(const std::string& path, const LmPageBitmap& page, int width, int height) {
  if (page.pixels == nullptr) return false;
  // A request can only shrink the picture: 5000 on a page 800 wide gives 800, and 0 or less gives
  // the full 800.
  width = width > 0 ? std::min(width, page.width) : page.width;
  height = height > 0 ? std::min(height, page.height) : page.height;
  return writeBgraPng(path, page.pixels, width, height, page.stride);
}

}  // namespace lmtest
