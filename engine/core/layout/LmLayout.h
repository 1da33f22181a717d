// LmLayout: the engine's layout of text into lines and page columns. It
// reads the book through the model's text windows, measures through the
// canvas with fonts chosen by the font cache, breaks words with the
// hyphenator, lays table rows out cell by cell and places the footnotes a
// page refers to at its foot. Pagination and painting call it; both measure
// through it, so a page holds the same text when counted and when drawn.
#pragma once

#include <cstdint>

#include "core/drawing/LmFontCache.h"
#include "core/layout/LmPageLayout.h"
#include "core/layout/LmRtlReorder.h"
#include "core/layout/LmWordBuffer.h"
#include "lumcore/lumcore.h"

namespace lm {

class LmCanvas;
class LmFormat;
class LmHyphenator;
class LmImage;
struct LmAppliedSettings;
struct LmNinePatch;
struct LmOneImage;
struct LmOneTableRow;
struct LmStyleSettings;

// Page geometry and per-page values, recomputed before every layout pass.
struct LmPageMetrics {
  int32_t left = 0;  // margins in pixels
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t textWidth = 0;   // of one column
  int32_t textHeight = 0;
  int32_t bottomSlack = 0;
  int32_t hangLeft = 0;    // hanging punctuation
  int32_t hangRight = 0;
  uint64_t firstLetterStyle = 0;  // the first-letter class, bit 35 set
  uint64_t firstLetterFace = 0;   // its bold and italic bits
  bool cjk = false;
};

struct LmImageSize {
  int32_t width = 16;
  int32_t height = 16;
};

class LmLayout {
 public:
  enum Mode : int32_t { kPageText = 0, kNoteText = 1, kCellText = 2 };

  struct Services {
    LmFormat* book = nullptr;
    LmFontCache* fonts = nullptr;
    LmCanvas* canvas = nullptr;
    LmHyphenator* hyphenator = nullptr;
    LmImage* images = nullptr;
    LmStyleSettings* settings = nullptr;
    const LmAppliedSettings* applied = nullptr;
    // The host's broken-image picture and its picture for the name ":".
    const LmPageBitmap* errorPicture = nullptr;
    const LmPageBitmap* colonPicture = nullptr;
    // The background's nine-patch: its content insets bound the margins.
    const LmNinePatch* ninePatch = nullptr;
  };

  LmLayout() = default;
  LmLayout(const LmLayout&) = delete;
  LmLayout& operator=(const LmLayout&) = delete;

  Services& services() { return s_; }
  const Services& services() const { return s_; }
  void setDisplay(const LmFontDisplay& display) { display_ = display; }
  const LmFontDisplay& display() const { return display_; }
  void setWindow(int32_t width, int32_t height) {
    windowWidth_ = width;
    windowHeight_ = height;
  }
  int32_t windowWidth() const { return windowWidth_; }
  int32_t windowHeight() const { return windowHeight_; }
  // The layout generation: table rows and text windows are redone when it
  // changes.
  void setGeneration(int32_t generation) { generation_ = generation; }
  int32_t generation() const { return generation_; }
  // Set while pages are only counted or searched.
  void setLayoutOnly(bool on) { layoutOnly_ = on; }
  bool layoutOnly() const { return layoutOnly_; }
  int32_t passStamp() const { return passStamp_; }

  // Geometry, fonts and the first-letter style for the next pass; it also
  // computes the characters-per-page estimate when one is pending.
  void preparePageMetrics();
  const LmPageMetrics& metrics() const { return metrics_; }
  bool twoColumns() const;
  bool scrollMode() const;
  float scale() const;
  // The text area of one page column.
  int32_t columnWidth() const;
  int32_t columnHeight() const;

  // One page column from `start`; its end is the position after the page.
  // Every call counts its own footnotes.
  void layoutPage(int32_t width, int32_t height, LmPageLayout& layout, int32_t start);
  // [start, end) in table-cell mode into a reset layout; true when all fit.
  bool formatParagraphLines(int32_t width, int32_t height, LmPageLayout& layout, int32_t start,
                            int32_t end);
  // A footnote's text at the foot of the layout; true when all of it fit.
  bool formatNoteLines(int32_t width, LmPageLayout& layout, int32_t start, int32_t end);
  // Alignment, justification, hanging punctuation, right-to-left order and
  // vertical justification of the closed lines not yet finished.
  void finishPage(LmPageLayout& layout);
  // The lines of a layout that are drawn (the line being filled too, in
  // scroll mode, when it belongs to the page).
  int32_t linesToFinish(const LmPageLayout& layout) const;

