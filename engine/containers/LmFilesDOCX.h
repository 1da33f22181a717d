// A DOCX package, as a generated document ("docx").
#pragma once

#include "containers/LmFilesZIPRecord.h"

namespace lm {

class LmFilesDOCX : public LmFilesZIPRecord {
 public:
  // The parent is the package's ZIP layer; the name is not used.
  int32_t open(const std::u16string& name, LmFiles* parent,
               const std::vector<LmFileZipEntry>* members) override;
};

}  // namespace lm
