/*
 * Handles nested book paths as plain text, peeling off one member level per call and anchoring
 * only the leading file part to the working folder.
 */
#include "core/base/LmBookPath.h"

#include "core/base/LmStrings.h"

#include <limits.h>
#include <unistd.h>

namespace lm {

void splitBookPath(std::u16string_view path, std::u16string& part, std::u16string& rest) {
  // The search starts at 1, so a leading separator stays in part; later separators stay in rest
  // for the next split.
  size_t at = path.size() > 1 ? path.find(kMemberSeparator, 1) : std::u16string_view::npos;
  if (at == std::u16string_view::npos) {
    part.assign(path);
    rest.clear();
    return;
  }
  part.assign(path.substr(0, at));
  rest.assign(path.substr(at + 1));
}

std::u16string absoluteBookPath(std::u16string_view path) {
  if (path.empty() || path[0] == u'/' || path[0] == kMemberSeparator) return std::u16string(path);
  char folder[PATH_MAX];
  // Without a working folder the relative path comes back unchanged.
  if (!::getcwd(folder, sizeof folder)) return std::u16string(path);
  std::u16string absolute = fromUtf8(folder);
  if (absolute.empty() || absolute.back() != u'/') absolute += u'/';
  absolute += path;
  return absolute;
}

std::u16string extensionOf(std::u16string_view part) {
  // Only a dot in the last name counts: "/a.b/book" has no extension.
  size_t dot = part.rfind(u'.');
  size_t slash = part.find_last_of(u"/\\");
  if (dot == std::u16string_view::npos) return {};
  if (slash != std::u16string_view::npos && slash > dot) return {};
  return toLowerCopy(part.substr(dot));
}

}  // namespace lm
