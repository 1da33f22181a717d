// The rounds of building a container chain that RAR archives and comic
// archives need: the member layer over a RAR bottom layer, and the comic
// layer over an archive that turns out to be a comic.
#pragma once

#include <string>

#include "containers/LmArchiveChain.h"

namespace lm {

// Over the RAR bottom layer (taken over): the member layer, kind 1, or the
// comic layer over it, kind 10. extension: as for addArchiveLayer.
LmArchiveStep addRarLayer(LmFiles* bottom, const std::u16string& member,
                          const std::u16string& extension);

// When the step's top layer is a comic archive for the first comic
// extension, or else for the second (when one is given), puts the comic
// layer over it: the step becomes kind 10 with the comic layer's open
// answer. Answers whether it did.
bool addComicLayer(LmArchiveStep& step, const std::u16string& member,
                   const std::u16string& extension, const char16_t* firstComicExtension,
                   const char16_t* secondComicExtension);

}  // namespace lm
