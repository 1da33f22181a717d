/*
 * Walks the text of a Word document character by character and turns its run, paragraph and
 * section properties into style levels, symbols, links and contents entries. parseRange reads
 * windows and sends plain stretches through appendTextRun and the rest through handleCharacter,
 * which reloads the properties in doc_ whenever the offset leaves their range. Style level 1
 * belongs to the paragraph and level 2 to the run, and each new run replaces the latter. Fields,
 * notes and headings keep their state across runs, and skipDepth decides what is hidden. Bookmark
 * links are resolved after the walk, when the text positions are known.
 */
#include "formats/LmFormatDOC.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "containers/LmFilesDOC.h"
#include "core/base/LmCharTable.h"
#include "core/base/LmLog.h"
#include "core/base/LmStrings.h"
#include "formats/LmFormatBaseHTML.h"
#include "model/LmCSSProperty.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

// A window holds 32768 bytes plus a tail of 2, so a two-byte character that starts on the window's
// last byte can still be decoded whole.
constexpr int32_t kWindow = 32768;
constexpr int32_t kWindowTail = 2;
// What a pushed level keeps of the level below: the section-start bit, the
// alignments, the nesting level and the after-breaks; the bottom padding
// and the first-line indent of the box.
constexpr uint64_t kParaInherited = 0xCFFF000000000000ull;
constexpr uint64_t kBoxInherited = 0xFFFF000000000000ull;
constexpr uint32_t kRunLevelKey = 1;
// Bold, italic, superscript, subscript, underline and line-through: the
// same bits in the run's flags and in charStyle.
constexpr uint64_t kRunFlags = kCharBold | kCharItalic | kCharSuperscript | kCharSubscript |
                               kCharUnderline | kCharLineThrough;
constexpr int32_t kDefaultPageWidth = 12240;
// A point is 20 twips, so 240 twips are 12 points, taken here as one em.
constexpr double kTwipsPerEm = 240.0;

std::u16string decimal(int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// "_@<kind>@@@<number>@": a note reference and its note share the name.
std::u16string noteName(int32_t kind, int32_t number) {
  // Kind 2 with number 5 gives "_@2@@@5@". For the note itself handleNotes passes its kind less
  // one, which makes the two names equal.
  return u"_@" + decimal(kind) + u"@@@" + decimal(number) + u"@";
}

bool isBlankUnit(char16_t unit) { return unit == u' '; }

// A twips value in a unit, truncated toward zero and kept in 0..254.
uint64_t converted(double value) {
  const double truncated = std::trunc(value);
  return truncated < 0 ? 0 : truncated > 254 ? 254 : uint64_t(truncated);
}

}  // namespace

bool detectDOC(LmFiles* top) { return top && top->typeName() == u"doc"; }

LmFormatDOC::LmFormatDOC() : cssSet_(std::make_unique<LmCSSHtml>()) {}
LmFormatDOC::~LmFormatDOC() = default;

uint32_t LmFormatDOC::acceptFlags() const { return cssSet_ ? cssSet_->acceptFlags : kAcceptAll; }

