/*
 * Turns the tags of a generated OpenDocument document into book symbols. openFormat() starts the
 * parse inside a skip; handleTag() follows partRole, which the extfile wrappers set, lifts the
 * skip at the content's body tag and restores it at the body's end. Elements such as style and
 * script open skips of their own, nested in whatever skip is in force. Links and pictures are
 * written as marks around their href.
 */
#include "formats/LmFormatODT.h"

#include "containers/LmFiles.h"
#include "core/base/LmStrings.h"
#include "model/LmCSSHtml.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

// Being constexpr, it can serve in case labels, where two names with one hash would fail to
// compile.
constexpr uint32_t h(std::u16string_view name) { return hashTagName(name); }

constexpr std::u16string_view kElements[] = {
    u"extfile", u"body",  u"p",     u"h",        u"line-break", u"s",
    u"tab",     u"frame", u"list-item", u"li",   u"a",          u"bookmark",
    u"bookmark-start", u"image", u"style", u"desc", u"table-of-content-source",
    u"sequence", u"script", u"head",
};
constexpr std::u16string_view kOwnAttributes[] = {u"numfiles"};

constexpr uint32_t kIdAttr = h(u"id");
constexpr uint32_t kIdrefAttr = h(u"idref");
constexpr uint32_t kNumfilesAttr = h(u"numfiles");
constexpr uint32_t kHrefAttr = h(u"href");
constexpr uint32_t kNameAttr = h(u"name");

constexpr int32_t kStyleSheetType = 6;

}  // namespace

bool detectODT(LmFiles* layer) { return layer && layer->typeName() == u"odt"; }

LmFormatODT::LmFormatODT() { cssSet = std::make_unique<LmCSSHtml>(); }

LmFormatODT::~LmFormatODT() = default;

// Gives the elements and attributes that this class compares by hash, so a case added to
// handleTag() needs its name in kElements too.
std::vector<std::u16string_view> LmFormatODT::comparedNames() {
  std::vector<std::u16string_view> names(std::begin(kElements), std::end(kElements));
  names.insert(names.end(), std::begin(kOwnAttributes), std::end(kOwnAttributes));
  for (std::u16string_view name : {u"id", u"idref", u"href", u"name"}) names.push_back(name);
  return names;
}

// numfiles is added for the extfile case; the other attributes that handleTag() looks up are left
// to LmAXML's answer.
bool LmFormatODT::isKeptAttribute(uint32_t nameHash) {
  return nameHash == kNumfilesAttr || LmAXML::isKeptAttribute(nameHash);
}

int32_t LmFormatODT::openFormat(LmOpenParams* params, LmFiles* files,
                                const LmStyleSettings* settings) {
  beginOpen(params, files, settings, true, u"ODT");
  sourceEdit = 0;
  formatFlags = static_cast<int32_t>((params ? params->flags : 0) & 0xFFFFFF);
  codePageUnknown = 0;
  setCodePageNoTable(kCodePageUtf8);
  tokenizerState = kStateRawSkip;
  // Only the content's body is book text: the styles part (page headers
  // and footers, number formats) and the content's automatic styles are not.
  skipDepth = 1;
  partNumber = kNoPart;
  // The role starts as content, so a document without wrappers is read as content.
  partRole = kContentPart;
  initStyleSheets(params, settings, kStyleSheetType);
  if (cssSet) cssSet->ignoreBookLayout = 1;
  // The parser sets and clears the style bits itself.
  styleStack.frozen = 1;
  if (files) parseRange(0, -1);
  return 0;
}

// A style in front of the body sits inside the opening skip: the depth goes 1, 2, 1, and raw
// skipping has to be resumed. Inside the body it goes 0, 1, 0, and text shows again.
void LmFormatODT::endSkippedGroup() {
  leaveSkip();
  if (skipDepth > 0) tokenizerState = kStateRawSkip;
}

