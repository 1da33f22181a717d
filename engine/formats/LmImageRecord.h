// Image records that parsers make for pictures whose bytes lie in the
// book's source or in a container member.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/LmModelRecords.h"

namespace lm {

// A new record with the name, source range and encoding (1 base64,
// 2 container member, 4 hexadecimal, 16 raw, 8 a data source the image
// loader does not decode) and kind 1; the caller appends it to the model's
// image list.
inline std::unique_ptr<LmOneImage> makeImageRecord(const std::u16string& name, int32_t start,
                                                   int32_t end, int32_t encoding) {
  auto image = std::make_unique<LmOneImage>();
  image->name = name;
  image->sourceStart = start;
  image->sourceEnd = end;
  image->encoding = encoding;
  image->kind = 1;
  return image;
}

}  // namespace lm
