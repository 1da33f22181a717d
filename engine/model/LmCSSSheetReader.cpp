#include "model/LmCSSSheetReader.h"

#include <string_view>

#include "core/base/LmCharTable.h"
#include "core/base/LmLog.h"
#include "model/LmCSSHtml.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

constexpr std::u16string_view kShapeSpecials = u"#*+,.:=>@[]|~";

bool isShapeSpecial(char16_t c) { return kShapeSpecials.find(c) != std::u16string_view::npos; }

int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return c - u'A' + 10;
}

std::u16string_view trimSelector(std::u16string_view t) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!t.empty() && blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && blank(t.back())) t.remove_suffix(1);
  return t;
}

// The name an @import argument gives: a quoted name has lost its quotes
// already; url(name) is unwrapped so that both forms load the same sheet.
std::u16string importName(std::u16string_view argument) {
  std::u16string_view name = trimSelector(argument);
  if (name.size() >= 4 && equalsNoCase(name.substr(0, 4), u"url(")) {
    size_t close = name.rfind(u')');
    if (close != std::u16string_view::npos && close >= 4) name = trimSelector(name.substr(4, close - 4));
  }
  return std::u16string(name);
}

bool anyMask(const LmCSSResult& r) { return (r.charMask | r.paraMask | r.boxMask) != 0; }

}  // namespace

LmCSSSheetReader::LmCSSSheetReader(LmCSSHtml& styles, int32_t sheet, int32_t codePage,
                                   const std::u16string* baseName, int32_t importer)
    : styles_(styles), sheet_(sheet), codePage_(codePage), baseName_(baseName),
      importer_(importer) {}

// ---- decoding -------------------------------------------------------------------

char16_t LmCSSSheetReader::next() {
  while (!atEnd()) {
    const uint8_t* before = cursor_;
    char16_t c = decodeChar(codePage_, cursor_, end_);
    if (cursor_ <= before) cursor_ = before + 1;  // always make progress
    if (c != 0xFEFF) return c;
  }
  return 0xFEFF;  // nothing left; callers test atEnd() first
}

// Consumes the next character when it is `wanted`, else leaves it.
bool LmCSSSheetReader::nextIs(char16_t wanted) {
  const uint8_t* save = cursor_;
  char16_t c = next();
  if (c == wanted && c != 0xFEFF) return true;
  cursor_ = save;
  return false;
}

// ---- the reading loop -------------------------------------------------------------

bool LmCSSSheetReader::read(const uint8_t* text, size_t length, int32_t initialState) {
  cursor_ = text;
  end_ = text + length;
  fullReset();
  switch (initialState) {
    case kSelector: case kAtName: case kPropertyValue: case kAtArgument: case kSkipBlock:
    case kPropertyName:
      state_ = static_cast<State>(initialState);
      break;
    default:
      state_ = kSelector;
      break;
  }
  while (true) {
    const char16_t c = next();
    if (c == 0xFEFF) break;  // end of the text
    if (quote_ != 0) {
      onInString(c);
      continue;
    }
    switch (c) {
      case u'"':
      case u'\'':
        quote_ = c;
        break;
      case u'/':
        // A lone '/' is dropped, but not from an @import's argument or a
        // value's url(...): an unquoted path keeps its folders.
        if (nextIs(u'*')) skipComment();
        else if (state_ == kAtArgument || (state_ == kPropertyValue && parenDepth_ > 0))
          onOrdinary(c);
        break;
      case u'<': {
        const uint8_t* save = cursor_;
        if (!(nextIs(u'!') && nextIs(u'-') && nextIs(u'-'))) cursor_ = save;
        break;
      }
      case u'\\': {
        char16_t escaped = 0;
        if (!readEscape(escaped)) return false;
        if (escaped > 32) onOrdinary(escaped);
        break;
      }
      case u'(': case u')': case u'[': case u']': onBracket(c); break;
      case u'@': onAt(); break;
      case u'{': onOpenBrace(); break;
      case u'}': onCloseBrace(); break;
      case u':': onColon(); break;
      case u';': onSemicolon(); break;
      default:
        if (c <= 32)
          onBlank();
        else
          onOrdinary(c);
        break;
    }
  }
  // The end of the text ends a pending declaration block (a style attribute)
  // in whatever state it stopped, also after a final "; " or a stray ')', so
  // no auto-margin marker is left in the words.
  if (state_ == kPropertyValue) finishDeclaration();
  finishCSSBlock(block_);
  return true;
}

void LmCSSSheetReader::onInString(char16_t c) {
  if (c == quote_) {
    quote_ = 0;
    return;
  }
  append(c);
  if (state_ == kSelector) addToShape(c);
}

