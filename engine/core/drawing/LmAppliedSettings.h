// The display settings in force: the host's profile after its clamps, as
// layout and painting read it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "lumcore/lumcore.h"

namespace lm {

struct LmAppliedSettings {
  // Families: text, monospace, title and first letter. An empty name means
  // the text family.
  std::u16string textFamily = u"Tahoma";
  std::u16string monoFamily;
  std::u16string titleFamily;
  std::u16string firstLetterFamily;
  float fontSize = 21.0f;       // text font size in pixels
  bool bold = false;
  bool italic = false;
  int32_t monoSizePercent = 100;
  int32_t titleSizePercent = 100;
  int32_t firstLetterSizePercent = 100;
  int32_t notesSizePercent = 100;
  int32_t lineSpacing = 0;      // change in percent
  int32_t fontWeight = 0;       // weight step 0..10
  int32_t fontWidth = 100;      // horizontal scaling in percent
  bool clearType = true;
  bool hangingPunctuation = false;
  int32_t paragraphSpacing = 0;
  // Page margins, stored negated as the layout uses them: left, right, top,
  // bottom.
  std::array<int32_t, 4> margins = {-5, -5, -5, -5};
  LmPageBitmap* skinImage = nullptr;
  int32_t backgroundType = 0;
  LmColorRef textColour = 0x000000;
  LmColorRef backgroundColour = 0xFFFFFF;
  LmColorRef linkColour = 0x000000;
  LmColorRef firstLetterColour = 0x000000;
  LmColorRef boldColour = 0x000000;
  LmColorRef italicColour = 0x000000;
  LmColorRef boldItalicColour = 0x000000;
  LmColorRef codeColour = 0x000000;
  int32_t firstLetterMode = 0;
  bool firstLetterFlag = false;
  int32_t firstLetterShift = 0;
  bool scrollMode = false;
  bool twoColumns = false;
  int32_t gamma = 10;           // the canvas's gamma value
};

// The eight style colours by default: selection, then highlight classes 1..7.
constexpr std::array<LmColorRef, 8> kDefaultStyleColours = {
    0xB5513F, 0x889600, 0x5C5CCD, 0x00D7FF, 0xFF901E, 0x9AFA00, 0xEE82EE, 0xFFFF00};

}  // namespace lm