int32_t LmFormatDOC::openFormat(LmOpenParams* params, LmFiles* files,
                                const LmStyleSettings* settings) {
  LmFormat::openFormat(params, files, settings);
  store.openSinglePartition();
  formatName = u"DOC";
  formatFlags = static_cast<int32_t>((params ? params->flags : 0) & 0xFFFFFF);
  // The cast depends on the type name check. Any other container leaves doc_ null, and the open
  // ends with an empty document and still returns 0.
  doc_ = detectDOC(files) ? static_cast<LmFilesDOC*>(files) : nullptr;
  if (!doc_) return 0;

  const int32_t requested = params ? params->requestedCodePage : -1;
  // Extended characters mean UTF-16LE text (1200), whatever page the caller asked for.
  if (doc_->hasExtChars()) {
    setCodePageNoTable(1200);
    codePageUnknown = 0;
  } else if (requested == -1) {
    codePageUnknown = 1;
    int32_t page = doc_->textCodePage();
    setCodePageNoTable(page);
    // Detection runs just for a stated 1252; a result of -1 keeps that page. Other stated pages
    // are taken as they are.
    if (page == 1252) {
      const int32_t detected = detectCodePage(false, false, false, true);
      if (detected != -1) page = detected;
    }
    setCodePageNoTable(page);
  } else {
    setCodePageNoTable(requested);
  }

  cssSet_->initCSS(this, kCodePageUtf8, 0, settings ? settings->acceptFlags : kAcceptAll);
  if (params && (params->flags & 0x800000u)) cssSet_->ignoreBookLayout = 1;

  // The walk compares each run with the one before, so nothing may remain from an earlier open.
  headingText_.clear();
  hidden_ = 0;
  outlineLevel_ = 0;
  fields_.clear();
  noteKind_ = 0;
  lastFontSize_ = 0;
  parseRange(0, doc_->getSize());
  // No later paragraph start will end the last paragraph, so it is ended here, before the links
  // are looked up in the finished text.
  newParagraph();
  resolveDocLinks(doc_->hasExtChars());
  return 0;
}

void LmFormatDOC::dumpFormatDebug(LmDumpFile& file) {
  if (cssSet_ && file.isOpen()) cssSet_->dumpCSS(file);
}

// ---- the character walk ----------------------------------------------------

void LmFormatDOC::parseRange(int32_t start, int32_t end) {
  if (!doc_ || start < 0) return;
  end = std::min(end, doc_->getSize());
  std::vector<uint8_t> window(kWindow + kWindowTail);
  for (int32_t base = start; base < end;) {
    const int32_t wanted = std::min(kWindow + kWindowTail, end - base + kWindowTail);
    const int32_t got = doc_->getBuffer(base, window.data(), wanted);
    if (got <= 0) return;
    // Characters may start below this limit but may end past it, in the tail.
    const int32_t limit = std::min({got, kWindow, end - base});
    int32_t position = 0;
    while (position < limit) {
      // appendTextRun returns the position unchanged when it can take nothing; the next character
      // then goes the slow way, which also loads new properties at a run's end.
      if (textRuns) {
        position = appendTextRun(window.data(), got, limit, base, position);
        if (position >= limit) break;
      }
      const int32_t offset = base + position;
      sourceOffset = offset;
      const char16_t unit = decodeChar(codePage, window.data(), got, position);
      if (!handleCharacter(unit, offset)) return;
    }
    // Advances by what was consumed, not by the window size, so a character that ran into the tail
    // is not read twice.
    base += position;
  }
}

// Returns false to end the whole walk, which happens when no section can be found for the offset.
// The order matters: the run's properties are loaded first, then the section changes, and
// changeRun comes last because startParagraph takes the page width and margins from the new
// section.
bool LmFormatDOC::handleCharacter(char16_t unit, int32_t offset) {
  LmFilesDOC::Props& props = doc_->props;
  // The range is half open: a run of 100 to 200 still covers 199, and 200 loads the next. Offset 0
  // loads afresh even if the properties held already cover it.
  const bool newRun = offset == 0 || offset < props.start || offset >= props.end;
  if (newRun) doc_->propertiesAt(offset);
  const LmFilesDOC::SectionProps& section = doc_->section;
  if (offset == 0 || offset < section.start || offset >= section.end) {
    if (!changeSection(offset)) return false;
  }
  if (newRun) changeRun(unit, offset);

  if (unit > 31) {
    if (hidden_) return true;
    // 0xF0B7 is the Symbol font's bullet in the private use area; it is replaced by the ordinary
    // bullet character.
    addSymbol(unit == 0xF0B7 ? u'\u2022' : unit, true);
    return true;
  }
  switch (unit) {
    case 1:
    case 8:
      if (skipDepth == 0 && noteKind_ == 1) {
        // The name is built from the character, the run start, the picture location and the low 26
        // property bits, joined by underscores, such as "1_1200_64_3". It identifies the picture
        // when getImage is asked for it.
        const std::u16string name = decimal(unit) + u"_" + decimal(props.start) + u"_" +
                                    decimal(props.pictureLocation) + u"_" +
                                    decimal(int64_t(props.bits & 0x3FFFFFF));
        insertSymbol(kMarkImageOpen, false);
        insertString(name, false);
        insertSymbol(kMarkImageClose, false);
      }
      break;
    case 7:
    case 9:
      addSymbol(u' ', true);
      break;
    case 11:
      // A line break ends the paragraph if it has text, so several in a row make no empty
      // paragraphs.
      if (!currentText.empty()) newParagraph();
      break;
    case 19:
    case 20:
    case 21:
      if (section.kind != -1) handleFieldMark(unit);
      break;
    case 30:
      // A non-breaking hyphen is text.
      if (!hidden_) addSymbol(u'\u2011', true);
      break;
    // The paragraph mark (13) also ends here: paragraphs begin from the kParagraphStart bit of a
    // run, not from the mark.
    default:
      break;
  }
  return true;
}

