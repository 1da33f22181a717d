// LmFormatDOCX: WordprocessingML in its three forms: a DOCX package (the
// container layer joins relationships, styles, main document, footnotes and
// endnotes into one generated document), a flat OPC package (one XML file
// of pkg:part elements) and a Word 2003 XML document (one XML file whose
// pictures are base64 binData elements). Only the text inside t elements is
// shown; runs, lists, links, bookmarks, notes, tables and pictures are kept,
// styles and numbering are not read.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/LmFormatBaseHTML.h"

namespace lm {

class LmFiles;

// True when the top layer is a DOCX package.
bool detectDOCX(LmFiles* layer);
// 1 a flat OPC package, 2 a Word 2003 XML document, 0 neither: the head of
// the stream holds the Word processing instruction and an XML declaration.
int32_t sniffFlatDOCX(LmFiles* layer);
// What the open dispatcher asks: a package, or one of the flat forms.
bool detectAnyDOCX(LmFiles* layer);

// Table cells need the table builder of the HTML semantics; nothing else of
// them is used (handleTag never falls back to them).
class LmFormatDOCX : public LmFormatBaseHTML {
 public:
  LmFormatDOCX();
  ~LmFormatDOCX() override;

  int32_t openFormat(LmOpenParams* params, LmFiles* files,
                     const LmStyleSettings* settings) override;
  void newParagraph() override;
  void addLineBreak() override;
  bool handleTag(LmXMLTag& tag) override;
  bool isKeptAttribute(uint32_t nameHash) override;

  static std::vector<std::u16string_view> comparedNames();

  // The relationships of the main document, of the footnotes and of the
  // endnotes, each Id -> target (an outside address as written, else the
  // member path).
  enum RelationSet { kMainRelations, kFootnoteRelations, kEndnoteRelations, kRelationSets };
  std::map<std::u16string, std::u16string> relationships[kRelationSets];
  int32_t flatKind = 0;

  // Part idrefs of the generated document: the container's, and the two
  // note relationship parts this parser adds.
  static constexpr int32_t kMainRelsPart = 1;
  static constexpr int32_t kEndnotesPart = 6;
  static constexpr int32_t kFootnotesPart = 7;
  static constexpr int32_t kStylesPart = 8;
  static constexpr int32_t kFootnoteRelsPart = 9;
  static constexpr int32_t kEndnoteRelsPart = 10;

  static constexpr int32_t kNoPart = 0xFFFFF;
  static constexpr int32_t kRoleMain = 0;
  static constexpr int32_t kRoleAuxiliary = 1;  // relationships, styles, notes
  static constexpr int32_t kRoleNone = 32;

 protected:
  // Where Relationship elements of the current part go, and which set the
  // current part's references read; -1 none.
  int32_t relationsFilled = -1;
  int32_t relationsRead = kMainRelations;
  // The part whose relationships are being read: their targets' base.
  std::u16string relationsSource;
  uint8_t inTabStops = 0;

 private:
  void placeNoteRelationships(LmFiles* files);
  void switchPart(int32_t idref, const std::u16string* numfiles);
  void switchFlatPart(const std::u16string* name);
  static std::u16string relationshipsSource(const std::u16string* relationshipsName);
  void endPart();
  void clearListLevel();
  void clearRunStyle();
  void setToggleProperty(LmXMLTag& tag, int32_t bit);
  void setUnderline(LmXMLTag& tag);
  void changeRunBit(int32_t bit, bool on);
  bool startDocxHyperlink(LmXMLTag& tag);
  void addBookmark(LmXMLTag& tag);
  void startNote(LmXMLTag& tag, bool footnote);
  void addNoteReference(LmXMLTag& tag, bool footnote);
  void addDocxImage(LmXMLTag& tag);
  void addRelationship(LmXMLTag& tag);
  const std::u16string* relationshipTarget(const std::u16string& id) const;
  void startDocxBinary(LmXMLTag& tag);
  void endDocxBinary(LmXMLTag& tag);
  void insertLifted(std::u16string_view text);
};

}  // namespace lm
