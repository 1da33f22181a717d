// The style sheets' part of the debug dump.
#include <cinttypes>
#include <cstdio>

#include "core/base/LmStrings.h"
#include "model/LmCSSStyles.h"
#include "model/LmDumpFile.h"

namespace lm {

namespace {

void appendNumber(std::u16string& out, int64_t n) { out += int64ToWide(n); }

}  // namespace

// name[.class]= then mask.value of charStyle, paraStyle and boxStyle.
std::u16string cssRuleToText(const LmOneCSS& rule) {
  std::u16string text;
  // A zero hash means the rule names no element, so a rule for class note alone starts as
  // ".note=", and one for element p with that class as "p.note=".
  if (rule.elementHash != 0) text += rule.elementName;
  if (!rule.className.empty()) {
    text += u'.';
    text += rule.className;
  }
  char words[128];
  const LmCSSResult& w = rule.words;
  // Six words of 16 digits, the equals sign, three dots and two blanks make 102 characters, which
  // fit the buffer with their terminator. Another pair of words would need a larger one.
  std::snprintf(words, sizeof words,
                "=%016" PRIx64 ".%016" PRIx64 " %016" PRIx64 ".%016" PRIx64 " %016" PRIx64
                ".%016" PRIx64,
                w.charMask, w.charValue, w.paraMask, w.paraValue, w.boxMask, w.boxValue);
  text += fromAscii(words);
  return text;
}

std::u16string LmCSSStyles::dumpCSSText() const {
  std::u16string out;
  for (size_t i = 0; i < sheets.size(); ++i) {
    const LmSetCSS& sheet = sheets[i];
    // Breaks are written before each entry rather than after it, so a sheet without imports or
    // rules still shows its number and name.
    out += u"\n\r\n\rCSS file ";
    appendNumber(out, static_cast<int64_t>(i));
    out += u' ';
    out += sheet.name;
    for (int32_t imported : sheet.imports) {
      out += u"\n\r use ";
      appendNumber(out, imported);
    }
    const LmSetCSS& rules = sheet.rules();
    // The list holds pointers, so the three rule vectors are walked in place without being copied.
    for (const auto* list : {&rules.byElement, &rules.byClass, &rules.byElementClass}) {
      for (const LmOneCSS& rule : *list) {
        out += u"\n\r";
        out += cssRuleToText(rule);
      }
    }
  }
  out += u"\n\r";
  for (size_t n = 0; n < workSets.size(); ++n) {
    out += u"\n\rCollect#";
    appendNumber(out, static_cast<int64_t>(n));
    for (int32_t index : workSets[n]) {
      out += u' ';
      appendNumber(out, index);
    }
  }
  return out;
}

void LmCSSStyles::dumpCSS(LmDumpFile& file) const { file.write(dumpCSSText()); }

}  // namespace lm
