// The building operations the parsers call, and the finishing steps after
// the parse.
#include <algorithm>
#include <limits>

#include "core/base/LmLog.h"
#include "core/base/LmStrings.h"
#include "model/LmFormat.h"

namespace lm {

namespace {

// Turns the units a parser delivers into stored paragraphs, links, contents entries and tables,
// within a byte budget. Units gather in currentText while paraStart holds the style, source range
// and position; newParagraph moves both into the store, or drops them when nothing visible came.
// What is kept adds to modelBytes, and the first refusal sets modelCut, after which no further
// symbols, links, contents or tables are admitted. resetMinMargins has to run before a parse's
// paragraphs, since newParagraph lowers the minimums that finishParse later subtracts. finishParse
// comes last and settles margins, titles and links against the final length.
bool isBlankOrCode(char16_t u) { return u == u' ' || u == 0xA0 || isInBandCode(u); }

}  // namespace

// ---- adding symbols -----------------------------------------------------------

void LmFormat::appendSymbol(char16_t unit, bool flag) {
  if (!generatedSymbol) {
    // Book text: in-band codes and marks belong to the parsers alone.
    if (isInBandCode(unit)) return;
    if (unit < 32) {
      // Units 9 to 13 become a space, so a line end still parts two words; other controls, such as
      // 0 or 14, are dropped.
      if (unit < 9 || unit > 13) return;
      unit = u' ';
    }
  }
  // Collecting comes before the skip and budget checks, so text inside skipped content or past the
  // cut is still gathered.
  if (collectText && flag) collectedText.push_back(unit);
  if (skipDepth != 0) return;
  if (store.runningPosition == std::numeric_limits<int32_t>::max()) return;
  if (modelCut || !roomForText()) return;
  // Counted after the checks, so only soft hyphens that reach the model count towards the
  // threshold in finishParse.
  if (unit == 0xAD) ++softHyphenCount;

  // The first unit fixes the paragraph's styles, table and position. A character style changed
  // later reaches the open text only as an in-band code.
  if (currentText.empty()) {
    paraStart.sourceStart = sourceOffset;
    paraStart.sourceEnd = sourceOffset;
    paraStart.firstSymbol = store.runningPosition;
    paraStart.style.charStyle = styleStack.composeCharStyle();
    paraStart.style.paraStyle = styleStack.composeParaStyle();
    paraStart.style.boxStyle = styleStack.composeBoxStyle();
    paraStart.stackDepth = styleStack.depth();
    paraStart.tableId = tableUnderConstruction.id;
    paraStart.cellState = tableCellState;
    paraStart.hasVisible = 0;
  } else {
    paraStart.sourceEnd = sourceOffset;
  }
  if (!isBlankOrCode(unit)) paraStart.hasVisible = 1;
  currentText.push_back(unit);
  ++store.runningPosition;
}

void LmFormat::insertSymbol(char16_t unit, bool flag) {
  // The old value is put back rather than 0, so a call made while the flag is already raised
  // leaves it raised.
  const uint8_t was = generatedSymbol;
  generatedSymbol = 1;
  addSymbol(unit, flag);
  generatedSymbol = was;
}

void LmFormat::insertString(std::u16string_view text, bool flag) {
  const uint8_t was = generatedSymbol;
  generatedSymbol = 1;
  for (char16_t u : text) {
    if (u == 0) break;
    addSymbol(u, flag);
  }
  generatedSymbol = was;
}

void LmFormat::insertString(const char16_t* text, bool flag) {
  if (text) insertString(std::u16string_view(text), flag);
}

// ---- style helpers --------------------------------------------------------------

void LmFormat::changeCharStyle(uint64_t newStyle) {
  styleStack.charStyle() = newStyle;
  // With no open paragraph, the next first unit takes the composed style in appendSymbol, so a
  // code is needed only when inBandCodes asks for it.
  if (!inBandCodes && currentText.empty()) return;
  // The code is written even while content is skipped.
  const int32_t skip = skipDepth;
  // appendSymbol drops units while skipDepth is not 0, so the depth is zeroed for this one code
  // and then put back.
  skipDepth = 0;
  insertSymbol(styleStack.charStyleCode(), false);
  skipDepth = skip;
}

void LmFormat::setCharStyle(int32_t bits) {
  changeCharStyle(styleStack.charStyle() | static_cast<uint64_t>(static_cast<int64_t>(bits)));
}

void LmFormat::clearCharStyle(int32_t bits) {
  // The bits are widened before the complement: clearing 4 gives a mask whose upper half is all
  // ones, so the high style bits survive.
  changeCharStyle(styleStack.charStyle() & ~static_cast<uint64_t>(static_cast<int64_t>(bits)));
}

void LmFormat::writeStyleCodes() {
  insertSymbol(styleStack.charStyleCode(), false);
  insertSymbol(styleStack.fontSizeCode(), false);
}

// ---- memory ------------------------------------------------------------------------

int64_t LmFormat::heapBytes(const std::u16string& text) { return heapBytes(text.capacity()); }

// Estimates the heap cost of a string: a capacity of 100 means 101 units with the terminator, so
// 202 bytes plus kAllocationBytes.
int64_t LmFormat::heapBytes(size_t capacity) {
  // Short texts live inside the string object itself.
  if (capacity <= std::u16string().capacity()) return 0;
  return static_cast<int64_t>((capacity + 1) * sizeof(char16_t)) + kAllocationBytes;
}

// Adds without testing the limit. newParagraph can use it because roomForText has tested the
// paragraph's size at each symbol.
void LmFormat::countModelBytes(int64_t bytes) { modelBytes += bytes; }

// Either counts the bytes or cuts the book. While modelCut stays set even a tiny item is refused,
// so the message is not logged again for each later item.
bool LmFormat::admitModelBytes(int64_t bytes) {
  if (modelCut) return false;
  if (modelBytes + bytes <= maxModelBytes) {
    modelBytes += bytes;
    return true;
  }
  modelCut = 1;
  logNumber(u"book cut: its model would take more bytes than", maxModelBytes, kLogError);
  return false;
}

// Tests without counting, since newParagraph counts the bytes when it stores the paragraph. With
// 99 units pending the text is taken as 100 * 2 * 2 = 400 bytes. If that does not fit,
// admitModelBytes repeats the test, fails, and so sets modelCut and logs.
bool LmFormat::roomForText() {
  // The open paragraph's record and text (while it grows, its buffer may
  // be twice its size), with what is stored already.
  const int64_t pending = static_cast<int64_t>(sizeof(LmOneParagraph)) +
                          static_cast<int64_t>(currentText.size() + 1) * 2 * sizeof(char16_t);
  if (modelBytes + pending <= maxModelBytes) return true;
  return admitModelBytes(pending);
}

// Asks ahead whether bound more units fit, and neither counts nor cuts. The estimate is far above
// that of roomForText: 1000 open units and a bound of 3095 make 4096 units, taken as 4 * (record +
// 16384) bytes.
bool LmFormat::roomForRun(int32_t bound) const {
  if (modelCut || store.runningPosition > std::numeric_limits<int32_t>::max() - bound) return false;
  const int64_t units = static_cast<int64_t>(currentText.size()) + bound + 1;
  return modelBytes + 4 * (static_cast<int64_t>(sizeof(LmOneParagraph)) + units * 4) <=
         maxModelBytes;
}

// ---- paragraphs -------------------------------------------------------------------

bool LmFormat::qualifiesForMinMargins(const LmStyleWords& style) const {
  // A centred title with a zero margin would otherwise pull the minimum to 0 and stop the
  // reduction on that side for the whole parse.
  return (style.charStyle & (kCharTable | kCharCover | kCharSetApart)) == 0 &&
         (style.paraStyle & kParaAlignRightOrCenter) == 0;
}

void LmFormat::newParagraph() {
  if (!currentText.empty()) {
    const int32_t length = static_cast<int32_t>(currentText.size());
    // Only blanks and codes came, so their positions are given back: three spaces at 40 to 42 move
    // the running position from 43 to 40.
    if (!paraStart.hasVisible) {
      styleStack.restorePendingSpacing();
      store.runningPosition -= length;
    } else {
      LmOneParagraph p;
      p.sourceStart = paraStart.sourceStart;
      p.sourceEnd = paraStart.sourceEnd;
      // Placed right after the stored paragraphs whatever a parser did to
      // the running position, so positions map to paragraphs without gaps.
      p.firstSymbol = store.storedLength();
      p.length = length;
      p.style = paraStart.style;
      p.stackDepth = paraStart.stackDepth;
      p.tableId = paraStart.tableId;
      p.cellState = paraStart.cellState;
      p.partition = static_cast<int16_t>(store.currentPartition);
      store.runningPosition = p.firstSymbol + length;

      if (qualifiesForMinMargins(p.style)) {
        // The low four bytes of each style word are separate values: a paraStyle of 0x0502 offers
        // 2 to minMargins[0] and 5 to minMargins[1]. The boxStyle bytes go to entries 4 to 7.
        for (int i = 0; i < 4; ++i) {
          const uint32_t para = static_cast<uint32_t>((p.style.paraStyle >> (8 * i)) & 0xFF);
          const uint32_t box = static_cast<uint32_t>((p.style.boxStyle >> (8 * i)) & 0xFF);
          minMargins[i] = std::min(minMargins[i], para);
          minMargins[4 + i] = std::min(minMargins[4 + i], box);
        }
      }
      countModelBytes(static_cast<int64_t>(sizeof(LmOneParagraph)) + heapBytes(currentText.size()));
      store.append(std::move(p), currentText);
      styleStack.cleanAfterParagraph();
      if (firstPageStored_) noteFirstPageParagraph();
    }
  }
  currentText.clear();
  paraStart.hasVisible = 0;
  if (collectText) collectedText.push_back(u' ');
}

// Arms a callback that runs once, when enough paragraphs are stored past the position. A new call
// replaces the earlier callback and restarts the count.
void LmFormat::watchFirstPage(int32_t position, std::function<void()> stored) {
  firstPageStored_ = std::move(stored);
  firstPageStart_ = std::max(position, 0);
  firstPageParagraphs_ = 0;
}

// True means a callback was still waiting and will now not run.
bool LmFormat::stopWatchingFirstPage() {
  const bool watching = static_cast<bool>(firstPageStored_);
  firstPageStored_ = nullptr;
  return watching;
}

void LmFormat::noteFirstPageParagraph() {
  const int32_t end = store.storedLength();
  if (end <= firstPageStart_) return;
  // Either limit is enough: many short paragraphs or one very long one.
  if (++firstPageParagraphs_ < kFirstPageParagraphs &&
      end - firstPageStart_ < kFirstPageSymbols)
    return;
  // Taken out and cleared before the call, so it runs once and may itself call watchFirstPage
  // without the new callback being wiped.
  std::function<void()> stored = std::move(firstPageStored_);
  firstPageStored_ = nullptr;
  stored();
}

void LmFormat::addLineBreak() {
  styleStack.paraStyle() |= kParaLineBreak;
  if (collectText) collectedText.push_back(u' ');
}

// ---- links, contents, tables ------------------------------------------------------

std::unique_ptr<LmOneLink> LmFormat::newLink(const std::u16string& name, int32_t position,
                                             int32_t kind) {
  auto link = std::make_unique<LmOneLink>();
  link->name = name;
  link->start = position;
  // -1 marks a link that has no end yet; closeNoteLink and closeNotes test for it.
  link->end = -1;
  link->kind = kind;
  link->extra = -1;
  return link;
}

void LmFormat::addLink(const std::u16string& name) {
  addLinkAt(name, store.runningPosition, noteFlag ? 1 : 0);
}

void LmFormat::addLinkAt(const std::u16string& name, int32_t position, int32_t kind) {
  std::unique_ptr<LmOneLink> link = newLink(name, position, kind);
  if (!admitModelBytes(static_cast<int64_t>(sizeof(LmOneLink) + sizeof(void*)) +
                       kAllocationBytes + heapBytes(link->name)))
    return;
  links.push_back(std::move(link));
}

void LmFormat::closeNoteLink() {
  if (links.empty()) return;
  LmOneLink& last = *links.back();
  // Only the newest link is looked at, so a note followed by another link stays open until
  // closeNotes.
  if (last.kind == 1 && last.end == -1) last.end = store.runningPosition;
}

void LmFormat::addContent(const LmOneContent& entry) {
  LmOneContent e = entry;
  if (e.level > 9) e.level = 9;
  e.title = nullptr;
  if (!contents.empty()) {
    const LmOneContent& last = contents.back();
    // Only an entry close after the last one repeats it; one that points
    // back into the book is a separate entry.
    const int64_t distance = static_cast<int64_t>(e.position) - last.position;
    // With the same title and level, an entry at 5800 after one at 5000 is dropped (distance 800),
    // while one at 4000 is kept (distance -1000). Levels are compared after the cap, so 12 equals
    // a stored 9.
    if (last.titleText == e.titleText && last.level == e.level && distance >= 0 &&
        distance <= 1023)
      return;
  }
  if (!admitModelBytes(static_cast<int64_t>(sizeof(LmOneContent)) + heapBytes(e.titleText)))
    return;
  contents.push_back(std::move(e));
}

bool LmFormat::addTable(LmOneTable table) {
  int64_t bytes = static_cast<int64_t>(sizeof(LmOneTable)) + heapBytes(table.caption);
  for (const LmOneTableRow& row : table.rows)
    bytes += static_cast<int64_t>(sizeof(LmOneTableRow) + row.cells.capacity() * sizeof(LmOneTableCell));
  if (!admitModelBytes(bytes)) return false;
  tables.push_back(std::move(table));
  return true;
}

// ---- minimum margins ----------------------------------------------------------------

void LmFormat::resetMinMargins() {
  // Paragraphs stored before this point keep their margins, because applyMinMargins starts here.
  firstParagraphOfParse = store.getParagraphCount();
  for (auto& m : minMargins) m = 0xFFFF;
}

void LmFormat::applyMinMargins() {
  bool any = false;
  for (auto& m : minMargins) {
    // 0xFFFF is left only where no paragraph qualified; as 0 it means nothing to take off.
    if (m == 0xFFFF) m = 0;
    if (m != 0) any = true;
  }
  if (!any) return;
  const int32_t count = store.getParagraphCount();
  for (int32_t n = std::max(firstParagraphOfParse, 0); n < count; ++n) {
    LmOneParagraph& p = *store.getParagraph(n);
    // Centred and set-apart blocks do not set the common margin, but lose it
    // too: otherwise a book-wide body margin pushes them off-centre.
    if (p.style.charStyle & (kCharTable | kCharCover)) continue;
    for (int i = 0; i < 8; ++i) {
      uint64_t& word = i < 4 ? p.style.paraStyle : p.style.boxStyle;
      const int shift = 8 * (i % 4);
      const uint32_t value = static_cast<uint32_t>((word >> shift) & 0xFF);
      if (minMargins[i] == 0 || value == 0) continue;
      // With a minimum of 5, a margin of 12 becomes 7 and one of 3 becomes 0. Without the test the
      // unsigned subtraction would wrap and spill wrong bits into the style word.
      const uint32_t reduced = value > minMargins[i] ? value - minMargins[i] : 0;
      word = (word & ~(0xFFull << shift)) | (static_cast<uint64_t>(reduced) << shift);
    }
  }
}

// ---- finishing ------------------------------------------------------------------------

void LmFormat::cleanContents() {
  if (contents.empty()) return;
  int32_t minLevel = 100;
  for (const auto& e : contents) minLevel = std::min(minLevel, e.level);
  for (auto& e : contents) {
    // The shallowest entry moves to level 0: levels 2, 3, 2 become 0, 1, 0.
    e.level -= minLevel;
    std::u16string cleaned;
    const std::u16string& t = e.titleText;
    for (size_t i = 0; i < t.size(); ++i) {
      char16_t u = t[i];
      // Skips a hidden name up to its closer. If the closer is missing, the rest of the title goes
      // too.
      if (isHiddenOpen(u)) {
        while (i < t.size() && !isHiddenClose(t[i])) ++i;
        continue;  // the closer goes with the name
      }
      if (isInBandCode(u) || u < 32 || u == 0xAD) continue;
      if (u == 0xA0) u = u' ';
      // Leading and repeated spaces are dropped here; the single trailing one that can remain is
      // popped after the loop.
      if (u == u' ' && (cleaned.empty() || cleaned.back() == u' ')) continue;
      cleaned.push_back(u);
    }
    while (!cleaned.empty() && cleaned.back() == u' ') cleaned.pop_back();
    e.titleText = std::move(cleaned);
  }
}

// Gives each open note an end. A note at 100 followed by a note at 250 ends at 250; links of other
// kinds that start elsewhere are passed over. If a link with the same start already has an end,
// that end is used.
void LmFormat::closeNotes() {
  const int32_t length = store.runningPosition;
  for (size_t i = 0; i < links.size(); ++i) {
    LmOneLink& note = *links[i];
    if (note.kind != 1 || note.end != -1) continue;
    std::vector<size_t> sameStart;
    const LmOneLink* stop = nullptr;
    size_t looked = 0;
    for (size_t j = i + 1; j < links.size(); ++j) {
      const LmOneLink& other = *links[j];
      ++looked;
      if (other.start == note.start) {
        sameStart.push_back(j);
        if (other.end != -1) {
          stop = &other;
          break;
        }
      } else if (other.kind == 1) {
        stop = &other;
        break;
      }
    }
    // A note runs up to the next note, or to the end of the book.
    int32_t end = length;
    if (looked != 0 && stop) end = stop->start == note.start ? stop->end : stop->start;
    // Keeps the end from falling before the start or past the book. The lower bound is itself held
    // to length, as std::clamp needs its bounds in order.
    end = std::clamp(end, std::min(std::max(note.start, 0), length), length);
    note.end = end;
    for (size_t k : sameStart)
      if (links[k]->end == -1) links[k]->end = end;
  }
}

void LmFormat::finishParse() {
  // A parser that stopped inside a paragraph leaves it open: close it, so
  // that the stored paragraphs cover the whole book.
  if (!currentText.empty()) newParagraph();
  currentText.clear();
  // closeNotes and the final clamping read this as the book's length, so it must match what was
  // really stored.
  store.runningPosition = store.storedLength();
  store.releaseUnusedText();

  applyMinMargins();
  storeRootTag();
  softHyphenFlag = (settings_ && settings_->softHyphens && softHyphenCount > 100) ? 1 : 0;
  cleanContents();
  afterParse();
  closeNotes();
  // Positions a parser recorded past the end point at the end.
  const int32_t length = store.runningPosition;
  for (auto& link : links) {
    // An end of -1 on a link that is not a note passes through std::min unchanged and stays open.
    link->start = std::min(link->start, length);
    link->end = std::min(link->end, length);
  }
}

// ---- Word field codes ---------------------------------------------------------------

std::u16string LmFormat::parseFieldCode(std::u16string code) {
  trimWhitespace(code);
  std::u16string text;
  for (char16_t u : code)
    if (!(u == u' ' && !text.empty() && text.back() == u' ')) text.push_back(u);
  std::u16string upper = text;
  for (auto& u : upper)
    if (u >= u'a' && u <= u'z') u = static_cast<char16_t>(u - 32);
  const bool known = upper.starts_with(u"PAGEREF ") || upper.starts_with(u"REF ") ||
                     upper.starts_with(u"HYPERLINK ");
  if (!known) return {};
  const size_t n = text.size();
  // The shortest keyword, REF, has three letters, so index 2 is still inside it.
  size_t i = 2;
  auto skipSpaces = [&] {
    while (i < n && text[i] == u' ') ++i;
  };
  while (i < n && text[i] != u' ') ++i;  // the keyword
  skipSpaces();
  // Switches before the target are passed over: HYPERLINK \l "intro" skips \l and the quote and
  // yields intro. In PAGEREF _Toc1 \h the target ends at the space, giving _Toc1.
  while (i < n && text[i] == u'\\') {   // switches
    while (i < n && text[i] != u' ') ++i;
    skipSpaces();
  }
  if (i < n && text[i] == u'"') ++i;
  const size_t from = i;
  while (i < n && text[i] != u' ' && text[i] != u'"' && text[i] != u'\\') ++i;
  return text.substr(from, i - from);
}

}  // namespace lm
