// An EPUB package: the parser appends the package document and the reading order, as a generated document ("epub").
#pragma once

#include "containers/LmFilesZIPRecord.h"

namespace lm {

class LmFilesEPUB : public LmFilesZIPRecord {
 public:
  // The parent is the package's ZIP layer; the name is not used.
  int32_t open(const std::u16string& name, LmFiles* parent,
               const std::vector<LmFileZipEntry>* members) override;
};

}  // namespace lm
