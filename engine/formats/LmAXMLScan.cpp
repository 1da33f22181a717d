// The two steps every markup scanner shares: a scan keeps no text but what
// it captures, and applies no styles.
#include "formats/LmAXML.h"

namespace lm {

namespace {
constexpr uint32_t kXml = hashTagName(u"xml");
constexpr uint32_t kMeta = hashTagName(u"meta");
}  // namespace

void LmAXML::collectScanText(char16_t unit) {
  if (!collectText) return;
  if (unit == u'\t' || unit == u' ' || unit == 0xA0) {
    if (!collectedText.empty() && collectedText.back() != u' ') collectedText.push_back(u' ');
    return;
  }
  if (unit < 32) return;
  collectedText.push_back(unit);
}

void LmAXML::scanTagComplete(LmXMLTag& t) {
  if (handleTag(t) || !codePageUnknown) return;
  if ((xmlFlag && t.nameHash == kXml) || (!xmlFlag && t.nameHash == kMeta))
    takeDeclaredCodePage(encodingFromTag());
}

}  // namespace lm