// True where addSymbol would do nothing but append: the offset lies inside the loaded run and
// section, nothing is hidden or captured, and the paragraph already has text, so no leading blank
// has to be dropped. A new state that changes how addSymbol treats characters must be tested here
// too.
bool LmFormatDOC::textRunAllowed(int32_t offset) const {
  const LmFilesDOC::Props& props = doc_->props;
  const LmFilesDOC::SectionProps& section = doc_->section;
  return offset > 0 && offset >= props.start && offset < props.end && offset >= section.start &&
         offset < section.end && !hidden_ && skipDepth == 0 && !headingCapture && !collectText &&
         !generatedSymbol && !currentText.empty();
}

// Takes as many plain characters as it can at once and returns the window position after them. It
// must leave the same state as the character path would: text, running position, source offsets
// and the visible mark.
int32_t LmFormatDOC::appendTextRun(const uint8_t* window, int32_t length, int32_t limit,
                                   int32_t base, int32_t position) {
  if (!textRunAllowed(base + position)) return position;
  // Past the split length a unit may end the paragraph: the character way.
  if (currentText.size() >= kLongParagraph) return position;
  // The run's and section's ends are turned into window positions, so the stretch never crosses
  // into text with other properties.
  const int32_t stop = std::min({limit, doc_->props.end - base, doc_->section.end - base});
  // This bound counts units while stop counts bytes. Each unit takes at least one byte, so stop -
  // position is enough for any code page.
  const int32_t bound =
      std::min(stop - position, static_cast<int32_t>(kLongParagraph - currentText.size()));
  if (bound <= 0 || !roomForRun(bound)) return position;
  // Under a preformatted style a blank may become a no-break space.
  const bool blanksTaken = (styleStack.charStyle() & kCharPreformatted) == 0;
  const uint8_t* cursor = window + position;
  const uint8_t* const end = window + length;
  const uint8_t* const last = window + stop;
  const uint8_t* lastStart = cursor;
  char16_t units[256];
  int32_t held = 0;
  int32_t taken = 0;
  bool visible = false;
  while (cursor < last && taken < bound) {
    const uint8_t* next = cursor;
    const char16_t unit = decodeChar(codePage, next, end);
    // Controls, the bullet, soft hyphens and in-band codes each have their
    // own handling on the character path.
    if (unit <= 31 || unit == 0xF0B7 || unit == 0xAD || isInBandCode(unit)) break;
    if (isBlankUnit(unit) && !blanksTaken) break;
    if (!isBlankUnit(unit) && unit != 0xA0) visible = true;
    // The local buffer is emptied into the paragraph when its 256 units are full, which saves an
    // append for each character.
    if (held == static_cast<int32_t>(std::size(units))) {
      currentText.append(units, static_cast<size_t>(held));
      held = 0;
    }
    units[held++] = unit;
    lastStart = cursor;
    cursor = next;
    ++taken;
  }
  if (taken == 0) return position;
  currentText.append(units, static_cast<size_t>(held));
  store.runningPosition += taken;
  // The start of the last character taken, not the end, because the character path also sets
  // sourceOffset to where a character starts.
  sourceOffset = paraStart.sourceEnd = base + static_cast<int32_t>(lastStart - window);
  if (visible) paraStart.hasVisible = 1;
  return static_cast<int32_t>(cursor - window);
}

