// LmFormatFB3: a FictionBook 3 package. The container layer presents it as
// one generated document: the package relationships (the cover), the
// content types (the core properties, appended while reading), the body's
// relationships (picture targets), the description (title, authors,
// genres, annotation and preamble, shown before the body) and the body.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/LmFormatBaseHTML.h"

namespace lm {

class LmFiles;

// True when the top layer is a FictionBook 3 package.
bool detectFB3(LmFiles* layer);

class LmFormatFB3 : public LmFormatBaseHTML {
 public:
  LmFormatFB3();
  ~LmFormatFB3() override;

  int32_t openFormat(LmOpenParams* params, LmFiles* files,
                     const LmStyleSettings* settings) override;
  bool handleTag(LmXMLTag& tag) override;
  bool isKeptAttribute(uint32_t nameHash) override;

  static std::vector<std::u16string_view> comparedNames();

  // Part roles: the body relationships, the hidden parts (package
  // relationships, content types, description, core properties), the body.
  static constexpr int32_t kBodyRelations = 1;
  static constexpr int32_t kHiddenPart = 2;
  static constexpr int32_t kBodyPart = 0;
  static constexpr int32_t kBetweenParts = 32;
  static constexpr int32_t kNoPart = 0xFFFFF;

  // What a capture is stored as.
  enum class Capture { kNone, kFirstName, kMiddleName, kLastName, kGenre, kGenreList,
                       kBookTitle, kTitle };

  std::u16string firstName, middleName, lastName;
  // Relationship Id -> target member (or an outside address as written).
  std::map<std::u16string, std::u16string> relationships;

 protected:
  int32_t sectionDepth = 0;
  Capture capture = Capture::kNone;
  uint8_t corePropertiesAdded = 0;

  // The description context (parser-flag bits 52-55): 0 none, 1 inside
  // relations, 2 lang, 3 an author subject, 4 sequence, 8 classification.
  int32_t context() const { return static_cast<int32_t>((parserFlags >> 52) & 0xF); }
  void setContext(int32_t value);

 private:
  void openPart(LmXMLTag& tag);
  void closePart();
  bool handleDescriptionTag(LmXMLTag& tag, bool open, bool close);
  void handleFb3Relationship(LmXMLTag& tag);
  void startCapture(Capture target);
  void storeCapture();
  void storeFb3Author();
  void addFb3TitleContent(std::u16string text, int32_t level);
  bool placeFb3Image(LmXMLTag& tag);
  bool startFb3Link(LmXMLTag& tag);
  bool hasOpenAncestor(std::initializer_list<uint32_t> hashes);
  void blockStart();
  void blockEnd();
};

}  // namespace lm