void LmCSSSheetReader::skipComment() {
  bool star = false;
  while (!atEnd()) {
    const char16_t c = next();
    if (c == 0xFEFF) break;
    if (star && c == u'/') return;
    star = c == u'*';
  }
}

bool LmCSSSheetReader::readEscape(char16_t& out) {
  if (atEnd()) return false;
  const char16_t first = next();
  if (first == 0xFEFF) return false;
  if (!isHexDigit(first)) {
    out = first;
    return true;
  }
  uint32_t code = static_cast<uint32_t>(hexValue(first));
  int digits = 1;
  while (!atEnd()) {
    const uint8_t* save = cursor_;
    const char16_t c = next();
    if (c == 0xFEFF) break;
    if (digits < 6 && isHexDigit(c)) {
      code = code * 16 + static_cast<uint32_t>(hexValue(c));
      ++digits;
      continue;
    }
    if (c > 32) cursor_ = save;  // read again; a blank after the digits is eaten
    break;
  }
  out = static_cast<char16_t>(code & 0xFFFF);
  return true;
}

void LmCSSSheetReader::onOrdinary(char16_t c) {
  switch (state_) {
    case kSelector:
      append(c);
      addToShape(c);
      break;
    case kAtName:
    case kAtArgument:
    case kPropertyValue:
      append(c);
      break;
    case kPropertyName:
      append(c);
      nameHash_ = nameHash_ * 31 + toLowerChar(c);
      break;
    case kSkipBlock:
      break;
  }
}

void LmCSSSheetReader::onBlank() {
  switch (state_) {
    case kSelector:
      appendCollapsing(u' ');
      addToShape(u' ');
      break;
    case kAtName:
      selector_ += buffer_;
      clearBuffer();
      state_ = kAtArgument;
      break;
    case kAtArgument:
    case kPropertyName:
    case kPropertyValue:
      appendCollapsing(u' ');
      break;
    case kSkipBlock:
      break;
  }
}

void LmCSSSheetReader::onBracket(char16_t c) {
  int32_t& depth = (c == u'(' || c == u')') ? parenDepth_ : bracketDepth_;
  if (c == u'(' || c == u'[') {
    ++depth;
  } else if (--depth < 0) {
    state_ = kSkipBlock;
  }
  appendCollapsing(c);
  if (state_ == kSelector) addToShape(c);
}

void LmCSSSheetReader::onAt() {
  if (state_ == kSelector && buffer_.empty()) state_ = kAtName;
  if (state_ != kSkipBlock) append(u'@');
}

void LmCSSSheetReader::onOpenBrace() {
  ++braceDepth_;
  switch (state_) {
    case kSelector:
      selector_ += buffer_;
      selectorCut_ = bufferCut_;
      clearBuffer();
      nameHash_ = 0;
      state_ = kPropertyName;
      break;
    case kAtName:
      selector_ += buffer_;
      clearBuffer();
      state_ = kSkipBlock;
      break;
    case kAtArgument:
      selector_ += u' ';
      selector_ += buffer_;
      clearBuffer();
      state_ = kSkipBlock;
      break;
    default:
      break;
  }
}

void LmCSSSheetReader::onCloseBrace() {
  if (braceDepth_ == 0) {
    onStrayCloseBrace();
    return;
  }
  if (--braceDepth_ != 0) return;
  if (state_ == kPropertyValue) finishDeclaration();
  if ((state_ == kPropertyValue || state_ == kPropertyName) && anyMask(block_) && sheet_ != -1)
    makeRules();
  fullReset();
  state_ = kSelector;
}

// A '}' at the top level closes nothing. Before a rule's block it joins the
// selector, which can then match nothing: the text up to the end of the next
// block is skipped. In an @-rule it spoils the rule up to its ';' or block.
// In a style attribute's declarations it is ignored.
void LmCSSSheetReader::onStrayCloseBrace() {
  switch (state_) {
    case kSelector:
      state_ = kSkipBlock;
      break;
    case kAtName:
    case kAtArgument:
      atRuleSpoiled_ = true;
      break;
    default:
      break;
  }
}

void LmCSSSheetReader::onColon() {
  switch (state_) {
    case kPropertyName:
      propertyName_ = buffer_;
      clearBuffer();
      state_ = kPropertyValue;
      break;
    case kSelector:
      append(u':');
      addToShape(u':');
      break;
    case kAtName:
    case kAtArgument:
    case kPropertyValue:
      append(u':');
      break;
    case kSkipBlock:
      break;
  }
}

