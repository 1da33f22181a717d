/*
 * Reads a stand-alone HTML stream into the shared document model. openFormat prepares the style
 * set and runs the whole stream through the inherited parser, whose tags arrive at handleTag; tags
 * with no case there go on to LmFormatBaseHTML. Headings and the head's title are collected
 * between captureText(true) and captureText(false), with a flag set beforehand to say what the
 * text is. Links and pictures become marks in the text, and a picture embedded in the markup
 * becomes a record of source offsets under a made-up name.
 */
#include "formats/LmFormatHTML.h"

#include <algorithm>

#include "containers/LmFiles.h"
#include "core/base/LmStrings.h"
#include "model/LmCSSHtml.h"
#include "model/LmCSSProperty.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

constexpr uint32_t h(std::u16string_view name) { return hashTagName(name); }

constexpr std::u16string_view kElements[] = {
    u"head", u"title", u"link", u"body", u"h1", u"h2", u"h3", u"h4", u"h5",
    u"h6",   u"h7",    u"h8",   u"h9",   u"a",  u"img",
};
constexpr std::u16string_view kAttributes[] = {
    u"note", u"align", u"title",  u"value", u"charset", u"content-type",
    u"content", u"number", u"rel",
};
constexpr auto kAttributesHashes = hashTagNames(kAttributes);

constexpr uint64_t kInHead = bit(52);
constexpr uint64_t kParserBit42 = bit(42);
constexpr int32_t kStyleSheetType = 4;

constexpr uint32_t kIdAttr = h(u"id");
constexpr uint32_t kNameAttr = h(u"name");
constexpr uint32_t kHrefAttr = h(u"href");
constexpr uint32_t kSrcAttr = h(u"src");
constexpr uint32_t kTypeAttr = h(u"type");
constexpr uint32_t kRelAttr = h(u"rel");

// A link's rel is a list of blank-separated keywords, in any case.
bool relHas(const std::u16string* rel, std::u16string_view keyword) {
  // Compares whole words, so "Alternate StyleSheet" holds both alternate and stylesheet, while
  // "stylesheets" holds neither. Every character up to the blank separates words, tabs and line
  // ends included. A missing attribute holds nothing.
  if (!rel) return false;
  size_t i = 0;
  while (i < rel->size()) {
    while (i < rel->size() && (*rel)[i] <= u' ') ++i;
    size_t end = i;
    while (end < rel->size() && (*rel)[end] > u' ') ++end;
    if (end > i && equalsNoCase(std::u16string_view(*rel).substr(i, end - i), keyword)) return true;
    i = end;
  }
  return false;
}

bool holdsAny(const std::u16string& text, std::initializer_list<std::u16string_view> words) {
  for (std::u16string_view w : words)
    if (text.find(w) != std::u16string::npos) return true;
  return false;
}

}  // namespace

bool detectHTML(LmFiles* layer) {
  // The encoding is not known yet, so the head is decoded three ways and the first reading that
  // fits decides. The form with a leading blank catches a doctype line that ends in "html", even
  // where the html tag comes late. Both groups must match, so a plain text that merely mentions
  // html is not taken.
  for (int32_t page : {kCodePage1251, kCodePageUtf16Le, kCodePageUtf16Be}) {
    const std::u16string head = readLowerHead(layer, page, 1024);
    if (holdsAny(head, {u"<html", u" html"}) && holdsAny(head, {u"<head", u"<body", u"<meta"}))
      return true;
  }
  return false;
}

LmFormatHTML::LmFormatHTML() {
  documentKey = u"\\_";
  cssSet = std::make_unique<LmCSSHtml>();
}

LmFormatHTML::~LmFormatHTML() = default;

std::vector<std::u16string_view> LmFormatHTML::comparedNames() {
  return comparedNamesWith(kElements, kAttributes);
}

// Adds the names in kAttributes to those LmAXML keeps. Others that handleTag looks up, such as id,
// href and src, rest on the answer of LmAXML.
bool LmFormatHTML::isKeptAttribute(uint32_t nameHash) {
  return containsHash(kAttributesHashes, nameHash) || LmAXML::isKeptAttribute(nameHash);
}

int32_t LmFormatHTML::openFormat(LmOpenParams* params, LmFiles* files,
                                 const LmStyleSettings* settings) {
  beginOpen(params, files, settings, false, u"HTML");
  saveSkipDepth();
  if (files) documentKey = files->name();
  // A contents entry of the head's title points at the book's start.
  titleStart = 0;
  initStyleSheets(params, settings, kStyleSheetType);
  tokenizerState = kStateText;
  if (files) parseRange(0, files->getSize());
  return 0;
}

