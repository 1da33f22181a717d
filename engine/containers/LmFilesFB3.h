// An FB3 package, as a generated document ("fb3").
#pragma once

#include "containers/LmFilesZIPRecord.h"

namespace lm {

class LmFilesFB3 : public LmFilesZIPRecord {
 public:
  // The parent is the package's ZIP layer; the name is not used.
  int32_t open(const std::u16string& name, LmFiles* parent,
               const std::vector<LmFileZipEntry>* members) override;
};

}  // namespace lm
