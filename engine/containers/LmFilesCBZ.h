// A comic archive ("cbz", also for RAR archives): a ZIP or RAR archive of
// page pictures, presented as one generated document made of its XML
// members, with their content, and then one picture reference per page in
// natural page order.
#pragma once

#include <cstdint>
#include <string>

#include "containers/LmFilesZIPRecord.h"

namespace lm {

constexpr int32_t kComicArchive = 10;

// 10 when the archive layer is a comic for the comic extension (".cbz" or
// ".cbr"), else 0. extension is the book name's, lower-case with its dot.
// A .cbz or .cbr is a comic with one picture; a .zip or .rar, and anything
// read through the RAR layer, only when it holds pictures and, beside them,
// nothing but XML metadata.
int32_t isComicArchive(LmFiles* layer, const std::u16string& extension,
                       const std::u16string& comicExtension);

class LmFilesCBZ : public LmFilesZIPRecord {
 public:
  // The parent is the archive's layer; the name is not used.
  int32_t open(const std::u16string& name, LmFiles* parent,
               const std::vector<LmFileZipEntry>* members) override;
};

}  // namespace lm
