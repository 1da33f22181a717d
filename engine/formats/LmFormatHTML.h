// LmFormatHTML: a stand-alone HTML or XHTML file. The head gives the title
// and the style sheets; ids and names become anchors, headings contents
// entries, and images (data URIs too) image references. Everything else has
// the shared HTML semantics.
#pragma once

#include <string_view>
#include <vector>

#include "formats/LmFormatBaseHTML.h"

namespace lm {

class LmFiles;

// True when the stream's head, read as 1251, UTF-16LE or UTF-16BE, names
// html ("<html" or " html") and holds a head, body or meta element.
bool detectHTML(LmFiles* layer);

class LmFormatHTML : public LmFormatBaseHTML {
 public:
  LmFormatHTML();
  ~LmFormatHTML() override;

  int32_t openFormat(LmOpenParams* params, LmFiles* files,
                     const LmStyleSettings* settings) override;
  bool handleTag(LmXMLTag& tag) override;
  bool isKeptAttribute(uint32_t nameHash) override;

  static std::vector<std::u16string_view> comparedNames();

 private:
  bool startLink(LmXMLTag& tag);
  bool addImage(LmXMLTag& tag);
  void openHeading(bool firstLevel);
  void closeHeading();
  // Offset just after the first ',' of a value that starts at `start`, or -1.
  int32_t offsetAfterComma(int32_t start, int32_t end);
};

}  // namespace lm
