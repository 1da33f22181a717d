// The shared HTML element semantics: character styles, blocks, lists,
// preformatted text, style blocks and scripts; text capture and contents.
#include "formats/LmFormatBaseHTML.h"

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
    u"rowspan", u"encoding", u"title", u"val",
};

constexpr uint32_t h(std::u16string_view name) { return hashTagName(name); }

enum class Form { kOpen, kClose, kSelf };

Form formOf(const LmXMLTag& t) {
  if (t.closing) return Form::kClose;
  return t.selfClosing ? Form::kSelf : Form::kOpen;
}

constexpr uint64_t kInPre = bit(40);
constexpr uint64_t kInCode = bit(41);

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
      newParagraph();
      if (form == Form::kSelf) addLineBreak();
      return true;

    case h(u"br"):
    case h(u"li"):
      newParagraph();
      return true;

    case h(u"q"):
    case h(u"cite"):
    case h(u"blockquote"):
      if (open || close) {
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
      if (open) incNestLevel();
      if (close) decNestLevel();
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

}  // namespace lm
