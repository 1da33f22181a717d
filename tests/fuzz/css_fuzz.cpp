// Feeds arbitrary bytes to the style-sheet reader as a sheet and as a style
// attribute, then runs the cascade and the dump over what was stored. The
// first byte picks the code page; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "containers/LmFiles.h"
#include "model/LmCSSHtml.h"
#include "model/LmFormat.h"
#include "model/LmStyleStack.h"

namespace {

constexpr int32_t kCodePages[] = {65001, 1200, 1201, 1251, 1252, 932, 936, 949, 950, 20866};

// A container in which every short name is the input text itself, so an
// @import loads the text again under a new name: import chains and cycles.
class EchoFiles : public lm::LmFiles {
 public:
  EchoFiles(const uint8_t* data, int32_t size) : data_(data), size_(size) {}
  int32_t findMember(const std::u16string& name) override { return name.size() < 200 ? 0 : -1; }
  int32_t memberSize(int32_t index) override { return index == 0 ? size_ : 0; }
  bool readMember(int32_t index, int32_t position, uint8_t* destination, int32_t offset,
                  int32_t count) override {
    if (index != 0 || position != 0 || count != size_) return false;
    std::copy(data_, data_ + size_, destination + offset);
    return true;
  }
  int32_t readRaw(int32_t, uint8_t*, int32_t) override { return -1; }

 private:
  const uint8_t* data_;
  int32_t size_;
};

class EchoFormat : public lm::LmFormat {
 public:
  explicit EchoFormat(lm::LmFiles* files) { openFormat(nullptr, files, nullptr); }
  void parseRange(int32_t, int32_t) override {}
  void addSymbol(char16_t, bool) override {}
};

class FuzzSheets : public lm::LmCSSHtml {
 public:
  FuzzSheets() {
    sheets.push_back(lm::LmSetCSS{});
    sheets.back().name = u"::fuzz";
    enabled = 1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  const int32_t codePage = kCodePages[data[0] % (sizeof kCodePages / sizeof kCodePages[0])];
  const uint8_t* text = data + 1;
  const int32_t length = static_cast<int32_t>(size - 1);

  EchoFiles files(text, length);
  EchoFormat format(&files);
  FuzzSheets sheets;
  sheets.owner = &format;
  sheets.codePage = codePage;
  const std::u16string base = u"\\OEBPS\\style.css";
  sheets.parseCSS(0, text, length, lm::LmCSSStyles::kStateSheet, codePage, &base, 0);
  sheets.addInlineCSS(text, length, codePage, u"\\OEBPS\\a.html");
  sheets.addCSSFile(u"../a.css", u"\\OEBPS\\text\\b.html", 65001, 0);
  sheets.storeWorkSet();

  lm::LmStyleStack stack;
  stack.pushLevel();
  if (const lm::LmCSSResult* r = sheets.parseCSS(-1, text, length,
                                                  lm::LmCSSStyles::kStateDeclarations,
                                                  codePage, nullptr, -1)) {
    // A finished block never keeps the auto-margin marker.
    if (lm::kParaMarginLeftPct.get(r->paraValue) == lm::kMarginAuto ||
        lm::kParaMarginRightPct.get(r->paraValue) == lm::kMarginAuto)
      std::abort();
  }
  sheets.applyStyleAttribute(reinterpret_cast<const char16_t*>(text), length, stack);

  // Every stored rule is looked up, alone and with two classes.
  for (const lm::LmSetCSS& sheet : sheets.sheets) {
    const lm::LmSetCSS& rules = sheet.rules();
    for (const auto* list : {&rules.byElement, &rules.byClass, &rules.byElementClass}) {
      for (const lm::LmOneCSS& rule : *list) {
        if (lm::kParaMarginLeftPct.get(rule.words.paraValue) == lm::kMarginAuto) std::abort();
        lm::LmClassList classes;
        classes.add(rule.classHash);
        classes.add(1);
        sheets.applyElementStyles(rule.elementHash, &classes, stack);
        sheets.applyElementStyle(rule.elementHash, rule.classHash, stack);
      }
    }
  }
  std::u16string dump = sheets.dumpCSSText();
  if (dump.empty()) std::abort();
  return 0;
}
