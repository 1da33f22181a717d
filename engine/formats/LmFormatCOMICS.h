// LmFormatCOMICS: a comic book of fixed pages, one picture a page: an ACBF
// document (its pictures as base64 binary elements, or named members) or a
// comic archive, which the comic container layer presents as a generated
// document of picture references in page order. No text of the document is
// ever shown.
#pragma once

#include <cstdint>

#include "formats/LmAXML.h"

namespace lm {

class LmFiles;

// True for the comic container layer ("cbz", ZIP or RAR archives).
bool detectCOMICS(LmFiles* layer);
// True when the stream's first 1024 characters, read as 1251, UTF-16LE or
// UTF-16BE, hold "<acbf" (in any letter case).
bool sniffACBF(LmFiles* layer);
// What the open dispatcher asks: detectCOMICS, or else sniffACBF.
bool detectComicBook(LmFiles* layer);

class LmFormatCOMICS : public LmAXML {
 public:
  LmFormatCOMICS();
  ~LmFormatCOMICS() override;

  int32_t openFormat(LmOpenParams* params, LmFiles* files,
                     const LmStyleSettings* settings) override;
  // One page a paragraph.
  int32_t getFixedPageCount() override;
  int32_t getFixedPageStart(int32_t page) override;
  // The first picture of the book becomes its cover.
  void afterParse() override;
  bool handleTag(LmXMLTag& tag) override;

 protected:
  // The open's steps before the style sheets and the parse: no text is
  // shown, pages are counted from 0.
  void startComic(LmOpenParams* params, LmFiles* files, const LmStyleSettings* settings);

  int32_t pageCounter = 0;

 private:
  void startPage(LmXMLTag& tag);
  void startComicBinary(LmXMLTag& tag);
  void endComicBinary(LmXMLTag& tag);
  void enterSkip() { ++skipDepth; }
  void leaveSkip() {
    if (skipDepth > 0) --skipDepth;
  }
};

}  // namespace lm