bool LmFormatDOC::changeSection(int32_t offset) {
  newParagraph();
  if (doc_->sectionAt(offset) != 0) {
    logNumber(u"Word: a section's properties cannot be read at", offset, kLogError);
    return false;
  }
  const LmFilesDOC::SectionProps& section = doc_->section;
  // A section that does not cover the offset would be looked up again at each character, so the
  // walk ends instead.
  if (offset >= section.end || offset < section.start) return false;
  switch (section.kind) {
    case 0:
      saveSkipDepth();
      break;
    case 3:
    case 5:
      setParaBitsAllLevels(kParaPageBreakBefore);
      saveSkipDepth();
      break;
    default:
      // Text of the other section kinds stays hidden; handleNotes lowers the depth again when a
      // note's text begins.
      ++skipDepth;
      break;
  }
  return true;
}

void LmFormatDOC::changeRun(char16_t unit, int32_t offset) {
  const LmFilesDOC::Props& props = doc_->props;
  // What the text shows until now: the run level about to be replaced.
  const char16_t shown = styleStack.charStyleCode();
  // Drops the old run level and keeps the paragraph's. The style code shown had to be read first,
  // since it came from the level that goes away here.
  popStyleLevelsTo(1);
  // The paragraph level has to be in place before the run level is pushed as a copy of it.
  if (props.bits & LmFilesDOC::kParagraphStart) startParagraph(offset);

  // The run level: a plain copy of the paragraph level.
  classes_.clear();
  if (styleStack.pushLevel()) styleStack.top().elementHash = int32_t(kRunLevelKey);
  hidden_ = (props.bits & LmFilesDOC::kHidden) ? 1 : 0;
  applyRunFlags(props.bits & kRunFlags, shown);

  // Headings: a paragraph of another outline level finishes the one captured.
  const int32_t previous = outlineLevel_;
  outlineLevel_ = int32_t((props.bits >> LmFilesDOC::kHeadingShift) & 0xF);
  if (headingCapture && outlineLevel_ != previous && previous > 0) finishHeading(previous);
  // A further run of the same level adds to the capture already open. titleStart is the symbol
  // position the contents entry will lead to.
  if (outlineLevel_ != 0 && outlineLevel_ != previous) {
    headingCapture = 1;
    titleStart = store.runningPosition;
    headingText_.clear();
  }

  uint32_t halfPoints = uint32_t((props.bits >> LmFilesDOC::kFontSizeShift) & 0xFFF);
  // A size of 0 counts as 20 half-points, or 10 points, which is 100 percent. Each half-point is 5
  // percent, so 24 give 120, and the result is capped at 511.
  if (halfPoints == 0) halfPoints = 20;
  const int32_t percent = int32_t(std::min<uint32_t>(halfPoints * 5, 511));
  if (acceptFlags() & kAcceptFontSize) setLevelFontSize(float(percent));
  // A size code is written for a change inside a paragraph; with no text yet, the level's own size
  // is enough.
  if (!currentText.empty() && percent != lastFontSize_) insertSymbol(fontSizeCode(), false);
  lastFontSize_ = percent;

  clearNestLevel();
  // List levels count from 0, so level 0 nests once and level 2 three times.
  if (LmFilesDOC::listOverrideIndex(props) != 0)
    for (int32_t i = 0; i <= LmFilesDOC::listLevel(props); ++i) incNestLevel();

  handleNotes(unit);
}

