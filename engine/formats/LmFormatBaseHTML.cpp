// The shared HTML element semantics: character styles, blocks, lists,
// preformatted text, style blocks and scripts; text capture and contents.
#include "formats/LmFormatBaseHTML.h"

#include <algorithm>
#include <climits>
#include <string>

#include "formats/LmImageRecord.h"

#include "core/base/LmStrings.h"
#include "model/LmCSSHtml.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

// Every element the shared semantics handle (h1..h6 are compared by the
// tag completion only), and the attributes the table builder reads.
constexpr std::u16string_view kElements[] = {
    u"a",      u"b",        u"strong",  u"i",          u"em",          u"emphasis", u"dfm",
    u"u",      u"ins",      u"underline", u"s",        u"del",         u"strike",
    u"strikethrough", u"sup", u"sub",   u"tt",         u"spacing",     u"code",     u"pre",
    u"p",      u"div",      u"dd",      u"dt",         u"br",          u"li",       u"q",
    u"cite",   u"blockquote", u"hr",    u"empty-line", u"ol",          u"ul",       u"option",
    u"style",  u"script",   u"table",   u"tr",         u"td",          u"th",       u"tbl",
    u"tc",     u"gridSpan",
    // compared by the tag completion
    u"v",      u"span",     u"h1",      u"h2",         u"h3",          u"h4",       u"h5",
    u"h6",     u"big",      u"small",   u"font",       u"xml",         u"meta",
};
constexpr std::u16string_view kAttributes[] = {
    u"id",    u"src",     u"href",    u"name",    u"size",     u"type",    u"align",
    u"class", u"idref",   u"style",   u"width",   u"charset",  u"colspan", u"content",
    u"rowspan", u"encoding", u"title", u"val", u"start", u"value",
};

constexpr uint32_t h(std::u16string_view name) { return hashTagName(name); }

enum class Form { kOpen, kClose, kSelf };

Form formOf(const LmXMLTag& t) {
  if (t.closing) return Form::kClose;
  return t.selfClosing ? Form::kSelf : Form::kOpen;
}

constexpr uint64_t kInPre = bit(40);
constexpr uint64_t kInCode = bit(41);

constexpr uint32_t kTypeAttr = hashAttributeName(u"type");
constexpr uint32_t kStartAttr = hashAttributeName(u"start");
constexpr uint32_t kValueAttr = hashAttributeName(u"value");

// The kind a type attribute of ol or li names ("1", "a", "A", "i", "I").
uint64_t listStyleOfType(const std::u16string* type) {
  if (!type || type->size() != 1) return kListStyleUnset;
  switch ((*type)[0]) {
    case u'1': return kListStyleDecimal;
    case u'a': return kListStyleLowerAlpha;
    case u'A': return kListStyleUpperAlpha;
    case u'i': return kListStyleLowerRoman;
    case u'I': return kListStyleUpperRoman;
    default: return kListStyleUnset;
  }
}

// A whole number attribute (start, value), or `fallback`.
int32_t listNumber(const std::u16string* text, int32_t fallback) {
  if (!text) return fallback;
  size_t i = 0;
  while (i < text->size() && (*text)[i] == u' ') ++i;
  const bool negative = i < text->size() && (*text)[i] == u'-';
  if (negative) ++i;
  int64_t n = 0;
  size_t digits = 0;
  for (; i < text->size() && (*text)[i] >= u'0' && (*text)[i] <= u'9'; ++i, ++digits)
    n = std::min<int64_t>(n * 10 + ((*text)[i] - u'0'), 1000000000);
  if (digits == 0) return fallback;
  return static_cast<int32_t>(negative ? -n : n);
}

