// LmScanEPUB: the metadata of an EPUB book without its text. Only the
// container document and the package document are read: the scan ends
// with the package metadata unless the cover is asked for, and then at the
// manifest item that holds the cover, or at the manifest's end when only a
// name says cover. The spine is never appended.
#pragma once

#include "formats/LmFormatEPUB.h"

namespace lm {

class LmScanEPUB : public LmFormatEPUB {
 public:
  int32_t openFormat(LmOpenParams* params, LmFiles* files,
                     const LmStyleSettings* settings) override;
  void afterParse() override;
  void newParagraph() override {}
  void addSymbol(char16_t unit, bool) override { collectScanText(unit); }
  bool handleTag(LmXMLTag& tag) override;
  void onTagComplete(LmXMLTag& tag) override { scanTagComplete(tag); }

 private:
  bool handleManifestItem(LmXMLTag& tag);
};

}  // namespace lm
