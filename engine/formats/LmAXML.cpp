// The markup tokenizer: chunked reading, the state machine, character
// references and addSymbol.
#include "formats/LmAXML.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "containers/LmFiles.h"
#include "containers/LmFilesZIPRecord.h"
#include "core/base/LmCharTable.h"
#include "core/base/LmStrings.h"
#include "formats/LmByteBlocks.h"
#include "formats/LmEntityTable.h"
#include "model/LmCSSHtml.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

constexpr int32_t kChunk = 0x8000;
// Bytes read beyond a chunk, so that a character starting in its last byte
// (up to four bytes of UTF-8) is decoded whole.
constexpr int32_t kLookahead = 4;

constexpr bool isWhite(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}
constexpr bool isAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The attributes every markup parser keeps.
constexpr uint32_t kKeptAttributes[] = {
    hashAttributeName(u"id"),      hashAttributeName(u"src"),     hashAttributeName(u"href"),
    hashAttributeName(u"name"),    hashAttributeName(u"size"),    hashAttributeName(u"type"),
    hashAttributeName(u"align"),   hashAttributeName(u"class"),   hashAttributeName(u"idref"),
    hashAttributeName(u"style"),   hashAttributeName(u"width"),   hashAttributeName(u"charset"),
    hashAttributeName(u"colspan"), hashAttributeName(u"content"), hashAttributeName(u"rowspan"),
    hashAttributeName(u"encoding"), hashAttributeName(u"start"),   hashAttributeName(u"value"),
};

// Windows-1252 for 0x80..0x9F; 0 where the page leaves a byte undefined.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

std::u16string readLowerHead(LmFiles* layer, int32_t codePage, int32_t count) {
  std::u16string text;
  if (!layer || count <= 1) return text;
  const int32_t wanted = std::min(4 * count, layer->getSize());
  if (wanted <= 0) return text;
  std::vector<uint8_t> bytes(static_cast<size_t>(wanted));
  const int32_t got = layer->getBuffer(0, bytes.data(), wanted);
  int32_t position = 0;
  while (position < got && static_cast<int32_t>(text.size()) < count - 1)
    text.push_back(toLowerChar(decodeChar(codePage, bytes.data(), got, position)));
  return text;
}

LmAXML::LmAXML() = default;

LmAXML::~LmAXML() = default;

// ---- the five added operations ------------------------------------------------

char16_t LmAXML::mapWindows1252(uint32_t value) {
  if (value >= 0x80 && value <= 0x9F && kWindows1252High[value - 0x80] != 0)
    return kWindows1252High[value - 0x80];
  return static_cast<char16_t>(value);
}

char16_t LmAXML::decodeNumericEntity(const std::u16string& digits, int radix) {
  const uint32_t value = static_cast<uint32_t>(wstringToInt(digits, radix)) & 0xFFFF;
  return mapWindows1252(value);
}

char16_t LmAXML::decodeNamedEntity(const std::u16string& name) { return lookupEntity(name); }

bool LmAXML::handleTag(LmXMLTag&) { return false; }

bool LmAXML::isKeptAttribute(uint32_t nameHash) {
  return std::find(std::begin(kKeptAttributes), std::end(kKeptAttributes), nameHash) !=
         std::end(kKeptAttributes);
}

void LmAXML::dumpFormatDebug(LmDumpFile& file) {
  if (cssSet && file.isOpen()) cssSet->dumpCSS(file);
}

// ---- reading a range ------------------------------------------------------------

