// Drawing speed with the installed fonts and the picture decoders: one line
// of 80 characters measured and drawn, and a 3000 x 4000 JPEG decoded and
// scaled to 1000 pixels high. One line per figure (best of several runs).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "core/drawing/LmCanvas.h"
#include "core/drawing/LmFontCache.h"
#include "core/drawing/LmPlatform.h"
#include "platform/imaging/LmPictureDecoder.h"

namespace {

using Clock = std::chrono::steady_clock;

double microsecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// A photo-like 3000 x 4000 JPEG: smooth gradients with fine texture.
std::vector<uint8_t> photoJpeg() {
  const int width = 3000, height = 4000;
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  // The standard libjpeg handler prints a message and exits the process on a fatal error, so the
  // calls below have no return codes to check.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer, libjpeg allocates the output itself and grows it as needed; the caller
  // must free it.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; they also reset the quality
  // tables, so the quality comes after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(width * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      row[x * 3] = static_cast<uint8_t>(x * 255 / width);
      row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / height);
      // Blue carries the fine texture, a 16-pixel pattern between 64 and 184: x = 5, y = 3 gives 5
      // ^ 3 = 6, so 6 * 8 + 64 = 112.
      row[x * 3 + 2] = static_cast<uint8_t>(((x ^ y) & 15) * 8 + 64);
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  // Finishing flushes the last bytes and sets the final buffer and size, so the copy must come
  // after it.
  jpeg_finish_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  // jpeg_destroy_compress leaves the memory destination's buffer alone, hence the separate free.
  std::free(buffer);
  return out;
}

}  // namespace

int main() {
  const int runs = 20;
  lm::LmCanvas canvas;
  lm::LmFontCache fonts;
  lm::LmCurrentFont record;
  fonts.initFontCache(nullptr, &record, 0.7);
  canvas.setCurrentFontRecord(&record);
  lm::LmFontDisplay display;
  display.families[0].face = u"DejaVu Serif";
  display.families[0].size = 21;
  LmPageBitmap page = lm::newPageBitmap();
  if (lm::createPageBitmap(page, 1024, 1024) != 1) return 1;

  const std::u16string line =
      u"It was the best of times, it was the worst of times, it was the age of wisdom...";
  const int32_t count = static_cast<int32_t>(line.size());
  std::vector<int32_t> widths(line.size());
  double firstLine = 0, bestLine = 1e30;
  for (int run = 0; run < runs; ++run) {
    canvas.beginPage(lm::LmCanvas::kPageSurface, page, 0xFFFFFF);
    const Clock::time_point start = Clock::now();
    // The font is selected once, inside the timed part, so run 0 carries that cost and later runs
    // reuse the selection.
    if (run == 0) fonts.selectFont(lm::LmFontCache::kForceSelection, 0x640000, display);
    canvas.measureChars(line.data(), count, widths.data(), false);
    canvas.drawTextLine(10, 40, line.data(), count);
    // The clock stops before endPage, so neither beginning nor ending the page counts.
    const double elapsed = microsecondsSince(start);
    canvas.endPage(lm::LmCanvas::kPageSurface, &page, 1024, 1024);
    // Run 0 is kept out of the minimum and reported by itself.
    if (run == 0) firstLine = elapsed;
    else bestLine = std::min(bestLine, elapsed);
  }
  std::printf("line of %d characters, first (font made, glyphs rendered): %.0f us\n", count, firstLine);
  std::printf("line of %d characters, measured and drawn again: %.1f us\n", count, bestLine);

  const std::vector<uint8_t> jpeg = photoJpeg();
  double bestDecode = 1e30, bestScale = 1e30;
  for (int run = 0; run < 5; ++run) {
    lm::Picture picture;
    Clock::time_point start = Clock::now();
    if (lm::decodePicture(jpeg.data(), jpeg.size(), picture) != lm::DecodeStatus::Ok) return 1;
    bestDecode = std::min(bestDecode, microsecondsSince(start) / 1000);
    LmPageBitmap shown = lm::newPageBitmap();
    // The bitmap only points at the local picture, which must outlive the drawing; only the page
    // bitmap is released at the end.
    shown.image = &picture;
    shown.width = picture.width;
    shown.height = picture.height;
    canvas.beginPage(lm::LmCanvas::kPageSurface, page, 0xFFFFFF);
    start = Clock::now();
    // 750 x 1000 keeps the 3:4 shape of the 3000 x 4000 source, a reduction by four each way.
    canvas.drawImage(lm::LmCanvas::kPageSurface, 0, 0, 750, 1000, &shown, true, false, false);
    bestScale = std::min(bestScale, microsecondsSince(start) / 1000);
    canvas.endPage(lm::LmCanvas::kPageSurface, &page, 1024, 1024);
  }
  std::printf("JPEG 3000x4000 (%zu KB) decoded: %.1f ms\n", jpeg.size() / 1024, bestDecode);
  std::printf("JPEG 3000x4000 scaled to 750x1000 on the page: %.1f ms\n", bestScale);
  // This adds two separate minimums, which may come from different runs.
  std::printf("JPEG 3000x4000 decoded and scaled: %.1f ms\n", bestDecode + bestScale);
  lm::releasePageBitmap(page);
  return 0;
}
