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

 private:
  // Appends the run of ordinary characters at position to the paragraph
  // begun, a run at a time, as addSymbol would one by one; answers the
  // position after it (position itself when the general path must go on).
  int32_t appendRun(const uint8_t* bytes, int32_t available, int32_t limit, int32_t position,
                    int32_t base);
  // True when a run of up to bound units can be appended without a check
  // of addSymbol's coming into play.
  bool runsAllowed(int32_t bound) const;
};

}  // namespace lm
