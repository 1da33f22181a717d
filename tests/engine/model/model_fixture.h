// A document model filled by hand: the smallest parser there can be, for
// testing the model without a real one.
#pragma once

#include <string>
#include <string_view>

#include "model/LmFormat.h"

namespace lmtest {

class TestFormat : public lm::LmFormat {
 public:
  using lm::LmFormat::findLinkFrom;

  TestFormat() { open(); }

  void open(lm::LmFiles* layer = nullptr) {
    openFormat(nullptr, layer, &settings);
    store.openSinglePartition();
    formatName = u"TEST";
  }

  void parseRange(int32_t, int32_t) override {}
  void addSymbol(char16_t unit, bool flag) override { appendSymbol(unit, flag); }

  // Book text, unit by unit.
  TestFormat& text(std::u16string_view units) {
    for (char16_t u : units) addSymbol(u, true);
    return *this;
  }
  // Generated units: marks, codes, names.
  TestFormat& generated(std::u16string_view units) {
    insertString(units, false);
    return *this;
  }
  TestFormat& paragraph(std::u16string_view units) {
    text(units);
    newParagraph();
    return *this;
  }
  TestFormat& link(std::u16string_view target) {
    insertSymbol(1, false);
    insertString(target, false);
    insertSymbol(4, false);
    return *this;
  }
  TestFormat& image(std::u16string_view name) {
    insertSymbol(2, false);
    insertString(name, false);
    insertSymbol(3, false);
    return *this;
  }
  TestFormat& on(uint64_t bits) {
    setCharStyle(static_cast<int32_t>(bits));
    return *this;
  }
  TestFormat& off(uint64_t bits) {
    clearCharStyle(static_cast<int32_t>(bits));
    return *this;
  }

  lm::LmStyleSettings settings;
};

}  // namespace lmtest