void LmAXML::parseRange(int32_t start, int32_t end) {
  if (files_ != nullptr) {
    const int32_t size = files_->getSize();
    openEnded_ = end == -1;
    if (end == -1 || end > size) end = size;
    rangeEnd_ = end;
    readBuffer.resize(kChunk + kLookahead);
    if (!runUnits_) runUnits_ = std::make_unique_for_overwrite<char16_t[]>(kChunk + 1);
    int32_t chunkStart = std::max(start, 0);
    while (chunkStart < rangeEnd_) {
      const int32_t remaining = rangeEnd_ - chunkStart;
      const int32_t got =
          files_->getBuffer(chunkStart, readBuffer.data(), std::min(remaining, kChunk) + kLookahead);
      const int32_t taken = std::min({got, remaining, kChunk});
      if (taken <= 0) break;
      chunk_ = readBuffer.data();
      chunkAvailable_ = got;
      chunkTaken_ = taken;
      chunkIndex_ = 0;
      chunkStart_ = chunkStart;
      while (chunkIndex_ < chunkTaken_) {
        sourceOffset = chunkStart + chunkIndex_;
        char16_t c;
        const uint8_t b = chunk_[chunkIndex_];
        if (tokenizerState == kStateText && appendTextDirectly()) continue;
        if (b < 0x80 && (tokenizerState == kStateDoubleQuoted ||
                         tokenizerState == kStateSingleQuoted) &&
            appendValueDirectly())
          continue;
        if ((tokenizerState == kStateElementName || tokenizerState == kStateAttributeName) &&
            hashNameDirectly())
          continue;
        if (b < 0x80 && !isUtf16Page(codePage)) {
          c = b;  // ASCII is itself in every other page
          ++chunkIndex_;
        } else {
          c = decodeChar(codePage, chunk_, chunkAvailable_, chunkIndex_);
        }
        // A byte-order mark is never text.
        if (sourceOffset == 0 && c == 0xFEFF) continue;
        handleChar(c);
      }
      chunkStart += chunkIndex_;
    }
    chunk_ = nullptr;
  }
  newParagraph();
}

bool LmAXML::isPartWrapper(const LmXMLTag& t) const {
  auto* document = dynamic_cast<const LmFilesZIPRecord*>(files_);
  return document && document->isWrapperAt(t.tagStart);
}

void LmAXML::followStreamEnd() {
  if (openEnded_ && files_ != nullptr) rangeEnd_ = files_->getSize();
}

int32_t LmAXML::quoteWidth() const { return isUtf16Page(codePage) ? 2 : 1; }

char16_t LmAXML::peekNextChar() {
  uint8_t bytes[kLookahead];
  int32_t length = 0;
  if (chunk_ != nullptr && chunkIndex_ < chunkAvailable_) {
    length = std::min(chunkAvailable_ - chunkIndex_, kLookahead);
    std::memcpy(bytes, chunk_ + chunkIndex_, static_cast<size_t>(length));
  } else if (files_ != nullptr) {
    length = files_->getBuffer(chunkStart_ + chunkIndex_, bytes, kLookahead);
  }
  if (length <= 0) return 0;
  int32_t position = 0;
  return decodeChar(codePage, bytes, length, position);
}

// Moves to the next `stop` byte in the chunk, or to its end: the bytes
// between say nothing in the state that skips them.
void LmAXML::skipBytesTo(uint8_t stop) {
  if (chunk_ == nullptr) return;
  const int32_t limit = chunkTaken_;
  int32_t i = chunkIndex_;
  if (codePage == kCodePageUtf16Le) {
    // The low byte comes first: a `stop` unit starts on it.
    while (i < limit && chunk_[i] != stop) i += 2;
    chunkIndex_ = i;
  } else if (codePage == kCodePageUtf16Be) {
    // The low byte comes second: resume on the unit's first byte, so that
    // decoding stays aligned.
    i += 1;
    while (i < limit && chunk_[i] != stop) i += 2;
    chunkIndex_ = i - 1;
  } else {
    // No other page has '<' or '>' inside a longer character.
    const void* hit = i < limit ? std::memchr(chunk_ + i, stop, static_cast<size_t>(limit - i)) : nullptr;
    chunkIndex_ = hit ? static_cast<int32_t>(static_cast<const uint8_t*>(hit) - chunk_) : limit;
  }
}

// ---- the state machine ------------------------------------------------------------

void LmAXML::beginTagHere() { tag.beginTag(sourceOffset); }

void LmAXML::completeTag() { onTagComplete(tag); }

void LmAXML::storeAttributeIfKept(int32_t end) {
  if (isKeptAttribute(tag.attributeHash)) tag.storeAttribute(end);
}

