// One round of building a book's container chain over archives: scans the
// current top layer for a ZIP directory and adds the layers its kind needs.
// The open request calls it once per archive level (the nested member names
// of the book path, one per round) and runs its other tests (comics, Palm,
// Word) around it.
#pragma once

#include <cstdint>
#include <string>

#include "containers/LmFiles.h"

namespace lm {

// Archive layers one chain may hold; deeper nesting (a ZIP holding itself)
// is refused before it can exhaust memory.
constexpr int32_t kMaxArchiveDepth = 8;

struct LmArchiveStep {
  // The new top layer, owning the chain; the prior layer when none was added.
  LmFiles* top = nullptr;
  // The scan's kind: 0 no ZIP (top is the prior layer), 1 a plain ZIP whose
  // member is the new top (the chain may go on), 3 EPUB, 7 DOCX, 8 ODT or
  // 9 FB3 (top is the generated document; the chain ends), 10 a comic
  // archive (top is its generated document; the chain ends); -1 a ZIP with
  // no member that can be read (top is the prior layer; the open fails).
  int32_t kind = 0;
  // The answer of the last open that counts: the ZIP layer's for kind 1,
  // the generated document's for the packages.
  int32_t openAnswer = 0;
  // Nothing was added because the archives nest deeper than allowed.
  bool tooDeep = false;
};

// prior: the current top layer (taken over by the new layers); member: the
// round's member name from the book path (may be empty); extension: the
// lower-case extension, with its dot, of the name the prior stream was found
// under; nameCodePage: the code page of member names without the UTF-8 flag.
// A plain ZIP is a comic under ".cbz", or else ".cbr"; for the metadata scan
// under ".cbz" only.
LmArchiveStep addArchiveLayer(LmFiles* prior, const std::u16string& member,
                              const std::u16string& extension, int32_t nameCodePage,
                              bool forScan = false);

}  // namespace lm
