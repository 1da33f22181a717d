// Writes a small EPUB at run time: the container document, a package
// document at the archive's root with the metadata and manifest items a
// test gives (a chapter's item and spine are added), the chapter and any
// further members.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lmtest {

std::string makeEpub(const std::string& metadata, const std::string& manifestItems,
                     const std::vector<std::pair<std::string, std::string>>& members = {},
                     const std::string& chapterBody = "<p>Words.</p>");

}  // namespace lmtest
