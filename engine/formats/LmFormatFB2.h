// LmFormatFB2: a FictionBook 2 document. The description gives the
// metadata and shows the cover, book title, annotation and series at the
// head of the book; the bodies give sections, titles, epigraphs and poems;
// notes bodies give notes; every binary element becomes an image whose
// base64 text stays in the source until the engine needs it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/LmFormatBaseHTML.h"

namespace lm {

class LmFiles;

// True when the stream's head, read as 1251, UTF-16LE or UTF-16BE, holds
// both "<fictionbook" and "<?xml" (in any letter case).
bool detectFB2(LmFiles* layer);

class LmFormatFB2 : public LmFormatBaseHTML {
 public:
  LmFormatFB2();
  ~LmFormatFB2() override;

  int32_t openFormat(LmOpenParams* params, LmFiles* files,
                     const LmStyleSettings* settings) override;
  void afterParse() override;
  bool handleTag(LmXMLTag& tag) override;
  bool isKeptAttribute(uint32_t nameHash) override;

  static std::vector<std::u16string_view> comparedNames();

  // What a capture is stored as.
  enum class Capture { kNone, kFirstName, kMiddleName, kLastName, kNickname, kLanguage,
                       kGenre, kBookTitle, kTitle, kSubtitle };

 protected:
  int32_t sectionDepth = 0;
  std::u16string firstName, middleName, lastName, nickname;
  Capture capture = Capture::kNone;
  uint8_t inAuthor = 0;

 private:
  void startCapture(Capture target);
  void storeCapture();
  void storeAuthor();
  void addSequence(LmXMLTag& tag);
  void handleImage(LmXMLTag& tag);
  bool startLink(LmXMLTag& tag);
  int32_t notesBodyKind(LmXMLTag& tag);
  void startBinary(LmXMLTag& tag);
  void endBinary(LmXMLTag& tag);
  void blockStart();
};

}  // namespace lm