void LmAXML::handleChar(char16_t c) {
  // "again": the character is handled once more in the new state. Every
  // such step leaves a state that consumes it, so this ends quickly.
  bool again = true;
  for (int round = 0; again && round < 4; ++round) {
    again = false;
    const int32_t state = tokenizerState;
    if (state >= kStateRefAmp) {
      handleReference(c, state & 0x0FFF);
      again = pendingAgain_;
      pendingAgain_ = false;
      continue;
    }
    switch (state) {
      case kStateText:
        runStart = sourceOffset;
        if (c == u'<') {
          tokenizerState = kStateAfterLess;
          beginTagHere();
        } else if (c == u'&') {
          tokenizerState = kStateRefAmp;
          entityBuffer.assign(1, u'&');
        } else if (c >= 32) {
          if (!isInBandCode(c)) addSymbol(c, true);
        } else if (preformatted) {
          if (c == u'\t')
            addSymbol(0xA0, true);
          else if (c == u'\n' || c == u'\r')
            newParagraph();
          else
            addSymbol(u' ', true);
        } else if (c == u'\n' || c == u'\t') {
          addSymbol(u' ', true);
        }
        break;

      case kStateAfterLess:
        if (isAsciiLetter(c)) {
          tokenizerState = kStateElementName;
          tag.hashName(c);
        } else if (c == u'/') {
          if (tag.closing) tokenizerState = kStateBadTag;
          tag.closing = 1;
        } else if (c == u'?') {
          tag.processing = 1;
        } else if (c == u'!') {
          tokenizerState = kStateAfterBang;
        } else if (c == u'>') {
          tokenizerState = kStateText;
          addSymbol(u'<', false);
          again = true;
        } else if (!isWhite(c)) {
          tokenizerState = kStateText;
          addSymbol(u'<', false);
          if (tag.closing) addSymbol(u'/', false);
          again = true;
        }
        break;

      case kStateElementName:
        if (c == u'>') {
          tokenizerState = kStateText;
          completeTag();
        } else if (isWhite(c)) {
          tokenizerState = kStateBetweenAttributes;
        } else if (c == u'&') {
          tokenizerState = scriptDepth > 0 ? kStateRawSkip : kStateBadTag;
        } else if (c == u'<') {
          if (scriptDepth > 0) {
            tokenizerState = kStateAfterLess;
            beginTagHere();
          } else {
            tokenizerState = kStateBadTag;
          }
        } else if (c == u'?') {
          tokenizerState = kStateWaitGreater;
        } else if (c == u'/') {
          tokenizerState = tag.closing ? kStateBadTag : kStateWaitGreater;
          tag.selfClosing = 1;
        } else if (c == u':') {
          if (isLetter(peekNextChar()))
            tag.restartName();
          else
            tokenizerState = kStateBadTag;
        } else if (isLetterOrDigit(c) || c == u'-' || c == u'_') {
          tag.hashName(c);
        } else {
          tokenizerState = kStateBadTag;
        }
        break;

      case kStateBadTag:
        if (c == u'>') {
          tokenizerState = scriptDepth > 0 ? kStateRawSkip : kStateText;
        } else if (scriptDepth > 0) {
          if (c == u'<') {
            tokenizerState = kStateAfterLess;
            beginTagHere();
          }
        } else {
          skipBytesTo('>');  // a declaration's rest, a broken tag's
        }
        break;

      case kStateBetweenAttributes:
        if (c == u'>') {
          tokenizerState = kStateText;
          completeTag();
        } else if (c == u'/') {
          tokenizerState = tag.closing ? kStateBadTag : kStateWaitGreater;
          tag.selfClosing = 1;
        } else if (isLetter(c)) {
          tag.startAttribute();
          tag.hashAttribute(c);
          tokenizerState = kStateAttributeName;
        } else if (!isWhite(c) && c != u'?') {
          tokenizerState = kStateBadTag;
        }
        break;

      case kStateWaitGreater:
        if (c == u'>') {
          tokenizerState = kStateText;
          completeTag();
        }
        break;

      case kStateAfterBang:
        if (c == u'<') {
          tokenizerState = kStateBadTag;
        } else if (c == u'-') {
          tokenizerState = kStateAfterBangDash;
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
          tag.hashName(c);
          tokenizerState = kStateBetweenAttributes;
        } else if (c == u'[') {
          tokenizerState = kStateAfterBangBracket;
        } else if (c >= 33) {
          // "<!DOCTYPE" is read as an element named "!doctype".
          tag.hashName(u'!');
          tag.hashName(c);
          tokenizerState = kStateElementName;
        }
        break;

      case kStateAfterBangDash:
        if (c == u'-')
          tokenizerState = kStateComment;
        else
          readBangName(c);
        break;

      // Comments. A style block may hide its sheet from old browsers inside
      // a comment; while a style block is captured, the comment's text goes
      // to the capture as it stands.
      case kStateComment:
        if (c == u'-')
          tokenizerState = kStateCommentDash;
        else
          captureStyleText(c);
        break;
      case kStateCommentDash:
        if (c == u'-') {
          tokenizerState = kStateCommentDashDash;
        } else {
          tokenizerState = kStateComment;
          captureStyleText(u'-');
          captureStyleText(c);
        }
        break;
      case kStateCommentDashDash:
        if (c == u'>') {
          tokenizerState = kStateText;
        } else if (c == u'-') {
          captureStyleText(u'-');
        } else {
          tokenizerState = kStateComment;
          captureStyleText(u'-');
          captureStyleText(u'-');
          captureStyleText(c);
        }
        break;

      case kStateAfterBangBracket:
        if (c == u'C')
          tokenizerState = kStateBeforeCDataBracket;
        else
          readBangName(c);
        break;

      case kStateBeforeCDataBracket:
        if (c == u'[') tokenizerState = kStateCData;
        break;
      case kStateCData:
        if (c == u']')
          tokenizerState = kStateCDataBracket;
        else if (collectText)
          collectedText.push_back(c);
        break;
      case kStateCDataBracket:
        if (c == u']') {
          tokenizerState = kStateCDataBracketBracket;
        } else {
          tokenizerState = kStateCData;
          if (collectText) {
            collectedText.push_back(u']');
            collectedText.push_back(c);
          }
        }
        break;
      case kStateCDataBracketBracket:
        if (c == u'>')
          tokenizerState = kStateText;
        else if (isWhite(c))
          tokenizerState = kStateCData;
        break;

      case kStateAttributeName:
        if (c == u'=' || isWhite(c)) {
          tokenizerState = kStateBeforeValue;
        } else if (c == u'/') {
          tokenizerState = tag.closing ? kStateBadTag : kStateBetweenAttributes;
          tag.selfClosing = 1;
        } else if (c == u'>') {
          tokenizerState = kStateText;
          completeTag();
        } else if (c == u'<' || c == u'&') {
          tokenizerState = kStateBadTag;
        } else if (c == u':') {
          if (isLetter(peekNextChar()))
            tag.startAttribute();
          else
            tokenizerState = kStateBadTag;
        } else if (isLetterOrDigit(c) || c == u'-' || c == u'_') {
          tag.hashAttribute(c);
        } else {
          tokenizerState = kStateBadTag;
        }
        break;

      case kStateBeforeValue:
        if (c == u'\'' || c == u'"') {
          tokenizerState = c == u'\'' ? kStateSingleQuoted : kStateDoubleQuoted;
          tag.valueStart = sourceOffset + quoteWidth();
        } else if (c == u'=' || isWhite(c)) {
          // ignored
        } else if (isLetterOrDigit(c) || isPunctuation(c)) {
          tokenizerState = kStateBareValue;
          tag.valueStart = sourceOffset;
          tag.appendValue(c);
        } else {
          tokenizerState = kStateBadTag;
        }
        break;

      case kStateSingleQuoted:
      case kStateDoubleQuoted:
        if (c == (state == kStateSingleQuoted ? u'\'' : u'"')) {
          storeAttributeIfKept(sourceOffset);
          tokenizerState = kStateBetweenAttributes;
        } else if (c == u'&') {
          tokenizerState = state + kStateRefAmp;
          entityBuffer.assign(1, u'&');
        } else if (isWhite(c)) {
          tag.appendValue(u' ');
        } else if (c >= 32) {
          tag.appendValue(c);
        }
        break;

      case kStateBareValue:
        if (c == u'>') {
          storeAttributeIfKept(sourceOffset);
          tokenizerState = kStateText;
          completeTag();
        } else if (c == u';' || isWhite(c)) {
          storeAttributeIfKept(sourceOffset);
          tokenizerState = kStateBetweenAttributes;
        } else if (c == u'&') {
          tokenizerState = kStateBareValue + kStateRefAmp;
          entityBuffer.assign(1, u'&');
        } else if (c >= 32) {
          tag.appendValue(c);
        }
        break;

      case kStateRawSkip:
        if (c == u'<') {
          tokenizerState = kStateAfterLess;
          beginTagHere();
        } else {
          skipBytesTo('<');
        }
        break;

      case kStateStop:
        // A handler asked to stop: this chunk is the last.
        rangeEnd_ = chunkStart_;
        if (chunk_ != nullptr) chunkIndex_ = chunkTaken_;
        break;

      default:
        // A state no rule knows (a part left the machine in one): start over
        // in text.
        tokenizerState = kStateText;
        again = true;
        break;
    }
  }
}

