/*
 * Opens an ODT package by handing the shared document opener its styles and content members, each
 * with a number.
 */
#include "containers/LmFilesODT.h"

namespace lm {

int32_t LmFilesODT::open(const std::u16string& name, LmFiles* parent,
                         const std::vector<LmFileZipEntry>* members) {
  return openDocument(parent, members, name, u"odt",
                      {
                       {u"\\styles.xml", 8},
                       {u"\\content.xml", 0},
                      });
}

}  // namespace lm
