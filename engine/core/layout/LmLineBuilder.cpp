// Line building: words collected from the text are measured by style runs,
// placed into lines with a space between them, and broken at hyphenation
// points or other break opportunities when they do not fit.
#include <algorithm>
#include <cmath>

#include "core/drawing/LmAppliedSettings.h"
#include "core/drawing/LmCanvas.h"
#include "core/base/LmCharTable.h"
#include "core/layout/LmHyphenator.h"
#include "core/layout/LmLayout.h"
#include "core/layout/LmLineParagraph.h"
#include "model/LmFormat.h"

namespace lm {

namespace {

constexpr uint64_t kLow = 0xFFFFFFFFull;
constexpr uint64_t kHigh = ~kLow;
// Units of embedded objects. finishRun tells a picture from a table row by them, and closeLine
// takes a line that holds nothing but the row mark for a table row.
constexpr char16_t kImageMark = 3;
constexpr char16_t kRowMark = 15;
constexpr char16_t kHyphen = u'-';

// Bits a first letter keeps of its own low half.
constexpr uint64_t kFirstLetterKeep = 0x8200FB7C;
// Size and family bits a first letter takes from its class.
constexpr uint64_t kFirstLetterSizeFamily = 0x0DFF0000;
// Bits a footnote character keeps: attributes, object, line start.
constexpr uint64_t kNoteKeep = 0x8BFF;
constexpr uint64_t kNoteFromClass = 0x70000400;  // colour slot and shadow
// Bits a right-to-left character keeps of its own in a run.
constexpr uint64_t kRtlKeep = 0x7FFFFFFF8000A200ull;

bool has(uint64_t style, uint64_t bits) { return (style & bits) != 0; }

// Style runs are split where any of these bits differ.
uint64_t runKey(uint64_t style) {
  // The first term leaves out the colour-slot bits 28 to 30, so a change of colour alone does not
  // split a run. The shadow bit is inside the mask, so a shadow ends where a run ends, as
  // finishRun needs. The second term is bit 35, the first-letter bit, which lies above the 32-bit
  // mask.
  return (style & 0x0FFF0DDBull) | (style & (0x8ull << 32));
}

}  // namespace

bool LmLayout::dropCapsOn() const { return s_.applied && s_.applied->firstLetterFlag; }

bool LmLayout::besideDropCap(const LmLine* previous) const {
  // The test looks at the first character of the line directly above. A line beside the cap
  // normally starts with an ordinary character, so the line after it returns to the full column.
  return dropCapsOn() && previous && !previous->empty() && !previous->paragraphEnd &&
         has(previous->styles[0], kCharFirstLetter);
}

const LmLine* LmLayout::previousTextLine(const LmPageLayout& layout, int32_t before) const {
  // Footnote lines share the layout's array with the text lines. They are stepped over so that
  // startLine finds the drop cap or cover line that really precedes the text.
  for (int32_t i = before - 1; i >= 0; --i)
    if (!layout.line(i).noteLine) return &layout.line(i);
  return nullptr;
}

void LmLayout::selectStyle(uint64_t style) {
  if (!s_.fonts) return;
  // The cache compares the last style with the new one, so lastStyle_ has to follow each
  // selection; a stale value would leave the wrong font current.
  s_.fonts->selectFont(lastStyle_, style, display_);
  lastStyle_ = style;
}

void LmLayout::selectBaseFont() {
  if (!s_.fonts) return;
  // The forcing value stands in for the last style, so the font is selected whatever was current
  // before. Clearing lastStyle_ keeps the next selectStyle from comparing with a style of an
  // earlier page.
  s_.fonts->selectFont(LmFontCache::kForceSelection, kCharSize100, display_);
  lastStyle_ = 0;
  fontReady_ = true;
}

// ---------------------------------------------------------------- collecting

bool LmLayout::collect(LmPageLayout& layout, LmWordBuffer& word, int32_t width, int32_t start,
                       int32_t end, int32_t mode) {
  // Characters gather in the word buffer until a space, a line start or a cut, then go to
  // flushWord. The result is true as soon as a line no longer fits the page, and false when the
  // range is used up and its last line is closed.
  LmFormat& book = *s_.book;
  const LmAppliedSettings& a = *s_.applied;
  LmWindowSettings windowSettings;
  windowSettings.textColour = a.textColour;
  windowSettings.boldColour = a.boldColour;
  windowSettings.italicColour = a.italicColour;
  windowSettings.boldItalicColour = a.boldItalicColour;
  windowSettings.monospaceColour = a.codeColour;
  windowSettings.firstLetterMode = a.firstLetterMode;
  // Page text leaves out table contents, which are laid out through the row mark instead. Cell
  // mode has to keep them, and footnote mode keeps hidden characters.
  const uint64_t skipped =
      mode == kPageText ? (kCharHidden | kCharTable) : mode == kCellText ? kCharHidden : kCharTable;

  word.reset();
  char nextMark = '0';
  bool lineOpen = false;  // something was flushed since the last line end
  // Called with true, it hands flushWord an empty word, which means the end of a paragraph.
  // lineOpen is false afterwards, so two line starts in a row do not close a second line.
  auto flush = [&](bool empty) {
    if (empty) word.clear();
    const bool wasEmpty = word.count == 0;
    const bool full = flushWord(word, layout, width, mode);
    lineOpen = !wasEmpty;
    return full;
  };

  end = std::min(end, book.getSymbolCount());
  int32_t position = std::max(start, 0);
  while (position < end) {
    const char16_t* text = nullptr;
    const uint64_t* styles = nullptr;
    // Windows start at multiples of kWindowSize, and the mask needs that size to be a power of
    // two. With a size of 1024, position 2500 would give a start of 2048 and an index of 452.
    const int32_t windowStart = position & ~(kWindowSize - 1);
    const int32_t units = mode == kPageText
                              ? book.getPagingWindow(position, text, styles, generation_, windowSettings)
                              : book.getLayoutWindow(position, text, styles, generation_, windowSettings);
    const int32_t windowEnd = std::min(windowStart + units, end);
    // A window that does not reach past the position would make the outer loop spin without
    // progress.
    if (windowEnd <= position) break;
    for (; position < windowEnd; ++position) {
      const size_t at = static_cast<size_t>(position - windowStart);
      const char16_t c = text[at];
      const uint64_t style = styles[at];
      // Skipped units do not end a word: the letters on both sides of them join, and a pending
      // soft hyphen stays pending.
      if (c == 0 || has(style, skipped)) continue;
      // The pending word belongs to the paragraph before, so it is flushed first and the empty
      // flush then closes its line. In a footnote the paragraphs run on in one line.
      if (has(style, kCharLineStart)) {
        if (word.count > 0 && flush(false)) return true;
        if (mode != kNoteText && lineOpen && flush(true)) return true;
      }
      // Spaces are not stored. placeWord inserts one between two words on a line, so a row of
      // spaces shrinks to one and a line does not begin with one.
      if (c == u' ') {
        if (word.count > 0 && flush(false)) return true;
        continue;
      }
      // A soft hyphen leaves the text and becomes a mark on the next stored character, where the
      // break may fall. With one between "co" and "op", marks[2] is '-'. Before the first letter
      // of a word it has no effect.
      if (c == 0xAD) {
        nextMark = '-';
        continue;
      }
      const int32_t k = word.count;
      word.chars[k] = c;
      word.styles[k] = style;
      word.positions[k] = position;
      word.marks[k] = k == 0 ? '0' : nextMark;
      word.count = k + 1;
      word.marks[word.count] = '0';
      nextMark = '0';
      // A long word is flushed in parts before it outgrows the buffer. An ideographic run is cut
      // from 48 characters on, once a character that may start a line follows one that may not.
      // While the flag is set, flushWord can leave a rest in the buffer for further characters to
      // join.
      const bool cut = word.count >= LmWordBuffer::kCutLength ||
                       (c >= 0x3000 && word.count >= 48 && !isNoLineStart(c) &&
                        isNoLineStart(word.chars[k - 1]));
      if (cut) {
        word.flags |= LmWordBuffer::kCut;
        const bool full = flush(false);
        word.flags &= ~LmWordBuffer::kCut;
        if (full) return true;
      }
    }
  }
  if (word.count > 0 && flush(false)) return true;
  // The end of the range counts as a paragraph end, so the last line is closed and tested for room
  // like the others.
  return flush(true);
}

// ---------------------------------------------------------------- flushWord

void LmLayout::restyleWord(LmWordBuffer& word, int32_t mode) {
  const LmDefaultStyles& defaults = s_.settings->defaults;
  // A remainder kept in the buffer was restyled with its word.
  const int32_t from = word.restyled;
  // Restyling the same characters twice would do harm: the exclusive or used for footnotes would
  // turn bold and italic back.
  word.restyled = word.count;
  if (mode == kNoteText) {
    const uint64_t notes = defaults.notesCharStyle;
    const uint64_t size = kCharSize.value(static_cast<uint64_t>(s_.applied->notesSizePercent));
    for (int32_t i = from; i < word.count; ++i) {
      uint64_t s = word.styles[i] & kNoteKeep;
      s |= size | (notes & kNoteFromClass);
      // Emphasis is relative to the note class: an italic word in an italic note turns upright and
      // still stands out.
      s ^= notes & (kCharBold | kCharItalic);
      word.styles[i] = s;
    }
    return;
  }
  if (mode != kPageText) return;
  const uint64_t fl = metrics_.firstLetterStyle;
  for (int32_t i = from; i < word.count; ++i) {
    uint64_t& s = word.styles[i];
    if (!has(s, kCharFirstLetter)) continue;
    const uint8_t category = charCategory(word.chars[i]);
    // Letters, digits and category 6 take the whole first-letter class, added to the bits they
    // keep. Other characters, such as punctuation before the letter, take just its size and
    // family, and only with drop caps on; otherwise they stay as they are.
    if (isLetterOrDigit(word.chars[i]) || category == 6) {
      s = (s & kHigh) | (s & kFirstLetterKeep) | (fl & kLow);
      s |= (fl & kHigh) | kCharFirstLetter;
    } else if (dropCapsOn()) {
      s = (s & kHigh) | (s & kFirstLetterKeep) | (fl & kFirstLetterSizeFamily);
    }
  }
}

void LmLayout::adjustFirstLetters(LmWordBuffer& word) {
  // Runs after measureWord, whose extents it overwrites. A drop cap claims an ordinary ascent and
  // one extra line below: with a base line height of 20, a base descent of 4 and a line spacing of
  // 10 percent, the descent is 4 + 20 + 2 = 26. startLine later lifts the next line by the same 20
  // + 2.
  if (word.count == 0 || !has(word.styles[0], kCharFirstLetter)) return;
  const LmCurrentFont& f = *font_;
  int32_t i = 0;
  for (; i < word.count && has(word.styles[i], kCharFirstLetter); ++i) {
    if (dropCapsOn()) {
      word.ascents[i] = f.baseLineHeight - f.descent;
      word.descents[i] =
          f.baseDescent + f.baseLineHeight + f.baseLineHeight * s_.applied->lineSpacing / 100;
    } else {
      // Without drop caps a large first letter grows upwards only, so the line below keeps its
      // distance.
      word.descents[i] = std::min(word.descents[i], f.baseDescent);
    }
  }
  // The character after the first letters gets a fifth more width, rounded down: 10 becomes 12 and
  // 7 becomes 8. A word made of first letters alone is left as it is.
  if (i > 0 && i < word.count)
    word.widths[i] = static_cast<int32_t>(word.widths[i] * 1.2);
}

// word.placed drives the loop. Zero on entry means a new word to restyle and measure; a value
// below the count means a head was placed and the rest follows; a value equal to the count means
// the line was closed with nothing placed, so the whole word is tried again. The loop ends when
// placeWord leaves it at zero.
bool LmLayout::flushWord(LmWordBuffer& word, LmPageLayout& layout, int32_t width, int32_t mode) {
  word.flags &= ~LmWordBuffer::kMarksComputed;
  word.placed = 0;
  do {
    bool full = false;
    if (word.placed == word.count && word.count > 0) {
      word.placed = 0;  // the whole word goes to the next line
      full = placeWord(word, layout, width, mode);
    } else if (word.placed == 0) {
      restyleWord(word, mode);
      // An empty word marks a paragraph end. The flag must be set before closeLine, because
      // applyLineSpacing picks the last line's alignment by it. A line without characters is not
      // closed, so it takes no height.
      if (word.count == 0) {
        LmLine& line = layout.current();
        line.paragraphEnd = true;
        if (line.empty()) return false;
        return closeLine(layout, width, mode);
      }
      measureWord(word, layout, width, mode);
      adjustFirstLetters(word);
      full = placeWord(word, layout, width, mode);
      // A drop cap starts its line: the line keeps how deep the cap is drawn.
      if (!full && word.capDepth > 0) layout.current().capDepth = word.capDepth;
    } else {
      word.dropPlaced();
      // The rest no longer has the characters it was measured with. If it starts with a letter of
      // width 0, it is measured again on its own.
      if (word.count > 0 && word.widths[0] == 0 && isLetterOrDigit(word.chars[0]))
        measureWord(word, layout, width, mode);
      if (word.count > 0 && isCjk(word.chars[0]) && (word.flags & LmWordBuffer::kCut))
        return false;  // the collector goes on adding to the rest
      if (word.count == 0) break;
      full = placeWord(word, layout, width, mode);
    }
    // The buffer can be dropped on a full page: for page text, closeLine has stored the position
    // at which the next page starts, and the word is collected again from there.
    if (full) {
      word.clear();
      return true;
    }
  } while (word.placed != 0);
  word.clear();
  return false;
}

// ---------------------------------------------------------------- measuring

void LmLayout::measureWord(LmWordBuffer& word, LmPageLayout& layout, int32_t width,
                           int32_t mode) {
  // Characters of a right-to-left run take the first one's style except for the bits in kRtlKeep.
  // All bits of runKey's low mask thus agree, and only the first-letter bit can still split the
  // run.
  for (int32_t i = 0; i < word.count; ++i) {
    if (!isRtlChar(word.chars[i])) continue;
    const uint64_t first = word.styles[i];
    for (int32_t j = i + 1; j < word.count && isRtlChar(word.chars[j]); ++j)
      word.styles[j] = (first & ~kRtlKeep) | (word.styles[j] & kRtlKeep);
    while (i + 1 < word.count && isRtlChar(word.chars[i + 1])) ++i;
  }

  // Every unit has its own width, a right-to-left run's from its shaping:
  // such a word breaks between letters, and a tap or a mark finds a letter
  // in it. A run is never measured whole, so that counting pages and
  // painting them measure alike.
  int32_t runStart = 0;
  uint64_t key = 0;  // the run's, from its first character on
  for (int32_t i = 0; i <= word.count; ++i) {
    const bool boundary = i == word.count || i == 0 || runKey(word.styles[i]) != key;
    if (!boundary) continue;
    // The finished run is measured before the next style is selected, since finishRun reads the
    // current font. The loop goes one step past the last character to finish the last run as well.
    if (i > runStart) finishRun(word, runStart, i, layout, width, mode);
    if (i == word.count) break;
    const uint64_t next = word.styles[i];
    // Leaving an italic font for an upright one: its overhang.
    if (i > 0 && has(word.styles[runStart], kCharItalic) && !has(next, kCharItalic))
      word.widths[i - 1] += italicCorrection(word.chars[i - 1]);
    runStart = i;
    key = runKey(next);
    selectStyle(next);
  }
  if (word.count == 0) return;
  const int32_t last = word.count - 1;
  // A lone control character is an object such as a picture or a table row; its width is already
  // final and takes no slant correction.
  const bool singleControl = word.count == 1 && word.chars[0] < 0x20;
  if (!singleControl) word.widths[last] += italicCorrection(word.chars[last]);
  if (has(word.styles[last], kCharTextShadow)) word.widths[last] += static_cast<int32_t>(scale());
}

// Room after the last glyph of a slanted run: the face's slant over the cap
// height, but never more than the glyph's ink reaches past its advance (a
// comma after an italic word would stand apart otherwise).
int32_t LmLayout::italicCorrection(char16_t last) const {
  const int32_t shift = font_->italicShift;
  if (shift <= 0 || font_->font == nullptr) return shift;
  const int32_t overhang = font_->font->inkOverhang(last);
  // A negative overhang sets no bound and the full shift is used. A shift of 5 gives 2 with an
  // overhang of 2, and 5 with an overhang of -1.
  return overhang < 0 ? shift : std::min(shift, overhang);
}

// Widths, ascents and descents of the characters [from, to), one style.
void LmLayout::finishRun(LmWordBuffer& word, int32_t from, int32_t to, LmPageLayout& layout,
                         int32_t width, int32_t mode) {
  const uint64_t style = word.styles[from];
  if (has(style, kCharObject)) {
    for (int32_t i = from; i < to; ++i) {
      word.descents[i] = 2;
      if (word.chars[i] == kImageMark) {
        // An empty line has not been through startLine yet, so its availableWidth may be left over
        // from earlier use; the full width is taken instead.
        const int32_t available = layout.current().empty() ? width : layout.current().availableWidth;
        LmImageSize size = sizeInlineImage(word.positions[i], word.styles[i], layout, available, mode);
        word.widths[i] = size.width;
        word.ascents[i] = size.height;
      } else if (word.chars[i] == kRowMark && mode != kNoteText) {
        // A row takes the full width, so it cannot share a line with a word before it: placeWord
        // closes that line first.
        word.widths[i] = width;
        word.ascents[i] = tableRowHeight(word.positions[i], width);
      } else {
        word.widths[i] = 0;
        word.ascents[i] = 2;
      }
    }
    return;
  }
  if (dropCapsOn() && has(style, kCharFirstLetter)) {
    // The cap's baseline lies this far below the line's (as the page
    // painter draws it), and its letters reach the face's descent below it.
    const LmCurrentFont& f = *font_;
    // With a cap height of 50, a shift of 10, a base cap height of 14 and a descent of 12, the
    // depth is 50 - 10 - 14 + 12 = 38.
    word.capDepth = f.capHeight - f.firstLetterShift - f.baseCapHeight + f.descent;
  }
  const int32_t n = to - from;
  if (s_.canvas) s_.canvas->measureChars(&word.chars[from], n, &word.widths[from], false);
  else std::fill_n(&word.widths[from], n, 0);
  const bool letterSpacing = has(style, kCharLetterSpacing);
  for (int32_t i = from; i < to; ++i) {
    word.ascents[i] = font_->ascent;
    word.descents[i] = font_->descent;
    if (letterSpacing) word.widths[i] += font_->spaceWidth;
  }
  // Covers a shadow that ends inside the word. One that lasts to the word's end gets its room in
  // measureWord, so the two never add it twice.
  if (has(style, kCharTextShadow) && to < word.count && !has(word.styles[to], kCharTextShadow))
    word.widths[to - 1] += static_cast<int32_t>(scale());
}

// ---------------------------------------------------------------- placing

void LmLayout::computeMarks(LmWordBuffer& word, int32_t available, bool trimIdeographs) {
  // flushWord clears the flag once per word, so a word that moves whole to the next line keeps its
  // marks and is not hyphenated again.
  if (word.flags & LmWordBuffer::kMarksComputed) return;
  int32_t count = word.count;
  if (trimIdeographs && word.chars[0] >= 0x3000 && (word.flags & LmWordBuffer::kCut)) {
    // Only the part that can reach the line is marked; the rest of a long
    // ideographic run keeps "no break".
    const int32_t limit = available + available / 2 + 16 * font_->naturalSpaceWidth;
    int32_t m = count - 1;
    while (m > 8 && word.width(0, m + 1) > limit) {
      word.marks[m] = '8';
      --m;
    }
    count = m + 1;
  }
  const bool plain = s_.book && s_.book->softHyphenFlag;
  std::array<char, LmWordBuffer::kCapacity + 2> marks;
  std::copy_n(word.marks.begin(), count + 1, marks.begin());
  int32_t flags = word.flags;
  if (s_.hyphenator) {
    if (plain) s_.hyphenator->markBreaksPlain(word.chars.data(), marks.data(), count, flags);
    else s_.hyphenator->markBreaks(word.chars.data(), marks.data(), count, flags);
  }
  std::copy_n(marks.begin(), count + 1, word.marks.begin());
  // The place right after the marked part must not stay '0', which placeWord accepts as a break of
  // last resort.
  if (count < word.count) word.marks[count] = '8';
  word.flags |= LmWordBuffer::kMarksComputed;
}

// True means the page is full. On false, word.placed tells the outcome: untouched when the whole
// word is on the line, k when a head of k characters is, and the full count when the line was
// closed and the word must be tried again.
bool LmLayout::placeWord(LmWordBuffer& word, LmPageLayout& layout, int32_t width, int32_t mode) {
  LmLine& line = layout.current();
  const int32_t hyphenWidth = font_->hyphenWidth;
  const int32_t total = word.width(0, word.count);
  const bool hyphensAllowed = !has(word.styles[0], kCharNoHyphens);

  if (line.empty()) {
    const LmLine* previous = mode == kNoteText ? nullptr : previousTextLine(layout, layout.lineIndex);
    startLine(line, previous, word.styles[0], word.positions[0], width, layout.lineIndex > 0, mode,
              layout);
    const int32_t available = line.availableWidth;
    // A single character is accepted even when it is too wide; it cannot be split, and moving it
    // on would never end.
    if (available >= total || word.count == 1) {
      line.usedWidth += total;
      appendWordChars(line, word, word.count);
      return false;
    }
    int32_t k = 0;
    bool withHyphen = true;
    if (word.count > 3) {
      computeMarks(word, available, true);
      int32_t w = 0;
      auto widthTo = [&](int32_t n) { return word.width(0, n); };
      // Best split by the marks, tried from the longest head.
      for (int32_t n = word.count - 1; n >= 1 && k == 0; --n) {
        w = widthTo(n);
        const char m = word.marks[n];
        if (hyphensAllowed) {
          if (m == '-' && word.widths[n] != 0 && w + hyphenWidth <= available) k = n;
          else if (m == 'B' && w <= available) k = n, withHyphen = false;
        } else if (m == 'B' && w <= available) {
          k = n, withHyphen = false;
        }
      }
      // The word is wider than an empty line and has to be split somewhere, so hyphenation points
      // are used even where the style forbids hyphens. If those fail too, places marked '0'
      // follow.
      if (k == 0 && !hyphensAllowed) {
        for (int32_t n = word.count - 1; n >= 1 && k == 0; --n)
          if (word.marks[n] == '-' && word.widths[n] != 0 && widthTo(n) + hyphenWidth <= available)
            k = n;
      }
      if (k == 0) {
        for (int32_t n = word.count - 1; n >= 1 && k == 0; --n)
          if (word.marks[n] == '0' && widthTo(n) + hyphenWidth <= available) k = n;
      }
    }
    if (k == 0) {
      // Last resort: the longest head that fits by width alone, whatever the marks say. At least
      // one character is taken, so each line makes progress even in a very narrow column.
      withHyphen = true;
      k = 1;
      for (int32_t n = word.count - 1; n >= 1; --n) {
        if (word.width(0, n) + hyphenWidth <= available) {
          k = n;
          break;
        }
      }
      if (word.chars[k - 1] == kImageMark) withHyphen = false;
    }
    const int32_t w = word.width(0, k);
    appendWordChars(line, word, k);
    line.usedWidth += w;
    if (withHyphen) {
      appendLineChar(line, kHyphen, hyphenWidth, kInsertedHyphen);
      line.usedWidth += hyphenWidth;
    }
    // The unused width is remembered and the line then counts as full, so the rest of the word
    // cannot join it and closes it instead. With 300 available and 280 used, the slack is 20.
    line.slack = available - line.usedWidth;
    line.usedWidth = available;
    word.placed = k;
    return false;
  }

  const int32_t x = line.usedWidth;
  const int32_t available = line.availableWidth;
  int32_t space = font_->spaceWidth;
  if (has(line.styles.back(), kCharLetterSpacing)) space *= 2;
  if (x + space + total <= available) {
    appendLineChar(line, u' ', space, kInsertedSpace);
    appendWordChars(line, word, word.count);
    line.usedWidth = x + space + total;
    return false;
  }
  if (x + space < available && word.count > 3) {
    computeMarks(word, available, false);
    int32_t k = 0;
    bool withHyphen = false;
    for (int32_t n = word.count - 1; n >= 1 && k == 0; --n) {
      const int32_t w = word.width(0, n);
      const char m = word.marks[n];
      if (hyphensAllowed && m == '-' && word.widths[n] != 0 &&
          x + w + space + hyphenWidth <= available) {
        k = n;
        withHyphen = true;
      } else if (m == 'B' && n != word.count - 1 && x + w + space <= available) {
        k = n;
      }
    }
    if (k > 0) {
      appendLineChar(line, u' ', space, kInsertedSpace);
      appendWordChars(line, word, k);
      line.usedWidth = x + space + word.width(0, k);
      if (withHyphen) {
        appendLineChar(line, kHyphen, hyphenWidth, kInsertedHyphen);
        line.usedWidth += hyphenWidth;
      }
      line.slack = available - line.usedWidth;
      line.usedWidth = available;
      word.placed = k;
      return false;
    }
  }
  if (closeLine(layout, width, mode)) return true;
  word.placed = word.count;
  return false;
}

// Closes the line being filled when it fits: true when the page is full.
bool LmLayout::closeLine(LmPageLayout& layout, int32_t width, int32_t mode) {
  LmLine& line = layout.current();
  int32_t credit = 0;
  // The overlap is only asked for here and applied once the line is known to fit; a row that goes
  // to the next page must not be moved into the one above.
  if (line.count() == 1 && line.chars[0] == kRowMark) credit = rowSpanOverlap(layout, line, false);
  applyLineSpacing(line, layout);
  const int32_t limit = s_.settings->footnoteLineLimit;
  bool fits = !(mode == kNoteText && noteLines_ >= limit);
  if (fits) {
    const int32_t gap = mode == kNoteText && !layout.notesStarted ? layout.noteGap : 0;
    const int32_t slack = static_cast<int32_t>(2 * scale());
    // The first line is accepted at any height, or a line taller than the page would never be
    // placed. Others may overrun by two scaled pixels: at y 580 with a height of 22 and a scale of
    // 1, 602 - 2 still fits a page of 600.
    fits = layout.lineIndex == 0 ||
           layout.y + line.spaceAbove + line.descent + line.ascent + std::max(line.extra, 0) + gap -
                   slack <=
               layout.height + credit;
  }
  if (!fits) {
    if (mode == kNoteText) {
      line.clearChars();
    } else {
      layout.end = line.firstPosition;
    }
    return true;
  }
  if (credit > 0) rowSpanOverlap(layout, line, true);
  if (finishLine(line, layout, mode, width)) {
    // The page ends here, whatever height the line took (a line beside a
    // drop cap takes none, and closing it again would never end).
    layout.end = layout.current().firstPosition;
    return true;
  }
  if (mode == kNoteText) ++noteLines_;
  return false;
}

void LmLayout::appendWordChars(LmLine& line, const LmWordBuffer& word, int32_t n) {
  // Read before the append, since afterwards the line is never empty. It keeps the line's first
  // character out of the inner extents.
  const bool hadChars = !line.empty();
  if (n <= 0) return;
  line.append(word.chars.data(), word.styles.data(), word.positions.data(), word.widths.data(), n);
  // The extents grow in locals: stored through the line at each character,
  // they would be loaded again after every store.
  int32_t objects = 0;
  int32_t ascent = line.ascent, descent = line.descent, textAscent = line.textAscent;
  int32_t innerAscent = line.innerAscent, innerDescent = line.innerDescent;
  for (int32_t i = 0; i < n; ++i) {
    const uint64_t style = word.styles[i];
    const int32_t charAscent = word.ascents[i], charDescent = word.descents[i];
    ascent = std::max(ascent, charAscent);
    descent = std::max(descent, charDescent);
    // Objects and first letters raise the line itself but not the text extents. Line spacing is a
    // percentage of those, so a tall picture does not widen the gap below its line.
    if (has(style, kCharObject)) {
      ++objects;
    } else if (!has(style, kCharFirstLetter)) {
      textAscent = std::max(textAscent, charAscent);
      if (hadChars || i > 0) {
        innerAscent = std::max(innerAscent, charAscent);
        innerDescent = std::max(innerDescent, charDescent);
      }
    }
  }
  line.objects += objects;
  line.ascent = ascent;
  line.descent = descent;
  line.textAscent = textAscent;
  line.innerAscent = innerAscent;
  line.innerDescent = innerDescent;
}

void LmLayout::appendLineChar(LmLine& line, char16_t c, int32_t width, int32_t position) {
  // An inserted space or hyphen takes the style of the character before it, and so its look.
  uint64_t style = line.empty() ? 0 : line.styles.back();
  // After an object the inserted character is plain text, not an object.
  if (has(style, kCharObject)) style &= ~(kCharLineStart | kCharColourSlot.mask() | kCharObject);
  line.push(c, style, position, width);
}

// ---------------------------------------------------------------- starting a line

void LmLayout::startLine(LmLine& line, const LmLine* previous, uint64_t style, int32_t position,
                         int32_t width, bool notFirst, int32_t mode, const LmPageLayout& layout) {
  const LmAppliedSettings& a = *s_.applied;
  const LmStyleSettings& options = *s_.settings;
  const bool scroll = scrollMode();
  // In scroll mode there is no page top, so paragraph spacing and blank lines are kept on the
  // first line too.
  if (scroll) notFirst = true;
  const LmCurrentFont& f = *font_;

  const LmParagraphStore* store = s_.book ? &s_.book->store : nullptr;
  line.paragraphNumber =
      lineParagraph(style, position, store ? store->getParagraphCount() : 0,
                    [store](int32_t at) { return store->findParagraphNum(at); });
  line.paraStyle = 0;
  line.boxStyle = 0;
  if (mode == kNoteText) {
    line.paraStyle = options.defaults.notesParaStyle;
    line.boxStyle = options.defaults.notesBoxStyle;
  } else if (mode == kPageText && s_.book) {
    if (const LmOneParagraph* p = s_.book->store.getParagraph(line.paragraphNumber)) {
      if (p->tableId < 0) {
        line.paraStyle = p->style.paraStyle;
        line.boxStyle = p->style.boxStyle;
      }
    }
  } else if (mode == kCellText && s_.book) {
    // A cell keeps its alignment; its margins and indents would only narrow
    // a column that is narrow already.
    if (const LmOneParagraph* p = s_.book->store.getParagraph(line.paragraphNumber))
      line.paraStyle = p->style.paraStyle & (kParaAlign.mask() | kParaLastLineAlign.mask());
  }

  // Line objects are reused, so what an earlier use left behind is reset here. The alignment comes
  // from paraStyle, which must be set by now.
  line.clearChars();
  line.availableWidth = width;
  line.objects = 0;
  line.usedWidth = 0;
  line.firstIndent = line.leftIndent = line.rightIndent = 0;
  line.spaceAbove = line.marginAbove = 0;
  line.slack = line.extra = 0;
  line.ascent = line.descent = line.textAscent = line.innerAscent = line.innerDescent = 2;
  line.alignment = line.paraStyle & kParaAlign.mask();
  line.firstPosition = position;
  line.tableId = line.tableRow = -1;
  line.baselineY = -1;
  line.levelUnit = 0;
  line.capDepth = 0;
  line.notFirstOnPage = notFirst;
  line.paragraphStart = false;
  line.paragraphEnd = false;
  line.noteLine = false;
  line.finished = false;
  line.reordered = false;
  line.floatLift = 0;
  line.cellLine = mode == kCellText;

  const uint64_t para = line.paraStyle;
  const uint64_t box = line.boxStyle;
  const int32_t em = f.baseEmWidth;
  if (has(style, kCharLineStart)) {
    line.paragraphStart = true;
    // With an em of 30 and a sum of 5 the margin is 30 / 1.5 * 5 / 5 = 20 pixels, held to a
    // quarter of the page height.
    const int32_t t = static_cast<int32_t>(kParaMarginTop.get(para) + kBoxPaddingTop.get(box));
    if (t > 0) {
      int32_t m = static_cast<int32_t>(em / 1.5 * t / 5);
      m = std::min(m, layout.height / 4);
      line.spaceAbove += m;
      line.marginAbove = m;
    }
    if (notFirst) {
      if (has(para, kParaLineBreak)) line.spaceAbove += f.baseLineHeight;
      if (!scroll) {
        // The huge space makes closeLine's test for room fail, so the page ends before this line.
        // On the next page the line is the first, notFirst is false and the space is not added
        // again.
        if (options.sectionOnNewPage && has(para, kParaPageBreakBefore)) line.spaceAbove += 111111;
        if (previous && previous->objects == 1 && previous->count() == 1 &&
            has(previous->styles[0], kCharCover))
          line.spaceAbove += 111111;
      }
    }
  }

  auto indent = [&](uint64_t pctMargin, uint64_t pctPadding, uint64_t emMargin, uint64_t emPadding) {
    const int64_t p = static_cast<int64_t>(pctMargin + pctPadding);
    const int64_t e = static_cast<int64_t>(emMargin + emPadding);
    if (p == 0 && e == 0) return int32_t{0};
    // Both amounts count in thirds, of an em and of a percent of the width. With an em of 24 and e
    // = 2, a width of 600 and p = 15, the indent is 16 + 30 = 46.
    int64_t v = static_cast<int64_t>(em) * e / 3 + static_cast<int64_t>(width) * p / 100 / 3;
    return static_cast<int32_t>(std::min<int64_t>(v, static_cast<int64_t>(0.8 * width)));
  };
  line.leftIndent = indent(kParaMarginLeftPct.get(para), kBoxPaddingLeftPct.get(box),
                           kParaMarginLeftEm.get(para), kBoxPaddingLeftEm.get(box));
  line.rightIndent = indent(kParaMarginRightPct.get(para), kBoxPaddingRightPct.get(box),
                            kParaMarginRightEm.get(para), kBoxPaddingRightEm.get(box));
  if (line.leftIndent + line.rightIndent > 0.6 * width) {
    // Both sides shrink in proportion: at a width of 500, indents of 300 and 100 become 225 and
    // 75, leaving 200 for text.
    const double factor = 0.6 * width / (line.leftIndent + line.rightIndent);
    line.leftIndent = static_cast<int32_t>(line.leftIndent * factor);
    line.rightIndent = static_cast<int32_t>(line.rightIndent * factor);
  }
  line.availableWidth = width - line.leftIndent - line.rightIndent;

  if (line.paragraphStart && !(dropCapsOn() && has(style, kCharFirstLetter))) {
    const int32_t n = static_cast<int32_t>(kBoxIndent.get(box));
    // The indent counts in eighths, of an em or of a percent: n = 4 gives 12 pixels for an em of
    // 24, or 4 for a width of 800. A hanging indent goes no further left than the left indent
    // allows, and it widens the line.
    int32_t value = has(box, kBoxIndentEm) ? em * n / 8
                                           : static_cast<int32_t>(static_cast<int64_t>(width) * n / 8 / 100);
    value = std::min(value, static_cast<int32_t>(0.4 * line.availableWidth));
    if (has(box, kBoxIndentNegative)) value = -std::min(value, line.leftIndent);
    line.firstIndent = value;
    line.availableWidth -= value;
  }

  // Lines beside a drop cap start right of it and move up beside it.
  if (!line.paragraphStart && besideDropCap(previous)) {
    line.firstIndent = previous->firstIndent + previous->widths[0];
    line.leftIndent = previous->leftIndent;
    line.availableWidth = width - line.leftIndent - line.rightIndent - line.firstIndent;
    // Lifts the line by the extra room adjustFirstLetters reserved under the cap. The loop below
    // then adds the widths of any further first letters, such as a quotation mark and its letter.
    line.spaceAbove -= f.baseLineHeight + f.baseLineHeight * a.lineSpacing / 100;
    for (int32_t i = 1; i < previous->count() && has(previous->styles[i], kCharFirstLetter); ++i) {
      line.firstIndent += previous->widths[i];
      line.availableWidth -= previous->widths[i];
    }
  }

  if (mode == kNoteText) {
    line.alignment = 0;
    line.noteLine = true;
    line.extra = std::min(line.extra, 0);
    return;
  }
  if (line.availableWidth < width / 8) {
    // Indents are given back, right before left, to reach an eighth of the width. With a width of
    // 800, 40 available, right 50 and left 30, the right gives 50 and the left 10, which makes
    // 100.
    int32_t missing = width / 8 - line.availableWidth;
    const int32_t fromRight = std::min(missing, line.rightIndent);
    line.rightIndent -= fromRight;
    missing -= fromRight;
    const int32_t fromLeft = std::min(missing, std::max(line.leftIndent, 0));
    line.leftIndent -= fromLeft;
    line.availableWidth += fromRight + fromLeft;
  }
  const uint64_t align = kParaAlign.get(line.alignment);
  const int32_t level = static_cast<int32_t>(kParaNestLevel.get(para));
  if (align != kAlignRight && align != kAlignCenter && level > 0) {
    const int32_t unit = std::max(f.emWidth, line.firstIndent);
    line.availableWidth += line.firstIndent;  // the level replaces the first-line indent
    line.firstIndent = 0;
    // Deep levels are cut back until they take at most half the line: level 3 with a unit of 24
    // asks for 72, but with 120 available it gets 48.
    int32_t d = level * unit;
    while (d > line.availableWidth / 2 && d > 0 && unit > 0) d -= unit;
    d = std::max(d, 0);
    line.leftIndent += d;
    line.availableWidth -= d;
    line.levelUnit = unit;
  }
  if (layout.floatActive && layout.floatX > line.leftIndent) {
    // Text starts at the float's edge. Only the part beyond the indent is taken off: floatX 150
    // with an indent of 20 costs 130.
    line.availableWidth -= layout.floatX - line.leftIndent;
    line.leftIndent = layout.floatX;
  }
}

// ---------------------------------------------------------------- line spacing

void LmLayout::applyLineSpacing(LmLine& line, const LmPageLayout& layout) {
  const int32_t spacing = s_.applied->lineSpacing;
  // A paragraph of one line is both start and end and keeps its main alignment. A last-line value
  // of 0 means none is set.
  if (line.paragraphEnd && !line.paragraphStart) {
    const uint64_t last = kParaLastLineAlign.get(line.paraStyle);
    if (last != 0) line.alignment = kParaAlign.value(last);
  }
  if (line.noteLine) {
    // Footnotes follow a negative spacing and get tighter, but a positive one does not spread
    // them.
    line.extra = (line.textAscent + line.innerDescent) * std::min(spacing, 0) / 100;
    return;
  }
  line.extra = (line.textAscent + line.innerDescent) * spacing / 100;
  if (line.paragraphStart && (layout.lineIndex > 0 || scrollMode())) {
    // Paragraphs wholly in monospace get no paragraph spacing, so lines of code stay together.
    bool allMonospace = !line.empty();
    for (uint64_t style : line.styles)
      if (!has(style, kCharMonospace) && kCharFamily.get(style) != kFamilyMonospace)
        allMonospace = false;
    if (!allMonospace) {
      // A setting of 50 with an em of 24 adds 12 pixels. closeLine calls this before its test for
      // room, so the spacing counts towards the line's height there.
      const int32_t paragraphSpacing = std::clamp(s_.applied->paragraphSpacing, 0, 200);
      line.spaceAbove += paragraphSpacing * font_->baseEmWidth / 100;
    }
  }
}

}  // namespace lm
