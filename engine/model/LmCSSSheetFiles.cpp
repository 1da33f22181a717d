// External style sheets: their member paths and their bytes, read through
// the container of the book being parsed.
#include "containers/LmMemberPath.h"
#include "model/LmCSSStyles.h"

namespace lm {

std::u16string LmCSSStyles::resolveSheetPath(std::u16string_view href,
                                             std::u16string_view baseName) {
  return normalizeMemberPath(std::u16string(baseName), std::u16string(href));
}

// The document model's LmFormat is not in the engine yet, so no owner can
// hand out its container: external sheets read as missing for now.
bool LmCSSStyles::readOwnerMember(const std::u16string& /*path*/,
                                  std::vector<uint8_t>& bytes) const {
  bytes.clear();
  return false;
}

}  // namespace lm