bool LmFormatODT::handleTag(LmXMLTag& t) {
  // Runs before the switch, so an id counts on elements that have no case below as well.
  if (const std::u16string* id = t.findAttribute(kIdAttr)) addLink(*id);
  const bool start = !t.closing && !t.selfClosing, empty = t.selfClosing != 0;
  const bool end = t.closing != 0;
  const bool inContent = partRole == kContentPart;

  switch (t.nameHash) {
    case h(u"extfile"):
      if (!isPartWrapper(t)) return false;
      if (start) {
        if (const std::u16string* numfiles = t.findAttribute(kNumfilesAttr))
          partNumber = static_cast<int32_t>(wstringToInt(*numfiles, 10));
        // A wrapper without idref counts as content, because the end of the wrapper before it
        // reset the role.
        if (const std::u16string* idref = t.findAttribute(kIdrefAttr))
          partRole = static_cast<int32_t>(wstringToInt(*idref, 10));
      } else if (end) {
        newParagraph();
        partNumber = kNoPart;
        partRole = kContentPart;
      }
      return true;

    case h(u"body"):
      if (inContent && start) {
        // The body of another part is passed by, so the skip set in openFormat() stays in force
        // there.
        leaveSkip();
        newParagraph();
      } else if (inContent && end) {
        enterSkip();
        newParagraph();
        setParaBits(kParaPageBreakBefore);
      }
      return true;

    case h(u"p"):
    case h(u"h"):
      // A heading is a paragraph of its own, as a paragraph is.
      newParagraph();
      if (empty) addLineBreak();
      return true;

    case h(u"line-break"):
      if (empty) {
        newParagraph();
        addLineBreak();
      }
      return true;

    case h(u"s"):
    case h(u"tab"):
      if (empty) addSymbol(u' ', false);
      return true;

    case h(u"frame"):
      // Given at the start tag and at the end tag, so the words on either side of a frame do not
      // join.
      addSymbol(u' ', false);
      return true;

    case h(u"list-item"):
    case h(u"li"):
      if (start) incNestLevel();
      if (end) decNestLevel();
      return true;

    case h(u"a"):
      if (start && startOdtLink(t)) setCharStyle(static_cast<int32_t>(kCharLink));
      // An element without href has not set the bit, so its end finds nothing to clear.
      if (end && (styleStack.charStyle() & kCharLink))
        clearCharStyle(static_cast<int32_t>(kCharLink));
      return true;

    case h(u"bookmark"):
    case h(u"bookmark-start"):
      if (start || empty)
        if (const std::u16string* name = t.findAttribute(kNameAttr)) addLink(*name);
      return true;

    case h(u"image"):
      if (start || empty) addOdtImage(t);
      return true;

    case h(u"style"):
    case h(u"desc"):
    case h(u"table-of-content-source"):
    case h(u"sequence"):
    case h(u"script"):
      if (inContent && start) {
        enterSkip();
        tokenizerState = kStateRawSkip;
      } else if (inContent && end) {
        endSkippedGroup();
      }
      return true;

    case h(u"head"):
      if (inContent && start) newParagraph();
      if (inContent && end) endSkippedGroup();
      return true;

    default:
      return false;
  }
}

// Without an href it writes nothing and returns false, and handleTag() then leaves the link style
// off. The target goes into the text ahead of the words it belongs to.
bool LmFormatODT::startOdtLink(LmXMLTag& t) {
  const std::u16string* href = t.findAttribute(kHrefAttr);
  if (!href) return false;
  insertSymbol(kMarkLinkOpen, false);
  insertString(*href, false);
  insertSymbol(kMarkLinkClose, false);
  return true;
}

// The href stands in the text as the picture's name; no image record is made here.
bool LmFormatODT::addOdtImage(LmXMLTag& t) {
  const std::u16string* href = t.findAttribute(kHrefAttr);
  if (!href) return false;
  insertSymbol(kMarkImageOpen, false);
  insertString(*href, false);
  insertSymbol(kMarkImageClose, false);
  return true;
}

}  // namespace lm
