#include "model/CSS_DefaultProperty.h"

namespace lm {

namespace {

// Bits of the looked-up charStyle the note paragraphs and the first letter
// keep: bold, italic, monospace, shadow, size and family, and for the first
// letter also the colour slot.
constexpr uint64_t kNotesCharBits = 0x0DFF0483;
constexpr uint64_t kFirstLetterCharBits = 0x7DFF0483;

constexpr uint32_t kBodyHash = hashCSSNameLower("body");
static_assert(kBodyHash == 0x2E39A2);

// trunc(S + 0.5) kept to 20..511, clamped while still a float.
uint64_t sizeField(float size) {
  const float s = size + 0.5f;
  if (!(s >= 20.0f)) return 20;
  if (s >= 511.0f) return 511;
  return static_cast<uint64_t>(s);
}

}  // namespace

bool CSS_DefaultProperty::lookup(uint64_t classHash) {
  targetCharStyle = targetParaStyle = targetBoxStyle = 0;
  targetSize = 100.0f;
  targetClasses.clear();
  return getStyle(kBodyHash, classHash, targetCharStyle, targetParaStyle, targetBoxStyle,
                  targetSize);
}

void CSS_DefaultProperty::getDefaultStyles(LmDefaultStyles& out) {
  sheets.clear();
  clearSheetsInUse();
  acceptFlags = kAcceptAll;
  sheets.push_back(LmSetCSS{});
  sheets.back().name = u"default";
  readDefaultTexts(0);

  out.bodyParaStyle = 0;
  out.bodyBoxStyle = kBoxIndentEm | kBoxIndent.value(8);  // bits 48-55 = 0x88: one em
  if (lookup(0)) {
    out.bodyCharStyle = 0;
    out.bodyParaStyle = targetParaStyle & kParaAlign.mask();
    out.bodyBoxStyle = targetBoxStyle & kBoxIndentBits;
  }
  if (lookup(hashClassName(u"reader-notes"))) {
    out.notesCharStyle = (kCharSize.value(sizeField(targetSize)) | targetCharStyle) & kNotesCharBits;
    out.notesParaStyle = targetParaStyle & kHorizontalBits;
    out.notesBoxStyle = targetBoxStyle & (kHorizontalBits | kBoxIndentBits);
  }
  if (lookup(hashClassName(u"reader-first-letter"))) {
    out.firstLetterCharStyle =
        (kCharSize.value(sizeField(targetSize)) | targetCharStyle) & kFirstLetterCharBits;
  }
  out.supRatio = static_cast<double>(0.7f);
  if (lookup(hashClassName(u"reader-sup"))) {
    float s = targetSize;
    if (!(s >= 20.0f)) s = 20.0f;
    if (s > 511.0f) s = 511.0f;
    out.supRatio = static_cast<double>(s / 100.0f);
  }
  sheets.clear();
}

}  // namespace lm
