// The Palm step of building a book's container chain: over a layer that
// holds no archive, a Palm database gets the layer its kind needs.
#pragma once

#include <cstdint>
#include <string>

#include "containers/LmFiles.h"

namespace lm {

struct LmPalmStep {
  LmFiles* top = nullptr;  // the new top layer, owning the chain; else the prior layer
  bool added = false;
  int32_t openAnswer = 0;
};

// A metadata scan (forScan) builds only the MOBI layer, reading little
// more than its headers.
LmPalmStep addPalmLayer(LmFiles* prior, const std::u16string& member,
                        const std::u16string& extension, bool forScan);

}  // namespace lm
