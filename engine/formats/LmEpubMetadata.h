// LmEpubMetadata: the titles and creators of an EPUB package and what its
// refining meta elements say of them, settled into one title and the
// authors. The book parser and the metadata scan both read the package
// through it, so they agree on what a book is called and who wrote it.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace lm {

class LmEpubMetadata {
 public:
  void addTitle(const std::u16string* id, const std::u16string& text);
  // `role` is the creator's own role attribute (EPUB 2), null without one.
  void addCreator(const std::u16string* id, const std::u16string* role, const std::u16string& text);
  // An EPUB 3 meta element: refines="#id" property="..." with its text.
  void refine(const std::u16string& target, const std::u16string& property,
              const std::u16string& value);

  // The title refined as the main one, else the first; empty without one.
  std::u16string mainTitle() const;
  // The creators whose role is "aut" or who have none, in package order.
  std::vector<std::u16string> authors() const;

 private:
  struct Entry {
    std::u16string id;
    std::u16string text;
    std::u16string role;
  };
  // A refined property of an element id ("title-type" or "role").
  std::u16string refinement(const std::u16string& id, const std::u16string& property) const;

  std::vector<Entry> titles_;
  std::vector<Entry> creators_;
  std::map<std::pair<std::u16string, std::u16string>, std::u16string> refinements_;
};

}  // namespace lm
