// Marks set on a laid-out column before it is painted: bookmark highlights
// (bit 12 with the kind's colour slot in bits 36-38), the selection (bit 14)
// and, while nothing is selected, the search hits (bit 12, slot 1).
#pragma once

#include <cstdint>
#include <vector>

#include "core/layout/LmPageLayout.h"
#include "lumcore/lumcore.h"

namespace lm {

struct LmMarkSources {
  const LmBookmarkList* bookmarks = nullptr;
  int32_t selectionMode = 0;
  LmSelectionRange selection{-1, -1, -1};
  // In text order, as the search leaves them; null or empty when none.
  const std::vector<LmOneSearchResult>* hits = nullptr;
};

void applyBookmarkMarks(LmPageLayout& column, const LmMarkSources& sources);

}  // namespace lm
