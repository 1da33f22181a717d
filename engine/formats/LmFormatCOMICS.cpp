/*
 * Turns the tags of a comic document into fixed pages: startPage gives each usable picture
 * reference its own paragraph, so a page number doubles as a paragraph index. skipDepth starts at
 * 1 and hides the document's text, and startPage lowers it just while it writes a reference.
 * Embedded pictures are recorded as source ranges between startComicBinary and endComicBinary,
 * which share binaryId and binaryStart.
 */
#include "formats/LmFormatCOMICS.h"

#include "containers/LmFiles.h"
#include "formats/LmImageRecord.h"
#include "model/LmCSSHtml.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

// Being constexpr, the hash can serve as a case label in handleTag.
constexpr uint32_t h(std::u16string_view name) { return hashTagName(name); }

constexpr uint32_t kSrcAttr = h(u"src");
constexpr uint32_t kHrefAttr = h(u"href");
constexpr uint32_t kIdAttr = h(u"id");
// No per-format style sheet.
constexpr int32_t kStyleSheetType = 0;

}  // namespace

bool detectCOMICS(LmFiles* layer) { return layer && layer->typeName() == u"cbz"; }

bool sniffACBF(LmFiles* layer) {
  // The encoding is not known yet, so the head is tried in each page; ASCII markup in UTF-8 reads
  // the same under 1251.
  for (int32_t page : {kCodePage1251, kCodePageUtf16Le, kCodePageUtf16Be})
    if (readLowerHead(layer, page, 1024).find(u"<acbf") != std::u16string::npos) return true;
  return false;
}

bool detectComicBook(LmFiles* layer) { return detectCOMICS(layer) || sniffACBF(layer); }

LmFormatCOMICS::LmFormatCOMICS() { cssSet = std::make_unique<LmCSSHtml>(); }

LmFormatCOMICS::~LmFormatCOMICS() = default;

int32_t LmFormatCOMICS::openFormat(LmOpenParams* params, LmFiles* files,
                                   const LmStyleSettings* settings) {
  // Must come before the parse, as it sets the tokenizer state, skipDepth and the page counter
  // that handleTag relies on.
  startComic(params, files, settings);
  initStyleSheets(params, settings, kStyleSheetType);
  if (cssSet) cssSet->ignoreBookLayout = 1;
  if (files) parseRange(0, files->getSize());
  return 0;
}

void LmFormatCOMICS::startComic(LmOpenParams* params, LmFiles* files,
                                const LmStyleSettings* settings) {
  LmFormat::openFormat(params, files, settings);
  store.openSinglePartition();
  reflowable = 0;
  xmlFlag = 1;
  formatName = u"COMICS";
  if (params && (params->flags & 0x80000000u) && files) files->loadWhole();
  setCodePageNoTable(kCodePageUtf8);
  codePageUnknown = 0;
  tokenizerState = kStateText;
  skipDepth = 1;
  pageCounter = 0;
}

int32_t LmFormatCOMICS::getFixedPageCount() { return getParagraphCount(); }

// A page without a paragraph starts at 0.
int32_t LmFormatCOMICS::getFixedPageStart(int32_t page) {
  const LmOneParagraph* paragraph = store.getParagraph(page);
  return paragraph ? paragraph->firstSymbol : 0;
}

void LmFormatCOMICS::afterParse() {
  // Records stand in the order they were added, so the cover is the first named member or finished
  // binary.
  if (!images.empty()) coverName = images.front()->name;
  LmAXML::afterParse();
}

bool LmFormatCOMICS::handleTag(LmXMLTag& t) {
  switch (t.nameHash) {
    case h(u"image"):
    case h(u"extfile"):
      // A self-closing tag starts a page too; the closing tag is just consumed.
      if (!t.closing) startPage(t);
      return true;
    case h(u"binary"):
      if (t.closing) {
        endComicBinary(t);
      } else if (!t.selfClosing) {
        // The base64 text is passed over without being decoded.
        tokenizerState = kStateRawSkip;
        startComicBinary(t);
      }
      return true;
    default:
      return false;
  }
}

void LmFormatCOMICS::startPage(LmXMLTag& t) {
  const std::u16string* reference = t.findAttribute(kSrcAttr);
  if (!reference) reference = t.findAttribute(kHrefAttr);
  // Returning before leaveSkip keeps skipDepth balanced, and no page is counted.
  if (!reference || reference->empty()) return;
  leaveSkip();
  newParagraph();  // the previous page ends
  setCharBits(kCharCover);
  // A picture inside the document is a binary element, which makes its
  // own image record; a named one is read through the container.
  if ((*reference)[0] != u'#') {
    // Recorded before the counter rises and the marks go in, so the first page has number 0 and
    // the position where its mark will stand.
    images.push_back(makeImageRecord(*reference, pageCounter, store.runningPosition, kImageMember));
  }
  ++pageCounter;
  insertSymbol(kMarkImageOpen, false);
  insertString(*reference, false);
  insertSymbol(kMarkImageClose, false);
  enterSkip();
}

void LmFormatCOMICS::startComicBinary(LmXMLTag& t) {
  // Without an id the start stays -1 and endComicBinary records nothing.
  binaryStart = -1;
  binaryId.clear();
  if (const std::u16string* id = t.findAttribute(kIdAttr)) {
    binaryId = *id;
    // The text starts just after the start tag's '>'.
    binaryStart = sourceOffset + 1;
  }
}

void LmFormatCOMICS::endComicBinary(LmXMLTag& t) {
  // With the start tag's '>' at offset 99 and the closing tag at 500, the record covers 100 to
  // 500.
  if (binaryStart > 0 && t.tagStart >= binaryStart)
    images.push_back(makeImageRecord(binaryId, binaryStart, t.tagStart, kImageBase64));
  binaryStart = -1;
}

}  // namespace lm