bool LmFormatHTML::handleTag(LmXMLTag& t) {
  // Runs before the switch, so an id on an element that has no case here still becomes a link
  // target.
  if (const std::u16string* id = t.findAttribute(kIdAttr)) addLink(*id);
  const bool open = !t.closing && !t.selfClosing, close = t.closing != 0;
  const bool inHead = (parserFlags & kInHead) != 0;

  switch (t.nameHash) {
    case h(u"head"):
      if (open) {
        newParagraph();
        setParserFlags(kInHead);
      } else if (close) {
        clearParserFlags(kInHead);
        newParagraph();
      }
      return true;

    case h(u"title"):
      if (open) {
        // Only a title met while the head is open is captured; one elsewhere, as inside a drawing,
        // is merely set apart from the text.
        setCharBits(kCharSetApart);
        if (inHead) {
          titleCapture = 1;
          captureText(true);
        }
      } else if (close) {
        if (inHead) captureText(false);
        clearCharBits(kCharSetApart);
        newParagraph();
      }
      return true;

    case h(u"link"):
      if (!close) {
        const std::u16string* type = t.findAttribute(kTypeAttr);
        const std::u16string* rel = t.findAttribute(kRelAttr);
        const std::u16string* href = t.findAttribute(kHrefAttr);
        // Alternate sheets (night or other variants) are the reader's choice,
        // never in use by default.
        const bool sheet = (type && *type == u"text/css") || relHas(rel, u"stylesheet");
        if (href && sheet && !relHas(rel, u"alternate"))
          cssSet->addCSSFile(*href, documentKey, 0, 0);
      }
      return true;

    case h(u"body"):
      if (open) {
        leaveSkip();
        newParagraph();
        // Set after newParagraph, so that the bit goes to the paragraph the body begins and not to
        // what the head left behind.
        setParaBits(kParaSectionStart);
        resetMinMargins();
        // Sheets linked after this point are refused.
        cssSet->enabled = 0;
        cssSet->storeWorkSet();
      } else if (close) {
        clearParserFlags(kParserBit42);
        newParagraph();
        setParaBits(kParaPageBreakBefore);
      }
      return true;

    case h(u"h1"):
      if (open) openHeading(true);
      if (close) closeHeading();
      return true;

    case h(u"h2"):
    case h(u"h3"):
    case h(u"h4"):
    case h(u"h5"):
    case h(u"h6"):
    case h(u"h7"):
    case h(u"h8"):
    case h(u"h9"):
      if (open) {
        openHeading(false);
      } else if (close) {
        closeHeading();
      } else {
        // An empty heading tag has no text to capture, so it only breaks the line and starts no
        // contents entry.
        newParagraph();
        addLineBreak();
      }
      return true;

    case h(u"a"):
      // The link style is set only when an href was found. The end tag therefore tests for the
      // style first: an anchor with just a name has none to clear.
      if (open) {
        if (const std::u16string* name = t.findAttribute(kNameAttr)) addLink(*name);
        if (startLink(t)) setCharStyle(static_cast<int32_t>(kCharLink));
      } else if (close && (styleStack.charStyle() & kCharLink)) {
        clearCharStyle(static_cast<int32_t>(kCharLink));
      }
      return true;

    case h(u"img"):
      if (!close) addImage(t);
      return true;

    default:
      return LmFormatBaseHTML::handleTag(t);
  }
}

// The position is taken after the paragraph and line breaks, so that it is the start of the
// heading's own text. h1 gets level 0, and h2 to h9 all share level 1. The level and the capture
// flag must stand until closeHeading ends the capture.
void LmFormatHTML::openHeading(bool firstLevel) {
  newParagraph();
  addLineBreak();
  if (firstLevel) setParaBits(kParaPageBreakBefore);
  setCharBits(kCharSetApart);
  headingLevel = firstLevel ? 0 : 1;
  headingCapture = 1;
  titleStart = store.runningPosition;
  captureText(true);
}

void LmFormatHTML::closeHeading() {
  clearCharBits(kCharSetApart);
  newParagraph();
  addLineBreak();
  captureText(false);
}

// Writes the target between two marks, ahead of the link's words. The words themselves are told
// apart by the style handleTag sets when this returns true.
bool LmFormatHTML::startLink(LmXMLTag& t) {
  const std::u16string* href = t.findAttribute(kHrefAttr);
  if (!href) return false;
  insertSymbol(kMarkLinkOpen, false);
  insertString(*href, false);
  insertSymbol(kMarkLinkClose, false);
  return true;
}

// readCharAt moves `at` past the character it reads, so at a comma `at` is already the offset
// wanted. A read that does not advance ends the loop, which could otherwise run for ever.
int32_t LmFormatHTML::offsetAfterComma(int32_t start, int32_t end) {
  for (int32_t at = start; at >= 0 && at < end;) {
    const int32_t before = at;
    const char16_t c = readCharAt(codePage, at);
    if (at <= before) break;
    if (c == u',') return at;
  }
  return -1;
}

bool LmFormatHTML::addImage(LmXMLTag& t) {
  std::u16string reference;
  if (const std::u16string* src = t.findAttribute(kSrcAttr)) {
    reference = *src;
    if (reference.compare(0, 10, u"data:image") == 0) {
      // In "data:image/png;base64,AAAA" the word base64 is at 15 and the comma at 21, so the
      // payload counts as base64. The word after the comma would be part of the data and does not
      // count.
      const size_t comma = reference.find(u',');
      const size_t base64 = reference.find(u"base64");
      if (comma != std::u16string::npos && comma > 0) {
        const int32_t valueStart = t.attributeValueStart(kSrcAttr);
        const int32_t valueEnd = t.attributeValueEnd(kSrcAttr);
        // The value's source offset makes the name distinct for each embedded picture: a value
        // starting at 500 is named "://$$$500.image".
        std::u16string name = u"://$$$" + int64ToWide(valueStart) + u".image";
        // The comma is looked for again in the source, because the record needs stream offsets and
        // an index into the attribute's text is not one. If it is not found there, the record gets
        // an empty range.
        const int32_t payload = offsetAfterComma(valueStart, valueEnd);
        const bool isBase64 = base64 != std::u16string::npos && base64 > 0 && base64 < comma;
        appendImageRecord(name, payload >= 0 ? payload : valueEnd, valueEnd,
                          isBase64 ? kImageBase64 : 8);
        reference = std::move(name);
      }
    }
  } else if (const std::u16string* href = t.findAttribute(kHrefAttr)) {
    reference = *href;
  }
  if (reference.empty()) return false;
  insertSymbol(kMarkImageOpen, false);
  insertString(reference, false);
  insertSymbol(kMarkImageClose, false);
  return true;
}

}  // namespace lm
