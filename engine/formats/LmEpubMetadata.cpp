/*
 * Gathers titles, creators and refinements as the package is read, and joins them by element id
 * only when mainTitle or authors is called. A refinement may therefore arrive before or after the
 * element it names, but both answers are final only once everything has been added.
 */
#include "formats/LmEpubMetadata.h"

#include <algorithm>

#include "core/base/LmStrings.h"

namespace lm {

namespace {

// A hostile package cannot make the lists grow without end.
constexpr size_t kMaxEntries = 1024;

// Works on its own copy, so the caller's string keeps its case and spacing.
std::u16string lowered(std::u16string text) {
  trimWhitespace(text);
  toLowerInPlace(text);
  return text;
}

}  // namespace

void LmEpubMetadata::addTitle(const std::u16string* id, const std::u16string& text) {
  if (text.empty() || titles_.size() >= kMaxEntries) return;
  titles_.push_back({id ? *id : std::u16string(), text, {}});
}

void LmEpubMetadata::addCreator(const std::u16string* id, const std::u16string* role,
                                const std::u16string& text) {
  if (text.empty() || creators_.size() >= kMaxEntries) return;
  creators_.push_back({id ? *id : std::u16string(), text, role ? lowered(*role) : std::u16string()});
}

void LmEpubMetadata::refine(const std::u16string& target, const std::u16string& property,
                            const std::u16string& value) {
  // Only references inside the package document itself: "#id".
  if (target.size() < 2 || target[0] != u'#' || refinements_.size() >= kMaxEntries) return;
  const std::u16string name = lowered(property);
  if (name != u"title-type" && name != u"role") return;
  // The first title type counts; a creator with several roles is an author
  // when one of them is.
  const std::u16string text = lowered(value);
  auto key = std::make_pair(target.substr(1), name);
  // An "aut" role replaces an earlier one, while other values are stored only under a new key:
  // "edt" then "aut" ends as "aut", and "aut" then "edt" stays "aut".
  if (name == u"role" && text == u"aut")
    refinements_[key] = text;
  else
    refinements_.emplace(std::move(key), text);
}

std::u16string LmEpubMetadata::refinement(const std::u16string& id,
                                          const std::u16string& property) const {
  // Elements without an id are stored with an empty one, which nothing can refine.
  if (id.empty()) return {};
  auto found = refinements_.find(std::make_pair(id, property));
  return found != refinements_.end() ? found->second : std::u16string();
}

std::u16string LmEpubMetadata::mainTitle() const {
  for (const Entry& title : titles_)
    if (refinement(title.id, u"title-type") == u"main") return title.text;
  return titles_.empty() ? std::u16string() : titles_.front().text;
}

std::vector<std::u16string> LmEpubMetadata::authors() const {
  std::vector<std::u16string> names;
  for (const Entry& creator : creators_) {
    // The creator's own attribute wins: with "edt" there, a refinement to "aut" is not consulted
    // and the creator is left out.
    const std::u16string role =
        !creator.role.empty() ? creator.role : refinement(creator.id, u"role");
    if (role.empty() || role == u"aut") names.push_back(creator.text);
  }
  return names;
}

}  // namespace lm
