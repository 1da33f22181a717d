// Bottom layer over an in-memory source the host supplies ("decrypt"). The
// source stays the host's; the layer only closes it.
#pragma once

#include "containers/LmFilesBypass.h"
#include "containers/LmTestDecryptSource.h"

namespace lm {

class LmFilesBypassDecrypt : public LmFilesBypass {
 public:
  ~LmFilesBypassDecrypt() override;
  // Called by the open request before open.
  void setSource(LmTestDecryptSource* source) { source_ = source; }
  // The extension the source reports, without a dot; empty without a source.
  std::u16string sourceExtension() const;
  int32_t open(const std::u16string& name, LmFiles* parent,
               const std::vector<LmFileZipEntry>* members) override;
  int32_t readRaw(int32_t position, uint8_t* destination, int32_t count) override;

 private:
  LmTestDecryptSource* source_ = nullptr;
};

}  // namespace lm
