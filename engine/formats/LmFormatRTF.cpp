/*
 * Reads RTF character by character and turns it into paragraphs, styles, links and picture
 * records. parseRange() decodes the bytes and feeds takeCharacter(), a state machine that gathers
 * control words, parameters and hex escapes; rtfDispatch() passes each finished character or word
 * to the handler of the current mode. Groups push and pop a style level together with an entry of
 * groupCodePages_, so formatting and code pages end with their brace. Special groups note their
 * depth in skipGroupDepth_ and give the mode back once the depth falls below it. Plain text takes
 * a shortcut through appendPlainRun().
 */
#include "formats/LmFormatRTF.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "containers/LmFiles.h"
#include "core/base/LmCharTable.h"
#include "core/base/LmStrings.h"
#include "formats/LmAXML.h"
#include "formats/LmDoubleByteCodePages.h"
#include "formats/LmImageRecord.h"
#include "formats/LmXMLTag.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

// Control words are known by a hash of their lower-case letters.
constexpr uint32_t rtfHash(std::string_view word) {
  // The tokenizer builds the same sum letter by letter in wordHash_, so the two have to change
  // together: "ul" gives 117 * 31 + 108 = 3735.
  uint32_t h = 0;
  for (char c : word) h = h * 31u + static_cast<uint8_t>(c);
  return h;
}

// These are the characters' own codes. A one-letter word hashes to 97 to 122 and a two-letter word
// to at least 3104, so short words cannot meet them.
constexpr uint32_t kHashStar = 42;
constexpr uint32_t kHashGroupOpen = 123;
constexpr uint32_t kHashGroupClose = 125;

// Reading windows, as the other parsers read: 32 KiB plus room for the rest
// of a character that straddles the window's end.
constexpr int32_t kWindow = 0x8000;
constexpr int32_t kWindowTail = 4;
// A paragraph this long ends at its next blank.
constexpr size_t kLongParagraph = 0x4000;
// Bounds against hostile files.
constexpr size_t kFieldTextCapacity = 1024;
constexpr size_t kFontMapCapacity = 4096;
constexpr int32_t kMaxFallback = 255;

bool isRtfLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// On these pages one character may take two hex escapes, which pairDoubleByte() joins.
bool isDoubleBytePage(int32_t page) {
  return page == 932 || page == 936 || page == 949 || page == 950;
}
int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// RTF has no elements; paragraph resets, alignment and pictures borrow the style sheet's rules for
// these two.
const uint32_t kBodyHash = hashTagName(u"body");
const uint32_t kImageHash = hashTagName(u"image");

}  // namespace

bool detectRTF(LmFiles* top) {
  // The word is looked for anywhere in the head, so a few characters in front of it do no harm.
  return readLowerHead(top, kCodePage1251, 17).find(u"\\rtf") != std::u16string::npos;
}

LmFormatRTF::LmFormatRTF() : cssSet_(std::make_unique<LmCSSHtml>()) {}

LmFormatRTF::~LmFormatRTF() = default;

int32_t LmFormatRTF::openFormat(LmOpenParams* params, LmFiles* files,
                                const LmStyleSettings* settings) {
  LmFormat::openFormat(params, files, settings);
  store.openSinglePartition();
  formatName = u"RTF";
  sourceView = 1;
  fontCodePages_.clear();
  if (params && (params->flags & 0x80000000u) && files) files->loadWhole();

  int32_t page = params ? supportedCodePage(params->defaultCodePage) : kCodePage1251;
  // RTF writes its escaped bytes in an 8-bit or double-byte page, so a Unicode or unsupported
  // default gives way to 1252.
  if (page == kCodePageUtf16Le || page == kCodePageUtf16Be || page == kCodePageUtf8 || page == -1)
    page = kCodePage1252;
  documentCodePage_ = page;
  setCodePageNoTable(page);
  codePageUnknown = 0;
  // Has to be set before the refresh below, which otherwise returns without loading the font's
  // table.
  codePagesFollowGroups_ = true;
  // One entry for each level, level 0 included; pushGroupLevel() and popGroupLevel() keep the size
  // at depth + 1.
  groupCodePages_.assign(static_cast<size_t>(styleStack.depth()) + 1, page);
  refreshRtfCodePages();

  cssSet_->initCSS(this, kCodePageUtf8, 0, settings ? settings->acceptFlags : kAcceptAll);
  if (params && (params->flags & 0x800000u)) cssSet_->ignoreBookLayout = 1;

  tokenizerState = 0;
  if (!files) return 0;
  parseRange(0, files->getSize());
  newParagraph();
  return 0;
}

