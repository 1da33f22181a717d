#include "formats/LmScanFB2.h"

#include "containers/LmFiles.h"
#include "model/LmCSSHtml.h"

namespace lm {

int32_t LmScanFB2::openFormat(LmOpenParams* params, LmFiles* files,
                              const LmStyleSettings* settings) {
  beginOpen(params, files, settings, true, u"FB2");
  formatFlags = static_cast<int32_t>((params ? params->flags : 0) & 0xFFFFFF);
  // A scan that wants no cover behaves as if the cover were hidden.
  hideCover = params && params->wantCover ? 0 : 1;
  directText = false;
  skipDepth = 1;
  sectionDepth = 0;
  titleStart = 0;
  if (cssSet) cssSet->ignoreBookLayout = 1;  // no sheets are read
  tokenizerState = kStateRawSkip;
  if (files) parseRange(0, files->getSize());
  return 0;
}

bool LmScanFB2::handleTag(LmXMLTag& t) {
  if (t.closing && hideCover && t.nameHash == hashTagName(u"description")) {
    tokenizerState = kStateStop;  // the rest is text and pictures
    return true;
  }
  return LmFormatFB2::handleTag(t);
}

}  // namespace lm
