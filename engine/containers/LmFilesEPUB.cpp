/*
 * Opens an EPUB package by passing the base class's openDocument one starting member,
 * container.xml, as an "epub" document.
 */
#include "containers/LmFilesEPUB.h"

namespace lm {

int32_t LmFilesEPUB::open(const std::u16string& name, LmFiles* parent,
                          const std::vector<LmFileZipEntry>* members) {
  return openDocument(parent, members, name, u"epub",
                      {
                       {u"\\META-INF\\container.xml", 1},
                      });
}

}  // namespace lm
