/*
 * Opens a DOCX package by handing the base class a list of its parts: open fixes the main part's
 * name, while openWithMainPart takes it from the caller and derives the relationships name from
 * it.
 */
#include "containers/LmFilesDOCX.h"

namespace lm {

namespace {

constexpr char16_t kMainPart[] = u"\\word\\document.xml";

// "\word\document.xml" has its relationships in "\word\_rels\document.xml.rels".
std::u16string relationshipsOf(const std::u16string& part) {
  const size_t cut = part.rfind(u'\\');
  // A name without a backslash has no folder to hold "_rels", so the result is empty.
  if (cut == std::u16string::npos) return {};
  return part.substr(0, cut) + u"\\_rels" + part.substr(cut) + u".rels";
}

}  // namespace

int32_t LmFilesDOCX::open(const std::u16string&, LmFiles* parent,
                          const std::vector<LmFileZipEntry>* members) {
  return openWithMainPart(kMainPart, parent, members);
}

int32_t LmFilesDOCX::openWithMainPart(const std::u16string& mainPart, LmFiles* parent,
                                      const std::vector<LmFileZipEntry>* members) {
  // A named local keeps the string behind c_str() alive until openDocument returns.
  const std::u16string relationships = relationshipsOf(mainPart);
  return openDocument(parent, members, {}, u"docx",
                      {
                       {relationships.c_str(), 1},
                       {u"\\styles.xml", 8},
                       {u"\\word\\styles.xml", 8},
                       {mainPart.c_str(), 0},
                       {u"\\word\\footnotes.xml", 7},
                       {u"\\word\\endnotes.xml", 6},
                      });
}

}  // namespace lm