void LmFormatRTF::newParagraph() {
  // An empty paragraph is an empty line above the next one.
  if (currentText.empty()) setParaBits(kParaLineBreak);
  LmFormat::newParagraph();
}

// At the start of a paragraph a blank is dropped or, under a preformatted style, becomes U+00A0.
// Three preformatted blanks after a letter come out as blank, U+00A0, blank, because the third no
// longer sees a blank before it.
void LmFormatRTF::addSymbol(char16_t unit, bool flag) {
  if (skipDepth > 0) return;
  const bool preformatted = (styleStack.charStyle() & kCharPreformatted) != 0;
  if (currentText.empty()) {
    if (isInBandCode(unit)) return;  // the paragraph start records the style
    if (unit == u' ') {
      if (!preformatted) return;
      unit = 0xA0;
    }
  } else if (unit == u' ' && preformatted && currentText.back() == u' ') {
    unit = 0xA0;
  }
  appendSymbol(unit, flag);
  // The split waits for a blank, so no word is cut, and it leaves generated symbols alone.
  if (currentText.size() > kLongParagraph && unit == u' ' && !generatedSymbol) newParagraph();
}

// ---- the tokenizer ------------------------------------------------------------------

void LmFormatRTF::parseRange(int32_t start, int32_t end) {
  if (!files_ || start < 0) return;
  end = std::min(end, files_->getSize());
  // A lead byte left waiting by an earlier parse must not pair with a byte of this one.
  leadWaiting_ = false;
  std::vector<uint8_t> window(kWindow + kWindowTail);
  int32_t base = start, length = 0;
  for (int32_t position = start; position < end;) {
    // Refills from the current position when fewer than kWindowTail bytes are left, unless the
    // window already reaches the end. With length at 0 the first pass fills it too.
    if (position + kWindowTail > base + length && base + length < end) {
      base = position;
      length = files_->getBuffer(position, window.data(), std::min(kWindow + kWindowTail, end - position));
      if (length <= 0) break;
    }
    if (position >= base + length) break;
    if (plainRunAllowed()) {
      const int32_t available = std::min(base + length, end) - position;
      const int32_t taken = appendPlainRun(window.data() + (position - base), available, position);
      if (taken > 0) {
        position += taken;
        continue;
      }
    }
    sourceOffset = position;
    int32_t index = position - base;
    const char16_t c = decodeChar(textCodePage(), window.data(), length, index);
    // Moves on by at least one byte, so a decoder that takes nothing cannot hold the loop still.
    int32_t next = std::max(base + index, position + 1);

    // True means that the character ended a control word without belonging to it and has to be
    // taken again as text: in \b{ the brace ends the word and then opens a group.
    bool again = takeCharacter(c);
    // After \bin the second look is left out, since the character is already the first byte of the
    // raw data.
    if (again && binarySkip_ == 0) again = takeCharacter(c);  // state 0 never asks again
    if (binarySkip_ > 0) {
      // \bin data: raw bytes, counted in bytes whatever the text's code page.
      const int32_t dataStart = again ? position : next;
      // Added in 64 bits, as the count may be as large as 2147483647, and cut at the end of the
      // range. With \bin5 and its closing blank at offset 100, the data starts at 101 and parsing
      // resumes at 106.
      const int64_t stop = std::min<int64_t>(end, int64_t{dataStart} + binarySkip_);
      if (binaryIsPicture_) {
        // finishPicture() takes these bounds. The data mode keeps later characters from starting a
        // hex range over them.
        binaryStart = dataStart;
        binaryEnd = static_cast<int32_t>(stop);
        binaryEncoding = 16;
        setMode(kModePictureData);
      }
      binarySkip_ = 0;
      next = static_cast<int32_t>(stop);
    }
    position = next;
  }
  sourceOffset = end;
}

// The shortcut is open where takeCharacter() and addSymbol() would do no more than append. An
// empty paragraph is left out because its first blank is dropped, and UTF-16 because its units
// take two bytes.
bool LmFormatRTF::plainRunAllowed() const {
  return plainRuns && mode() == kModeText && state() == kStateText && binarySkip_ == 0 &&
         skipDepth == 0 && !collectText && !generatedSymbol && !currentText.empty() &&
         !isUtf16Page(textCodePage());
}