void LmAXML::readBangName(char16_t c) {
  // Neither a comment nor a CDATA section: "<!-x" and "<![x" are read as
  // an element named "!-x", and a blank ends a bare "!".
  if (c == u'<') {
    tokenizerState = kStateWaitGreater;
  } else if (isWhite(c)) {
    tag.hashName(u'!');
    tokenizerState = kStateBetweenAttributes;
  } else if (c >= 33) {
    tag.hashName(u'!');
    tag.hashName(u'-');
    tag.hashName(c);
    tokenizerState = kStateElementName;
  }
}

void LmAXML::captureStyleText(char16_t c) {
  if (collectText && styleCapture) collectedText.push_back(c);
}

// ---- character references -----------------------------------------------------------

void LmAXML::handleReference(char16_t c, int32_t base) {
  const bool inText = base == kStateText;
  switch (tokenizerState & 0xF000) {
    case kStateRefAmp:
      if (c == u'#') {
        entityBuffer.push_back(c);
        tokenizerState = base + kStateRefHash;
      } else if (isAsciiLetter(c)) {
        entityBuffer.push_back(c);
        tokenizerState = base + kStateRefName;
      } else {
        tokenizerState = base;
        if (inText)
          addSymbol(u'&', true);
        else
          tag.appendValue(u'&');
        pendingAgain_ = true;
      }
      break;

    case kStateRefName:
      if ((isAsciiLetter(c) || (inText && isAsciiDigit(c))) &&
          entityBuffer.size() <= kMaxEntityName) {
        entityBuffer.push_back(c);
      } else {
        finishNamedReference(c, base);
      }
      break;

    case kStateRefHash:
      if (c == u'x') {
        entityBuffer.push_back(c);
        tokenizerState = base + kStateRefHex;
      } else if (isAsciiDigit(c)) {
        entityBuffer.push_back(c);
        tokenizerState = base + kStateRefDecimal;
      } else {
        tokenizerState = base;
        if (inText)
          insertString(u"&#", true);
        else
          tag.appendValue(u"&#");
        pendingAgain_ = true;
      }
      break;

    case kStateRefDecimal:
    case kStateRefHex: {
      const bool hex = (tokenizerState & 0xF000) == kStateRefHex;
      if (hex ? isHexDigit(c) : isAsciiDigit(c)) {
        entityBuffer.push_back(c);
      } else {
        finishNumericReference(c, base, hex);
      }
      break;
    }

    default:
      tokenizerState = base;
      pendingAgain_ = true;
      break;
  }
}

