// Page layout: a page column from a text position, footnotes at its foot, a
// picture floating left at a paragraph start, and page finishing (alignment,
// justification, hanging punctuation, right-to-left order, vertical
// justification); the page geometry and the characters-per-page estimate.
#include "core/layout/LmLayout.h"

#include <algorithm>
#include <cmath>

#include "core/drawing/LmAppliedSettings.h"
#include "core/drawing/LmCanvas.h"
#include "core/base/LmCharTable.h"
#include "core/drawing/LmImage.h"
#include "core/drawing/LmPlatform.h"
#include "model/LmFormat.h"

namespace lm {

namespace {

// The hyphenator tests for the same value 3 and allows a break without a hyphen after it, so both
// places must agree.
constexpr char16_t kImageMark = 3;
constexpr char16_t kRowMark = 15;
constexpr char16_t kEllipsis = 0x2026;

// True when at least one of the given bits is set: a call with several flags joined by | asks for
// either of them, not for both.
bool has(uint64_t style, uint64_t bits) { return (style & bits) != 0; }

bool isSpaceLike(char16_t c) { return c == u' ' || c == 0xA0; }

// Punctuation that may hang into the right margin.
bool hangsRight(char16_t c, bool withBullets) {
  const uint8_t category = charCategory(c);
  if (category == 20 || category == 22 || category == 30) return true;
  // The range takes in the ellipsis (0x2026) as well as the bullet. alignLine() asks for it on
  // justified lines and leaves it out on right-aligned ones.
  if (withBullets && c >= 0x2022 && c <= 0x2027) return true;
  if (category != 24) return false;
  switch (c) {
    case u'!': case u'"': case u'\'': case u'*': case u',': case u'.': case u':': case u';':
    case 0x037E:
      return true;
    default:
      return false;
  }
}

bool hangsLeft(char16_t c) {
  const uint8_t category = charCategory(c);
  return category == 21 || category == 29;
}

}  // namespace

bool LmLayout::twoColumns() const { return s_.applied && s_.applied->twoColumns; }
bool LmLayout::scrollMode() const { return s_.applied && s_.applied->scrollMode; }
float LmLayout::scale() const { return s_.settings ? s_.settings->scale : 1.0f; }

// Each of two columns gives up both side margins from its half of the window. The result is at
// least 1 even when the margins are wider than the column.
int32_t LmLayout::columnWidth() const {
  const int32_t width = twoColumns() ? windowWidth_ / 2 : windowWidth_;
  return std::max(width - metrics_.left - metrics_.right, 1);
}

int32_t LmLayout::columnHeight() const {
  return std::max(windowHeight_ - metrics_.top - metrics_.bottom, 1);
}

// ---------------------------------------------------------------- metrics

void LmLayout::preparePageMetrics() {
  // Applied settings and style settings must both be set before this call; unlike in scale() or
  // twoColumns(), no default stands in for them. The order below matters: margins, then the base
  // font, then the sizes and the hang that depend on both.
  const LmAppliedSettings& a = *s_.applied;
  LmStyleSettings& options = *s_.settings;
  const float sc = scale();
  bool cjk = options.cjkOption != 0;
  // A Chinese book turns the CJK rules on whatever the option says. The outcome goes to
  // cjkInForce, so the user's own option is kept.
  if (s_.book && s_.book->language == u"zh") cjk = true;
  options.cjkInForce = cjk ? 1 : 0;
  metrics_.cjk = cjk;
  if (s_.fonts) s_.fonts->setCjkFlag(cjk);
  metrics_.firstLetterStyle = options.defaults.firstLetterCharStyle | kCharFirstLetter;
  metrics_.firstLetterFace = metrics_.firstLetterStyle & (kCharBold | kCharItalic);

  const int32_t base = options.baseWidth >= 1 ? static_cast<int32_t>(options.baseWidth * sc)
                                               : std::min(windowWidth_ / 2, windowHeight_);
  // Margins are stored as negative percentages of base: a stored -5 with a base of 600 gives 30
  // pixels. The product is taken in 64 bits so that it can't overflow.
  auto margin = [&](int32_t stored) { return static_cast<int32_t>(int64_t{-stored} * base / 100); };
  metrics_.left = margin(a.margins[0]);
  metrics_.right = margin(a.margins[1]);
  metrics_.top = margin(a.margins[2]);
  metrics_.bottom = margin(a.margins[3]);
  if (a.twoColumns) metrics_.right = std::max(metrics_.right, static_cast<int32_t>(30 * sc));
  if (s_.ninePatch) {
    const LmNinePatch& patch = *s_.ninePatch;
    // One pair of margins serves both columns, so with two columns the left one must cover the
    // wider of the frame's two side paddings.
    metrics_.left = std::max(metrics_.left, a.twoColumns
                                                ? std::max(patch.paddingLeft, patch.paddingRight)
                                                : patch.paddingLeft);
    metrics_.right = std::max(metrics_.right, patch.paddingRight);
    metrics_.top = std::max(metrics_.top, patch.paddingTop);
    metrics_.bottom = std::max(metrics_.bottom, patch.paddingBottom);
  }
  // Done after the frame's padding has been applied, so that scrolling drops that padding at the
  // top and bottom too.
  if (a.scrollMode) metrics_.top = metrics_.bottom = 0;

  // The CJK grid, the hanging amount and the estimate below all read font_, so the base font is
  // selected before them.
  selectBaseFont();

  const int32_t column = a.twoColumns ? windowWidth_ / 2 : windowWidth_;
  if (cjk) {
    // Fits the text width to a grid of two space widths. Each turn narrows the text by 2 pixels,
    // one per side, until the remainder is 0 or 1: with a step of 20 and a width of 615, seven
    // turns give 601. The guard bounds the loop, and a step of 0 skips it.
    const int32_t step = 2 * font_->naturalSpaceWidth;
    for (int32_t guard = 0; step > 0 && guard < step; ++guard) {
      if ((column - metrics_.left - metrics_.right - 1) % step < 2) break;
      ++metrics_.left;
      ++metrics_.right;
    }
  }
  // The same expression as the grid test above, so the width found there is the one used; changing
  // one needs the other changed.
  metrics_.textWidth = column - metrics_.left - metrics_.right - 1;
  metrics_.textHeight = windowHeight_ - metrics_.top - metrics_.bottom - 3;
  metrics_.bottomSlack = static_cast<int32_t>(2 * sc);

  metrics_.hangLeft = metrics_.hangRight = 0;
  if (a.hangingPunctuation && !cjk) {
    // Punctuation hangs by the hyphen's width over 2.5, rounded: 12 gives 5. Where a margin is
    // narrower than that, the average of the two is used: a hang of 10 with a margin of 4 gives 7.
    const int32_t hang = static_cast<int32_t>(font_->baseHyphenWidth / 2.5 + 0.5);
    metrics_.hangLeft = metrics_.hangRight = hang;
    if (metrics_.left < hang) metrics_.hangLeft = (hang + metrics_.left) / 2;
    if (!a.twoColumns && metrics_.right < hang) metrics_.hangRight = (hang + metrics_.right) / 2;
  }
  // Comes last because the estimate needs the final margins and the base font. It clears
  // remeasurePending, so it doesn't run again until that is set anew.
  if (options.measureCharsPerPage && options.remeasurePending) estimateCharsPerPage();
}

// Estimates characters per page as characters per line times lines times a fill percentage, for
// one or two columns. It reads metrics_ and font_, so preparePageMetrics() has to have filled
// them.
void LmLayout::estimateCharsPerPage() {
  LmStyleSettings& options = *s_.settings;
  static const char16_t kSample[] = u"\u0428 .\u0430\u043D\u0433\u0439";
  int32_t widths[7] = {};
  // Without a canvas the widths stay 0, and the average of 0.5 is raised to 1 before it divides
  // the column width.
  if (s_.canvas) s_.canvas->measureChars(kSample, 7, widths, true);
  int32_t sum = 0;
  for (int32_t w : widths) sum += w;
  const double average = sum / 7.0 + 0.5;
  // Line spacing is a percentage added to the base height: 20 pixels with a spacing of 10 make 22.
  // A height that isn't positive counts as one line per page.
  const int32_t lineHeight = font_->baseLineHeight + font_->baseLineHeight * s_.applied->lineSpacing / 100;
  const int32_t lines =
      std::max(lineHeight > 0 ? (windowHeight_ - metrics_.top - metrics_.bottom) / lineHeight : 1, 1);
  const int32_t columns = twoColumns() ? 2 : 1;
  const int32_t column = windowWidth_ / columns;
  const int32_t c = std::max(
      static_cast<int32_t>((column - metrics_.left - metrics_.right) / std::max(average, 1.0)), 1);
  double fill;
  // The share of a full page that text is taken to fill, in percent, falling as lines get longer:
  // 87 up to 37 characters, 45 beyond 192. With 30 characters and 30 lines in one column, 30 * 30
  // * 87 / 100 gives 783.
  if (c <= 37) fill = 87;
  else if (c <= 93) fill = 30 * std::pow(c / 80.0, -0.6) + 37;
  else if (c <= 192) fill = (90 - c) / 5.3 + 64.5;
  else fill = 45;
  options.charsPerPage = std::max(static_cast<int32_t>(c * lines * fill * columns / 100), 1);
  options.remeasurePending = 0;
}

// ---------------------------------------------------------------- laying out

void LmLayout::layoutPage(int32_t width, int32_t height, LmPageLayout& layout, int32_t start) {
  // The layout may still hold an earlier page, so every running value is put back before collect()
  // starts to add lines.
  layout.kind = LmPageLayout::kPageColumn;
  layout.start = layout.end = start;
  layout.lineIndex = 0;
  layout.current().clearChars();
  layout.current().finished = false;
  layout.height = height;
  layout.y = layout.topOffset = layout.textY = 0;
  layout.notesStarted = false;
  layout.floatActive = false;
  layout.floatBottom = 0;
  layout.verticalJustifyOff = false;
  // finishLine() adds this gap once, above the first note line: a base line height of 20 gives 18.
  layout.noteGap = static_cast<int32_t>(0.9 * font_->baseLineHeight);
  // Every layout counts its own footnotes, so that a page laid out again
  // (paging back, counting pages) holds exactly what it held before.
  ++passStamp_;
  if (!s_.book) return;
  const int32_t total = s_.book->getSymbolCount();
  // A true result means that the page filled up before the text ran out; the end-of-book handling
  // below is then not needed.
  if (collect(layout, pageWord_, width, start, total, kPageText)) return;

  // The whole rest of the book fit: the page ends at the book's end unless
  // something visible is left after its last line.
  int32_t last = -1;
  // Note lines are passed over: their positions belong to the note's own text and say nothing
  // about how far the page got.
  for (int32_t i = layout.lineIndex - 1; i >= 0 && last < 0; --i)
    if (!layout.line(i).noteLine) last = lineLastPosition(layout.line(i));
  if (last < 0) {
    layout.end = total;
    return;
  }
  int32_t visible = -1;
  LmWindowSettings windowSettings;
  windowSettings.firstLetterMode = s_.applied->firstLetterMode;
  // Goes back from the book's end window by window and stops at the first visible character found.
  // The mask rounds p down to its window's start, which needs kWindowSize to be a power of two;
  // text and styles are indexed from that start.
  for (int32_t p = total - 1; p > last && visible < 0;) {
    const char16_t* text = nullptr;
    const uint64_t* styles = nullptr;
    const int32_t windowStart = p & ~(kWindowSize - 1);
    int32_t low = windowStart;
    s_.book->getPagingWindow(p, text, styles, generation_, windowSettings, &low);
    for (; p >= low && p > last; --p) {
      const char16_t c = text[p - windowStart];
      if (has(styles[p - windowStart], kCharHidden | kCharTable)) continue;  // never laid out
      // Spaces and control characters don't count as visible, except the marks for a picture and
      // for a row, which lie below 0x20.
      if (c > 0x20 || c == kImageMark || c == kRowMark) {
        visible = p;
        break;
      }
    }
  }
  // When only blanks are left, the page takes them in, so that no empty page follows. Otherwise it
  // ends right after its last laid-out character and the rest goes to the next page.
  layout.end = visible < 0 || visible == last ? total : last + 1;
}

// Lays out a table cell into its own layout and returns true when all of its text fitted. Unlike
// layoutPage() it leaves passStamp_ alone, so the notes already placed on the page still count as
// placed.
bool LmLayout::formatParagraphLines(int32_t width, int32_t height, LmPageLayout& layout,
                                    int32_t start, int32_t end) {
  layout.kind = LmPageLayout::kTableCell;
  layout.start = start;
  layout.lineIndex = 0;
  layout.current().clearChars();
  layout.current().finished = false;
  layout.height = height;
  layout.y = layout.topOffset = layout.textY = 0;
  layout.notesStarted = false;
  layout.floatActive = false;
  layout.floatBottom = 0;
  layout.verticalJustifyOff = false;
  layout.noteGap = static_cast<int32_t>(0.9 * font_->baseLineHeight);
  bool full = false;
  if (s_.book) {
    // Counted up and down rather than set and cleared, so that a cell laid out within a cell
    // leaves the outer depth right.
    ++cellDepth_;
    full = collect(layout, cellWord_, width, start, end, kCellText);
    --cellDepth_;
  }
  layout.end = end;
  return !full;
}

// Adds a note's lines to the page's layout as it stands: nothing is reset, so they follow the
// lines already there. It collects with cellWord_, which leaves the page's pageWord_ untouched.
// True means that the whole note fitted.
bool LmLayout::formatNoteLines(int32_t width, LmPageLayout& layout, int32_t start, int32_t end) {
  if (!s_.book) return true;
  return !collect(layout, cellWord_, width, start, end, kNoteText);
}

// ---------------------------------------------------------------- closing a line

void LmLayout::startFloat(LmLine& line, LmPageLayout& layout) {
  // A picture floats on the first line of a text paragraph, with other characters beside it, and
  // when it is more than twice as high as the text: with a text ascent of 15, an ascent of 31
  // floats and 30 doesn't. One float at a time, and none when scrolling.
  if (layout.floatActive || scrollMode() || !line.paragraphStart || line.noteLine ||
      line.objects < 1 || line.count() <= line.objects || line.ascent <= 2 * line.textAscent)
    return;
  int32_t w = 0;
  bool leading = true;
  // Adds up the pictures and spaces that lead the line: a picture of 100 and a space of 5 give
  // 105. A picture found after text sets the sum to 0, which cancels the float below.
  for (int32_t i = 0; i < line.count(); ++i) {
    const char16_t c = line.chars[i];
    if (c == kImageMark) {
      if (!leading) w = 0;  // a picture after other text does not float
      else w += line.widths[i];
      if (!leading) break;
    } else if (isSpaceLike(c)) {
      if (leading) w += line.widths[i];
    } else {
      leading = false;
    }
  }
  const int32_t space = font_->naturalSpaceWidth;
  // Text beside the picture must have more than 16 spaces of room: with a space of 5 and 400
  // available, a picture part of 105 leaves 295 and floats, one of 320 leaves 80 and doesn't.
  if (w <= 0 || 16 * space >= line.availableWidth - w) return;
  layout.floatActive = true;
  layout.floatX = line.leftIndent + w + line.firstIndent;
  if (line.firstIndent <= space) layout.floatX += 2 * space;
  // 0 means that the bottom isn't known yet; finishLine() works it out once this line's own height
  // has been added.
  layout.floatBottom = 0;
  // The picture's extra height moves from the line into floatLift, so that following lines close
  // up beside it. With an ascent of 80 and a text ascent of 15, the lift is 65 and the line takes
  // 15.
  line.floatLift = line.ascent - line.textAscent;
  line.ascent = line.textAscent;
}

// Closes the current line: adds its height to the page, ends or extends a float, moves on to the
// next line and places footnotes. True means that the line was taken back and the page must end
// here; an empty line is left open.
bool LmLayout::finishLine(LmLine& line, LmPageLayout& layout, int32_t mode, int32_t width) {
  if (line.empty()) return false;
  startFloat(line, layout);
  // A paragraph of one line makes room for the whole of its drop cap; in a
  // longer one the lines beside the cap make it.
  if (line.paragraphEnd) line.descent = std::max(line.descent, line.capDepth);
  const int32_t before = layout.y;
  layout.y += line.spaceAbove + line.descent + line.ascent;
  if (mode == kNoteText) {
    // Among note lines only a negative extra counts, to draw them closer, and not on the first,
    // which gets the gap above the notes instead.
    if (layout.notesStarted && line.extra < 0) layout.y += line.extra;
    if (!layout.notesStarted) layout.y += layout.noteGap;
    layout.notesStarted = true;
  } else {
    layout.y += line.extra;
  }
  const int32_t advance = layout.y - before;
  // A line moves the page down by at least 5 pixels: an advance of 2 adds 3 to the descent and to
  // y. Lines beside a drop cap are exempt, as they may overlap the line before.
  if (advance < 5) {
    const LmLine* previous = previousTextLine(layout, layout.lineIndex);
    if (!besideDropCap(previous)) {
      line.descent += 5 - advance;
      layout.y += 5 - advance;
    }
  }
  // y counts every line, textY the text lines alone. The float is measured in textY, so notes
  // placed in between don't use up the picture's height.
  if (!line.noteLine) layout.textY += layout.y - before;
  if (layout.floatActive) {
    // Set on the float's first line: with textY at 20, a lift of 65 and a descent of 5, the
    // picture ends at 90. If the paragraph ends at 60, its last line gets the remaining 30 as
    // descent, so that the next paragraph starts below the picture.
    if (layout.floatBottom == 0) layout.floatBottom = layout.textY + line.floatLift + line.descent;
    if ((!line.noteLine && line.paragraphEnd) || layout.floatBottom <= layout.textY) {
      const int32_t rest = layout.floatBottom - layout.textY;
      if (rest > 0) {
        line.descent += rest;
        layout.textY += rest;
        layout.y += rest;
      }
      layout.floatActive = false;
    }
  }
  // Kept as an index, because the notes add lines and a reference into the lines may not outlive
  // that. It is taken before advanceLine() goes on.
  const int32_t closed = layout.lineIndex;
  advanceLine(layout);
  // Note lines also come through here, but with kNoteText, so a reference inside a note doesn't
  // place further notes.
  if (mode == kPageText && s_.settings->footnotesOnPage && s_.book && s_.book->hasNotes())
    return placeFootnotes(layout, closed, width);
  return false;
}

// The notes referred to on the line just closed go to the foot of the page.
bool LmLayout::placeFootnotes(LmPageLayout& layout, int32_t closed, int32_t width) {
  LmFormat& book = *s_.book;
  std::vector<LmOneLink*> placed;  // notes placed for this line
  for (int32_t i = 0; i < layout.line(closed).count(); ++i) {
    const LmLine& line = layout.line(closed);  // notes add lines: look it up again
    if (!has(line.styles[i], kCharLinkEnd) || line.positions[i] < 0) continue;
    const int32_t reference = line.positions[i];
    std::u16string name;
    book.getEmbeddedName(reference, name, 0);
    if (name.empty()) continue;
    int32_t loaded = 0;
    LmOneLink* link = book.findTargetPosition(name, true, loaded);
    // A note stamped with this pass is already on the page, so a second reference to it doesn't
    // repeat it. Links without a known end are skipped.
    if (!link || link->kind != 1 || link->end == -1 || link->extra == passStamp_) continue;
    noteLines_ = 0;
    const int32_t firstNoteLine = layout.lineIndex;
    const bool whole = formatNoteLines(width, layout, link->start, link->end);
    // The first line of a page stays even when its note doesn't fit, or the page would come out
    // empty. This also ensures that line closed - 1 exists below.
    if (noteLines_ == 0 && closed >= 1) {
      // Not one line of the note fits: the line with the reference starts
      // the next page, with the notes it refers to (whatever the line
      // limit, so that no note is lost).
      int32_t height = 0;
      for (int32_t k = closed; k < layout.lineIndex; ++k)
        height += layout.line(k).advance() + layout.line(k).extra;
      // The height of the lines taken back goes to the line above, which matches y, as y isn't
      // lowered.
      layout.line(closed - 1).descent += height;
      layout.lineIndex = closed;
      layout.current().finished = false;
      // The notes placed for this line went with it, so they must no longer count as placed.
      for (LmOneLink* note : placed) note->extra = -1;
      return true;
    }
    if (noteLines_ > 0) {
      link->extra = passStamp_;
      placed.push_back(link);
      // A note cut short ends in an ellipsis that carries the reference's position in the text.
      if (!whole && layout.lineIndex > firstNoteLine)
        addEllipsis(layout.line(layout.lineIndex - 1), reference);
    }
  }
  return false;
}

// Makes room for an ellipsis within the line's present width, so that the line doesn't grow past
// the column. The style comes from the last character, without its raised or lowered position,
// colour and object flag.
void LmLayout::addEllipsis(LmLine& line, int32_t reference) {
  int32_t lastSpace = -1;
  int32_t spaces = 0;
  bool rightToLeft = false;
  for (int32_t i = line.count() - 1; i >= 0; --i) {
    if (line.chars[i] == u' ') {
      if (lastSpace < 0) lastSpace = i;
      ++spaces;
    }
    if (isRtlChar(line.chars[i])) rightToLeft = true;
  }
  uint64_t style = line.empty() ? 0 : line.styles.back();
  style &= ~(kCharSuperscript | kCharSubscript | kCharColourSlot.mask() | kCharObject);
  style |= 0x20000004;  // link text in the link colour
  int32_t width = 0;
  if (line.empty()) {
    line.push(kEllipsis, style, reference, 2 * font_->spaceWidth);
    return;
  }
  if (line.count() == 1) {
    width = line.widths[0] * 2;
    line.resize(0);
  } else if (lastSpace < 0 || (!rightToLeft && spaces < 3)) {
    // No space to cut back to (right-to-left text included): the last two
    // characters make room for the ellipsis.
    width = line.widths.back();
    line.pop();
    width += line.widths.back();
    line.pop();
  } else {
    // The text after the last space is cut and its width shared out: the ellipsis takes at most
    // two space widths and the space gets the rest. With 50 cut and a space width of 6, the
    // ellipsis is 12 wide and the space grows by 38, so the total is unchanged.
    for (int32_t i = lastSpace + 1; i < line.count(); ++i) width += line.widths[i];
    line.resize(lastSpace + 1);
    const int32_t own = std::min(width, 2 * font_->spaceWidth);
    line.widths[lastSpace] += width - own;
    width = own;
  }
  line.push(kEllipsis, style, reference, width);
}

// ---------------------------------------------------------------- finishing a page

int32_t LmLayout::linesToFinish(const LmPageLayout& layout) const {
  // As a rule the closed lines. In one-column scrolling the line still being filled counts as well
  // when it begins at or after the layout's end, unless it opens with a first letter, isn't a
  // paragraph's end and drop caps are off.
  int32_t n = layout.lineIndex;
  if (scrollMode() && !twoColumns() && layout.kind != LmPageLayout::kTableCell) {
    const LmLine& filled = layout.line(layout.lineIndex);
    const bool firstLetter = !filled.empty() && has(filled.styles[0], kCharFirstLetter);
    if (!filled.empty() && filled.firstPosition >= layout.end &&
        !(!dropCapsOn() && !filled.paragraphEnd && firstLetter))
      ++n;
  }
  return n;
}

// Treats lines with pictures before alignLine() runs, since it changes the alignment and widths
// read there. A picture alone on its line is centred; alone on the page it is centred in height as
// well.
void LmLayout::finishImages(LmLine& line, LmPageLayout& layout, int32_t lines) {
  int32_t visible = 0;
  int32_t images = 0;
  for (char16_t c : line.chars) {
    if (c >= 0x20) ++visible;
    if (c == kImageMark) ++images;
  }
  // A hyphen inserted after a lone picture is removed. The four arrays run in parallel, so each
  // loses the same entry, and the used width shrinks with them.
  if (visible == 1 && images == 1 && line.count() >= 2 && line.positions[1] == kInsertedHyphen) {
    line.usedWidth -= line.widths[1];
    line.chars.erase(line.chars.begin() + 1);
    line.styles.erase(line.styles.begin() + 1);
    line.positions.erase(line.positions.begin() + 1);
    line.widths.erase(line.widths.begin() + 1);
    return;
  }
  if (images == 0) return;
  if (visible != 0 || images != 1) {
    if (lines == 1) layout.verticalJustifyOff = true;
    return;
  }
  // The index comes from the line's address, so the line must be an element of layout.lines and
  // not a copy.
  const int32_t index = static_cast<int32_t>(&line - layout.lines.data());
  const LmLine* previous = previousTextLine(layout, index);
  if (line.count() == 1 && besideDropCap(previous)) {
    line.widths[0] = std::min(line.widths[0], line.availableWidth);
    return;
  }
  line.alignment = kParaAlign.value(kAlignCenter);
  // A picture too wide for its line takes back all the indents: 300 available with indents of 20,
  // 10 and 10 become 340. A narrower one takes back just the first indent, which would push it off
  // centre.
  if (line.usedWidth > line.availableWidth) {
    line.availableWidth += line.firstIndent + line.leftIndent + line.rightIndent;
    line.firstIndent = line.leftIndent = line.rightIndent = 0;
  } else {
    line.availableWidth += line.firstIndent;
    line.firstIndent = 0;
  }
  if (lines == 1) {
    if (layout.kind != LmPageLayout::kTableCell) {
      const bool centre = !scrollMode() || has(line.styles[0], kCharCover);
      if (centre) {
        // The margin above is taken off first, so that it doesn't count in the centring. Then half
        // the free height goes above: with a height of 800 and y at 300, 250 is added, and y is
        // set to the full height.
        line.spaceAbove -= line.marginAbove;
        layout.y -= line.marginAbove;
        if (layout.y < layout.height) {
          line.spaceAbove += (layout.height - layout.y) / 2;
          layout.y = layout.height;
        }
      }
    } else {
      // In a cell, half of the descent moves above the picture, so the line's height stays the
      // same: 41 splits into 20 above and 21 below.
      const int32_t half = line.descent / 2;
      line.spaceAbove += half;
      line.descent -= half;
    }
    layout.verticalJustifyOff = true;
  }
}

// Shifts or stretches a finished line according to its alignment. It expects the text in its final
// order, since the first and last characters decide about hanging, and must run once per line
// because the indents and widths add up.
void LmLayout::alignLine(LmLine& line) {
  const LmStyleSettings& options = *s_.settings;
  uint64_t align = kParaAlign.get(line.alignment);
  if (line.empty()) return;
  if (align == kAlignLeft && metrics_.cjk && options.justify && !has(line.styles[0], kCharSetApart))
    align = kAlignJustify;
  const bool nested = kParaNestLevel.get(line.paraStyle) != 0;
  const char16_t first = line.chars.front();
  const char16_t last = line.chars.back();
  switch (align) {
    case kAlignLeft:
      if (!nested && hangsLeft(first)) line.leftIndent -= metrics_.hangLeft;
      return;
    case kAlignCenter:
      line.leftIndent += (line.availableWidth - line.usedWidth) / 2;
      return;
    case kAlignRight:
      // A line with a floating picture stays at the left, where the text beside the picture
      // expects it.
      if (line.floatLift > 0) return;
      if (hangsRight(last, false)) line.leftIndent += metrics_.hangRight;
      line.leftIndent += line.availableWidth - line.usedWidth;
      return;
    default:
      break;
  }
  if (!nested && hangsLeft(first)) {
    // A line whose opening mark hangs out to the left gains that width, so its right edge stays in
    // place.
    line.availableWidth += metrics_.hangLeft;
    line.leftIndent -= metrics_.hangLeft;
  }
  if (!options.justify) return;
  // A paragraph's last line isn't stretched; if its runs were reordered it moves to the right edge
  // instead.
  if (line.paragraphEnd) {
    if (line.reordered) line.leftIndent += line.availableWidth - line.usedWidth;
  } else {
    int32_t points = 0;
    int32_t ideographs = 0;
    for (int32_t i = 0; i + 1 < line.count(); ++i) {
      if (line.chars[i] == u' ' || isCjk(line.chars[i])) ++points;
      if (isCjk(line.chars[i])) ++ideographs;
    }
    auto spread = [&](bool onlyIdeographs, int32_t count) {
      int32_t rest = line.availableWidth - line.usedWidth;
      int32_t remaining = count;
      for (int32_t i = 0; i + 1 < line.count() && remaining > 0; ++i) {
        const bool ideograph = isCjk(line.chars[i]);
        if (!ideograph && (onlyIdeographs || line.chars[i] != u' ')) continue;
        // Dividing what is left by the points left hands out the rounding too: 10 pixels over 4
        // points go as 2, 2, 3 and 3. The line's last character gets nothing, since space after it
        // would move the right edge.
        const int32_t add = rest / remaining;
        --remaining;
        if (add <= 0) continue;
        line.widths[i] += add;
        line.usedWidth += add;
        rest -= add;
        if (ideograph) line.styles[i + 1] ^= kCharJustifyPoint;
      }
    };
    if (points == 0) {
      int32_t allIdeographs = 0;
      for (char16_t c : line.chars)
        if (isCjk(c)) ++allIdeographs;
      if (allIdeographs * 2 > line.count()) spread(true, allIdeographs);
    } else {
      // Counting the line as shorter makes the spread larger by the hang, which pushes the final
      // mark out into the margin.
      if (hangsRight(last, true)) line.usedWidth -= metrics_.hangRight;
      spread(false, points);
    }
  }
  if (line.reordered && line.paragraphStart) line.leftIndent -= line.firstIndent;
}

// Hands out the free height at the page's foot in turn to tall lines, paragraph starts and all
// lines, each time by whole pixels and equally. It changes spaceAbove and topOffset but not y.
void LmLayout::justifyVertically(LmPageLayout& layout, int32_t lines) {
  const int32_t baseLine = font_->baseLineHeight;
  int32_t b = layout.height - layout.y;
  // More than 1.3 lines of free height means that the page ended early, as at a chapter's end, and
  // it stays as it is: with a base line of 20 the limit is 26.
  if (b <= 0 || b > 1.3 * baseLine || lines == 0) return;
  const LmLine& lastLine = layout.line(lines - 1);
  if (lastLine.extra < 0) b += lastLine.extra;
  int32_t tall = 0;
  for (int32_t i = 0; i < lines; ++i)
    if (layout.line(i).advance() > 2 * baseLine) ++tall;
  const int32_t sc = static_cast<int32_t>(scale());
  if (tall > 0) {
    // k is the same for each tall line and reaches at most 2 * sc + 1. With 10 pixels free, two
    // tall lines and sc at 1, k becomes 3 and 4 pixels are left.
    int32_t k = 0;
    while ((k + 1) * tall <= b && k <= 2 * sc) ++k;
    for (int32_t i = 0; i < lines; ++i)
      if (layout.line(i).advance() > 2 * baseLine) layout.line(i).spaceAbove += k;
    b -= k * tall;
  }
  // Each round gives one pixel to every paragraph start or, when there aren't enough, to none. The
  // first line is left out, as space above it would only move the page down.
  for (int32_t round = 0; round < sc; ++round) {
    int32_t starts = 0;
    for (int32_t i = 1; i < lines; ++i)
      if (layout.line(i).paragraphStart) ++starts;
    if (starts == 0 || starts > b) break;
    for (int32_t i = 1; i < lines; ++i)
      if (layout.line(i).paragraphStart) ++layout.line(i).spaceAbove;
    b -= starts;
  }
  if (lines > 1 && lines - 1 <= b) {
    for (int32_t i = 1; i < lines; ++i) ++layout.line(i).spaceAbove;
    b -= lines - 1;
  }
  // Half of what is still left goes above the text, which centres it in the remaining height.
  layout.topOffset = std::max(b, 0) / 2;
}

// Finishes each line once, in a fixed order: slack, drop cap overlap, pictures, right-to-left
// order, alignment. Vertical justification comes last, when the lines' heights are settled.
void LmLayout::finishPage(LmPageLayout& layout) {
  const int32_t n = linesToFinish(layout);
  for (int32_t i = 0; i < n; ++i) {
    LmLine& line = layout.line(i);
    // A page may be finished again after lines were added; without this flag the earlier ones
    // would be shifted and stretched twice.
    if (line.finished) continue;
    line.finished = true;
    line.usedWidth -= line.slack;
    line.slack = 0;
    if (dropCapsOn() && line.spaceAbove < 0) {
      LmLine* previous = nullptr;
      for (int32_t k = i - 1; k >= 0 && !previous; --k)
        if (!layout.line(k).noteLine) previous = &layout.line(k);
      if (besideDropCap(previous)) {
        // Moves one line's height from the previous text line's descent to the space above this
        // one. The sum stays the same, so later lines don't move.
        const int32_t moved = font_->baseLineHeight + line.extra;
        previous->descent -= moved;
        line.spaceAbove += moved;
      }
    }
    finishImages(line, layout, n);
    bool rightToLeft = false;
    for (char16_t c : line.chars) rightToLeft = rightToLeft || isRtlChar(c);
    // Comes before alignLine(), which reads the outer characters and the reordered flag.
    if (rightToLeft) line.reordered = rtl_.reorderRtlRuns(line);
    alignLine(line);
  }
  if (!scrollMode() && s_.settings->verticalAlign && !layout.hasNotes() &&
      !layout.verticalJustifyOff)
    justifyVertically(layout, n);
}

// ---------------------------------------------------------------- inline pictures

LmImageSize LmLayout::sizeInlineImage(int32_t position, uint64_t& style, LmPageLayout& layout,
                                      int32_t available, int32_t mode) {
  // Finds the size at which a picture is laid out, loading it if needed, and records in its style
  // how it was fitted. Early returns give the error picture's size, or the default size without
  // one.
  int32_t maxH = std::max(metrics_.textHeight - font_->baseDescent, 2);
  const int32_t maxW = std::max(std::min(available, metrics_.textWidth), 1);
  // Pictures in notes get a sixteenth of the height: 800 becomes 50.
  if (mode == kNoteText) maxH = std::max(maxH >> 4, 1);
  style &= ~(kCharFamily.mask() | kCharColourSlot.mask());

  LmImageSize fallback;
  if (s_.errorPicture && s_.errorPicture->width > 0 && s_.errorPicture->height > 0) {
    fallback.width = s_.errorPicture->width;
    fallback.height = s_.errorPicture->height;
  }
  if (!s_.book) return fallback;
  std::u16string name;
  s_.book->getEmbeddedName(position, name, 1);
  if (name == u":") {
    if (s_.colonPicture && s_.colonPicture->width > 0)
      return LmImageSize{s_.colonPicture->width, s_.colonPicture->height};
    return fallback;
  }
  if (name.empty()) return fallback;
  LmOneImage* image = s_.book->getImage(name);
  if (!image || image->encoding == 255) return fallback;
  if (s_.images && image->notLoaded) {
    if (s_.images->isUnloadedVector(*image, s_.book->files())) return fallback;
    s_.images->loadImagePayload(*image, *s_.book);
    // Runs after loading, so that the new picture is counted when the image store is tidied up.
    s_.images->gc(s_.book->getImages());
  }
  if (s_.images) s_.images->measureImage(*image);
  if (image->width <= 0 || image->height <= 0) return fallback;
  image->lastUse = static_cast<int64_t>(currentTicks());
  // Set after all the fallback returns, so that it marks pictures whose own size was measured.
  style |= kCharKnownImageSize;

  // The whole part of the scale above 1: a scale of 2.5 allows one doubling, 3 allows two, and 1
  // or less none.
  const int32_t doublings = scale() > 1 ? static_cast<int32_t>(scale() - 1) : 0;
  const LmImageFit fit = fitImageInBox(image->width, image->height, maxW, maxH,
                                       s_.book->reflowable != 0, has(style, kCharCover), doublings);
  const int32_t w = std::max(fit.width, 1);
  const int32_t h = std::max(fit.height, 1);
  const int32_t halvings = fit.halvings;
  // A picture has no text colour, so its colour slot, cleared above, carries the number of
  // halvings.
  style = kCharColourSlot.set(style, static_cast<uint64_t>(halvings));
  // A picture that would reach the available width beside the float ends the float: with floatX at
  // 120 and 400 available, one 280 wide does. Pictures in notes leave the float alone.
  if (mode != kNoteText && layout.floatActive && layout.floatX + w >= available)
    endFloat(layout, layout.current().empty());
  return LmImageSize{w, h};
}

}  // namespace lm
