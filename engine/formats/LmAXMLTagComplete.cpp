// Tag completion: the style stack, style sheets and presentational
// attributes of every tag, the declared encoding, and the in-band codes that
// record a style change inside a paragraph.
#include <algorithm>
#include <cmath>
#include <utility>

#include "containers/LmFiles.h"
#include "core/base/LmStrings.h"
#include "formats/LmAXML.h"
#include "model/LmCSSHtml.h"
#include "model/LmCharsetNames.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

constexpr uint32_t kScript = hashTagName(u"script");
constexpr uint32_t kP = hashTagName(u"p");
constexpr uint32_t kV = hashTagName(u"v");
constexpr uint32_t kDiv = hashTagName(u"div");
constexpr uint32_t kSpan = hashTagName(u"span");
constexpr uint32_t kH1 = hashTagName(u"h1");
constexpr uint32_t kH2 = hashTagName(u"h2");
constexpr uint32_t kH3 = hashTagName(u"h3");
constexpr uint32_t kH4 = hashTagName(u"h4");
constexpr uint32_t kH5 = hashTagName(u"h5");
constexpr uint32_t kH6 = hashTagName(u"h6");
constexpr uint32_t kBig = hashTagName(u"big");
constexpr uint32_t kSmall = hashTagName(u"small");
constexpr uint32_t kFont = hashTagName(u"font");
constexpr uint32_t kBlockquote = hashTagName(u"blockquote");
constexpr uint32_t kXml = hashTagName(u"xml");
constexpr uint32_t kMeta = hashTagName(u"meta");

constexpr uint32_t kStyleAttr = hashAttributeName(u"style");
constexpr uint32_t kAlignAttr = hashAttributeName(u"align");
constexpr uint32_t kSizeAttr = hashAttributeName(u"size");
constexpr uint32_t kWidthAttr = hashAttributeName(u"width");
constexpr uint32_t kEncodingAttr = hashAttributeName(u"encoding");
constexpr uint32_t kCharsetAttr = hashAttributeName(u"charset");
constexpr uint32_t kContentAttr = hashAttributeName(u"content");

bool isHeading(uint32_t h) {
  return h == kH1 || h == kH2 || h == kH3 || h == kH4 || h == kH5 || h == kH6;
}

// Paragraph words a new level inherits: section start, alignment, breaks
// before, last-line alignment, nesting level, and bits 62-63. Margins and
// the breaks after are the element's own.
constexpr uint64_t kParaInherited = 0xCFFF000000000000ull;
// Bottom padding and first-line indent; the list style is the element's own
// (a list keeps its kind for its items itself).
constexpr uint64_t kBoxInherited = 0xFFFF000000000000ull & ~kBoxListStyle.mask();

constexpr uint64_t kAlignBits = kParaAlign.mask();
constexpr uint64_t kBreaksBefore = kParaLineBreak | kParaPageBreakBefore;  // bits 52-53

uint64_t alignOf(uint64_t para) {
  const uint64_t a = kParaAlign.get(para);
  return a == kAlignLeft ? kAlignJustify : a;  // left counts as no alignment
}

// Font size factors of big, small and font size="+n"/"-n", and the sizes of
// size="1".."7" (percent).
constexpr float kLargerFactors[8] = {1.2f,   1.44f,  1.728f,  2.0736f,
                                     2.4883f, 2.9859f, 3.5831f, 4.2998f};
constexpr float kSmallerFactors[7] = {0.8333f, 0.6944f, 0.5787f, 0.4822f,
                                      0.4018f, 0.3348f, 0.279f};
constexpr float kAbsoluteSizes[7] = {69.94f, 83.83f, 100.5f, 120.5f, 144.5f, 173.3f, 207.86f};

}  // namespace

