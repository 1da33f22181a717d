// Building a book's container chain from its path: the bottom layer over
// the file (or the host's in-memory source), then one layer per archive
// level and kind, until the top layer is the book's own stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "containers/LmFiles.h"
#include "lumcore/lumcore.h"

namespace lm {

struct LmChain {
  enum Outcome {
    kBuilt,        // top holds the book's stream
    kNoMember,     // an archive opened without a usable member: "error (0)"
    kBrokenLayer,  // a layer inside the chain is empty or failed: "error (1)"
    kBrokenTop,    // the top layer is empty or failed: "error (2)"
    kNotScanned,   // the metadata scan does not read this kind of book
  };
  Outcome outcome = kBrokenLayer;
  std::unique_ptr<LmFiles> top;
  std::u16string extension;  // of the name the top stream was found under
};

// Builds the chain for an open (forScan false) or a metadata scan.
LmChain buildContainerChain(const std::u16string& path, const LmOpenParams& params, bool forScan);

}  // namespace lm
