// Helpers of the style-sheet tests: sheets read from literal texts and the
// style words an element gets through the cascade.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/base/LmStrings.h"
#include "model/LmCSSHtml.h"
#include "model/LmStyleStack.h"

namespace lmtest {

// A style-sheet set whose sheet 0 holds only the given text (no defaults).
class TestSheets : public lm::LmCSSHtml {
 public:
  explicit TestSheets(std::string_view sheet0 = {}) {
    sheets.push_back(lm::LmSetCSS{});
    sheets.back().name = u"::test";
    if (!sheet0.empty()) readInto(0, sheet0);
    enabled = 1;
  }

  const lm::LmCSSResult* readInto(int32_t sheet, std::string_view utf8) {
    return parseCSS(sheet, reinterpret_cast<const uint8_t*>(utf8.data()),
                    static_cast<int32_t>(utf8.size()), kStateSheet, 65001, nullptr, -1);
  }

  // A book's style block, put in use as the document's inline sheet.
  bool addBlock(std::string_view utf8, std::u16string_view document = u"\\doc.html") {
    return addInlineCSS(reinterpret_cast<const uint8_t*>(utf8.data()),
                        static_cast<int32_t>(utf8.size()), 65001, document);
  }

  // The declarations of a style attribute as one block of rule words.
  const lm::LmCSSResult* declarations(std::u16string_view text) {
    return parseCSS(-1, reinterpret_cast<const uint8_t*>(text.data()),
                    static_cast<int32_t>(text.size() * 2), kStateDeclarations, 1200, nullptr,
                    -1);
  }

  // The rules of one sheet as the debug dump writes them, in dump order.
  std::vector<std::string> ruleTexts(int32_t sheet = 0) const {
    std::vector<std::string> out;
    const lm::LmSetCSS& rules = sheets[sheet].rules();
    for (const auto* list : {&rules.byElement, &rules.byClass, &rules.byElementClass})
      for (const lm::LmOneCSS& rule : *list) out.push_back(lm::toUtf8(lm::cssRuleToText(rule)));
    return out;
  }

  // The selectors of one sheet's rules, in dump order.
  std::vector<std::string> selectors(int32_t sheet = 0) const {
    std::vector<std::string> out;
    for (const std::string& text : ruleTexts(sheet)) out.push_back(text.substr(0, text.find('=')));
    return out;
  }
};

// What an element gets: a level pushed over a base level, the cascade for
// its name and classes, then its style attribute.
struct ElementStyle {
  lm::LmStyleWords words;
  float fontSize = 100.0f;
  bool matched = false;
};

inline ElementStyle styleElement(lm::LmCSSStyles& styles, std::u16string_view name,
                                 std::u16string_view classes = {},
                                 std::u16string_view styleAttribute = {},
                                 float parentSize = 100.0f) {
  lm::LmStyleStack stack;
  stack.reset(0, 0);
  stack.top().fontSize = parentSize;
  stack.pushLevel();
  lm::LmClassList list;
  std::u16string current;
  auto flush = [&] {
    if (!current.empty()) list.add(lm::hashClassName(current));
    current.clear();
  };
  for (char16_t c : classes) {
    if (c == u' ')
      flush();
    else
      current.push_back(c);
  }
  flush();
  ElementStyle out;
  out.matched = styles.applyElementStyles(lm::hashCSSName(name), &list, stack);
  if (!styleAttribute.empty())
    styles.applyStyleAttribute(styleAttribute.data(),
                               static_cast<int32_t>(styleAttribute.size() * 2), stack);
  out.words = {stack.top().charStyle, stack.top().paraStyle, stack.top().boxStyle};
  out.fontSize = stack.top().fontSize;
  return out;
}

}  // namespace lmtest
