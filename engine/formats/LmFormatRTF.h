// LmFormatRTF: Rich Text Format. A character-level tokenizer of its own for
// groups, control words, control symbols, hex and Unicode escapes; groups
// scope the formatting (one style level a group) and the code pages (each
// level carries the code page of its text and of its font). Pictures,
// hyperlink fields and bookmarks are kept; destinations the model cannot
// show (headers, footers, notes, tables of fonts, colours and styles) are
// skipped.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/LmCSSHtml.h"
#include "model/LmClassList.h"
#include "model/LmFormat.h"

namespace lm {

class LmFiles;

class LmFormatRTF : public LmFormat {
 public:
  LmFormatRTF();
  ~LmFormatRTF() override;

  int32_t openFormat(LmOpenParams* params, LmFiles* files,
                     const LmStyleSettings* settings) override;
  void afterParse() override {}  // RTF notes are skipped: no note links
  void newParagraph() override;
  void parseRange(int32_t start, int32_t end) override;
  void addSymbol(char16_t unit, bool flag) override;

  LmCSSHtml* styleSheets() const { return cssSet_.get(); }

  // Printable ASCII goes into the model a run at a time where the
  // character path would append it character by character. The tests
  // turn it off to compare the two.
  bool plainRuns = true;

  // Font-table charset and Windows language identifier to code page; any
  // value not known gives the document's code page.
  static int32_t codePageFromCharset(int32_t charset, int32_t documentPage);
  static int32_t codePageFromLanguage(int32_t language, int32_t documentPage);

  // Destination modes: the high four bits of the parse state.
  enum Mode : int32_t {
    kModeText = 0,
    kModeStarred = 16,        // after \*: skipped unless a known word follows
    kModeShapePicture = 32,
    kModePictureHeader = 48,
    kModePictureData = 64,
    kModeSkipped = 80,
    kModeFallback = 96,       // the fallback characters after \u
    kModeFontTable = 112,
    kModeFieldText = 128,     // a field instruction or a bookmark name
  };

 private:
  enum State : int32_t {
    kStateText = 0,
    kStateEscape = 1,
    kStateWord = 2,
    kStateParameter = 3,
    kStateHexFirst = 4,
    kStateHexSecond = 5,
  };

  // A character of the source; true when it must be taken again in the
  // state it left.
  bool takeCharacter(char16_t c);
  // Whether the next characters, when printable ASCII, would each be
  // appended to a shown paragraph that has begun, and nothing else.
  bool plainRunAllowed() const;
  // Appends the printable ASCII at the start of bytes that the character
  // path would append one by one; the number of bytes taken.
  int32_t appendPlainRun(const uint8_t* bytes, int32_t available, int32_t position);
  bool takeInWord(char16_t c);
  bool takeInParameter(char16_t c);

  int32_t state() const { return tokenizerState & 0x0F; }
  int32_t mode() const { return tokenizerState & ~0x0F; }
  void setState(int32_t s) { tokenizerState = mode() | s; }
  void setMode(int32_t m) { tokenizerState = m | state(); }

  // Group depth as the source nests it, also past the style stack's limit.
  int32_t depth() const { return styleStack.depth() + overflowGroups_; }
  void openRtfGroup();
  void closeRtfGroup();
  void pushGroupLevel();
  void popGroupLevel();

  void startRtfControl();
  void appendRtfParameter(char16_t c);
  int32_t parameterValue() const;
  bool hasParameter() const { return parameterLength_ > 0; }

  // A character (or none, for a control word or group event) for the mode.
  void rtfDispatch(char16_t c, bool isCharacter);
  void dispatchText(char16_t c, bool isCharacter);
  void dispatchStarred(bool isCharacter, bool closes);
  void dispatchPicture(bool isCharacter, char16_t c, bool closes);
  void dispatchFontTable(char16_t c, bool isCharacter, bool closes);
  void dispatchFieldText(char16_t c, bool isCharacter, bool closes);
  void dispatchFallback(bool isCharacter);
  void finishPicture();
  void applyRtfFormatting();
  void setAlignment(const char16_t* className);
  void setEveryGroupCodePage(int32_t page);
  void startBinaryData();

  void rtfHexEscape();
  char16_t pairDoubleByte(int32_t page, int32_t byte);
  void refreshRtfCodePages();
  int32_t textCodePage() const;
  int32_t fontCodePage() const;
  void startRtfPicture();
  void skipGroup(int32_t newMode);

  std::unique_ptr<LmCSSHtml> cssSet_;
  LmClassList classList_;

  int32_t documentCodePage_ = 1252;
  bool codePagesFollowGroups_ = false;
  // One entry a style level: low 16 bits the text's code page, high 16
  // bits the font's; 0 halves fall back to the document's page.
  std::vector<int32_t> groupCodePages_;
  int32_t overflowGroups_ = 0;
  const char16_t* fontTable_ = nullptr;

  int32_t pictureDepth_ = 0;
  int32_t skipGroupDepth_ = 0;
  int32_t fieldKind_ = 0;  // 1 field instruction, 2 bookmark name
  std::u16string fieldText_;
  std::u16string fontNumberText_;
  int32_t fontCharsetPage_ = -1;
  int32_t fontEntryDepth_ = -1;
  std::map<std::u16string, int32_t> fontCodePages_;

  int32_t fallbackCount_ = 1;   // characters to drop after \u (\uc)
  int32_t fallbackLeft_ = 0;
  uint32_t wordHash_ = 0;
  int32_t tokenStart_ = 0;
  int32_t pendingLead_ = 0;
  bool leadWaiting_ = false;
  int32_t binarySkip_ = 0;      // raw bytes of \bin data still to pass over
  bool binaryIsPicture_ = false;

  static constexpr int32_t kParameterCapacity = 1024;
  char16_t parameter_[kParameterCapacity + 1] = {};
  int32_t parameterLength_ = 0;
};

// True when the first 16 characters of the stream hold "\rtf".
bool detectRTF(LmFiles* top);

}  // namespace lm
