#include "containers/LmFilesDOCX.h"

namespace lm {

int32_t LmFilesDOCX::open(const std::u16string& name, LmFiles* parent,
                          const std::vector<LmFileZipEntry>* members) {
  return openDocument(parent, members, name, u"docx",
                      {
                       {u"\\word\\_rels\\document.xml.rels", 1},
                       {u"\\styles.xml", 8},
                       {u"\\word\\styles.xml", 8},
                       {u"\\word\\document.xml", 0},
                       {u"\\word\\footnotes.xml", 7},
                       {u"\\word\\endnotes.xml", 6},
                      });
}

}  // namespace lm