int32_t LmFormatRTF::appendPlainRun(const uint8_t* bytes, int32_t available, int32_t position) {
  if (available <= 0 || !roomForRun(available)) return 0;
  // Under a preformatted style a blank may become a no-break space, and
  // past the split length a blank ends the paragraph: there it goes the
  // character way. Bytes from 0x80 may begin a character of several.
  const bool blanksTaken = (styleStack.charStyle() & kCharPreformatted) == 0;
  const size_t before = currentText.size();
  int32_t taken = 0;
  bool visible = false;
  for (; taken < available; ++taken) {
    const uint8_t b = bytes[taken];
    if (b == ' ') {
      // With 0x4000 units already there, the blank is left to addSymbol(), which brings the size
      // to 0x4001, over the limit, and ends the paragraph.
      if (!blanksTaken || before + static_cast<size_t>(taken) >= kLongParagraph) break;
      continue;
    }
    if (b < 0x21 || b > 0x7E || b == '{' || b == '}' || b == '\\') break;
    visible = true;
  }
  if (taken == 0) return 0;
  currentText.resize(before + static_cast<size_t>(taken));
  char16_t* out = currentText.data() + before;
  // Bytes 0x20 to 0x7E have the same values as UTF-16 units, so widening them is enough.
  for (int32_t i = 0; i < taken; ++i) out[i] = bytes[i];
  store.runningPosition += taken;
  // Both offsets name the last byte taken, not the one after it: 10 bytes from position 200 give
  // 209.
  sourceOffset = paraStart.sourceEnd = position + taken - 1;
  if (visible) paraStart.hasVisible = 1;
  return taken;
}

// Takes one character in the current state and returns whether the caller has to offer it again.
// Branches that call rtfDispatch() need not reset the state, as it does so itself.
bool LmFormatRTF::takeCharacter(char16_t c) {
  switch (state()) {
    case kStateText:
      // finishPicture() uses this offset, then that of the closing brace, as the end of hex data.
      if (c == u'{' || c == u'}' || c == u'\\') tokenStart_ = sourceOffset;
      if (c == u'{') {
        openRtfGroup();
      } else if (c == u'}') {
        closeRtfGroup();
      } else if (c == u'\\') {
        setState(kStateEscape);
      } else if (c > 0x1F && !isInBandCode(c)) {
        // Raw line breaks in the file lie below 0x20 and are no text. In-band codes are held back
        // so that a book's own characters are not taken for marks.
        rtfDispatch(c, true);
      }
      return false;
    case kStateEscape:
      if (isRtfLetter(c)) {
        startRtfControl();
        wordHash_ = toLowerChar(c);
        setState(kStateWord);
      } else if (c == u'\n' || c == u'\r') {
        // A backslash before a line break means \par; dispatchText() turns the '\n' into a new
        // paragraph.
        rtfDispatch(u'\n', true);
      } else if (c == u'\t') {
        rtfDispatch(u' ', true);
      } else if (c <= 0x20) {
        setState(kStateText);
      } else if (c == u'\\' || c == u'{' || c == u'}') {
        rtfDispatch(c, true);
      } else if (c == u'_') {
        rtfDispatch(u'-', true);
      } else if (c == u'~') {
        rtfDispatch(0xA0, true);
      } else if (c == u'*') {
        wordHash_ = kHashStar;
        rtfDispatch(0, false);
      } else if (c == u'\'') {
        startRtfControl();
        setState(kStateHexFirst);
      } else {
        setState(kStateText);  // '-' (an optional hyphen) and unknown symbols
      }
      return false;
    case kStateWord:
      return takeInWord(c);
    case kStateParameter:
      return takeInParameter(c);
    case kStateHexFirst:
      appendRtfParameter(c);
      setState(kStateHexSecond);
      return false;
    case kStateHexSecond:
      appendRtfParameter(c);
      // Set here because rtfHexEscape() may return without dispatching, as it does for a lead
      // byte.
      setState(kStateText);
      rtfHexEscape();
      return false;
    default:
      setState(kStateText);
      return false;
  }
}

bool LmFormatRTF::takeInWord(char16_t c) {
  if (isRtfLetter(c)) {
    wordHash_ = wordHash_ * 31u + toLowerChar(c);
    return false;
  }
  if (c == u'-' || isDigit(c)) {
    setState(kStateParameter);
    // The sign or first digit already belongs to the parameter: \b0 is the word b with "0".
    appendRtfParameter(c);
    return false;
  }
  rtfDispatch(0, false);
  // A blank ends the word and is part of it; anything else (a ';' too) is
  // text or markup of its own.
  return c > 0x20;
}

bool LmFormatRTF::takeInParameter(char16_t c) {
  if (isDigit(c)) {
    appendRtfParameter(c);
    return false;
  }
  rtfDispatch(0, false);
  return c > 0x20;
}

void LmFormatRTF::startRtfControl() {
  // Clears what the previous control left; otherwise \b after \fs24 would be read with the
  // parameter 24.
  parameterLength_ = 0;
  parameter_[0] = 0;
}

