// LmScanFB2: the metadata of a FictionBook 2 book without its text. The
// FictionBook element handling runs unchanged but keeps nothing but its
// captures; without a cover request the scan ends with the description.
#pragma once

#include "formats/LmFormatFB2.h"

namespace lm {

class LmScanFB2 : public LmFormatFB2 {
 public:
  int32_t openFormat(LmOpenParams* params, LmFiles* files,
                     const LmStyleSettings* settings) override;
  // The model holds no text, yet the scan found a book: one symbol says so
  // to the engine's check after the parse.
  void afterParse() override { store.runningPosition = 1; }
  void newParagraph() override {}
  void addSymbol(char16_t unit, bool) override { collectScanText(unit); }
  bool handleTag(LmXMLTag& tag) override;
  void onTagComplete(LmXMLTag& tag) override { scanTagComplete(tag); }
};

}  // namespace lm