void LmAXML::finishNamedReference(char16_t c, int32_t base) {
  tokenizerState = base;
  const char16_t ch = decodeNamedEntity(entityBuffer.substr(1));
  if (base == kStateText) {
    if (ch != 0)
      addSymbol(ch, true);
    else
      insertString(entityBuffer, true);
  } else {
    if (ch != 0)
      tag.appendValue(ch);
    else
      tag.appendValue(entityBuffer);
  }
  // A known name consumes its ';'; after an unknown one the ';' is text.
  pendingAgain_ = !(ch != 0 && c == u';');
}

void LmAXML::finishNumericReference(char16_t c, int32_t base, bool hex) {
  tokenizerState = base;
  char16_t ch = decodeNumericEntity(entityBuffer.substr(hex ? 3 : 2), hex ? 16 : 10);
  if (ch != 0 && ch < 32) ch = u' ';
  if (base == kStateText) {
    if (ch != 0)
      addSymbol(ch, true);
    else
      insertString(entityBuffer, true);
  } else {
    if (ch != 0)
      tag.appendValue(ch);
    else
      tag.appendValue(entityBuffer);
  }
  pendingAgain_ = c != u';';
}

// ---- adding a character ----------------------------------------------------------------

namespace {

// How a run of direct text takes a byte of a single-byte or UTF-8 source.
enum RunByte : uint8_t {
  kRunPlain,   // printable ASCII but '<' and '&': itself
  kRunBlank,   // ' ': a folded blank
  kRunBreak,   // line feed and tab: a folded blank outside preformatted source
  kRunBeyond,  // the first byte of a character beyond ASCII
  kRunStop,    // '<', '&' and the other controls: the general path
};

struct RunBytes {
  uint8_t kind[256] = {};
  constexpr RunBytes() {
    for (int b = 0; b < 256; ++b)
      kind[b] = b >= 0x80 ? kRunBeyond : (b < 0x20 || b == '<' || b == '&') ? kRunStop : kRunPlain;
    kind[static_cast<int>(' ')] = kRunBlank;
    kind[static_cast<int>('\n')] = kind[static_cast<int>('\t')] = kRunBreak;
  }
};
constexpr RunBytes kRunBytes;

// True when each of the eight bytes is a plain character or, when blanks
// are taken, a ' ' next to no other: a block a run appends as it stands,
// one unit a byte (but for a first blank that folds into the unit before).
bool isPlainBlock(uint64_t x, bool blanksTaken) {
  const uint64_t others = notPrintable(x) | zeroBytes(x ^ ('<' * kEachByte)) |
                          zeroBytes(x ^ ('&' * kEachByte));
  if (others & kHighBits) return false;
  const uint64_t blanks = zeroBytes(x ^ (' ' * kEachByte));
  return blanks == 0 || (blanksTaken && (blanks & (blanks << 8)) == 0);
}

// The lead of the sixteen bytes at p that a run appends one unit a byte,
// written to out (all sixteen units are written; those past the lead are
// scratch the run writes over): plain characters and, where blanks are
// taken, blanks that follow no blank, line feeds and tabs among them as ' '
// when breaks fold. Answers the lead's length, 16 for the whole block, and
// sets `visible` when the lead holds more than blanks.
int takeLead(const uint8_t* p, uint8_t blanks, char16_t* out, bool& visible) {
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i blank = _mm_set1_epi8(' ');
  // Compared as signed bytes, those beyond ASCII are below 0x20 too.
  unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('<')),
                                _mm_cmpeq_epi8(x, _mm_set1_epi8('&'))),
                   _mm_cmplt_epi8(x, _mm_set1_epi8(0x20)))));
  unsigned blankBits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, blank)));
  __m128i units = x;
  if (blanks == kRunBreak) {
    const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n')),
                                        _mm_cmpeq_epi8(x, _mm_set1_epi8('\t')));
    const unsigned breakBits = static_cast<unsigned>(_mm_movemask_epi8(breaks));
    if (breakBits != 0) {
      stops &= ~breakBits;
      blankBits |= breakBits;
      units = _mm_or_si128(_mm_andnot_si128(breaks, x), _mm_and_si128(breaks, blank));
    }
  }
  if (blanks == kRunPlain) {
    stops |= blankBits;
  } else {
    // A blank after a blank folds into it: the byte loop takes it.
    stops |= blankBits & ((blankBits << 1) | (out[-1] == u' ' ? 1u : 0u));
  }
  const int lead = stops == 0 ? 16 : std::countr_zero(stops);
  if (lead == 0) return 0;
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(units, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(units, zero));
  const unsigned taken = (1u << lead) - 1;
  if ((blankBits & taken) != taken) visible = true;
  return lead;
