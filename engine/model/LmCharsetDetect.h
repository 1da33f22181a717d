// Guessing the code page of a book without a byte-order mark: a UTF-8 check
// of a sample and the uchardet charset detector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lm {

// Whether the sample reads as UTF-8 and holds at least one non-ASCII byte.
// Continuation bytes at its start are skipped (the sample may begin inside a
// character); a sequence cut off by its end still counts as valid.
bool isUtf8Sample(const uint8_t* sample, size_t length);

// The same check over a sample read piece after piece, with what a piece
// leaves open carried into the next.
class Utf8SampleCheck {
 public:
  void add(const uint8_t* piece, size_t length);
  bool isUtf8() const { return !broken_ && nonAscii_; }

 private:
  bool begun_ = false;  // the continuation bytes at the start are behind
  bool broken_ = false;
  bool nonAscii_ = false;
  int expected_ = 0;  // continuation bytes still due
};

// The code page the detector guesses for the sample, or -1 (no guess, a
// page the engine does not support, an empty sample, a detector failure).
int32_t detectCharsetCodePage(const uint8_t* sample, size_t length);

// The code page of a charset name the detector answers, or -1. Its names
// for supported pages that the charset-name map does not hold (IBM866,
// MAC-CYRILLIC, UHC, TIS-620 and others) are known here; "UTF-16" takes its
// byte order from the sample's byte-order mark.
int32_t detectorNameToCodePage(std::string_view name, const uint8_t* sample, size_t length);

}  // namespace lm
