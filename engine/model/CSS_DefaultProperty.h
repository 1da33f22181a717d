// The engine's default styles, taken once at initialisation from the base
// and default sheets: body alignment and indent, note paragraphs, the first
// letter of a paragraph and the superscript size factor.
#pragma once

#include "model/LmCSSHtml.h"
#include "model/LmDefaultStyles.h"

namespace lm {

class CSS_DefaultProperty : public LmCSSHtml {
 public:
  // Fills `out` from the current base and default texts; fields that no
  // rule decides keep the values `out` had.
  void getDefaultStyles(LmDefaultStyles& out);

  // The lookup target, reset before each lookup.
  LmClassList targetClasses;
  uint64_t targetCharStyle = 0;
  uint64_t targetParaStyle = 0;
  uint64_t targetBoxStyle = 0;
  float targetSize = 100.0f;

 private:
  // The cascade for body with one class (0: none) into the reset target.
  bool lookup(uint64_t classHash);
};

}  // namespace lm
