// External style sheets: their member paths and their bytes, read through
// the container of the book being parsed.
#include "containers/LmFiles.h"
#include "containers/LmMemberPath.h"
#include "core/base/LmLog.h"
#include "model/LmCSSStyles.h"
#include "model/LmFormat.h"

namespace lm {

std::u16string LmCSSStyles::resolveSheetPath(std::u16string_view href,
                                             std::u16string_view baseName) {
  return normalizeMemberPath(std::u16string(baseName), std::u16string(href));
}

// A missing member, an empty one or a failed read gives no bytes. The size
// comes from the book, so it is bounded before anything is allocated.
bool LmCSSStyles::readOwnerMember(const std::u16string& path, std::vector<uint8_t>& bytes) const {
  bytes.clear();
  LmFiles* files = owner ? owner->files() : nullptr;
  if (files == nullptr) return false;
  const int32_t index = files->findMember(path);
  if (index < 0) return false;
  const int32_t size = files->memberSize(index);
  if (size <= 0) return false;
  if (size > kMaxSheetBytes) {
    logNumber(u"css: style sheet too large, skipped; bytes", size, kLogError);
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  if (!files->readMember(index, 0, bytes.data(), 0, size)) {
    bytes.clear();
    return false;
  }
  return true;
}

}  // namespace lm
