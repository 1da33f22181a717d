// LmScanFB3: the metadata of a FictionBook 3 book without its text. The
// generated document's last part, the body, is removed before the parse,
// so the scan reads the relationships (the cover), the content types and
// the description.
#pragma once

#include "formats/LmFormatFB3.h"

namespace lm {

class LmScanFB3 : public LmFormatFB3 {
 public:
  int32_t openFormat(LmOpenParams* params, LmFiles* files,
                     const LmStyleSettings* settings) override;
  // The model holds no text, yet the scan found a book: one symbol says so
  // to the engine's check after the parse.
  void afterParse() override { store.runningPosition = 1; }
  void newParagraph() override {}
  void addSymbol(char16_t unit, bool) override { collectScanText(unit); }
  void onTagComplete(LmXMLTag& tag) override { scanTagComplete(tag); }
};

}  // namespace lm
