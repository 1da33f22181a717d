// LmFormatTXT: any stream no other parser claims, read as plain text. Every
// line becomes a paragraph; there is no markup and no style sheet.
#pragma once

#include "model/LmFormat.h"

namespace lm {

class LmFormatTXT : public LmFormat {
 public:
  int32_t openFormat(LmOpenParams* params, LmFiles* files,
                     const LmStyleSettings* settings) override;
  void afterParse() override {}
  void parseRange(int32_t start, int32_t end) override;
  void addSymbol(char16_t unit, bool flag) override;

  // A paragraph this long is cut at its next character that is neither a
  // letter nor a digit.
  static constexpr size_t kLongParagraph = 16384;
};

}  // namespace lm
