// The style-sheet text reader: a character state machine over the decoded
// text of a sheet or a style attribute. Comments, strings, escapes and
// @-rules are handled the engine's way; each block's declarations become
// rule words, and each selector of a supported shape becomes a rule.
#pragma once

#include <cstdint>
#include <string>

#include "model/LmStyleWords.h"

namespace lm {

class LmCSSHtml;

class LmCSSSheetReader {
 public:
  // Capacity of the text buffer; further characters are dropped.
  static constexpr size_t kBufferCapacity = 1023;

  LmCSSSheetReader(LmCSSHtml& styles, int32_t sheet, int32_t codePage,
                   const std::u16string* baseName, int32_t importer);

  // Reads `length` bytes. False when the text ends in a lone backslash.
  bool read(const uint8_t* text, size_t length, int32_t initialState);
  // The rule words of the last declaration block.
  const LmCSSResult& block() const { return block_; }

 private:
  enum State : int32_t {
    kSelector = 0,
    kAtName = 1,
    kPropertyValue = 3,
    kAtArgument = 4,
    kSkipBlock = 5,
    kPropertyName = 100,
  };

  // Decoding: U+FEFF is skipped wherever it stands.
  bool atEnd() const { return cursor_ >= end_; }
  char16_t next();
  bool nextIs(char16_t wanted);

  void onChar(char16_t c);
  void onOrdinary(char16_t c);
  void onBlank();
  void onOpenBrace();
  void onCloseBrace();
  void onStrayCloseBrace();
  void onColon();
  void onSemicolon();
  void onAt();
  void onBracket(char16_t c);
  void onInString(char16_t c);
  void skipComment();
  // False for a lone backslash at the end of the text.
  bool readEscape(char16_t& c);

  void append(char16_t c);
  void appendCollapsing(char16_t c);
  void addToShape(char16_t c);
  void clearBuffer();

  void finishDeclaration();
  void importSheet();
  void makeRules();
  void fullReset();

  LmCSSHtml& styles_;
  const int32_t sheet_;
  const int32_t codePage_;
  const std::u16string* const baseName_;
  const int32_t importer_;

  const uint8_t* cursor_ = nullptr;
  const uint8_t* end_ = nullptr;
  State state_ = kSelector;
  char16_t quote_ = 0;  // the open string's quote, 0 outside strings

  std::u16string buffer_;
  bool bufferCut_ = false;  // a character was dropped for want of room
  uint32_t nameHash_ = 0;
  int32_t braceDepth_ = 0;
  int32_t parenDepth_ = 0;
  int32_t bracketDepth_ = 0;
  LmCSSResult block_;
  std::u16string propertyName_;
  std::u16string selector_;  // also the @-rule text
  bool selectorCut_ = false;
  bool atRuleSpoiled_ = false;  // a stray '}' stands in the @-rule being read
  std::u16string shape_;
};

}  // namespace lm
