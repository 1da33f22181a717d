#include "formats/LmScanMOBI.h"

#include "containers/LmFilesMOBI.h"
#include "formats/LmFormatMOBI.h"

namespace lm {

int32_t LmScanMOBI::openFormat(LmOpenParams* params, LmFiles* files,
                               const LmStyleSettings* settings) {
  LmFormat::openFormat(params, files, settings);
  formatName = u"MOBI";
  // No style sheets: cssSet stays null, so nothing asks for one.
  if (const auto* layer = dynamic_cast<const LmFilesMOBI*>(files)) takeMobiMetadata(*layer, *this);
  return 0;
}

}  // namespace lm
