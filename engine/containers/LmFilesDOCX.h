// A DOCX package, as a generated document ("docx").
#pragma once

#include "containers/LmFilesZIPRecord.h"

namespace lm {

class LmFilesDOCX : public LmFilesZIPRecord {
 public:
  // The parent is the package's ZIP layer; the name is not used: the main
  // part is \word\document.xml.
  int32_t open(const std::u16string& name, LmFiles* parent,
               const std::vector<LmFileZipEntry>* members) override;
  // The same over a main part of another name, with the relationships that
  // sit beside it.
  int32_t openWithMainPart(const std::u16string& mainPart, LmFiles* parent,
                           const std::vector<LmFileZipEntry>* members);

  // The main part that a package's relationships name as its office
  // document, when the content types make it a Word document's; empty when
  // the package names none. Only members of the package itself are taken.
  static std::u16string relatedMainPart(LmFiles& package);
};

}  // namespace lm
