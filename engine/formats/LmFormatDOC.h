// LmFormatDOC: Word 6 to Word 2003 binary documents. The "doc" container
// layer presents the stories as one text stream and answers the run and
// section properties of every position; this parser walks the stream,
// plain text a run at a time and everything else character by character,
// and turns it into paragraphs, styles, headings, lists, notes, hyperlinks
// and pictures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/LmCSSHtml.h"
#include "model/LmClassList.h"
#include "model/LmFormat.h"

namespace lm {

class LmFilesDOC;

// Yes when the top layer is a Word binary document.
bool detectDOC(LmFiles* top);

class LmFormatDOC : public LmFormat {
 public:
  LmFormatDOC();
  ~LmFormatDOC() override;

  int32_t openFormat(LmOpenParams* params, LmFiles* files,
                     const LmStyleSettings* settings) override;
  void dumpFormatDebug(LmDumpFile& file) override;
  LmOneImage* getImage(std::u16string& name) override;
  void newParagraph() override;
  void addLineBreak() override;
  void parseRange(int32_t start, int32_t end) override;
  void addSymbol(char16_t unit, bool flag) override;

  LmCSSHtml* styleSheets() const { return cssSet_.get(); }

  // Text inside one run goes into the model a run at a time where the
  // character path would append it character by character. The tests turn
  // it off to compare the two.
  bool textRuns = true;

  // Twips converters into the top style level (an em is 240 twips).
  void setLeftIndent(int32_t twips, int32_t width);
  void setRightIndent(int32_t twips, int32_t width);
  void setSpaceBefore(int32_t twips);
  void setSpaceAfter(int32_t twips);
  void setFirstLineIndent(int32_t twips);

  // Headings longer than this are cut with an ellipsis.
  static constexpr size_t kMaxHeading = 384;
  // A paragraph this long ends at its next character where a line may break.
  static constexpr size_t kLongParagraph = 0x4000;

 private:
  // Field states of one open field.
  enum FieldState : int32_t { kFieldNone = 0, kFieldInstruction = 1, kFieldLink = 2 };

  bool handleCharacter(char16_t unit, int32_t offset);
  // Whether the unit at the offset, and those after it in its run and
  // section, would each only be appended to a shown paragraph that has begun.
  bool textRunAllowed(int32_t offset) const;
  // Appends the units from window[position] that the character path would
  // append one by one, up to `stop` and the split length; the position
  // after the last one taken.
  int32_t appendTextRun(const uint8_t* window, int32_t length, int32_t stop, int32_t base,
                        int32_t position);
  void changeRun(char16_t unit, int32_t offset);
  bool changeSection(int32_t offset);
  void startParagraph(int32_t offset);
  void applyRunFlags(uint64_t flags, char16_t shown);
  void pushLevel(uint32_t elementHash, const LmClassList* classes);
  void popStyleLevelsTo(int depth);
  void setParaBitsAllLevels(uint64_t bits);
  void setCharStyleAllLevels(uint64_t bits);
  void clearCharStyleAllLevels(uint64_t bits);
  void setLevelFontSize(float percent) { styleStack.top().fontSize = percent; }
  void handleNotes(char16_t unit);
  void handleFieldMark(char16_t unit);
  void appendHeadingText(char16_t unit);
  void finishHeading(int32_t level);
  void resolveDocLinks(bool unicode);
  uint32_t acceptFlags() const;

  LmFilesDOC* doc_ = nullptr;
  uint8_t hidden_ = 0;
  int32_t outlineLevel_ = 0;
  std::u16string headingText_;
  LmClassList classes_;
  std::unique_ptr<LmCSSHtml> cssSet_;
  int32_t noteKind_ = 0;
  int32_t lastFontSize_ = 0;
  // One entry per open field, innermost last, so a nested field's end
  // closes only itself.
  std::vector<int32_t> fields_;
};

}  // namespace lm
