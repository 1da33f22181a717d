// LmFormatEPUB: an EPUB book. The container layer presents the package as
// one generated document that at first holds only META-INF\container.xml;
// while the parser reads it, it appends the package document, the
// navigation contents (the NCX, or the EPUB 3 navigation document) and,
// when the package document ends, every spine item in spine order, so the
// whole book is read in one open-ended parse.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/LmSeededHash.h"
#include "formats/LmEpubMetadata.h"
#include "formats/LmFormatBaseHTML.h"

namespace lm {

class LmFiles;

// True when the top layer is an EPUB package.
bool detectEPUB(LmFiles* layer);

struct LmOneEPUBIDItem {
  std::u16string href;  // the member name the item's href resolves to
  std::u16string mediaType;
  int32_t member = -1;  // that member's index in the archive
};

struct LmOneEPUBItem {
  int32_t member = -1;  // the archive's index of the part's member
  uint8_t picture = 0;
  int32_t note = 0;
};

struct LmOneEPUBTOC {
  std::u16string source;  // as written
  std::u16string label;
  int32_t depth = 0;
};

// A link found in a content document: the document's key and the href as
// written, resolved when the reader follows it.
using LmDelayLink = LmSourceItem;

class LmFormatEPUB : public LmFormatBaseHTML {
 public:
  LmFormatEPUB();
  ~LmFormatEPUB() override;

  int32_t openFormat(LmOpenParams* params, LmFiles* files,
                     const LmStyleSettings* settings) override;
  void afterParse() override;
  int32_t updateContentPosition(LmOneContent* entry) override;
  const LmSourceItem* getItem(int32_t n) override;
  bool handleTag(LmXMLTag& tag) override;
  bool isKeptAttribute(uint32_t nameHash) override;

  // Appends the member a reference names, resolved against the current
  // document, as a part of that role; answers the part index as the
  // container's addMember does (-1 when there is no generated document).
  virtual int32_t appendBookFile(const std::u16string& reference, int32_t idref);

  static std::vector<std::u16string_view> comparedNames();

  // Roles of the parts (the idref of their wrappers).
  enum PartRole : int32_t {
    kContentPart = 0,
    kContainerPart = 1,
    kPackagePart = 2,
    kNcxPart = 3,
    kImagePart = 4,
    kNotesPart = 5,
    kNavPart = 6,  // the EPUB 3 navigation document, read when there is no NCX
  };

  // What a capture is stored as.
  enum class Capture { kNone, kTitle, kAuthor, kLanguage, kNcxLabel, kNavLabel, kRefinement };

  std::map<std::u16string, LmOneEPUBIDItem> manifest;
  std::vector<LmOneEPUBItem> spine;
  // The first spine item of each part (by member): the one that appends
  // it, and the one the guide's note references mark.
  std::unordered_map<int32_t, size_t> spineItemOf;
  std::u16string firstImage;
  std::u16string namedCover;
  // The manifest's EPUB 3 cover-image item.
  std::u16string coverImage;
  std::u16string coverId;
  int32_t ncxState = 0;
  std::u16string ncxSource;
  int32_t ncxDepth = -1;
  std::u16string ncxLabel;
  std::u16string ncxPath;
  std::vector<LmOneEPUBTOC> ncxContents;
  std::vector<LmDelayLink> delayedLinks;
  uint8_t wholeLoad = 0;

 protected:
  Capture capture = Capture::kNone;
  // The navigation document named by the manifest (its "nav" property).
  std::u16string navHref;
  // A package document is read once; a part is appended once as a spine
  // item, so a hostile spine cannot multiply the book.
  uint8_t packageSeen = 0;
  uint8_t rootfileTaken = 0;
  // The contents (NCX or navigation document) are appended once: a package
  // part whose end a stray quote hides would read on into the contents and
  // append them again at every spine they hold, itself among them.
  uint8_t contentsTaken = 0;
  uint8_t inSvg = 0;
  LmEpubMetadata metadata_;
  // The element a running metadata capture belongs to.
  std::u16string captureId_;
  std::u16string captureRole_;
  uint8_t captureHasRole_ = 0;
  std::u16string refinedTarget_;
  std::u16string refinedProperty_;

  void startCapture(Capture target);
  void storeCapture();
  // A title, creator or refining meta element of the package metadata.
  void handleMetadataTag(LmXMLTag& tag, bool open, bool close);
  // The title and authors the package metadata settle on.
  void settleMetadata();
  // The cover the package names: the item of its cover meta (once
  // resolved), else its cover-image item, else the last image whose name
  // says cover.
  const std::u16string& packageCover() const;
  static bool isCoverImageItem(const LmXMLTag& tag);
  // True while the package document is read.
  bool inPackagePart() const;

 private:
  void openPart(LmXMLTag& tag);
  void closePart();
  void appendSpine();
  // appendBookFile for the archive's member of that index.
  int32_t appendBookMember(int32_t member, int32_t idref);
  bool handlePackageTag(LmXMLTag& tag, bool open, bool close);
  bool handleNcxTag(LmXMLTag& tag, bool open, bool close);
  bool handleNavTag(LmXMLTag& tag, bool open, bool close);
  void recordNcxEntry(int32_t depth);
  void addEpubAnchor(LmXMLTag& tag, const std::u16string& id);
  void handleEpubImage(LmXMLTag& tag);
  bool startEpubLink(LmXMLTag& tag);
  void resolveContents();
  void chooseCover();
};

}  // namespace lm
