// LmScanMOBI: the metadata of a Mobipocket or KF8 book. Everything comes
// from the headers the MOBI layer has read (title, authors, subjects and the
// cover record); no markup is parsed.
#pragma once

#include "formats/LmAXML.h"

namespace lm {

class LmScanMOBI : public LmAXML {
 public:
  int32_t openFormat(LmOpenParams* params, LmFiles* files,
                     const LmStyleSettings* settings) override;
  // The model holds no text, yet the scan found a book: one symbol says so
  // to the engine's check after the parse.
  void afterParse() override { store.runningPosition = 1; }
  void newParagraph() override {}
};

}  // namespace lm