// The run's flags replace those of the level below. The new level is
// compared with what the text showed before the run, not with the level it
// was copied from: one style code when they differ, none when they agree.
void LmFormatDOC::applyRunFlags(uint64_t flags, char16_t shown) {
  // Flags the run lacks are cleared as well, so a run without bold is not bold even where the
  // style sheet's title rule is.
  clearCharBits(kRunFlags & ~flags);
  setCharBits(flags);
  if (styleStack.charStyleCode() != shown) setCharStyle(0);  // writes the level's code
}

// Replaces the paragraph level: the old one is popped, the text before is ended, the sheet's title
// or body rules are applied, and then the document's own values go over them. That order lets the
// indents and spacing of the document win over the sheet.
void LmFormatDOC::startParagraph(int32_t offset) {
  const LmFilesDOC::Props& props = doc_->props;
  popStyleLevelsTo(0);
  sourceOffset = offset;
  if (!currentText.empty())
    newParagraph();
  else
    addLineBreak();
  classes_.clear();
  const int32_t level = int32_t((props.bits >> LmFilesDOC::kHeadingShift) & 0xF);
  const int32_t align = int32_t((props.bits >> LmFilesDOC::kAlignShift) & 7);
  // Outline levels 1 to 3 look like titles. Deeper ones are styled as body text, though changeRun
  // still captures them for the contents.
  if (level >= 1 && level <= 3) {
    const uint32_t title = hashCSSNameLower("title");
    pushLevel(title, nullptr);
    cssSet_->applyElementStyles(title, nullptr, styleStack);
    addLineBreak();
    setCharBits(kCharSetApart);
    // Word's justification replaces the sheet's; none leaves the text justified.
    if (acceptFlags() & kAcceptAlign)
      styleStack.paraStyle() = kParaAlign.set(
          styleStack.paraStyle(), align == 1   ? kAlignLeft
                                  : align == 2 ? kAlignRight
                                  : align == 3 ? kAlignCenter
                                               : kAlignJustify);
  } else {
    // Alignment 0 adds no class, which leaves the body rule's alignment in force.
    if (align == 1) classes_.add(hashClassName(u"reader-left"));
    if (align == 2) classes_.add(hashClassName(u"reader-right"));
    if (align == 3) classes_.add(hashClassName(u"reader-center"));
    const uint32_t body = hashCSSNameLower("body");
    pushLevel(body, &classes_);
    cssSet_->applyElementStyles(body, &classes_, styleStack);
  }
  if (props.bits & LmFilesDOC::kPageBreakBefore) setParaBitsAllLevels(kParaPageBreakBefore);
  const uint32_t accept = acceptFlags();
  // The low 16 bits are a signed number: 0xFE98 is -360 twips, a hanging indent.
  if (accept & kAcceptIndent) setFirstLineIndent(int16_t(props.listBits & 0xFFFF));
  if (accept & kAcceptHorizontal) {
    const LmFilesDOC::SectionProps& section = doc_->section;
    const int32_t page = section.pageWidth != 0 ? section.pageWidth : kDefaultPageWidth;
    // A page of 12240 twips with two margins of 1800 and no gutter leaves 8640. Margins wider than
    // the page give 0, which makes the indent converters fall back from percent to em.
    const int32_t width = std::max(0, page - section.leftMargin - section.rightMargin - section.gutter);
    setLeftIndent(int16_t(props.spacing & 0xFFFF), width);
    setRightIndent(int16_t((props.spacing >> 16) & 0xFFFF), width);
  }
  if (accept & kAcceptVertical) {
    // spacing packs four signed 16-bit values: left, right, before and after. A zero before or
    // after keeps the sheet's spacing.
    const int32_t before = int16_t((props.spacing >> 32) & 0xFFFF);
    const int32_t after = int16_t((props.spacing >> 48) & 0xFFFF);
    if (before != 0) setSpaceBefore(before);
    if (after != 0) setSpaceAfter(after);
  }
}

