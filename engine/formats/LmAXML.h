// LmAXML: the markup tokenizer shared by every markup parser and scanner.
//
// It reads a byte range of the top container layer, decodes it in the
// model's code page and runs one tolerant state machine over HTML and XML
// alike. Text goes to addSymbol (white space folded); every tag read to its
// '>' goes to onTagComplete, which keeps the style stack and calls the
// format's handleTag. Nothing is validated: malformed markup is skipped or
// kept as text by fixed rules, and the parse never stops on bad input.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/LmXMLTag.h"
#include "model/LmFormat.h"

namespace lm {

class LmCSSHtml;
class LmFiles;

// What the format detectors read: the first count - 1 characters of the
// layer's stream decoded in the code page and lower-cased; empty when
// nothing can be read.
std::u16string readLowerHead(LmFiles* layer, int32_t codePage, int32_t count);

// Tokenizer states (LmFormat::tokenizerState).
enum LmTokenizerState : int32_t {
  kStateText = 0,
  kStateAfterLess = 1,
  kStateElementName = 2,
  kStateBadTag = 3,
  kStateBetweenAttributes = 4,
  kStateWaitGreater = 5,
  kStateAfterBang = 6,
  kStateAfterBangDash = 7,
  kStateComment = 8,
  kStateCommentDash = 9,
  kStateCommentDashDash = 10,
  kStateAfterBangBracket = 11,
  kStateBeforeCDataBracket = 12,
  kStateCData = 13,
  kStateCDataBracket = 14,
  kStateCDataBracketBracket = 15,
  kStateAttributeName = 16,
  kStateBeforeValue = 17,
  kStateRawSkip = 18,
  kStateStop = 19,
  // Attribute values.
  kStateSingleQuoted = 0x100,
  kStateDoubleQuoted = 0x200,
  kStateBareValue = 0x300,
  // Character references, added to their base (text or a value state).
  kStateRefAmp = 0x1000,
  kStateRefName = 0x2000,
  kStateRefHash = 0x3000,
  kStateRefDecimal = 0x4000,
  kStateRefHex = 0x5000,
};

class LmAXML : public LmFormat {
 public:
  LmAXML();
  ~LmAXML() override;

  // Tokenizes [start, end) (end -1: the end of the stream), then closes the
  // paragraph. All state carries over between calls, so a range may end
  // inside a tag.
  void parseRange(int32_t start, int32_t end) override;
  void addSymbol(char16_t unit, bool flag) override;
  void dumpFormatDebug(LmDumpFile& file) override;

  // The five operations the markup parsers add.
  virtual char16_t decodeNumericEntity(const std::u16string& digits, int radix);
  virtual char16_t decodeNamedEntity(const std::u16string& name);
  virtual bool handleTag(LmXMLTag& tag);
  virtual void onTagComplete(LmXMLTag& tag);
  virtual bool isKeptAttribute(uint32_t nameHash);

  // Numeric references 128..159 as Windows-1252 reads those bytes; the five
  // bytes that page leaves undefined, and all other values, unchanged.
  static char16_t mapWindows1252(uint32_t value);

  LmCSSHtml* styleSheets() const { return cssSet.get(); }

  LmXMLTag tag;
  std::u16string entityBuffer;
  uint8_t hideCover = 0;
  // Kept by the parsers of packaged formats while they walk the parts.
  int32_t partNumber = 0xFFFFF;
  int32_t partRole = 0;

  // Longest entity name read before the reference is given up as text (the
  // longest known name has eight letters).
  static constexpr size_t kMaxEntityName = 32;
  // A paragraph longer than this is split at the next unit that is not a
  // letter or digit.
  static constexpr size_t kSplitLength = 16384;

 protected:
  // ---- tag completion and the style stack ----
  void pushStyleLevel(uint32_t elementHash, const LmClassList* classes);
  void popStyleLevel(uint32_t elementHash);
  bool parseAlignValue(std::u16string_view text);
  // Sets the character bits an opening tag gives by itself, then lets the
  // book's rules for the tag (sheets and style attribute) decide over them,
  // so `em { font-style: normal }` undoes the tag's italic.
  void setTagCharStyle(const LmXMLTag& t, uint64_t bits);
  // The cascade and the style attribute of a tag, onto the stack top.
  void applyBookRules(const LmXMLTag& t);
  bool parseFontSize(std::u16string_view text);
  static int64_t parseEmWidth(std::u16string_view text);
  int32_t encodingFromTag();

