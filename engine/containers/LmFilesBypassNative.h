// Bottom layer over a book file on disk ("bypass").
#pragma once

#include "containers/LmFileHandle.h"
#include "containers/LmFilesBypass.h"

namespace lm {

class LmFilesBypassNative : public LmFilesBypass {
 public:
  ~LmFilesBypassNative() override;
  int32_t open(const std::u16string& name, LmFiles* parent,
               const std::vector<LmFileZipEntry>* members) override;
  // Bytes of the file from the position (0 at or past its end); -1 when the
  // file cannot be read there, so that a read error never passes for data.
  int32_t readRaw(int32_t position, uint8_t* destination, int32_t count) override;

 private:
  LmFileHandle file_;
  bool errorLogged_ = false;
};

}  // namespace lm