void LmAXML::onTagComplete(LmXMLTag& t) {
  // Markup inside a script is not interpreted.
  if (scriptDepth > 0 && t.nameHash != kScript) {
    tokenizerState = kStateRawSkip;
    return;
  }

  if (!t.closing && !t.processing) {
    const int depthBefore = styleStack.depth();
    pushStyleLevel(t.nameHash, &t.classes);
    // A level refused by a full stack gets no styles: they would land on the
    // enclosing element.
    const bool haveLevel = styleStack.frozen || styleStack.depth() != depthBefore;
    tagHasLevel = haveLevel;
    if (haveLevel) {
      applyBookRules(t);
      const uint32_t h = t.nameHash;
      if (h == kP || h == kV || h == kDiv || h == kSpan || isHeading(h)) {
        const std::u16string* align = t.findAttribute(kAlignAttr);
        if (align && !(cssSet && cssSet->ignoreBookLayout)) parseAlignValue(*align);
      }
      if (h == kBig) {
        parseFontSize(u"+1");
      } else if (h == kSmall) {
        parseFontSize(u"-1");
      } else if (h == kFont) {
        const std::u16string* size = t.findAttribute(kSizeAttr);
        if (size && (size->size() == 1 ||
                     (size->size() == 2 && ((*size)[0] == u'+' || (*size)[0] == u'-'))))
          parseFontSize(*size);
      }
    }
  }

  const bool handled = handleTag(t);
  tagHasLevel = false;
  if (handled) {
    const uint32_t h = t.nameHash;
    if (cssSet && cssSet->mobiFlag && !t.selfClosing && !t.processing &&
        (h == kP || h == kDiv || h == kSpan || h == kBlockquote || isHeading(h)) &&
        currentText.empty()) {
      if (const std::u16string* width = t.findAttribute(kWidthAttr)) {
        const int64_t n = parseEmWidth(*width);
        clearBoxBits(kBoxIndentBits);
        // The indent field holds at most 63 eighths; a larger value would
        // spill into the hanging-indent bit.
        if (n > 0) setBoxBits(kBoxIndent.value(static_cast<uint64_t>(std::min<int64_t>(8 * n, 63))) |
                              kBoxIndentEm);
      }
    }
  } else if (codePageUnknown) {
    if ((xmlFlag && t.nameHash == kXml) || (!xmlFlag && t.nameHash == kMeta))
      takeDeclaredCodePage(encodingFromTag());
  }

  if (t.closing || t.selfClosing) {
    const uint64_t before = styleStack.paraStyle();
    popStyleLevel(t.nameHash);
    styleStack.paraStyle() |= before & kBreaksBefore;
    // Written into the text below, so the text records the style now in force.
    if (!currentText.empty()) writeStyleCodes();
    if (t.closing && alignOf(before) != alignOf(styleStack.paraStyle())) newParagraph();
    return;
  }
  if (!currentText.empty()) writeStyleCodes();
}

// ---- the style stack -------------------------------------------------------------------

void LmAXML::applyBookRules(const LmXMLTag& t) {
  if (!cssSet) return;
  cssSet->applyElementStyles(t.nameHash, &t.classes, styleStack);
  if (const std::u16string* style = t.findAttribute(kStyleAttr))
    cssSet->applyStyleAttribute(style->data(), static_cast<int32_t>(style->size() * 2),
                                styleStack);
}

void LmAXML::setTagCharStyle(const LmXMLTag& t, uint64_t bits) {
  if (!tagHasLevel) {
    setCharStyle(static_cast<int32_t>(bits));
    return;
  }
  // The same rules again over the tag's bits: only those bits can change.
  const uint64_t before = styleStack.charStyle();
  styleStack.charStyle() |= bits;
  applyBookRules(t);
  const uint64_t kept = styleStack.charStyle() & bits;
  styleStack.charStyle() = before;
  if (kept) setCharStyle(static_cast<int32_t>(kept));
}

void LmAXML::pushStyleLevel(uint32_t elementHash, const LmClassList* classes) {
  if (styleStack.frozen || !styleStack.pushLevel()) return;
  LmStyleLevel& top = styleStack.top();
  top.paraStyle &= kParaInherited;
  top.boxStyle &= kBoxInherited;
  top.elementHash = static_cast<int32_t>(elementHash);
  if (classes && classes->count >= 1)
    top.classes = *classes;
  else
    top.classes.clear();
}

void LmAXML::popStyleLevel(uint32_t elementHash) {
  if (styleStack.frozen) return;
  uint64_t margin = 0, padding = 0;
  if (styleStack.lacksElement(elementHash, margin, padding)) {
    // Nothing to close: what the walk below would leave without a match.
    styleStack.pendingTopMargin =
        std::max<int32_t>(styleStack.pendingTopMargin, static_cast<int32_t>(margin));
    styleStack.pendingTopPadding =
        std::max<int32_t>(styleStack.pendingTopPadding, static_cast<int32_t>(padding));
    return;
  }
  uint64_t breaksAfter = 0;
  for (int i = styleStack.depth(); i >= 1; --i) {
    const LmStyleLevel& level = std::as_const(styleStack).level(i);
    styleStack.pendingTopMargin = std::max<int32_t>(
        styleStack.pendingTopMargin, static_cast<int32_t>(kParaMarginBottom.get(level.paraStyle)));
    styleStack.pendingTopPadding = std::max<int32_t>(
        styleStack.pendingTopPadding, static_cast<int32_t>(kBoxPaddingBottom.get(level.boxStyle)));
    // A break after any element closed here (the element itself or one
    // left open inside it) moves to the next paragraph.
    breaksAfter |= level.paraStyle & (kParaLineBreakAfter | kParaPageBreakAfter);
    if (static_cast<uint32_t>(level.elementHash) == elementHash) {
      styleStack.popToDepth(i - 1);
      styleStack.paraStyle() |= breaksAfter >> 8;  // bits 60-61 to 52-53
      return;
    }
  }
}

