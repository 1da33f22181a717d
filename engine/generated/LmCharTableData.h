// The character table as stored in the library: runs of code units sharing
// a general category and a case-partner offset.
#pragma once

#include <cstdint>

namespace lm {

struct CharTableRun {
  uint16_t start;
  uint8_t category;
  int32_t partnerOffset;
  uint8_t hasPartner;
};

extern const CharTableRun kCharTableRuns[];
extern const int kCharTableRunCount;

}  // namespace lm
