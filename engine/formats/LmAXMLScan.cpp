// What the markup scanners share: a scan keeps no text but what it
// captures, applies no styles, and joins an author's name parts.
#include "formats/LmAXML.h"

#include "core/base/LmStrings.h"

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

std::u16string LmAXML::joinNameParts(std::initializer_list<std::u16string*> parts) {
  std::u16string name;
  for (std::u16string* part : parts) {
    trimWhitespace(*part);
    if (!part->empty()) {
      if (!name.empty()) name += u' ';
      name += *part;
    }
    part->clear();
  }
  return name;
}

}  // namespace lm