// Acts when the kind changes between runs, so a reference or note split over several runs gets one
// link. Kinds 2 and 4 are references, which open a link to the note's name; 3 and 5 are the notes,
// which record that name as a target.
void LmFormatDOC::handleNotes(char16_t unit) {
  const LmFilesDOC::Props& props = doc_->props;
  const int32_t kind = LmFilesDOC::charBits23to25(props);
  if (kind == noteKind_) return;
  // The run change has written the reference's end unless the link look
  // comes from the level below.
  if ((noteKind_ == 2 || noteKind_ == 4) && (styleStack.charStyle() & kCharLink))
    clearCharStyle(int32_t(kCharLink));
  const int32_t number = props.noteIndex;
  if (kind == 2 || kind == 4) {
    insertSymbol(kMarkLinkOpen, false);
    insertString(noteName(kind, number), false);
    insertSymbol(kMarkLinkClose, false);
    setCharStyle(int32_t(kCharLink));
    // Character 2 stands for an automatic number and shows nothing by itself, so the number is
    // written here. A reference with a mark of its own shows that mark as ordinary text.
    if (unit == 2) insertString(u"[" + decimal(number) + u"]", false);
  } else if (kind == 3 || kind == 5) {
    if (skipDepth > 0) --skipDepth;
    closeNoteLink();
    // The position is taken after the depth is lowered and before the number is written, so the
    // link leads to the number. Kind 1 tells resolveDocLinks that this is already a symbol
    // position.
    links.push_back(newLink(noteName(kind - 1, number), store.runningPosition, 1));
    if (unit == 2) insertString(decimal(number) + u" ", false);
  }
  noteKind_ = kind;
}

// ---- fields ----------------------------------------------------------------

void LmFormatDOC::handleFieldMark(char16_t unit) {
  if (unit == 19) {
    if (currentText.empty()) insertSymbol(u'\u00A0', false);
    // A field inside a hyperlink's result leaves the link going on.
    ++skipDepth;
    collectText = 1;
    collectedText.clear();
    fields_.push_back(kFieldInstruction);
    return;
  }
  if (fields_.empty()) return;
  if (unit == 20) {
    // A field's second separator is ignored, because its state has already left kFieldInstruction
    // and skipDepth was lowered once.
    if (fields_.back() != kFieldInstruction) return;
    if (skipDepth > 0) --skipDepth;
    collectText = 0;
    const std::u16string target = parseFieldCode(collectedText);
    fields_.back() = kFieldNone;
    // Only the outermost visible field makes a link: one inside another's
    // instruction stays hidden with it.
    if (target.empty() || skipDepth > 0) return;
    insertSymbol(kMarkLinkOpen, false);
    insertString(target, false);
    insertSymbol(kMarkLinkClose, false);
    // Set on all levels because changeRun drops the run level and copies the paragraph's; set on
    // the run alone, the link look would end at the next run.
    setCharStyleAllLevels(kCharLink);
    fields_.back() = kFieldLink;
    // A target that names a bookmark gets a link record holding the bookmark's text position,
    // which resolveDocLinks later converts.
    auto bookmark = doc_->bookmarks.find(target);
    if (bookmark != doc_->bookmarks.end())
      links.push_back(newLink(target, bookmark->second, 0));
    return;
  }
  // Field end: a field without a separator hides all of itself.
  const int32_t state = fields_.back();
  fields_.pop_back();
  if (state == kFieldLink) {
    clearCharStyleAllLevels(kCharLink);
  } else if (state == kFieldInstruction) {
    if (skipDepth > 0) --skipDepth;
    collectText = 0;
  }
  // Back inside an outer instruction: it goes on being captured.
  if (!fields_.empty() && fields_.back() == kFieldInstruction) collectText = 1;
}

// ---- headings ----------------------------------------------------------------

void LmFormatDOC::appendHeadingText(char16_t unit) {
  if (unit == u' ' && (headingText_.empty() || headingText_.back() == u' ')) return;
  headingText_ += unit;
  if (headingText_.size() > kMaxHeading) {
    headingText_ += u'\u2026';
    finishHeading(outlineLevel_);
  }
}