  // Height of the table row whose mark is at `position`, laid out cell by
  // cell for the current generation; 2 when the row is unknown.
  int32_t tableRowHeight(int32_t position, int32_t width);
  // Height that cells spanning down from the previous row on the page may
  // move into this row's line; with `apply` it is moved.
  int32_t rowSpanOverlap(LmPageLayout& layout, LmLine& line, bool apply);
  void initCellLayouts(LmOneTableRow& row);
  // Fitted size of the picture whose mark is at `position`; the style word
  // gets the known-size bit and the halving count.
  LmImageSize sizeInlineImage(int32_t position, uint64_t& style, LmPageLayout& layout,
                              int32_t available, int32_t mode);

  // The font of a style becomes current (nothing happens for the same key).
  void selectStyle(uint64_t style);
  // Forces the base font: the first selection of every page.
  void selectBaseFont();
  // The current-font record the font cache writes and the canvas reads;
  // the layout's own until the engine gives it its record.
  void setFontRecord(LmCurrentFont* record) { font_ = record ? record : &ownFont_; }
  LmCurrentFont& font() { return *font_; }
  const LmCurrentFont& font() const { return *font_; }

 private:
  // Collecting words from the text (all three layout modes).
  bool collect(LmPageLayout& layout, LmWordBuffer& word, int32_t width, int32_t start,
               int32_t end, int32_t mode);
  // Line building.
  bool flushWord(LmWordBuffer& word, LmPageLayout& layout, int32_t width, int32_t mode);
  bool placeWord(LmWordBuffer& word, LmPageLayout& layout, int32_t width, int32_t mode);
  void startLine(LmLine& line, const LmLine* previous, uint64_t style, int32_t position,
                 int32_t width, bool notFirst, int32_t mode, const LmPageLayout& layout);
  void measureWord(LmWordBuffer& word, LmPageLayout& layout, int32_t width, int32_t mode);
  int32_t italicCorrection(char16_t last) const;
  void finishRun(LmWordBuffer& word, int32_t from, int32_t to, LmPageLayout& layout,
                 int32_t width, int32_t mode);
  void restyleWord(LmWordBuffer& word, int32_t mode);
  void adjustFirstLetters(LmWordBuffer& word);
  void computeMarks(LmWordBuffer& word, int32_t available, bool trimIdeographs);
  void applyLineSpacing(LmLine& line, const LmPageLayout& layout);
  void appendWordChars(LmLine& line, const LmWordBuffer& word, int32_t n);
  void appendLineChar(LmLine& line, char16_t c, int32_t width, int32_t position);
  bool closeLine(LmPageLayout& layout, int32_t width, int32_t mode);
  const LmLine* previousTextLine(const LmPageLayout& layout, int32_t before) const;
  // Page layout.
  // True when the closed line moved to the next page with its notes.
  bool finishLine(LmLine& line, LmPageLayout& layout, int32_t mode, int32_t width);
  void startFloat(LmLine& line, LmPageLayout& layout);
  bool placeFootnotes(LmPageLayout& layout, int32_t closed, int32_t width);
  void addEllipsis(LmLine& line, int32_t reference);
  void finishImages(LmLine& line, LmPageLayout& layout, int32_t lines);
  void alignLine(LmLine& line);
  void justifyVertically(LmPageLayout& layout, int32_t lines);
  void estimateCharsPerPage();
  bool dropCapsOn() const;
  // The line after `previous` goes beside its drop cap: the cap's paragraph
  // goes on (a cap never reaches into the next block).
  bool besideDropCap(const LmLine* previous) const;

  Services s_;
  LmFontDisplay display_;
  LmCurrentFont ownFont_;
  LmCurrentFont* font_ = &ownFont_;
  LmPageMetrics metrics_;
  int32_t windowWidth_ = 0;
  int32_t windowHeight_ = 0;
  int32_t generation_ = 0;
  bool layoutOnly_ = false;
  int32_t passStamp_ = 0;
  int32_t noteLines_ = 0;     // lines of the footnote being placed
  uint64_t lastStyle_ = 0;    // the style whose font is current
  bool fontReady_ = false;
  int32_t cellDepth_ = 0;     // a table cell is being laid out
  LmWordBuffer pageWord_;
  LmWordBuffer cellWord_;     // shared by the cell and footnote layouts
  LmRtlReorder rtl_;
};

}  // namespace lm
