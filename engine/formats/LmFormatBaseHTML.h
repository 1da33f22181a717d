// LmFormatBaseHTML: the meaning of the common HTML elements that the
// HTML-like parsers (FB2, FB3, EPUB, HTML, MOBI) fall back on for every tag
// they do not handle themselves, the table builder, and the small services
// the family shares (skip depth, text capture, contents entries).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/LmAXML.h"

namespace lm {

class LmFormatBaseHTML : public LmAXML {
 public:
  LmFormatBaseHTML();
  ~LmFormatBaseHTML() override;

  bool handleTag(LmXMLTag& tag) override;
  // A table still open at the end of the book was never added: its
  // paragraphs become plain ones, so none names a table that does not exist.
  void afterParse() override;
  // table, tr, td, th and, for the DOCX parser, tbl, tc and gridSpan.
  bool parseTableTag(LmXMLTag& tag);

  void enterSkip() { ++skipDepth; }
  void leaveSkip() {
    if (skipDepth > 0) --skipDepth;
  }
  // Starts (true) or ends (false) capturing the source text; ending stores
  // it as the book title, a heading or a style block.
  void captureText(bool start);
  void addTitleContent(std::u16string title, int32_t level);
  static LmOneContent makeContentEntry(const std::u16string& title, int32_t position,
                                       int32_t level);

  // Names the shared semantics compare, for the hash-collision check.
  static std::vector<std::u16string_view> comparedNames();
  // The shared names followed by a format's own elements and attributes.
  static std::vector<std::u16string_view> comparedNamesWith(
      std::span<const std::u16string_view> elements,
      std::span<const std::u16string_view> attributes);

  // Where the current document's style sheets are filed.
  std::u16string documentKey = u"\\_";
  // Running position at which the last self-closing hr or empty-line added
  // a line break.
  int32_t lastEmptyLine = 0;

  // Bounds against hostile tables: spans are capped, and a table that would
  // need more cells than this (placeholders included) is read as plain
  // paragraphs.
  static constexpr int32_t kMaxColumnSpan = 1000;
  static constexpr int32_t kMaxRowSpan = 65534;
  static constexpr int64_t kMaxTableCells = 1 << 17;

 protected:
  int32_t tableMode() const;
  // A new image record of the model's image list: its name, where its bytes
  // lie in the source and how they are encoded.
  void appendImageRecord(const std::u16string& name, int32_t start, int32_t end,
                         int32_t encoding);

 private:
  void startTable(LmXMLTag& tag);
  void readCellSpans(LmXMLTag& tag, bool gridSpan);
  void setCellAlignment(LmXMLTag& tag, bool header);
  void endCell();
  void startCell();
  void finishTable();
  // Expands the spans into placeholder cells and fills the widths; false
  // when the table would need more cells than allowed.
  bool layOutCells();
  void flattenTable();
  void writeTableAnchor();
  void resetTable();

  // Lists: an opening ol or ul pushes its kind and numbering, li writes the
  // item's number into the text.
  void openList(const LmXMLTag& tag, bool ordered);
  void closeList();
  void startListItem(const LmXMLTag& tag);
  void continueListItem();
  // The paragraph so far is an item's number and nothing visible after it.
  bool onlyListMarker();

  struct ListLevel {
    uint64_t style = 0;  // kListStyle...
    int32_t next = 1;    // number of the next item
  };
  // Deeper lists share the innermost kept level: hostile nesting stays
  // bounded.
  static constexpr size_t kMaxListLevels = 64;
  std::vector<ListLevel> lists_;
  int32_t listsOverflow_ = 0;
  // Running position right after the last item number written.
  int32_t listMarkerEnd_ = -1;
  // Running position up to which only blanks and codes follow that number:
  // the paragraph only grows, so a check goes on from there.
  int32_t listMarkerBlankTo_ = -1;

  // Row spans of the cells, parallel to the rows of the table under
  // construction (the model's cell record has no room for them).
  std::vector<std::vector<int32_t>> rowSpans_;
  std::vector<int32_t> currentRowSpans_;
  int32_t cellRowSpan_ = 1;
  // Cells (with their column spans) recorded for the table under
  // construction; past kMaxTableCells none are kept: the table will be read
  // as paragraphs, whose cells nothing reads.
  int64_t recordedCells_ = 0;
  bool tooManyCells_ = false;
};

}  // namespace lm