#else
  // Whole blocks only: those isPlainBlock takes, with no blank pair across
  // their halves or after the unit before.
  const bool blanksTaken = blanks != kRunPlain;
  if (!isPlainBlock(loadEight(p), blanksTaken) || !isPlainBlock(loadEight(p + 8), blanksTaken) ||
      (p[7] == ' ' && p[8] == ' ') || (*p == ' ' && out[-1] == u' '))
    return 0;
  widenSixteen(p, out);
  visible = true;  // no two blanks are next to each other
  return 16;
#endif
}

}  // namespace

bool LmAXML::appendTextDirectly() {
  // The common case of book text, done here a run at a time without the
  // state machine and addSymbol: characters of a source in any page but
  // UTF-16 that addSymbol would simply append, inside a shown paragraph
  // that has begun, with nothing captured. The result is what the general
  // path gives character by character.
  if (!directText || generatedSymbol || isUtf16Page(codePage)) return false;
  if (skipDepth > 0) return passHiddenTextDirectly();
  if (collectText || currentText.empty()) return false;
  const uint8_t* const bytes = chunk_;
  const int32_t end = chunkTaken_;
  int32_t at = chunkIndex_;
  // Every character starting in the chunk adds one unit at most.
  if (kRunBytes.kind[bytes[at]] == kRunStop || !roomForRun(end - at)) return false;
  // The blank kinds the run folds itself: under a preformatted style each
  // blank keeps its width, and preformatted source keeps its line feeds
  // and tabs.
  const uint8_t blanks = (styleStack.charStyle() & kCharPreformatted) ? kRunPlain
                         : preformatted                                ? kRunBlank
                                                                       : kRunBreak;
  const bool blanksTaken = blanks != kRunPlain;
  // The units go to the scratch buffer after a copy of the paragraph's last
  // one, which decides the folding of a blank.
  char16_t* const units = runUnits_.get() + 1;
  units[-1] = currentText.back();
  char16_t* out = units;
  const size_t before = currentText.size();
  int32_t lastStart = -1, lastAppended = -1, softHyphens = 0;
  // Whether a unit but ' ' and the no-break space was appended.
  bool visible = false, split = false;
  while (at < end) {
    // Plain characters and blanks, one byte each, while the paragraph
    // stays short of the split length.
    const size_t length = before + static_cast<size_t>(out - units);
    const int32_t room = length < kSplitLength
                             ? static_cast<int32_t>(std::min<size_t>(kSplitLength - length,
                                                                     static_cast<size_t>(end - at)))
                             : 0;
    const uint8_t* p = bytes + at;
    const uint8_t* const segmentEnd = p + room;
    while (p < segmentEnd) {
      const ptrdiff_t left = segmentEnd - p;
      int taken = left >= 16 ? takeLead(p, blanks, out, visible) : 0;
      if (taken == 0 && left >= 8 && isPlainBlock(loadEight(p), blanksTaken) &&
          (*p != ' ' || out[-1] != u' ')) {
        widenEight(p, out);
        taken = 8;
        visible = true;  // a plain block of eight holds no blank pair
      }
      if (taken > 0) {
        out += taken;
        p += taken;
        lastAppended = static_cast<int32_t>(p - 1 - bytes);
        continue;
      }
      // Byte by byte up to the next block.
      const uint8_t* const stepEnd = segmentEnd - p > 8 ? p + 8 : segmentEnd;
      for (; p < stepEnd; ++p) {
        const uint8_t b = *p;
        const uint8_t kind = kRunBytes.kind[b];
        if (kind == kRunPlain) {
          *out++ = b;
          visible = true;
        } else if (kind > blanks) {
          break;
        } else if (out[-1] != u' ') {
          *out++ = u' ';
          lastAppended = static_cast<int32_t>(p - bytes);
        }
      }
      if (p < stepEnd) break;  // a byte neither loop takes
    }
    if (p != bytes + at) {
      at = static_cast<int32_t>(p - bytes);
      lastStart = at - 1;
      if (kRunBytes.kind[p[-1]] == kRunPlain) lastAppended = lastStart;
    }
    if (at >= end) break;

    // One character of any other kind, with the checks the loop above
    // leaves out.
    const uint8_t kind = kRunBytes.kind[bytes[at]];
    int32_t next = at;
    char16_t c = bytes[at];
    if (kind == kRunBeyond) {
      // Decoded with the look-ahead, as the general path does. What is not
      // a character beyond ASCII (a control, one cut short, a long form of
      // ASCII), a code and the byte-order mark go the general way.
      c = decodeChar(codePage, bytes, chunkAvailable_, next);
      if (c < 0x80 || isInBandCode(c) || (c == 0xFEFF && chunkStart_ + at == 0)) break;
    } else if (kind > blanks) {
      break;
    } else {
      ++next;
    }
    lastStart = at;
    at = next;
    if (kind == kRunBlank || kind == kRunBreak) {
      if (out[-1] == u' ') continue;  // folded
      c = u' ';
    }
    *out++ = c;
    lastAppended = lastStart;
    if (c != u' ' && c != 0xA0) visible = true;
    if (c == 0xAD) ++softHyphens;
    if (before + static_cast<size_t>(out - units) > kSplitLength && !isLetterOrDigit(c)) {
      split = true;
      break;
    }
  }
  if (lastStart < 0) return false;
  const size_t count = static_cast<size_t>(out - units);
  currentText.append(units, count);
  store.runningPosition += static_cast<int32_t>(count);
  softHyphenCount += softHyphens;
  runStart = sourceOffset = chunkStart_ + lastStart;
  if (lastAppended >= 0) paraStart.sourceEnd = chunkStart_ + lastAppended;
  if (visible) paraStart.hasVisible = 1;
  chunkIndex_ = at;
  if (split) newParagraph();  // the next paragraph has not begun: the run ends
  return true;
}

