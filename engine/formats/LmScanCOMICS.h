// LmScanCOMICS: the metadata of a comic book without its pages: the first
// page's picture as the cover, and the title, authors, genres and series of
// an ACBF document's book-info or of an archive's ComicInfo.xml (which the
// comic layer puts into its generated document).
#pragma once

#include <string>

#include "formats/LmFormatCOMICS.h"

namespace lm {

class LmScanCOMICS : public LmFormatCOMICS {
 public:
  int32_t openFormat(LmOpenParams* params, LmFiles* files,
                     const LmStyleSettings* settings) override;
  void afterParse() override;
  void newParagraph() override {}
  void addSymbol(char16_t unit, bool) override { collectScanText(unit); }
  bool handleTag(LmXMLTag& tag) override;
  void onTagComplete(LmXMLTag& tag) override { scanTagComplete(tag); }
  bool isKeptAttribute(uint32_t nameHash) override;

 private:
  enum class Field { kNone, kFirstName, kMiddleName, kLastName, kNickname, kTitle, kGenre,
                     kSequence, kSeries, kNumber, kWriters, kGenres };

  bool handleBookInfo(LmXMLTag& tag);
  bool handleComicInfo(LmXMLTag& tag);
  void startField(Field field);
  void storeField();

  bool inBookInfo_ = false;
  bool inComicInfo_ = false;
  Field field_ = Field::kNone;
  std::u16string nameParts_[4];  // last, first, middle, nickname
  std::u16string seriesName_;
  std::u16string seriesNumber_;
};

}  // namespace lm
