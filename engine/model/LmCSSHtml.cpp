/*
 * Feeds CSS text into the style-sheet set: each text gets its own sheet reader, which hands
 * declarations back to parseProperty and finished rules to the rule store. initCSS appends the
 * default sheet, reading its texts with every property group on before it sets the caller's flags.
 * The two result members are reused by later calls, so a returned pointer shows its result only
 * until then.
 */
#include "model/LmCSSHtml.h"

#include <cstring>

#include "model/LmCSSDefaultSheets.h"
#include "model/LmCSSSheetReader.h"

namespace lm {

namespace {

// Length in bytes of a NUL-terminated text: a 16-bit NUL for UTF-16.
size_t terminatedLength(const uint8_t* text, int32_t codePage) {
  // Both UTF-16 code pages step by two bytes, so the zero high byte of a Latin letter does not end
  // the text.
  if (codePage == 1200 || codePage == 1201) {
    size_t n = 0;
    while (text[n] != 0 || text[n + 1] != 0) n += 2;
    return n;
  }
  return std::strlen(reinterpret_cast<const char*>(text));
}

}  // namespace

LmCSSHtml::~LmCSSHtml() = default;

const LmCSSResult* LmCSSHtml::parseCSS(int32_t sheet, const uint8_t* text, int32_t length,
                                       int32_t initialState, int32_t pageOfText,
                                       const std::u16string* baseName, int32_t importer) {
  blockResult_ = LmCSSResult{};
  if (text == nullptr) return &blockResult_;
  const size_t size = length >= 0 ? static_cast<size_t>(length) : terminatedLength(text, pageOfText);
  // The reader keeps its state on the stack: an @import parses the imported
  // sheet through this object while the outer text is still being read.
  LmCSSSheetReader reader(*this, sheet, pageOfText, baseName, importer);
  ++importDepth_;
  const bool complete = reader.read(text, size, initialState);
  --importDepth_;
  // Assigned after the read, because an @import inside the text runs parseCSS again and overwrites
  // blockResult_.
  blockResult_ = reader.block();
  // A text that breaks off right after a backslash gives null, though rules completed before it
  // are already stored.
  return complete ? &blockResult_ : nullptr;
}

const LmCSSResult* LmCSSHtml::parseProperty(uint32_t nameHash, std::u16string_view value) {
  parseCSSProperty(nameHash, value, acceptFlags, propertyResult_,
                   readingDefaults_ ? LmVerticalPercent::AsEm : LmVerticalPercent::OfWidth);
  return &propertyResult_;
}

void LmCSSHtml::readText(int32_t sheet, const std::string& text) {
  readingDefaults_ = true;
  // With no base name passed, an @import in a default text loads nothing.
  parseCSS(sheet, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()),
           kStateSheet, 65001, nullptr, -1);
  readingDefaults_ = false;
}

void LmCSSHtml::readDefaultTexts(int32_t sheet) {
  const auto base = cssText(LmCSSText::Base);
  const auto reader = cssText(LmCSSText::Default);
  if (*base != *reader) readText(sheet, *base);
  readText(sheet, *reader);
}

void LmCSSHtml::initCSS(LmFormat* format, int32_t sheetCodePage, int32_t formatType,
                        uint32_t accept) {
  acceptFlags = kAcceptAll;  // the default sheets are read with every group
  owner = format;
  codePage = sheetCodePage;
  const int32_t index = static_cast<int32_t>(sheets.size());
  sheets.push_back(LmSetCSS{});
  sheets.back().name = u"::default";
  readDefaultTexts(index);
  LmCSSText perFormat;
  if (cssTextForFormat(formatType, perFormat)) readText(index, *cssText(perFormat));
  if (formatType == 3) mobiFlag = 1;
  enabled = 1;
  acceptFlags = accept;
}

}  // namespace lm
