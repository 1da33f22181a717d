// External style sheets: their member paths and their bytes, read through
// the container of the book being parsed.
#include "model/LmCSSStyles.h"

namespace lm {

// The container layers are not in the engine yet: external sheets resolve
// to their own name and read as missing (an empty sheet of that name).
std::u16string LmCSSStyles::resolveSheetPath(std::u16string_view href,
                                             std::u16string_view /*baseName*/) {
  return std::u16string(href);
}

bool LmCSSStyles::readOwnerMember(const std::u16string& /*path*/,
                                  std::vector<uint8_t>& bytes) const {
  bytes.clear();
  return false;
}

}  // namespace lm
