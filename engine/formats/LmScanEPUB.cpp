#include "formats/LmScanEPUB.h"

#include "containers/LmFiles.h"
#include "containers/LmMemberPath.h"
#include "model/LmCSSHtml.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

constexpr uint32_t h(std::u16string_view name) { return hashTagName(name); }

}  // namespace

int32_t LmScanEPUB::openFormat(LmOpenParams* params, LmFiles* files,
                               const LmStyleSettings* settings) {
  beginOpen(params, files, settings, true, u"EPUB");
  formatFlags = static_cast<int32_t>((params ? params->flags : 0) & 0xFFFFFF);
  // A scan that wants no cover behaves as if the cover were hidden.
  hideCover = params && params->wantCover ? 0 : 1;
  setCodePageNoTable(kCodePageUtf8);
  codePageUnknown = 1;
  skipDepth = 1;
  tokenizerState = kStateRawSkip;
  documentKey.clear();
  ncxState = 0;
  ncxDepth = -1;
  // Marked as read, so the end of the package appends neither the cover
  // paragraph nor the spine: the scan reads no content document.
  packageSeen = 1;
  if (cssSet) cssSet->ignoreBookLayout = 1;  // no sheets are read
  if (files) parseRange(0, -1);
  return 0;
}

void LmScanEPUB::afterParse() {
  // The model holds no text, yet the scan found a book: one symbol says so
  // to the engine's check after the parse.
  store.runningPosition = 1;
  settleMetadata();
  if (hideCover) return;
  // The cover meta names an item id; it counts only once resolved to a member.
  if (!coverId.empty() && (!files_ || files_->findMember(coverId) < 0)) coverId.clear();
  if (!packageCover().empty()) coverName = packageCover();
}

bool LmScanEPUB::handleTag(LmXMLTag& t) {
  if (!inPackagePart()) return LmFormatEPUB::handleTag(t);
  switch (t.nameHash) {
    case h(u"metadata"):
      if (t.closing && hideCover) tokenizerState = kStateStop;  // all the scan needs
      return true;
    case h(u"item"):
      return handleManifestItem(t);
    case h(u"manifest"):
      if (t.closing) tokenizerState = kStateStop;  // every cover candidate is known
      return true;
    case h(u"spine"):
      return true;  // no contents are read
    default:
      return LmFormatEPUB::handleTag(t);
  }
}

bool LmScanEPUB::handleManifestItem(LmXMLTag& t) {
  const std::u16string* id = t.findAttribute(h(u"id"));
  const std::u16string* href = t.findAttribute(h(u"href"));
  if (t.closing || !id || !href || !files_) return true;
  const int32_t index = files_->findMember(normalizeMemberPath(documentKey, *href));
  const LmFileZipEntry* entry = index >= 0 ? files_->memberEntry(index) : nullptr;
  if (!coverId.empty() && *id == coverId) {
    // The item the cover meta names: nothing after it is needed.
    coverId = entry ? entry->name : std::u16string();
    if (entry) tokenizerState = kStateStop;
    return true;
  }
  if (!entry) return true;
  if (isCoverImageItem(t) && coverImage.empty()) {
    coverImage = entry->name;
    // Only a cover meta's item, still to be met, takes precedence.
    if (coverId.empty()) tokenizerState = kStateStop;
    return true;
  }
  if (href->find(u"cover") == std::u16string::npos) return true;
  const std::u16string* type = t.findAttribute(h(u"media-type"));
  manifest[*id] = LmOneEPUBIDItem{entry->name, type ? *type : std::u16string()};
  // A cover meta's item or a cover-image item further on takes precedence:
  // the scan reads on to the manifest's end.
  if (type && type->starts_with(u"image/")) namedCover = entry->name;
  return true;
}

}  // namespace lm