void LmFormatRTF::appendRtfParameter(char16_t c) {
  // Further digits are dropped. The closing zero may land at index kParameterCapacity, so the
  // array needs one unit more than that.
  if (parameterLength_ >= kParameterCapacity) return;
  parameter_[parameterLength_++] = c;
  parameter_[parameterLength_] = 0;
}

// Reads digits after an optional '-'. No digits or a lone sign give 0, and larger numbers stop at
// 2147483647 before the sign is applied.
int32_t LmFormatRTF::parameterValue() const {
  int64_t value = 0;
  int32_t i = 0;
  const bool negative = parameterLength_ > 0 && parameter_[0] == u'-';
  if (negative) ++i;
  for (; i < parameterLength_ && isDigit(parameter_[i]); ++i) {
    value = value * 10 + (parameter_[i] - u'0');
    if (value > std::numeric_limits<int32_t>::max()) {
      value = std::numeric_limits<int32_t>::max();
      break;
    }
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// ---- groups -------------------------------------------------------------------------

void LmFormatRTF::pushGroupLevel() {
  // When the style stack takes no more levels, the group is just counted. popGroupLevel() uses up
  // these counts first, so the outer braces still meet their own levels.
  if (!styleStack.pushLevel()) {
    ++overflowGroups_;
    return;
  }
  styleStack.top().elementHash = 0;
  const size_t top = static_cast<size_t>(styleStack.depth());
  groupCodePages_.resize(top + 1);
  // A group starts with the pages of the one around it; what it changes is dropped when
  // popGroupLevel() shrinks the list.
  groupCodePages_[top] = groupCodePages_[top - 1];
}

void LmFormatRTF::popGroupLevel() {
  if (overflowGroups_ > 0) {
    --overflowGroups_;
    return;
  }
  if (styleStack.depth() == 0) return;  // a '}' no group opened
  styleStack.popToDepth(styleStack.depth() - 1);
  groupCodePages_.resize(static_cast<size_t>(styleStack.depth()) + 1);
}

void LmFormatRTF::openRtfGroup() {
  // The level goes up before the dispatch, so a handler sees the depth of the new group.
  pushGroupLevel();
  wordHash_ = kHashGroupOpen;
  rtfDispatch(0, false);
}

void LmFormatRTF::closeRtfGroup() {
  // The restored level's codes go into the text where they change what is
  // in force.
  const char16_t style = charStyleCode(), size = fontSizeCode();
  // Popped before the dispatch below, so handlers find the outer depth, which is why they test for
  // a depth less than the one they noted.
  popGroupLevel();
  if (!currentText.empty()) {
    if (charStyleCode() != style) insertSymbol(charStyleCode(), false);
    if (fontSizeCode() != size) insertSymbol(fontSizeCode(), false);
  }
  refreshRtfCodePages();
  wordHash_ = kHashGroupClose;
  rtfDispatch(0, false);
}

// If the depth noted is 2, the end of a nested group returns to 2 and changes nothing, while the
// group's own end returns to 1 and closes it.
void LmFormatRTF::skipGroup(int32_t newMode) {
  skipGroupDepth_ = depth();
  setMode(newMode);
}

// ---- dispatch -----------------------------------------------------------------------

void LmFormatRTF::rtfDispatch(char16_t c, bool isCharacter) {
  // While skipGroupDepth_ is 0 no depth lies below it, so this stays false outside special groups.
  const bool closes = !isCharacter && wordHash_ == kHashGroupClose && depth() < skipGroupDepth_;
  // Handled ahead of the modes, because raw bytes may hold braces and backslashes that would upset
  // the group count in whatever mode they were read.
  if (!isCharacter && wordHash_ == rtfHash("bin")) {
    // Raw data follows: it is passed over (kept as a picture inside one).
    const int32_t count = parameterValue();
    if (count > 0 && mode() != kModeSkipped) {
      binarySkip_ = count;
      binaryIsPicture_ = mode() == kModePictureHeader || mode() == kModePictureData;
    } else if (count > 0) {
      binarySkip_ = count;
      binaryIsPicture_ = false;
    }
  } else {
    switch (mode()) {
      case kModeText: dispatchText(c, isCharacter); break;
      case kModeStarred: dispatchStarred(isCharacter, closes); break;
      case kModeShapePicture:
        if (closes) {
          skipGroupDepth_ = 0;
          setMode(kModeText);
        } else if (!isCharacter && wordHash_ == rtfHash("pict")) {
          // skipGroupDepth_ stays set here; by it finishPicture() knows that the picture lies
          // within a special group.
          pictureDepth_ = depth();
          applyRtfFormatting();
          setMode(kModePictureHeader);
        }
        break;
      case kModePictureHeader:
      case kModePictureData: dispatchPicture(isCharacter, c, closes); break;
      case kModeSkipped:
        if (closes) {
          skipGroupDepth_ = 0;
          setMode(kModeText);
        }
        break;
      case kModeFallback: dispatchFallback(isCharacter); break;
      case kModeFontTable: dispatchFontTable(c, isCharacter, closes); break;
      case kModeFieldText: dispatchFieldText(c, isCharacter, closes); break;
      default: setMode(kModeText); break;
    }
  }
  wordHash_ = 0;
  setState(kStateText);
}

void LmFormatRTF::dispatchText(char16_t c, bool isCharacter) {
  if (isCharacter) {
    // The '\n' comes from an escaped line break or from \'0a, as takeCharacter() passes no raw one
    // on.
    if (c == u'\n' || c == u'\r') newParagraph();
    else addSymbol(c, true);
    return;
  }
  switch (wordHash_) {
    // The word after the star names the destination, and dispatchStarred() waits for it.
    case kHashStar: skipGroup(kModeStarred); break;
    case rtfHash("pict"):
      pictureDepth_ = depth();
      applyRtfFormatting();
      setMode(kModePictureHeader);
      break;
    case rtfHash("fonttbl"): skipGroup(kModeFontTable); break;
    case rtfHash("info"): case rtfHash("stylesheet"): case rtfHash("footnote"):
    case rtfHash("nonshppict"): case rtfHash("shprslt"): case rtfHash("colortbl"):
    case rtfHash("pntext"): case rtfHash("header"): case rtfHash("footer"):
    case rtfHash("listtable"): case rtfHash("headerl"): case rtfHash("headerr"):
    case rtfHash("headerf"): case rtfHash("footerl"): case rtfHash("footerr"):
    case rtfHash("footerf"):
      // Style lists, notes, page headers and the like are no body text; the mode lasts until the
      // group in which the word stands has closed.
      skipGroup(kModeSkipped);
      break;
    case rtfHash("tab"): addSymbol(u' ', true); break;
    case rtfHash("u"):
      // Writers give values above 32767 as negative numbers, and the cast wraps them round: -3913
      // becomes 0xF0B7.
      addSymbol(static_cast<char16_t>(parameterValue()), true);
      fallbackLeft_ = fallbackCount_;
      if (fallbackLeft_ > 0) setMode(kModeFallback);
      break;
    case rtfHash("uc"): fallbackCount_ = std::clamp(parameterValue(), 0, kMaxFallback); break;
    case rtfHash("ldblquote"): addSymbol(0x201C, true); break;
    case rtfHash("rdblquote"): addSymbol(0x201D, true); break;
    case rtfHash("lquote"): addSymbol(0x2018, true); break;
    case rtfHash("rquote"): addSymbol(0x2019, true); break;
    case rtfHash("emdash"): addSymbol(0x2014, true); break;
    case rtfHash("endash"): addSymbol(0x2013, true); break;
    case rtfHash("f"): {
      // Looked up by the digits as written, the way dispatchFontTable() stored them. A font not
      // listed there leaves the page as it is.
      const auto it = fontCodePages_.find(std::u16string(parameter_, parameterLength_));
      if (it == fontCodePages_.end() || it->second == fontCodePage()) break;
      int32_t& pages = groupCodePages_.back();
      // The low 16 bits hold the page of raw text and the high 16 bits that of the font: text in
      // 1252 with a font in 1251 is 1251 * 65536 + 1252.
      pages = (pages & 0xFFFF) | (it->second << 16);
      refreshRtfCodePages();
      break;
    }
    case rtfHash("fldinst"):
      // Written without \* by older writers: the instruction is still no text.
      fieldKind_ = 1;
      fieldText_.clear();
      skipGroup(kModeFieldText);
      break;
    case rtfHash("bkmkstart"):
      fieldKind_ = 2;
      fieldText_.clear();
      skipGroup(kModeFieldText);
      break;
    default: applyRtfFormatting(); break;
  }
}

void LmFormatRTF::dispatchStarred(bool isCharacter, bool closes) {
  if (closes) {
    skipGroupDepth_ = 0;
    setMode(kModeText);
    return;
  }
  if (isCharacter) return;
  // The depth was noted at the star, so these cases change the mode alone.
  switch (wordHash_) {
    case rtfHash("fldinst"):
      fieldKind_ = 1;
      fieldText_.clear();
      setMode(kModeFieldText);
      break;
    case rtfHash("bkmkstart"):
      fieldKind_ = 2;
      fieldText_.clear();
      setMode(kModeFieldText);
      break;
    case rtfHash("listtable"): setMode(kModeSkipped); break;
    case rtfHash("shpinst"):
    case rtfHash("shppict"): setMode(kModeShapePicture); break;
    default: break;  // any other starred destination is skipped whole
  }
}

void LmFormatRTF::dispatchPicture(bool isCharacter, char16_t c, bool closes) {
  if (isCharacter) {
    // Hex data begins at the first visible character in the picture's own group; characters of a
    // nested group inside the header are not data.
    if (mode() == kModePictureHeader && c > 0x20 && depth() == pictureDepth_) {
      setMode(kModePictureData);
      binaryStart = sourceOffset;
      binaryEnd = -1;
      binaryEncoding = 4;
    }
    return;
  }
  if (wordHash_ == kHashGroupClose && depth() < pictureDepth_) {
    finishPicture();
  } else if (closes) {
    skipGroupDepth_ = 0;
    setMode(kModeText);
  }
}

void LmFormatRTF::finishPicture() {
  if (mode() == kModePictureData && binaryStart >= 0 && !binaryId.empty()) {
    // Raw data ends where parseRange() put its end, hex data at the closing brace: digits from
    // offset 500 and a '}' at 900 give the range 500 to 900. An empty range makes no record.
    const int32_t end = binaryEncoding == 16 && binaryEnd >= 0 ? binaryEnd : tokenStart_;
    if (end > binaryStart)
      images.push_back(makeImageRecord(binaryId, binaryStart, end, binaryEncoding));
  }
  binaryStart = binaryEnd = -1;
  binaryId.clear();
  pictureDepth_ = 0;
  // Inside a shape the picture's siblings (the shape's properties) are no
  // text: the rest of the special group is skipped.
  setMode(skipGroupDepth_ == 0 ? kModeText : kModeSkipped);
}

void LmFormatRTF::dispatchFallback(bool isCharacter) {
  if (!isCharacter && (wordHash_ == kHashGroupOpen || wordHash_ == kHashGroupClose)) {
    fallbackLeft_ = 0;  // fallback text never spans a group boundary
    setMode(kModeText);
    return;
  }
  if (--fallbackLeft_ <= 0) setMode(kModeText);
}

void LmFormatRTF::dispatchFontTable(char16_t c, bool isCharacter, bool closes) {
  // Keeps an entry when both its number and a page are known. A full map still takes a new page
  // for a number it holds. Resetting the depth to -1 keeps the entry's closing brace from storing
  // a second time after a ';'.
  auto storeEntry = [this] {
    if (!fontNumberText_.empty() && fontCharsetPage_ != -1 &&
        (fontCodePages_.size() < kFontMapCapacity || fontCodePages_.count(fontNumberText_)))
      fontCodePages_[fontNumberText_] = fontCharsetPage_;
    fontNumberText_.clear();
    fontCharsetPage_ = -1;
    fontEntryDepth_ = -1;
  };
  if (isCharacter) {
    if (c == u';') storeEntry();  // entries written without groups of their own
    return;
  }
  switch (wordHash_) {
    case rtfHash("f"):
      // The first of the two words notes the depth, so that the end of the entry's own group can
      // store it even without a ';'.
      if (fontEntryDepth_ == -1) fontEntryDepth_ = depth();
      fontNumberText_.assign(parameter_, static_cast<size_t>(parameterLength_));
      break;
    case rtfHash("fcharset"):
      if (fontEntryDepth_ == -1) fontEntryDepth_ = depth();
      fontCharsetPage_ = codePageFromCharset(parameterValue(), documentCodePage_);
      break;
    case kHashGroupClose:
      if (closes) {
        storeEntry();
        skipGroupDepth_ = 0;
        setMode(kModeText);
      } else if (depth() < fontEntryDepth_) {
        storeEntry();
      }
      break;
    default: break;
  }
}

void LmFormatRTF::dispatchFieldText(char16_t c, bool isCharacter, bool closes) {
  if (isCharacter) {
    // Past the capacity characters are dropped, but the group is still followed to its end.
    if (fieldText_.size() < kFieldTextCapacity) fieldText_.push_back(c);
    return;
  }
  if (!closes) return;  // control words inside the instruction are formatting
  if (fieldKind_ == 1) {
    const std::u16string target = parseFieldCode(fieldText_);
    if (!target.empty()) {
      // The link runs over the field's result, to the end of the field group.
      insertSymbol(kMarkLinkOpen, false);
      insertString(target, false);
      insertSymbol(kMarkLinkClose, false);
      // closeRtfGroup() has already popped the instruction's level, so the style lands on the
      // field group around it and goes when that group closes.
      setCharStyle(static_cast<int32_t>(kCharLink));
    }
  } else if (fieldKind_ == 2 && !fieldText_.empty()) {
    // The bookmark takes the position reached in the text, so it leads to what follows it.
    addLinkAt(fieldText_, store.runningPosition, 0);
  }
  fieldText_.clear();
  skipGroupDepth_ = 0;
  setMode(kModeText);
}

// ---- formatting ---------------------------------------------------------------------

void LmFormatRTF::applyRtfFormatting() {
  // No parameter or "1" sets the style and "0" clears it; another value leaves it as it was.
  auto toggle = [this](uint64_t bits) {
    const std::u16string_view value(parameter_, static_cast<size_t>(parameterLength_));
    if (value.empty() || value == u"1") setCharStyle(static_cast<int32_t>(bits));
    else if (value == u"0") clearCharStyle(static_cast<int32_t>(bits));
  };
  switch (wordHash_) {
    case rtfHash("b"): toggle(kCharBold); break;
    case rtfHash("i"): toggle(kCharItalic); break;
    case rtfHash("ul"): toggle(kCharUnderline); break;
    case rtfHash("ulnone"): clearCharStyle(static_cast<int32_t>(kCharUnderline)); break;
    case rtfHash("strike"): toggle(kCharLineThrough); break;
    case rtfHash("sub"): setCharStyle(static_cast<int32_t>(kCharSubscript)); break;
    case rtfHash("super"): setCharStyle(static_cast<int32_t>(kCharSuperscript)); break;
    case rtfHash("nosupersub"):
      clearCharStyle(static_cast<int32_t>(kCharSubscript | kCharSuperscript));
      break;
    case rtfHash("plain"): clearCharStyle(static_cast<int32_t>(kCharCodeBits)); break;
    case rtfHash("pard"):
      // Resets the paragraph's properties (alignment too); it ends a
      // paragraph only when one holds text (writers put it after every \par).
      if (!currentText.empty()) newParagraph();
      cssSet_->applyElementStyles(kBodyHash, nullptr, styleStack);
      clearCharStyle(static_cast<int32_t>(kCharCodeBits));
      break;
    case rtfHash("par"): case rtfHash("line"): case rtfHash("cell"): newParagraph(); break;
    case rtfHash("sect"):
      newParagraph();
      setParaBits(kParaPageBreakBefore);
      break;
    case rtfHash("ql"): setAlignment(u"reader-left"); break;
    case rtfHash("qr"): setAlignment(u"reader-right"); break;
    case rtfHash("qc"): setAlignment(u"reader-center"); break;
    case rtfHash("qj"): cssSet_->applyElementStyles(kBodyHash, nullptr, styleStack); break;
    case rtfHash("pc"):
    case rtfHash("pca"): {
      const int32_t page = wordHash_ == rtfHash("pc") ? kCodePage437 : kCodePage850;
      documentCodePage_ = page;
      setCodePageNoTable(page);
      // This clears the font halves too, so fontCodePage() falls back to the new document page
      // until a \f names a listed font.
      std::fill(groupCodePages_.begin(), groupCodePages_.end(), page);
      refreshRtfCodePages();
      break;
    }
    case rtfHash("ansicpg"): {
      const int32_t page = supportedCodePage(parameterValue());
      if (page == -1 || page == kCodePageUtf16Le || page == kCodePageUtf16Be || page == kCodePageUtf8)
        break;
      documentCodePage_ = page;
      setCodePageNoTable(page);
      // Outer levels change as well, or a closing brace would bring the old page back. The font
      // halves stay.
      setEveryGroupCodePage(page);
      refreshRtfCodePages();
      break;
    }
    case rtfHash("lang"):
    case rtfHash("deflang"): {
      int32_t& pages = groupCodePages_.back();
      // Replaces the text half alone, so hex escapes keep the page of the font.
      pages = (pages & ~0xFFFF) | codePageFromLanguage(parameterValue(), documentCodePage_);
      refreshRtfCodePages();
      break;
    }
    case rtfHash("pict"):
      cssSet_->applyElementStyles(kImageHash, nullptr, styleStack);
      startRtfPicture();
      break;
    default: break;
  }
}

void LmFormatRTF::setAlignment(const char16_t* className) {
  // Replaces an earlier alignment class, so two of them do not apply together.
  classList_.setSingle(hashClassName(className));
  cssSet_->applyElementStyles(kBodyHash, &classList_, styleStack);
}

void LmFormatRTF::setEveryGroupCodePage(int32_t page) {
  for (int32_t& pages : groupCodePages_) pages = (pages & ~0xFFFF) | page;
}

void LmFormatRTF::startRtfPicture() {
  // The source offset differs for each picture of the file: 1234 gives ://$$$1234.image. The same
  // name goes into the text here and into the record in finishPicture(), which joins the two.
  const std::u16string name = u"://$$$" + int64ToWide(sourceOffset) + u".image";
  binaryId = name;
  insertSymbol(kMarkImageOpen, false);
  insertString(name, false);
  insertSymbol(kMarkImageClose, false);
  binaryStart = binaryEnd = -1;
}

// ---- code pages and hex escapes ----------------------------------------------------

int32_t LmFormatRTF::textCodePage() const {
  const int32_t page = groupCodePages_.empty() ? 0 : groupCodePages_.back() & 0xFFFF;
  return page ? page : documentCodePage_;
}

// The page for hex escapes, which a \f sets.
int32_t LmFormatRTF::fontCodePage() const {
  const int32_t page = groupCodePages_.empty() ? 0 : (groupCodePages_.back() >> 16) & 0xFFFF;
  return page ? page : documentCodePage_;
}

// Has to follow a change to the group or document pages, because fontTable_ keeps the table
// between escapes. A lead byte waiting under the old page is dropped.
void LmFormatRTF::refreshRtfCodePages() {
  if (!codePagesFollowGroups_) return;
  fontTable_ = codePageTable(fontCodePage());
  leadWaiting_ = false;
}

void LmFormatRTF::rtfHexEscape() {
  const int high = parameterLength_ == 2 ? hexDigit(parameter_[0]) : -1;
  const int low = parameterLength_ == 2 ? hexDigit(parameter_[1]) : -1;
  if (high < 0 || low < 0) {
    leadWaiting_ = false;
    return;
  }
  // For \'e9 this is 14 * 16 + 9 = 233, which reads entry 105 of the font's table, since that
  // table starts at 0x80.
  const int32_t byte = high * 16 + low;
  if (mode() == kModeFallback) {
    // A fallback byte, whatever the font: one escape is one fallback unit.
    leadWaiting_ = false;
    // Called directly, because a lead byte or an unmapped byte would yield no character to
    // dispatch and the count would fall behind.
    dispatchFallback(true);
    return;
  }
  const int32_t page = fontCodePage();
  char16_t c = 0;
  if (isDoubleBytePage(page)) c = pairDoubleByte(page, byte);
  else if (byte < 0x80) c = static_cast<char16_t>(byte);
  else if (fontTable_) c = fontTable_[byte - 0x80];
  // A 0 stands for no character: a lead byte that still waits, or bytes without a mapping. The
  // rest goes through the dispatch, so the current mode decides its use.
  if (c >= 0x20 || c == u'\n' || c == u'\t') rtfDispatch(c, true);
}

// Returns 0 until a pair is complete: on page 932, 82 is kept and A0 then gives U+3042. A trail
// byte out of the page's range is dropped together with its lead.
char16_t LmFormatRTF::pairDoubleByte(int32_t page, int32_t byte) {
  if (leadWaiting_) {
    leadWaiting_ = false;
    const unsigned lead = static_cast<unsigned>(pendingLead_), trail = static_cast<unsigned>(byte);
    switch (page) {
      case 932: return byte >= 0x40 && byte <= 0xFC ? cp932ToUnicode(lead, trail) : 0;
      case 936: return byte >= 0x40 && byte != 0xFF ? cp936ToUnicode(lead, trail) : 0;
      case 949: return byte >= 0x41 && byte != 0xFF ? cp949ToUnicode(lead, trail) : 0;
      default: return byte >= 0x40 && byte != 0xFF ? cp950ToUnicode(lead, trail) : 0;
    }
  }
  if (page == 932) {
    if (byte == 0x80 || byte >= 0xFD) return 0;
    // Half-width katakana are single bytes on this page: A1 becomes U+FF61.
    if (byte >= 0xA1 && byte <= 0xDF) return static_cast<char16_t>(byte + 0xFEC0);
  } else if (page == 936) {
    if (byte == 0x80) return 0x20AC;
    if (byte == 0xFF) return 0;
  } else if (byte == 0x80 || byte == 0xFF) {
    return 0;
  }
  if (byte < 0x80) return static_cast<char16_t>(byte);  // ASCII is never a lead byte
  pendingLead_ = byte;
  leadWaiting_ = true;
  return 0;
}

}  // namespace lm
