// LmFormatMOBI: the markup of a Mobipocket or KF8 book, as the MOBI layer
// decodes it, read with the shared HTML semantics. What is particular to
// these books: images named by record number, links by byte offset
// (filepos) or by fragment (kindle:pos:fid), page breaks, footnote asides,
// and the contents, metadata and cover the layer reads from the headers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/LmFormatBaseHTML.h"

namespace lm {

class LmFiles;
class LmFilesMOBI;
struct MOBITOC;

// True when the top layer is a MOBI layer (its kind name begins "mobi").
bool detectMOBI(LmFiles* layer);
// The title, authors, subjects and cover record the layer read from the
// book's headers, written into the model's metadata.
void takeMobiMetadata(const LmFilesMOBI& layer, LmFormat& model);

struct MOBIFootnote {
  int32_t start;
  int32_t end;
};

// For each position, the index of the first aside in `notes` that holds
// it (start <= position < end), or -1. Asides may overlap where a parse
// dropped an empty paragraph; the answer takes n log n of both counts.
std::vector<int32_t> firstNotesHolding(const std::vector<MOBIFootnote>& notes,
                                       const std::vector<int32_t>& positions);

class LmFormatMOBI : public LmFormatBaseHTML {
 public:
  LmFormatMOBI();
  ~LmFormatMOBI() override;

  int32_t openFormat(LmOpenParams* params, LmFiles* files,
                     const LmStyleSettings* settings) override;
  bool handleTag(LmXMLTag& tag) override;
  bool isKeptAttribute(uint32_t nameHash) override;
  void afterParse() override;

  static std::vector<std::u16string_view> comparedNames();

  const std::vector<MOBIFootnote>& footnoteRanges() const { return footnoteRanges_; }

 private:
  void addMobiImage(LmXMLTag& tag);
  bool startMobiLink(LmXMLTag& tag);
  // The number after "kindle:embed:" in the embed a flow reference leads
  // to, or -1 when it leads to none.
  int64_t flowEmbedNumber(std::u16string_view reference);
  void captureText(bool start);
  void addMobiTitleContent(const std::u16string& text, int32_t level);
  void openHeading(bool firstLevel);
  void closeHeading(bool firstLevel);
  void insertMark(char16_t open, std::u16string_view name, char16_t close);
  void resolveLinkTargets();
  void addNcxContents();

  LmFilesMOBI* mobi() const;

  int32_t coverTagOffset_ = -1;
  std::vector<MOBITOC>* ncxContents_ = nullptr;
  int32_t noteStart_ = -1;
  std::vector<MOBIFootnote> footnoteRanges_;
  // Links made by `<a name>`: they hold symbol positions, not source offsets.
  std::vector<bool> anchorLinks_;
  // By flow number, what flowEmbedNumber found there.
  std::unordered_map<int32_t, int64_t> flowEmbeds_;
};

}  // namespace lm
