// Any bytes read as a comic book (an ACBF document or the generated document
// of a comic archive) and as a single picture: pages, binaries and the cover
// must stay in bounds whatever the markup.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "formats/LmFormatCOMICS.h"
#include "formats/LmFormatNativeImages.h"
#include "markup_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lmfuzz::BytesLayer layer(data, size);
  lm::LmStyleSettings settings;
  LmOpenParams request{};
  request.requestedCodePage = -1;
  request.defaultCodePage = 1251;
  request.flags = 0x80000000u;
  lm::detectComicBook(&layer);
  lm::LmFormatCOMICS comic;
  comic.openFormat(&request, &layer, &settings);
  comic.finishParse();
  const int32_t pages = comic.getFixedPageCount();
  for (int32_t i = 0; i < pages; ++i) {
    const int32_t start = comic.getFixedPageStart(i);
    if (start < 0 || start > comic.getSymbolCount()) std::abort();
  }
  for (const auto& image : comic.images)
    if (image->encoding == lm::kImageBase64 &&
        (image->sourceStart < 0 || image->sourceEnd > static_cast<int32_t>(size) ||
         image->sourceStart > image->sourceEnd))
      std::abort();
  lm::detectNativeImage(&layer, size > 0 && (data[0] & 1) ? u"" : u".png");
  lm::LmFormatNativeImages picture;
  picture.openFormat(&request, &layer, &settings);
  if (picture.getFixedPageCount() != 1) std::abort();
  return 0;
}
