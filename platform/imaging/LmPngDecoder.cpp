// PNG through libpng's simplified reading interface, which reports errors by
// its return values and tells the size before the pixels are read.
#include <png.h>

#include "platform/imaging/LmPictureDecoder.h"

namespace lm {

DecodeStatus decodePng(const uint8_t* data, size_t size, Picture& out,
                       const PictureLimits& limits) {
  out = Picture();
  if (data == nullptr || size == 0) return DecodeStatus::Corrupt;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // This reads only the header, so the limits can be applied before pixel memory is taken.
  if (png_image_begin_read_from_memory(&image, data, size) == 0) {
    png_image_free(&image);
    return DecodeStatus::Corrupt;
  }
  if (!limits.allows(image.width, image.height)) {
    png_image_free(&image);
    return DecodeStatus::TooLarge;
  }
  // Whether the file has alpha must be noted before the next line replaces the format with the one
  // wanted for output.
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_BGRA;
  if (!allocatePicture(out, static_cast<int32_t>(image.width),
                       static_cast<int32_t>(image.height))) {
    png_image_free(&image);
    return DecodeStatus::TooLarge;
  }
  // A positive stride asks for rows from the top down. It counts components, which here are one
  // byte each, so the byte stride fits.
  const int ok = png_image_finish_read(&image, nullptr, out.pixels.data(), out.stride(), nullptr);
  png_image_free(&image);
  if (ok == 0) {
    out = Picture();
    return DecodeStatus::Corrupt;
  }
  // libpng delivers straight colour, while Picture holds premultiplied. A file without alpha comes
  // out fully opaque and needs no pass.
  if (alpha) out.hasAlpha = premultiplyBgra(out.pixels.data(), out.pixels.size() / 4);
  return DecodeStatus::Ok;
}

}  // namespace lm
