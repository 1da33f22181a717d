// One member of a RAR archive as a layer ("rar"), over the RAR bottom layer:
// its stream is the member's bytes; every member of the archive can be
// looked up and read through it, so a comic layer above reaches each page.
#pragma once

#include "containers/LmFiles.h"

namespace lm {

class LmFilesRAR : public LmFiles {
 public:
  // The parent is the RAR bottom layer. The member is the one of that name
  // (case matters), else the first with a book extension, else the first;
  // the layer takes its name.
  int32_t open(const std::u16string& name, LmFiles* parent,
               const std::vector<LmFileZipEntry>* members) override;
  // Member reads go to the bottom layer. Lookups use this layer's copy of
  // the list, so references resolve against the member's own folder.
  bool readMember(int32_t index, int32_t position, uint8_t* destination, int32_t offset,
                  int32_t count) override;
  // The member's bytes from the position, never past its end; -1 when the
  // member cannot be extracted.
  int32_t readRaw(int32_t position, uint8_t* destination, int32_t count) override;

  int32_t memberIndex() const { return memberIndex_; }

 private:
  int32_t memberIndex_ = -1;
};

}  // namespace lm