void LmFormatDOC::finishHeading(int32_t level) {
  std::u16string title = headingText_;
  while (!title.empty() && (title.back() == u' ' || title.back() == u'\t' || title.back() == u'\r' ||
                            title.back() == u'\n'))
    title.pop_back();
  size_t first = 0;
  while (first < title.size() && (title[first] == u' ' || title[first] == u'\t' ||
                                  title[first] == u'\r' || title[first] == u'\n'))
    ++first;
  title.erase(0, first);
  // A heading of blanks alone still gets its entry, shown as an ellipsis.
  if (title.empty()) title = u"\u2026";
  addContent(LmFormatBaseHTML::makeContentEntry(title, titleStart, level));
  headingCapture = 0;
}

// ---- paragraphs and symbols ------------------------------------------------------

void LmFormatDOC::newParagraph() {
  // The mark has to be set before the base class ends the paragraph.
  if (currentText.empty()) styleStack.paraStyle() |= kParaLineBreak;
  LmFormat::newParagraph();
  // The blank keeps the words on both sides of the break apart in the title.
  if (headingCapture) appendHeadingText(u' ');
}

void LmFormatDOC::addLineBreak() {
  LmFormat::addLineBreak();
  if (headingCapture) appendHeadingText(u' ');
}

// Applies the blank rules before a symbol is stored. Outside preformatted text a paragraph's
// leading blanks are dropped; inside it they become no-break spaces.
void LmFormatDOC::addSymbol(char16_t unit, bool flag) {
  if (skipDepth > 0) {
    appendSymbol(unit, flag);  // only a running capture takes it
    return;
  }
  if (headingCapture && flag && !generatedSymbol) appendHeadingText(unit);
  const bool preformatted = (styleStack.charStyle() & kCharPreformatted) != 0;
  if (currentText.empty()) {
    if (isBlankUnit(unit) && !generatedSymbol) {
      if (!preformatted) {
        // The blank is dropped from the text, but a running field capture still needs it.
        if (collectText && flag) collectedText.push_back(unit);
        return;
      }
      unit = u'\u00A0';
    }
    appendSymbol(unit, flag);
    return;
  }
  // After a plain blank the next becomes a no-break space, so three in a row are stored as plain,
  // no-break, plain.
  if (isBlankUnit(unit) && preformatted && currentText.back() == u' ') unit = u'\u00A0';
  appendSymbol(unit, flag);
  // An overlong paragraph is split at the first unit that is no letter or digit, so no word is
  // cut.
  if (currentText.size() > kLongParagraph && !generatedSymbol && !isLetterOrDigit(unit))
    newParagraph();
}

// ---- style levels ------------------------------------------------------------

void LmFormatDOC::pushLevel(uint32_t elementHash, const LmClassList* classes) {
  if (!styleStack.pushLevel()) return;
  LmStyleLevel& top = styleStack.top();
  top.paraStyle &= kParaInherited;
  top.boxStyle &= kBoxInherited;
  top.elementHash = int32_t(elementHash);
  if (classes && !classes->empty())
    top.classes = *classes;
  else
    top.classes.clear();
}

void LmFormatDOC::popStyleLevelsTo(int depth) {
  if (styleStack.depth() > depth) styleStack.popToDepth(depth);
}

void LmFormatDOC::setParaBitsAllLevels(uint64_t bits) {
  // Levels run from 0 to depth() inclusive.
  for (int i = 0; i <= styleStack.depth(); ++i) styleStack.level(i).paraStyle |= bits;
}

void LmFormatDOC::setCharStyleAllLevels(uint64_t bits) {
  setCharStyle(int32_t(bits));
  for (int i = 0; i <= styleStack.depth(); ++i) styleStack.level(i).charStyle |= bits;
}

void LmFormatDOC::clearCharStyleAllLevels(uint64_t bits) {
  clearCharStyle(int32_t(bits));
  for (int i = 0; i <= styleStack.depth(); ++i) styleStack.level(i).charStyle &= ~bits;
}

