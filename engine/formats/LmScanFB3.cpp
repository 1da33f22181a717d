#include "formats/LmScanFB3.h"

#include "containers/LmFilesZIPRecord.h"
#include "model/LmCSSHtml.h"
#include "model/LmCodePages.h"

namespace lm {

int32_t LmScanFB3::openFormat(LmOpenParams* params, LmFiles* files,
                              const LmStyleSettings* settings) {
  beginOpen(params, files, settings, true, u"FB3");
  formatFlags = static_cast<int32_t>((params ? params->flags : 0) & 0xFFFFFF);
  // A scan that wants no cover behaves as if the cover were hidden.
  hideCover = params && params->wantCover ? 0 : 1;
  setCodePageNoTable(kCodePageUtf8);
  codePageUnknown = 0;
  skipDepth = 0;
  sectionDepth = 0;
  titleStart = 0;
  // The body is the generated document's last part: never read.
  if (auto* document = dynamic_cast<LmFilesZIPRecord*>(files)) document->removeMember(-1);
  if (cssSet) cssSet->ignoreBookLayout = 1;  // no sheets are read
  if (files) parseRange(0, -1);
  return 0;
}

}  // namespace lm