std::u16string romanNumber(int32_t n, bool upper) {
  static constexpr struct {
    int32_t value;
    std::u16string_view letters;
  } kSteps[] = {{1000, u"m"}, {900, u"cm"}, {500, u"d"}, {400, u"cd"}, {100, u"c"},
                {90, u"xc"},  {50, u"l"},   {40, u"xl"}, {10, u"x"},   {9, u"ix"},
                {5, u"v"},    {4, u"iv"},   {1, u"i"}};
  std::u16string out;
  for (const auto& step : kSteps) {
    for (; n >= step.value; n -= step.value) out += step.letters;
  }
  if (upper)
    for (char16_t& c : out) c = static_cast<char16_t>(c - u'a' + u'A');
  return out;
}

// a..z, then aa, ab, ... (bijective base 26).
std::u16string alphaNumber(int32_t n, bool upper) {
  std::u16string out;
  const char16_t first = upper ? u'A' : u'a';
  for (; n > 0; n = (n - 1) / 26) out.insert(out.begin(), static_cast<char16_t>(first + (n - 1) % 26));
  return out;
}

// The marker text of item `n` ("3. ", "c. ", "iv. "); letters and Roman
// numerals fall back to digits where they have no form.
std::u16string listMarker(uint64_t style, int32_t n) {
  std::u16string number;
  if ((style == kListStyleLowerRoman || style == kListStyleUpperRoman) && n > 0 && n < 4000)
    number = romanNumber(n, style == kListStyleUpperRoman);
  else if ((style == kListStyleLowerAlpha || style == kListStyleUpperAlpha) && n > 0)
    number = alphaNumber(n, style == kListStyleUpperAlpha);
  else
    number = fromUtf8(std::to_string(n));
  return number + u". ";
}

bool isNumbered(uint64_t style) { return style >= kListStyleDecimal && style <= kListStyleUpperRoman; }

}  // namespace

LmFormatBaseHTML::LmFormatBaseHTML() = default;

LmFormatBaseHTML::~LmFormatBaseHTML() = default;

std::vector<std::u16string_view> LmFormatBaseHTML::comparedNames() {
  std::vector<std::u16string_view> names(std::begin(kElements), std::end(kElements));
  names.insert(names.end(), std::begin(kAttributes), std::end(kAttributes));
  return names;
}

std::vector<std::u16string_view> LmFormatBaseHTML::comparedNamesWith(
    std::span<const std::u16string_view> elements,
    std::span<const std::u16string_view> attributes) {
  std::vector<std::u16string_view> names = comparedNames();
  names.insert(names.end(), elements.begin(), elements.end());
  names.insert(names.end(), attributes.begin(), attributes.end());
  return names;
}

void LmFormatBaseHTML::appendImageRecord(const std::u16string& name, int32_t start, int32_t end,
                                         int32_t encoding) {
  if (!admitModelBytes(static_cast<int64_t>(sizeof(LmOneImage) + sizeof(void*)) + kAllocationBytes +
                       heapBytes(name)))
    return;
  images.push_back(makeImageRecord(name, start, end, encoding));
}

int32_t LmFormatBaseHTML::tableMode() const { return settings_ ? settings_->tableMode : 0; }