void LmCSSSheetReader::onSemicolon() {
  switch (state_) {
    case kAtName:
      if (braceDepth_ == 0) {
        fullReset();
        state_ = kSelector;
      }
      break;
    case kAtArgument:
      if (selector_ == u"@import" && !atRuleSpoiled_) importSheet();
      fullReset();
      state_ = kSelector;
      break;
    case kPropertyValue: {
      finishDeclaration();
      const uint8_t* save = cursor_;
      const bool last = next() == 0xFEFF;
      cursor_ = save;
      if (last) resolveAutoMargins(block_);
      clearBuffer();
      nameHash_ = 0;
      state_ = kPropertyName;
      break;
    }
    default:
      break;
  }
}

// ---- the buffer and the selector shape ----------------------------------------------

void LmCSSSheetReader::append(char16_t c) {
  if (buffer_.size() < kBufferCapacity)
    buffer_.push_back(c);
  else
    bufferCut_ = true;
}

void LmCSSSheetReader::appendCollapsing(char16_t c) {
  if (c == u' ' && (buffer_.empty() || buffer_.back() == u' ')) return;
  append(c);
}

void LmCSSSheetReader::clearBuffer() {
  buffer_.clear();
  bufferCut_ = false;
}

// Specials are copied, runs of blanks give one blank and runs of any other
// characters one 's'.
void LmCSSSheetReader::addToShape(char16_t c) {
  if (shape_.size() >= kBufferCapacity) return;
  if (isShapeSpecial(c)) {
    shape_.push_back(c);
  } else if (c <= 32) {
    if (!shape_.empty() && shape_.back() != u' ') shape_.push_back(u' ');
  } else if (shape_.empty() || shape_.back() != u's') {
    shape_.push_back(u's');
  }
}

// ---- declarations and rules ---------------------------------------------------------

void LmCSSSheetReader::finishDeclaration() {
  mergeRule(block_, *styles_.parseProperty(nameHash_, buffer_));
}

void LmCSSSheetReader::importSheet() {
  const std::u16string name = importName(buffer_);
  if (baseName_ == nullptr || name.empty()) return;
  if (styles_.importDepth_ > LmCSSStyles::kMaxImportDepth) {
    logText(u"css: @import nested too deeply, skipped", kLogError);
    return;
  }
  styles_.addCSSFile(name, *baseName_, 65001, importer_);
}

// Each piece of the selector list whose shape the engine supports becomes a
// rule with the block's words. A piece cut short by the buffer's capacity
// is not stored: its name would be wrong.
void LmCSSSheetReader::makeRules() {
  finishCSSBlock(block_);
  std::u16string_view shapes = shape_;
  std::u16string_view texts = selector_;
  bool textsLeft = true;
  while (true) {
    const size_t shapeComma = shapes.find(u',');
    std::u16string_view shape = trimSelector(shapes.substr(0, shapeComma));
    std::u16string_view text;
    bool complete = false;
    if (textsLeft) {
      const size_t textComma = texts.find(u',');
      text = trimSelector(texts.substr(0, textComma));
      complete = textComma != std::u16string_view::npos || !selectorCut_;
      if (textComma == std::u16string_view::npos)
        textsLeft = false;
      else
        texts.remove_prefix(textComma + 1);
    }
    if (complete && !text.empty()) {
      if (shape == u".s s.s") {
        const size_t blank = text.find(u' ');
        text = blank == std::u16string_view::npos ? std::u16string_view() : text.substr(blank + 1);
        shape = u"s.s";
      }
      const size_t dot = text.find(u'.');
      if (shape == u"s") {
        styles_.storeRule(sheet_, LmCSSRuleKind::Element, hashCSSName(text), text, {}, block_);
      } else if (shape == u"s.s" && dot != std::u16string_view::npos && dot > 0 &&
                 dot + 1 < text.size()) {
        std::u16string_view element = text.substr(0, dot);
        styles_.storeRule(sheet_, LmCSSRuleKind::ElementClass, hashCSSName(element), element,
                          text.substr(dot + 1), block_);
      } else if ((shape == u".s" || shape == u"*.s") && dot != std::u16string_view::npos &&
                 dot + 1 < text.size()) {
        styles_.storeRule(sheet_, LmCSSRuleKind::Class, 0, {}, text.substr(dot + 1), block_);
      }
    }
    if (shapeComma == std::u16string_view::npos) break;
    shapes.remove_prefix(shapeComma + 1);
  }
}

void LmCSSSheetReader::fullReset() {
  clearBuffer();
  nameHash_ = 0;
  braceDepth_ = parenDepth_ = bracketDepth_ = 0;
  block_ = LmCSSResult{};
  propertyName_.clear();
  selector_.clear();
  selectorCut_ = false;
  shape_.clear();
  atRuleSpoiled_ = false;
}

}  // namespace lm
