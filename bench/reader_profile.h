// The profile a reader shows books with: DejaVu Serif at the given size,
// dark text on white, narrow margins, justified, notes on the page.
#pragma once

#include <algorithm>
#include <string>

#include "lumcore/lumcore.h"

namespace lmbench {

inline LmProfile readerProfile(float fontSize) {
  LmProfile profile{};
  profile.fontsize = fontSize;
  const std::u16string font = u"DejaVu Serif";
  std::copy(font.begin(), font.end(), profile.fontname);
  profile.fontsizemono = profile.fontsizetitle = profile.fontsizeflet = 100;
  profile.fontsizenotes = 80;
  profile.fontwidth = 100;
  profile.colortext = 0x202020;
  profile.colorbg = 0xFFFFFF;
  profile.mleft = profile.mright = profile.mtop = profile.mbottom = 5;
  profile.justify = 1;
  profile.shownotes = 1;
  return profile;
}

}  // namespace lmbench