bool LmFormatBaseHTML::handleTag(LmXMLTag& t) {
  const Form form = formOf(t);
  const bool open = form == Form::kOpen, close = form == Form::kClose;

  // The character styles: a bit set at the opening tag, cleared at the
  // closing one.
  int32_t styleBit = -1;
  switch (t.nameHash) {
    case h(u"a"): styleBit = 2; break;
    case h(u"b"):
    case h(u"strong"): styleBit = 0; break;
    case h(u"i"):
    case h(u"em"):
    case h(u"emphasis"):
    case h(u"dfm"): styleBit = 1; break;
    case h(u"u"):
    case h(u"ins"):
    case h(u"underline"): styleBit = 5; break;
    case h(u"s"):
    case h(u"del"):
    case h(u"strike"):
    case h(u"strikethrough"): styleBit = 6; break;
    case h(u"sup"): styleBit = 3; break;
    case h(u"sub"): styleBit = 4; break;
    case h(u"tt"): styleBit = 7; break;
    case h(u"spacing"): styleBit = 8; break;
    default: break;
  }
  if (styleBit >= 0) {
    if (open) setTagCharStyle(t, uint64_t{1} << styleBit);
    if (close) clearCharStyle(1 << styleBit);
    return true;
  }

  switch (t.nameHash) {
    case h(u"code"):
      if (open) {
        setCharStyle(static_cast<int32_t>(kCharMonospace));
        setParserFlags(kInCode);
        preformatted = 1;
      } else if (close) {
        clearParserFlags(kInCode);
        clearCharStyle(static_cast<int32_t>(kCharMonospace));
        preformatted = (parserFlags & (kInPre | kInCode)) ? 1 : 0;
      }
      return true;

    case h(u"pre"):
      if (open) {
        newParagraph();
        setCharBits(kCharSetApart);
        setParserFlags(kInPre);
        preformatted = 1;
      } else if (close) {
        newParagraph();
        clearCharBits(kCharSetApart);
        clearParserFlags(kInPre);
        preformatted = (parserFlags & (kInPre | kInCode)) ? 1 : 0;
      }
      return true;

    case h(u"p"):
    case h(u"div"):
    case h(u"dd"):
    case h(u"dt"):
      // An item's first block keeps the number written just before it (an
      // endnote is usually a list item holding a paragraph).
      if (!(open && onlyListMarker())) newParagraph();
      if (form == Form::kSelf) addLineBreak();
      return true;

    case h(u"br"):
      newParagraph();
      if (!lists_.empty()) continueListItem();
      return true;

    case h(u"li"):
      newParagraph();
      if (open || form == Form::kSelf) startListItem(t);
      return true;

    case h(u"q"):
    case h(u"cite"):
    case h(u"blockquote"):
      // An item that begins with a quotation keeps its number on the first line.
      if ((open || close) && !(open && onlyListMarker())) {
        newParagraph();
        addLineBreak();
      }
      if (open) setCharBits(kCharSetApart);
      return true;

    case h(u"hr"):
    case h(u"empty-line"):
      newParagraph();
      if (form == Form::kSelf) {
        // Several empty lines in a row make one line break.
        if (store.runningPosition != lastEmptyLine) addLineBreak();
        lastEmptyLine = store.runningPosition;
      } else {
        addLineBreak();
      }
      return true;

    case h(u"ol"):
    case h(u"ul"):
      if (open) {
        incNestLevel();
        openList(t, t.nameHash == h(u"ol"));
      }
      if (close) {
        decNestLevel();
        closeList();
      }
      return true;

    case h(u"option"):
      if (open) addSymbol(u' ', false);
      return true;

    case h(u"style"):
      if (open) {
        enterSkip();
        styleCapture = 1;
        captureText(true);
      } else if (close) {
        leaveSkip();
        captureText(false);
      }
      return true;

    case h(u"script"):
      if (open) {
        if (scriptDepth == 0) enterSkip();
        ++scriptDepth;
        tokenizerState = kStateRawSkip;
      } else if (close && scriptDepth > 0) {
        if (--scriptDepth == 0) {
          leaveSkip();
          if (skipDepth > 0) tokenizerState = kStateRawSkip;
        }
      }
      return true;

    case h(u"table"):
    case h(u"tr"):
    case h(u"td"):
    case h(u"th"):
      return parseTableTag(t);

    default:
      return false;
  }
}

void LmFormatBaseHTML::captureText(bool start) {
  if (start) {
    collectedText.clear();
    collectText = 1;
    return;
  }
  if (titleCapture) {
    trimWhitespace(collectedText);
    title = collectedText;
    addTitleContent(collectedText, headingLevel);
    titleCapture = 0;
  } else if (headingCapture) {
    addTitleContent(collectedText, headingLevel);
    headingCapture = 0;
  } else if (styleCapture) {
    if (cssSet)
      cssSet->addInlineCSS(reinterpret_cast<const uint8_t*>(collectedText.data()),
                           static_cast<int32_t>(collectedText.size() * 2), kCodePageUtf16Le,
                           documentKey);
    styleCapture = 0;
  }
  collectText = 0;
}