bool LmAXML::passHiddenTextDirectly() {
  // Text that is not shown (a document's head, a picture's data) adds
  // nothing to the book: a running capture alone keeps it, line feeds and
  // tabs as blanks, as addSymbol does character by character.
  if (preformatted) return false;
  const uint8_t* bytes = chunk_;
  const int32_t first = chunkIndex_;
  int32_t stop = first;
  while (stop < chunkTaken_ && kRunBytes.kind[bytes[stop]] < kRunBeyond) ++stop;
  if (stop == first) return false;
  if (collectText) {
    for (int32_t i = first; i < stop; ++i) {
      const char16_t c = bytes[i];
      collectedText.push_back(c == u'\n' || c == u'\t' ? u' ' : c);
    }
  }
  runStart = sourceOffset = chunkStart_ + stop - 1;
  chunkIndex_ = stop;
  return true;
}

bool LmAXML::appendValueDirectly() {
  // A quoted attribute value a run at a time: ASCII units up to the quote or
  // a reference, blanks as one blank each and other controls left out, as
  // the state machine appends them one by one.
  if (isUtf16Page(codePage)) return false;
  const uint8_t quote = tokenizerState == kStateSingleQuoted ? '\'' : '"';
  const int32_t first = chunkIndex_;
  int32_t i = first;
  for (; i < chunkTaken_; ++i) {
    const uint8_t b = chunk_[i];
    if (b == quote || b == '&' || b >= 0x80) break;
    if (isWhite(b))
      tag.appendValue(u' ');
    else if (b >= 0x20)
      tag.appendValue(static_cast<char16_t>(b));
  }
  if (i == first) return false;
  sourceOffset = chunkStart_ + i - 1;
  chunkIndex_ = i;
  return true;
}

