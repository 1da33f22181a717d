// Feeds arbitrary bytes to the Png decoder: it must fail cleanly or produce
// a picture of exactly the size it reports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/imaging/LmPictureDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lm::PictureLimits limits;
  limits.maxSide = 4096;
  limits.maxPixels = 4 * 1024 * 1024;
  lm::Picture picture;
  if (lm::decodePng(data, size, picture, limits) == lm::DecodeStatus::Ok) {
    if (picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height * 4)
      std::abort();
  } else if (!picture.pixels.empty()) {
    std::abort();
  }
  return 0;
}