void LmFormatBaseHTML::addTitleContent(std::u16string text, int32_t level) {
  trimWhitespace(text);
  if (text.empty()) text.assign(1, u'*');
  if (noteFlag) return;
  addContent(makeContentEntry(text, titleStart, level));
}

LmOneContent LmFormatBaseHTML::makeContentEntry(const std::u16string& text, int32_t position,
                                                int32_t level) {
  LmOneContent entry{};
  entry.title = nullptr;
  entry.position = position;
  entry.level = level;
  entry.titleText = text;
  return entry;
}

// ---- lists ---------------------------------------------------------------------

void LmFormatBaseHTML::openList(const LmXMLTag& t, bool ordered) {
  // The element's own sheet rule, else its type attribute, else its kind.
  uint64_t style = kBoxListStyle.get(styleStack.boxStyle());
  if (style == kListStyleUnset) style = listStyleOfType(t.findAttribute(kTypeAttr));
  if (style == kListStyleUnset) style = ordered ? kListStyleDecimal : kListStyleBullet;
  if (style == kListStyleBullet)
    styleStack.paraStyle() &= ~kParaListNoBullet;
  else
    styleStack.paraStyle() |= kParaListNoBullet;
  if (lists_.size() >= kMaxListLevels) {
    ++listsOverflow_;
    return;
  }
  lists_.push_back({style, listNumber(t.findAttribute(kStartAttr), 1)});
}

void LmFormatBaseHTML::closeList() {
  if (listsOverflow_ > 0)
    --listsOverflow_;
  else if (!lists_.empty())
    lists_.pop_back();
}

bool LmFormatBaseHTML::onlyListMarker() {
  const int64_t since = int64_t{store.runningPosition} - listMarkerEnd_;
  if (listMarkerEnd_ < 0 || since < 0 || since > static_cast<int64_t>(currentText.size()) ||
      static_cast<int64_t>(currentText.size()) == since)
    return false;
  // Codes every opening tag adds keep the item's paragraph open: reading it
  // again from the number at each tag would cost the square of its length.
  int64_t unchecked = int64_t{store.runningPosition} - listMarkerBlankTo_;
  if (unchecked < 0 || unchecked > since) unchecked = since;
  for (size_t i = currentText.size() - static_cast<size_t>(unchecked); i < currentText.size(); ++i)
    if (!isInBandCode(currentText[i]) && currentText[i] != u' ') return false;
  listMarkerBlankTo_ = store.runningPosition;
  return true;
}

// A line break inside a list item goes on with the same item: no number and
// no bullet for the lines after it, which the enclosing element's level (and
// the break's own, while it stays open) carries until the item ends.
void LmFormatBaseHTML::continueListItem() {
  const int top = styleStack.depth();
  const int enclosing = tagHasLevel && !styleStack.frozen ? std::max(top - 1, 0) : top;
  for (int i = enclosing; i <= top; ++i) styleStack.level(i).paraStyle |= kParaListNoBullet;
}

void LmFormatBaseHTML::startListItem(const LmXMLTag& t) {
  if (lists_.empty()) return;
  ListLevel& list = lists_.back();
  // An item left open before this one may have gone on past a line break.
  if (list.style == kListStyleBullet) styleStack.paraStyle() &= ~kParaListNoBullet;
  const int32_t n = listNumber(t.findAttribute(kValueAttr), list.next);
  list.next = n < INT32_MAX ? n + 1 : n;
  uint64_t style = kBoxListStyle.get(styleStack.boxStyle());
  if (style == kListStyleUnset) style = listStyleOfType(t.findAttribute(kTypeAttr));
  if (style == kListStyleUnset) style = list.style;
  if (!isNumbered(style)) return;
  insertString(listMarker(style, n), false);
  listMarkerEnd_ = listMarkerBlankTo_ = store.runningPosition;
}

}  // namespace lm