  // The first steps every markup parser's open takes: the model's own open,
  // one partition, the XML flag, the format name, the source flags, the
  // whole stream loaded for a real open, and the code page. A parser of a
  // package whose generated document grows while it is read, and which sets
  // the code page of its parts itself, passes packageStream: its stream is
  // neither loaded (a copy made now would be dropped at the first part
  // appended) nor read through for a code page.
  void beginOpen(LmOpenParams* params, LmFiles* files, const LmStyleSettings* settings, bool xml,
                 const char16_t* name, bool packageStream = false);
  // The parser's style-sheet set for its format type; bit 23 of the request
  // flags tells it to ignore the book's layout rules.
  void initStyleSheets(const LmOpenParams* params, const LmStyleSettings* settings,
                       int32_t styleSheetType);

  // The source code page of an open: the request's, or detected when it
  // asks for detection (then a declared encoding may still change it), or
  // the request's default.
  void chooseCodePage(const LmOpenParams* params);

  // The code page a byte-order mark fixes, read at the start of the stream;
  // -1 without one. A declared encoding never overrides it.
  int32_t byteOrderMarkPage();
  // Sets the code page named by the document itself, unless a byte-order
  // mark decided it.
  void takeDeclaredCodePage(int32_t codePage);

  // During an open-ended parse (end -1), the parse end moves to the end of
  // a stream that grew: parts appended while the parse runs are read too.
  void followStreamEnd();

  // True when the tag is the wrapper of a part of the generated document the
  // parser reads (an lmr:extfile tag where the container wrote one), not
  // markup of that name inside a member.
  bool isPartWrapper(const LmXMLTag& tag) const;

  // What the metadata scanners do in place of addSymbol and onTagComplete:
  // keep captured text only (blanks folded, controls dropped), and run the
  // parser's own tag handling without the style stack or style sheets (an
  // unhandled XML declaration or meta element still sets the code page).
  void collectScanText(char16_t unit);
  void scanTagComplete(LmXMLTag& tag);
  // An author's name as the book properties show it: the parts that are not
  // blank, trimmed, in the order given; the parts are cleared.
  static std::u16string joinNameParts(std::initializer_list<std::u16string*> parts);

  // Plain text may be appended, and names hashed, a run at a time without
  // the state machine. A parser whose addSymbol does something else (a
  // scanner) clears it.
  bool directText = true;
  // The opening tag being completed got a style level of its own.
  bool tagHasLevel = false;

  // The parser's style-sheet set: made by the concrete parsers.
  std::unique_ptr<LmCSSHtml> cssSet;

 private:
  void handleChar(char16_t c);
  // Appends the run of plain text at chunkIndex_ and moves past it; false
  // when its first byte needs the state machine.
  bool appendTextDirectly();
  // Passes over the run of plain text at chunkIndex_ while nothing is shown,
  // keeping it only when captured; false when its first byte needs the
  // state machine.
  bool passHiddenTextDirectly();
  // Appends the run of a quoted attribute value at chunkIndex_ and moves
  // past it; false when its first byte needs the state machine.
  bool appendValueDirectly();
  // Hashes the run of an element or attribute name at chunkIndex_ and
  // moves past it; false when its first byte needs the state machine.
  bool hashNameDirectly();
  void handleReference(char16_t c, int32_t base);
  void finishNamedReference(char16_t c, int32_t base);
  void finishNumericReference(char16_t c, int32_t base, bool hex);
  void captureStyleText(char16_t c);
  // The unit after "<!-" or "<![" that does not go on to a comment or CDATA.
  void readBangName(char16_t c);
  void completeTag();
  void beginTagHere();
  void storeAttributeIfKept(int32_t end);
  // Passes raw bytes over up to the next '<' of the chunk.
  void skipBytesTo(uint8_t stop);
  int32_t quoteWidth() const;
  // The unit at the next source offset, without consuming it.
  char16_t peekNextChar();

  // The chunk being tokenized.
  const uint8_t* chunk_ = nullptr;
  int32_t chunkAvailable_ = 0;  // bytes in the buffer, look-ahead included
  int32_t chunkTaken_ = 0;      // bytes that belong to this chunk
  int32_t chunkIndex_ = 0;      // the next byte to decode
  int32_t chunkStart_ = 0;
  int32_t rangeEnd_ = 0;
  bool openEnded_ = false;
  int32_t bomPage_ = -2;        // -2: not read yet
  bool pendingAgain_ = false;   // the reference ended: handle its character again
  // The units of a run of direct text, after a copy of the paragraph's last;
  // room for a chunk's, left unfilled (a run seldom writes more than a
  // paragraph, and untouched memory costs nothing).
  std::unique_ptr<char16_t[]> runUnits_;
};

}  // namespace lm
