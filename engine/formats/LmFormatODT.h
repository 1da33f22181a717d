// LmFormatODT: an OpenDocument text. The container layer presents the
// package as one generated document of styles.xml and content.xml; the text
// of the content's body is shown with its paragraphs, headings, line
// breaks, spaces, list nesting, links, bookmarks and pictures. Styles are
// not interpreted, and nothing outside the body shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/LmFormatBaseHTML.h"

namespace lm {

class LmFiles;

// True when the top layer is an OpenDocument text package.
bool detectODT(LmFiles* layer);

class LmFormatODT : public LmFormatBaseHTML {
 public:
  LmFormatODT();
  ~LmFormatODT() override;

  int32_t openFormat(LmOpenParams* params, LmFiles* files,
                     const LmStyleSettings* settings) override;
  bool handleTag(LmXMLTag& tag) override;
  bool isKeptAttribute(uint32_t nameHash) override;

  static std::vector<std::u16string_view> comparedNames();

  static constexpr int32_t kContentPart = 0;
  static constexpr int32_t kStylesPart = 8;
  static constexpr int32_t kNoPart = 0xFFFFF;

 private:
  bool addOdtImage(LmXMLTag& tag);
  bool startOdtLink(LmXMLTag& tag);
  void endSkippedGroup();
};

}  // namespace lm
