/*
 * Opens an FB3 package by passing the base class's openDocument a fixed list of members: two
 * relationship files, the content types, the description and the body.
 */
#include "containers/LmFilesFB3.h"

namespace lm {

int32_t LmFilesFB3::open(const std::u16string& name, LmFiles* parent,
                         const std::vector<LmFileZipEntry>* members) {
  return openDocument(parent, members, name, u"fb3",
                      {
                       {u"\\_rels\\.rels", 2},
                       {u"\\[Content_Types].xml", 2},
                       {u"\\fb3\\_rels\\body.xml.rels", 1},
                       {u"\\fb3\\description.xml", 2},
                       {u"\\fb3\\body.xml", 0},
                      });
}

}  // namespace lm
