// The engine's style settings that every parser's openFormat receives: the
// options block and the default style words computed from the built-in
// default sheet.
#pragma once

#include <cstdint>

#include "model/LmStyleWords.h"

namespace lm {

// Style words taken from the default sheets at initialisation.
struct LmDefaultStyles {
  uint64_t bodyCharStyle = 0;
  uint64_t bodyParaStyle = 0;               // alignment of body text (bits 50-51)
  uint64_t bodyBoxStyle = 0x88ull << 48;    // first-line indent (bits 48-55): one em
  uint64_t firstLetterCharStyle = 0;
  uint64_t notesCharStyle = 0;
  uint64_t notesParaStyle = 0;              // horizontal margins
  uint64_t notesBoxStyle = 0;               // horizontal paddings and indent
  double supRatio = static_cast<double>(0.7f);  // superscript size factor
};

// The options block: set by the engine's initialisation and option updates.
struct LmStyleSettings {
  int32_t footnoteLineLimit = 2;
  uint8_t sectionOnNewPage = 0;
  uint8_t footnotesOnPage = 1;
  uint8_t justify = 1;
  int32_t verticalAlign = 0;
  uint8_t softHyphens = 1;          // soft-hyphen handling after the parse
  uint8_t cjkOption = 0;
  uint8_t cjkInForce = 0;
  uint8_t scaled = 0;
  int32_t charsPerPage = 1024;
  uint8_t measureCharsPerPage = 0;
  uint8_t remeasurePending = 0;
  int32_t pageCountModeOption = 0;
  int32_t pageCountModeInForce = 0;
  float scale = 1.0f;
  int32_t baseWidth = 0;
  uint8_t notesOff = 0;             // footnotes never on the page; EPUB and MOBI hide them
  int32_t tableMode = 0;            // 4 plain paragraphs, 1 left anchor and "*" caption, 2 no row marks
  uint8_t styleFlags[2] = {1, 1};   // switches of the style settings the model reads
  uint32_t styleFlagWord = 0;
  uint32_t acceptFlags = 0x0FFFFFFF;  // property groups the book's sheets may decide

  LmDefaultStyles defaults;
};

}  // namespace lm