bool LmAXML::parseAlignValue(std::u16string_view text) {
  const std::u16string value = toLowerCopy(text);
  if (value == u"inherit") return false;
  uint64_t align = kAlignJustify;
  if (value == u"center")
    align = kAlignCenter;
  else if (value == u"left")
    align = kAlignLeft;
  else if (value == u"right")
    align = kAlignRight;
  styleStack.paraStyle() = (styleStack.paraStyle() & ~kAlignBits) | kParaAlign.value(align);
  return true;
}

bool LmAXML::parseFontSize(std::u16string_view text) {
  if (text.empty()) return false;
  const float parent = styleStack.depth() > 0 ? std::as_const(styleStack).level(styleStack.depth() - 1).fontSize
                                              : styleStack.top().fontSize;
  float size;
  const char16_t first = text[0];
  if (first == u'+' || first == u'-') {
    if (text.size() < 2 || text[1] < u'1' || text[1] > u'8') return false;
    const int n = text[1] - u'1';
    if (first == u'+')
      size = parent * kLargerFactors[n];
    else if (n < 7)
      size = parent * kSmallerFactors[n];
    else
      return false;
  } else if (first >= u'1' && first <= u'7') {
    size = kAbsoluteSizes[first - u'1'];
  } else {
    return false;
  }
  styleStack.top().fontSize = size;
  return true;
}

int64_t LmAXML::parseEmWidth(std::u16string_view text) {
  std::u16string compact;
  for (char16_t c : text)
    if (c != u' ') compact.push_back(c);
  const size_t em = compact.find(u"em");
  if (em == std::u16string::npos) return 0;
  return wstringToInt(std::u16string_view(compact).substr(0, em), 10);
}

// ---- the declared encoding -------------------------------------------------------------

int32_t LmAXML::encodingFromTag() {
  if (xmlFlag) {
    const std::u16string* encoding = tag.findAttribute(kEncodingAttr);
    return encoding ? charsetToCodePage(*encoding, false) : -1;
  }
  if (const std::u16string* charset = tag.findAttribute(kCharsetAttr))
    return charsetToCodePage(*charset, false);
  if (const std::u16string* content = tag.findAttribute(kContentAttr))
    return charsetToCodePage(*content, true);
  return -1;
}

int32_t LmAXML::byteOrderMarkPage() {
  if (bomPage_ == -2) {
    bomPage_ = -1;
    uint8_t head[3] = {0, 0, 0};
    const int32_t got = files_ ? files_->getBuffer(0, head, 3) : 0;
    if (got >= 2 && head[0] == 0xFF && head[1] == 0xFE)
      bomPage_ = kCodePageUtf16Le;
    else if (got >= 2 && head[0] == 0xFE && head[1] == 0xFF)
      bomPage_ = kCodePageUtf16Be;
    else if (got >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
      bomPage_ = kCodePageUtf8;
  }
  return bomPage_;
}

void LmAXML::beginOpen(LmOpenParams* params, LmFiles* files, const LmStyleSettings* settings,
                       bool xml, const char16_t* name, bool packageStream) {
  LmFormat::openFormat(params, files, settings);
  store.openSinglePartition();
  xmlFlag = xml ? 1 : 0;
  formatName = name;
  sourceView = 1;
  sourceEdit = 1;
  if (packageStream) return;
  if (params && (params->flags & 0x80000000u) && files) files->loadWhole();
  chooseCodePage(params);
}

void LmAXML::initStyleSheets(const LmOpenParams* params, const LmStyleSettings* settings,
                             int32_t styleSheetType) {
  if (!cssSet) return;
  cssSet->initCSS(this, kCodePageUtf8, styleSheetType, settings ? settings->acceptFlags : kAcceptAll);
  if (params && (params->flags & 0x800000u)) cssSet->ignoreBookLayout = 1;
}

void LmAXML::chooseCodePage(const LmOpenParams* params) {
  int32_t page = params ? params->requestedCodePage : -1;
  codePageUnknown = page == -1 ? 1 : 0;
  if (page == -1) page = detectCodePage(true, true, true, true);
  if (page == -1) page = params ? params->defaultCodePage : kCodePage1251;
  setCodePageNoTable(page);
}

void LmAXML::takeDeclaredCodePage(int32_t page) {
  if (page == -1 || page == codePage) return;
  // A byte-order mark decides the encoding. And a declaration cannot change
  // the width of the characters it was read in: text that reads as UTF-16
  // is UTF-16 whatever it declares, and text that reads in bytes is not.
  if (byteOrderMarkPage() != -1) return;
  if (isUtf16Page(codePage) || isUtf16Page(page)) return;
  setCodePageNoTable(page);
}

}  // namespace lm