namespace {

// The bytes a name goes on with that the state machine only hashes:
// ASCII letters and digits, '-' and '_'.
struct NameBytes {
  bool taken[256] = {};
  constexpr NameBytes() {
    for (int b = 0; b < 128; ++b)
      taken[b] = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                 b == '-' || b == '_';
  }
};
constexpr NameBytes kNameBytes;

}  // namespace

bool LmAXML::hashNameDirectly() {
  if (!directText || isUtf16Page(codePage)) return false;
  const bool element = tokenizerState == kStateElementName;
  int32_t i = chunkIndex_;
  for (; i < chunkTaken_ && kNameBytes.taken[chunk_[i]]; ++i) {
    if (element)
      tag.hashName(chunk_[i]);
    else
      tag.hashAttribute(chunk_[i]);
  }
  if (i == chunkIndex_) return false;
  sourceOffset = chunkStart_ + i - 1;
  chunkIndex_ = i;
  return true;
}

void LmAXML::addSymbol(char16_t unit, bool flag) {
  if (skipDepth > 0) {
    appendSymbol(unit, flag);  // captured when capturing; nothing is shown
    return;
  }
  if (unit == u' ') {
    const char16_t last = currentText.empty() ? 0 : currentText.back();
    if (styleStack.charStyle() & kCharPreformatted) {
      // Preformatted white space: a run of blanks keeps its width.
      if (last == 0 || last == u' ' || last == 0xA0) unit = 0xA0;
    } else if (last == u' ') {
      return;
    } else if (last == 0) {
      if (collectText && flag) collectedText.push_back(unit);
      return;
    }
  }
  const size_t before = currentText.size();
  appendSymbol(unit, flag);
  if (currentText.size() == before) return;
  if (before == 0) paraStart.sourceStart = paraStart.sourceEnd = runStart;
  if (currentText.size() > kSplitLength && !generatedSymbol && !isLetterOrDigit(unit))
    newParagraph();
}

}  // namespace lm