// ---- converters ------------------------------------------------------------------

void LmFormatDOC::setSpaceBefore(int32_t twips) {
  uint64_t& para = styleStack.paraStyle();
  para = kParaMarginTop.set(para, 0);
  const uint64_t value = converted(twips / 20.0 / 12.0 * 5.0);
  if (value >= 1) para = kParaMarginTop.set(para, value);
}

void LmFormatDOC::setSpaceAfter(int32_t twips) {
  uint64_t& para = styleStack.paraStyle();
  para = kParaMarginBottom.set(para, 0);
  const uint64_t value = converted(twips / 20.0 / 12.0 * 5.0);
  if (value >= 1) para = kParaMarginBottom.set(para, value);
}

// With a known text width the indent is kept in thirds of a percent, rounded: 720 twips of 8640
// are 8.33 percent, stored as 25. Without a width it is in thirds of an em, so 720 give 9. Both
// stop at 254.
void LmFormatDOC::setLeftIndent(int32_t twips, int32_t width) {
  uint64_t& para = styleStack.paraStyle();
  const LmBitField field = width > 0 ? kParaMarginLeftPct : kParaMarginLeftEm;
  para = field.set(para, 0);
  const uint64_t value = converted(width > 0 ? twips * 100.0 / width * 3.0 + 0.5
                                             : twips / 20.0 / 12.0 * 3.0);
  if (value >= 1) para = field.set(para, value);
}

void LmFormatDOC::setRightIndent(int32_t twips, int32_t width) {
  uint64_t& para = styleStack.paraStyle();
  const LmBitField field = width > 0 ? kParaMarginRightPct : kParaMarginRightEm;
  para = field.set(para, 0);
  const uint64_t value = converted(width > 0 ? twips * 100.0 / width * 3.0 + 0.5
                                             : twips / 20.0 / 12.0 * 3.0);
  if (value >= 1) para = field.set(para, value);
}

// Stores eighths of an em, so 360 twips give 12, with the sign in a flag of its own. The old
// indent bits are cleared first, so a zero removes the indent the sheet set.
void LmFormatDOC::setFirstLineIndent(int32_t twips) {
  uint64_t& box = styleStack.boxStyle();
  box &= ~kBoxIndentBits;
  const int64_t value = int64_t(std::trunc(twips / kTwipsPerEm * 8.0 + 0.5));
  if (value == 0) return;
  // The field holds 0..63 eighths of an em.
  const uint64_t magnitude = uint64_t(std::min<int64_t>(value < 0 ? -value : value, 63));
  box = kBoxIndent.set(box, magnitude) | kBoxIndentEm | (value < 0 ? kBoxIndentNegative : 0);
}

// ---- links and pictures ------------------------------------------------------

void LmFormatDOC::resolveDocLinks(bool unicode) {
  // Note links already hold symbol positions; every other link names a
  // bookmark's text position, in the notes as well as in the main text.
  for (auto& link : links) {
    if (link->kind == 1) continue;
    link->end = link->start;
    // Unicode text has two bytes a character, so text position 100 is source offset 200. The
    // product is made in 64 bits and capped, since doubling could overflow 32.
    const int64_t source = unicode ? int64_t(link->start) * 2 : link->start;
    link->start = store.findPositionForSource(int32_t(std::min<int64_t>(source, INT32_MAX)));
  }
}

// Picture records are made on first request and kept, so a later request for the same name finds
// the first record. The list owns the record and the caller just borrows the pointer, which stays
// valid as the list grows because each record is allocated separately.
LmOneImage* LmFormatDOC::getImage(std::u16string& name) {
  if (name.empty()) return nullptr;
  if (LmOneImage* known = findImage(name)) return known;
  auto image = std::make_unique<LmOneImage>();
  image->name = name;
  image->kind = 1;
  if (doc_) doc_->findPicture(*image);
  images.push_back(std::move(image));
  return images.back().get();
}

}  // namespace lm
