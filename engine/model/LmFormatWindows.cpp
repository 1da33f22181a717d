// Text windows: paragraph texts decoded for the layout into runs of units
// with one character style word each, and the one-time display preparation
// of a paragraph.
#include <algorithm>
#include <string_view>

#include "core/base/LmCharTable.h"
#include "model/LmFormat.h"

namespace lm {

namespace {

constexpr uint64_t kParagraphBits = 0xFFFFFFull << 40;

bool isUpperOrTitle(char16_t u) {
  const uint8_t cat = charCategory(u);
  return cat == kCatUpperLetter || cat == kCatTitleLetter;
}

bool isSpaceSeparator(char16_t u) { return charCategory(u) == kCatSpaceSeparator; }

bool isSpaceLike(char16_t u) { return isSpaceSeparator(u) || (u >= 0x200B && u <= 0x200D); }

// Below 0xA0 only ASCII letters and digits are letters or digits.
bool isAsciiLetterOrDigit(char16_t u) {
  return isAsciiDigit(u) || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

// A unit written as it is: text, not a code of the window decoding.
bool isPlainUnit(char16_t u) { return u >= 32 && !isInBandCode(u); }

// The first of text[k, n) for which `stops` holds, or n. Blocks of eight
// are tested with one branch each, not one a unit: most units of a book stop
// none of the scans.
template <typename Stops>
size_t findUnit(const char16_t* text, size_t k, size_t n, Stops stops) {
  constexpr size_t kBlock = 8;
  for (; k + kBlock <= n; k += kBlock) {
    bool any = false;
    for (size_t j = 0; j < kBlock; ++j) any |= stops(text[k + j]);
    if (any) break;
  }
  while (k < n && !stops(text[k])) ++k;
  return k;
}

bool opensMarkedName(char16_t u) { return u == 1 || u == 2 || u == 11 || u == 14; }
bool closesMarkedName(char16_t u) { return u == 3 || u == 4 || u == 12 || u == 15; }

// Whether the text holds a unit above 32 (not an in-band code, and not
// space-like when asked) outside the names that marks enclose.
bool hasTextOutsideNames(std::u16string_view text, bool spacesCount) {
  bool hidden = false;
  for (char16_t u : text) {
    if (opensMarkedName(u))
      hidden = true;
    else if (closesMarkedName(u))
      hidden = false;
    else if (!hidden && u > 32 && !isInBandCode(u) && (spacesCount || !isSpaceLike(u)))
      return true;
  }
  return false;
}

// The word a paragraph's units start from: its charStyle without the bits
// only the windows set; a table paragraph keeps attributes, size and family.
uint64_t initialWord(const LmOneParagraph& p, int32_t number) {
  uint64_t w = p.style.charStyle;
  if (w & kCharTable)
    w &= 0x0FFF03FFull;
  else
    w &= ~(kCharObject | kCharLineStart | kCharFirstLetter | kCharLinkEnd | kParagraphBits |
           kCharHighlighted | kCharSelected | kCharHighlightSlot.mask());
  return w | kCharLineStart | kCharParagraph.value(static_cast<uint64_t>(number));
}

// A unit's style word with the colour slot its attributes call for, unless
// a link, a script, an object or a first letter already decides its colour.
uint64_t withColourSlot(uint64_t style, uint64_t w, const LmWindowSettings& settings) {
  if (style & (kCharLink | kCharSuperscript | kCharSubscript | kCharObject | kCharFirstLetter |
               kCharColourSlot.mask()))
    return style;
  const bool mono = (w & kCharMonospace) || kCharFamily.get(w) == kFamilyMonospace;
  uint64_t colour = 0;
  if (mono) {
    if (settings.monospaceColour != settings.textColour) colour = kSlotMonospace;
  } else if (!(style & kCharSetApart)) {
    const bool bold = style & kCharBold, italic = style & kCharItalic;
    if (bold && italic) {
      if (settings.boldItalicColour != settings.textColour) colour = kSlotBoldItalic;
    } else if (bold) {
      if (settings.boldColour != settings.textColour) colour = kSlotBold;
    } else if (italic) {
      if (settings.italicColour != settings.textColour) colour = kSlotItalic;
    }
  }
  return kCharColourSlot.set(style, colour);
}

// The style of a plain unit, one that is neither a code nor an object, under
// the word `w` once the line start is behind it.
uint64_t plainStyle(uint64_t w, const LmWindowSettings& settings) {
  uint64_t style = w;
  if (w & kCharLink) style = kCharColourSlot.set(style, kSlotLink);
  return withColourSlot(style, w, settings);
}

// Writes `count` plain units from `units` at r on, all with `style`, and
// returns where the next unit goes.
int32_t writePlainRun(const char16_t* units, size_t count, uint64_t style, char16_t* text,
                      uint64_t* styles, int32_t r, int32_t& lastVisible) {
  std::copy_n(units, count, text + r);
  std::fill_n(styles + r, count, style);
  for (size_t j = count; j-- > 0;) {
    if (units[j] > 32) {
      lastVisible = r + static_cast<int32_t>(j);
      break;
    }
  }
  return r + static_cast<int32_t>(count);
}

}  // namespace

void LmFormat::prepareParagraph(int32_t number) {
  LmOneParagraph* p = store.getParagraph(number);
  if (!p || p->prepared) return;
  p->prepared = 1;
  std::pmr::u16string& t = p->text;
  const size_t n = t.size();

  // 1. A paragraph of spaces, marks and hidden names shows nothing.
  if (!hasTextOutsideNames(t, false)) {
    if (number > 0) {
      bool hidden = false;
      for (auto& u : t) {
        if (opensMarkedName(u))
          hidden = true;
        else if (closesMarkedName(u))
          hidden = false;
        else if (!hidden && isSpaceLike(u))
          u = 0;
      }
    } else if (LmOneParagraph* second = store.getParagraph(1)) {
      second->style.paraStyle &= ~kParaPageBreakBefore;
    }
  }

  // 2. Spaces and hyphens.
  const bool preformatted = (p->style.charStyle & kCharPreformatted) != 0;
  bool seenLetterOrDigit = false;
  for (size_t k = 0; k < n; ++k) {
    // Units below 0xA0 are never replaced, and once a letter or a digit is
    // seen they need no look at all.
    if (seenLetterOrDigit) k = findUnit(t.data(), k, n, [](char16_t u) { return u >= 0xA0; });
    if (k == n) break;
    char16_t& u = t[k];
    if (u < 0xA0) {
      seenLetterOrDigit = isAsciiLetterOrDigit(u);
      continue;
    }
    if (isInBandCode(u)) continue;
    if (u == 0xA0 && seenLetterOrDigit && !preformatted)
      u = u' ';
    else if (u == 0x2011)
      u = u'-';
    else if (u == 0x3000)
      u = u' ';
    if (!seenLetterOrDigit) seenLetterOrDigit = isLetterOrDigit(u);
  }

  // 3. A link of digits, brackets and asterisks right after a word (a note
  // reference) is shown as superscript.
  enum { kIdle, kAnchored, kRecorded } state = kIdle;
  size_t recorded = 0;
  for (size_t k = 0; k < n; ++k) {
    if (state == kIdle) k = findUnit(t.data(), k, n, [](char16_t u) { return u == 1; });
    if (k == n) break;
    const char16_t u = t[k];
    if (state == kIdle) {
      if (u == 1 && k > 0) {
        const char16_t before = t[k - 1];
        if (before != u' ' && before != u'(' && before != u'[' && before != u'{') state = kAnchored;
      }
      continue;
    }
    if (isSizeCode(u)) continue;
    if (isStyleCode(u)) {
      if (u & (kCharSuperscript | kCharSubscript)) {
        state = kIdle;
      } else if ((u & 0x3C) == kCharLink) {
        recorded = k;
        state = kRecorded;
      } else if (state == kRecorded) {
        t[recorded] = static_cast<char16_t>(t[recorded] | kCharSuperscript);
        t[k] = static_cast<char16_t>(t[k] & ~kCharSuperscript);
        state = kIdle;
      }
      continue;
    }
    if (state == kRecorded) {
      const bool keeps = u == 0 || u == u'(' || u == u')' || u == u'*' || isAsciiDigit(u) ||
                         u == u'[' || u == u']' || u == u'{' || u == u'}';
      if (!keeps) state = kIdle;
      if (!keeps && u == 1 && k > 0) {
        const char16_t before = t[k - 1];
        if (before != u' ' && before != u'(' && before != u'[' && before != u'{') state = kAnchored;
      }
    }
  }

  // 4. Dialogue dash: a leading dash becomes an em dash and a no-break space.
  if (preformatted || kParaLastLineAlign.get(p->style.paraStyle) != 0) return;
  size_t k = 0;
  bool hidden = false;
  auto skippable = [&](char16_t& u) {
    if (opensMarkedName(u)) hidden = true;
    if (hidden) {
      if (closesMarkedName(u)) hidden = false;
      return true;
    }
    return u < 32 || isInBandCode(u);
  };
  for (; k < n; ++k) {
    if (skippable(t[k])) continue;
    if (isSpaceSeparator(t[k])) {
      t[k] = 0;
      continue;
    }
    break;
  }
  if (k >= n) return;
  if (t[k] == 0x2022) {
  } else if (charCategory(t[k]) == kCatDashPunctuation) {
    t[k] = 0x2014;
  } else {
    return;
  }
  bool firstSpace = true;
  for (++k; k < n; ++k) {
    if (skippable(t[k])) continue;
    if (!isSpaceSeparator(t[k])) break;
    t[k] = firstSpace ? char16_t(0xA0) : char16_t(0);
    firstSpace = false;
  }
}

int32_t LmFormat::getLayoutWindow(int32_t position, const char16_t*& text, const uint64_t*& styles,
                                  int32_t key, const LmWindowSettings& settings,
                                  int32_t* decodedFrom) {
  return fillTextWindow(*layoutWindow, position, text, styles, key, settings, decodedFrom);
}

int32_t LmFormat::getPagingWindow(int32_t position, const char16_t*& text, const uint64_t*& styles,
                                  int32_t key, const LmWindowSettings& settings,
                                  int32_t* decodedFrom) {
  return fillTextWindow(*pagingWindow, position, text, styles, key, settings, decodedFrom);
}

int32_t LmFormat::fillTextWindow(LmTextWindow& window, int32_t position, const char16_t*& text,
                                 const uint64_t*& styles, int32_t key,
                                 const LmWindowSettings& settings, int32_t* decodedFrom) {
  if (key != window.key) {
    window.slots[0].end = window.slots[1].end = -1;
    window.resume = LmTextWindow::Resume();
    window.key = key;
  }
  const int32_t length = store.storedLength();
  position = std::clamp(position, 0, std::max(length - 1, 0));
  const int32_t s = position & ~(kWindowSize - 1);
  LmTextWindow::Slot* slot = &window.slots[window.current];
  if (!slot->holds(s)) {
    window.current ^= 1;
    slot = &window.slots[window.current];
    if (!slot->holds(s)) beginWindow(*slot, s, position, settings);
  }
  // Below the decoded units: decoded again from the paragraph asked for.
  if (position < slot->low) beginWindow(*slot, s, position, settings);
  if (position >= slot->end && !slot->progress.finished)
    decodeWindow(*slot, position - s + kDecodeAhead, window.resume);
  text = slot->text();
  styles = slot->styles();
  if (decodedFrom) *decodedFrom = slot->low;
  return slot->end - s;
}

// Begins the slot of the window at `start` at the paragraph holding
// `position`: a paragraph starts from its own word and state, so its units
// come out as they would decoded from the window start.
void LmFormat::beginWindow(LmTextWindow::Slot& slot, int32_t start, int32_t position,
                           const LmWindowSettings& settings) {
  if (!slot.textRoom) {
    // Left unfilled: nothing past the decoded units is read, and untouched
    // memory costs nothing.
    slot.textRoom = makeLayoutArray<char16_t>(2 * kWindowSize);
    slot.styleRoom = makeLayoutArray<uint64_t>(2 * kWindowSize);
  }
  slot.start = slot.low = slot.end = start;
  slot.progress = LmTextWindow::Progress();
  slot.progress.settings = settings;
  const int32_t paragraph = store.storedLength() > 0 ? store.findParagraphNum(position) : -1;
  slot.progress.paragraph = paragraph;
  slot.progress.finished = paragraph < 0;
  if (paragraph < 0) return;
  // The first paragraph's preparation reaches into the second one.
  if (start == 0) prepareParagraph(0);
  slot.low = slot.end = std::max(store.getParagraph(paragraph)->firstSymbol, start);
  slot.progress.units = slot.low - start;
}

// Decodes the slot on from where it stopped until a visible unit at `goal`
// or past it is written, the slot is full or the book ends. The units before
// the last visible one are final; a link that ends later may still mark that
// one, so it is handed out only on the next call or once the slot is done.
void LmFormat::decodeWindow(LmTextWindow::Slot& slot, int32_t goal,
                            LmTextWindow::Resume& resume) {
  LmTextWindow::Progress& progress = slot.progress;
  const LmWindowSettings& settings = progress.settings;
  const int32_t s = slot.start;
  char16_t* const text = slot.text();
  uint64_t* const styles = slot.styles();
  const int32_t count = store.getParagraphCount();
  int32_t r = progress.units;
  int32_t lastVisible = progress.lastVisible;
  LmWindowState st = progress.state;
  // Past the goal every unit is looked at until a visible one ends the piece.
  const int32_t limit = std::min(goal + 1, kWindowSize);

  const bool firstLetterMode = settings.firstLetterMode >= 1 && settings.firstLetterMode <= 3;
  for (int32_t i = progress.paragraph; i < count; ++i) {
    const bool begun = i == progress.paragraph && progress.offset >= 0;
    if (!begun) prepareParagraph(i);
    const LmOneParagraph& p = *store.getParagraph(i);
    const std::pmr::u16string& t = p.text;
    size_t k = 0;
    if (begun) {
      k = static_cast<size_t>(progress.offset);
    } else if (resume.paragraph == i && resume.position > p.firstSymbol && resume.position <= s) {
      st = resume.state;
      k = static_cast<size_t>(resume.position - p.firstSymbol);
    } else {
      // Nothing runs on into the next paragraph, neither a name nor a
      // caption: a paragraph decodes alike wherever the decoding began.
      st = LmWindowState();
      st.w = initialWord(p, i);
      st.visibleText = hasTextOutsideNames(t, true);
    }
    const bool letterAllowed =
        firstLetterMode && (p.style.charStyle & (kCharCodeBits | kCharTable | kCharCover | kCharSetApart)) == 0 &&
        kParaNestLevel.get(p.style.paraStyle) == 0 &&
        (settings.firstLetterMode != 2 || (p.style.paraStyle & kParaSectionStart) != 0);

    const size_t from = static_cast<size_t>(std::max(s - p.firstSymbol, 0));
    for (; k < t.size(); ++k) {
      // Plain text inside a line: every unit gets the same style, and the
      // last one before the limit takes the general way for its checks.
      if (k >= from && !st.hidden && !(st.w & kCharLineStart) && r + 1 < limit) {
        const size_t stop = std::min(t.size(), k + static_cast<size_t>(limit - 1 - r));
        const size_t plain = findUnit(t.data(), k, stop, [](char16_t u) { return !isPlainUnit(u); });
        if (plain > k) {
          r = writePlainRun(t.data() + k, plain - k, plainStyle(st.w, settings), text, styles, r,
                            lastVisible);
          k = plain;
          if (k == t.size()) break;
        }
      }
      const char16_t u = t[k];
      const bool emit = k >= from;
      char16_t out = 0;
      uint64_t extra = 0;

      if (isSizeCode(u)) {
        if (!(u & 0x200)) {
          int32_t size = u & 0x1FF;
          if (st.w & kCharTable) size = std::max(size - 20, 0);
          st.w = kCharSize.set(st.w, static_cast<uint64_t>(size));
        } else {
          st.w = kCharColourSlot.set(st.w, u & 7);
        }
      } else if (isStyleCode(u)) {
        if ((st.w & kCharLink) && !(u & kCharLink) && emit && lastVisible >= 0)
          styles[lastVisible] |= kCharLinkEnd;
        st.w = (st.w & ~kCharCodeBits) | (u & kCharCodeBits);
      } else if (u >= 32) {
        out = st.hidden ? char16_t(0) : u;
      } else {
        switch (u) {
          case 1: case 2: case 14: st.hidden = true; break;
          case 3: case 15: st.hidden = false; out = u; extra = kCharObject; break;
          case 4: st.hidden = false; break;
          case 7: out = 7; break;
          case 10: st.w |= kCharLineStart; break;
          case 11:
            if (st.visibleText) {
              st.hidden = true;
            } else {
              st.saved = st.w;
              st.haveSaved = true;
              st.w |= kCharLineStart;
            }
            break;
          case 12:
            if (!st.visibleText) {
              if (st.haveSaved) st.w = (st.saved & ~kParagraphBits) | (st.w & kParagraphBits);
              st.saved = 0;
              st.haveSaved = false;
              st.w |= kCharLineStart;
            } else {
              st.hidden = false;
            }
            break;
          default: break;
        }
      }

      // A visible unit or an object ends the line start, the same whether the
      // unit is written or passed over on the way to the window start.
      auto startsText = [&] { return !st.hidden && out != 0 && (u > 32 || u == 3 || u == 15); };
      if (!emit) {
        if (startsText() && u != 15) st.w &= ~kCharLineStart;
        continue;
      }

      uint64_t style = st.w | extra;
      if (st.w & kCharLink) style = kCharColourSlot.set(style, kSlotLink);
      if ((st.w & kCharLineStart) && startsText()) {
        if (letterAllowed && !(st.w & kCharCodeBits) && isUpperOrTitle(u) &&
            (k + 1 == t.size() || !isUpperOrTitle(t[k + 1])))
          style = (style | kCharFirstLetter) & ~(kCharBold | kCharItalic);
        if (u != 15) st.w &= ~kCharLineStart;
      }
      style = withColourSlot(style, st.w, settings);
      text[r] = out;
      styles[r] = style;
      if (out > 32 || out == 3) lastVisible = r;
      if (++r < limit) continue;
      if (r == kWindowSize) {
        resume = {p.firstSymbol + static_cast<int32_t>(k) + 1, i, st};
        progress.finished = true;
        slot.end = s + r;
        return;
      }
      if (lastVisible == r - 1) {
        progress.paragraph = i;
        progress.offset = static_cast<int32_t>(k) + 1;
        progress.units = r;
        progress.lastVisible = lastVisible;
        progress.state = st;
        slot.end = s + lastVisible;
        return;
      }
    }
  }
  progress.finished = true;
  slot.end = s + r;
}

}  // namespace lm
