// LmFormatNativeImages: a single picture file as a book of one fixed page
// that shows the picture, which is also the book's cover.
#pragma once

#include <cstdint>
#include <string>

#include "model/LmFormat.h"

namespace lm {

class LmFiles;

// True when the stream's first 32 bytes carry the signature of a picture
// kind the extension allows (an empty extension allows every kind).
// extension: the book name's, lower-case with its dot, or empty.
bool detectNativeImage(LmFiles* layer, const std::u16string& extension);

class LmFormatNativeImages : public LmFormat {
 public:
  int32_t openFormat(LmOpenParams* params, LmFiles* files,
                     const LmStyleSettings* settings) override;
  int32_t getFixedPageCount() override;
  int32_t getFixedPageStart(int32_t page) override;
  // Makes the one page, whatever the range.
  void parseRange(int32_t start, int32_t end) override;
  void addSymbol(char16_t unit, bool flag) override;
};

}  // namespace lm
