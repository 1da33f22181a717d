// Queries over the paragraph texts: search, plain text of a range, the word
// at a position, hidden names, tables.
#include <algorithm>
#include <array>
#include <string_view>

#include "core/base/LmCharTable.h"
#include "core/base/LmLog.h"
#include "model/LmFormat.h"

namespace lm {

namespace {

constexpr char16_t kWildcard = 8;
constexpr int kRingSize = 32;

bool isIdeograph(char16_t u) {
  return (u >= 0x3000 && u <= 0xD7FF) || (u >= 0xF900 && u <= 0xFAFF) ||
         (u >= 0xFE30 && u <= 0xFE4E) || (u >= 0xFF01 && u <= 0xFF1F);
}

bool isSpace(char16_t u) { return u == u' ' || charCategory(u) == kCatSpaceSeparator; }

bool isApostrophe(char16_t u) { return u == 0x27 || u == 0x2019 || u == 0x2032; }

// Whether the paragraph has visible text outside marked names; marks 11
// and 12 hide their caption only then.
bool captionsHidden(std::u16string_view t) {
  bool hidden = false;
  for (char16_t u : t) {
    if (u == 1 || u == 2 || u == 11 || u == 14)
      hidden = true;
    else if (u == 3 || u == 4 || u == 12 || u == 15)
      hidden = false;
    else if (!hidden && u > 32 && !isInBandCode(u))
      return true;
  }
  return false;
}

// Walks a paragraph's units and tells which are text: what the page shows,
// so not what the book's style hides (display:none, visibility:hidden).
class UnitReader {
 public:
  UnitReader(const LmOneParagraph& p, bool alwaysHideCaptions)
      : hideCaptions_(alwaysHideCaptions || captionsHidden(p.text)),
        styleHidden_((p.style.charStyle & kCharHidden) != 0) {}

  // True when the unit is shown text (not a code, a soft hyphen, a mark or
  // a hidden name); codes and marks update the hidden state.
  bool isText(char16_t u) {
    if (isStyleCode(u)) styleHidden_ = (u & kCharHidden) != 0;
    if (isInBandCode(u) || u == 0xAD) return false;
    if (u < 32) {
      switch (u) {
        case 1: case 2: case 14: hidden_ = true; break;
        case 3: case 4: case 15: hidden_ = false; break;
        case 11: if (hideCaptions_) hidden_ = true; break;
        case 12: if (hideCaptions_) hidden_ = false; break;
        default: break;
      }
      return !hidden_ && !styleHidden_ && (u == 7 || u == 10);
    }
    return !hidden_ && !styleHidden_;
  }

  // True when an image mark here is shown.
  bool showsImage() const { return !styleHidden_; }

  // The hidden state, to go on reading later from where it was taken.
  void state(bool& hidden, bool& styleHidden) const {
    hidden = hidden_;
    styleHidden = styleHidden_;
  }
  void setState(bool hidden, bool styleHidden) {
    hidden_ = hidden;
    styleHidden_ = styleHidden;
  }

 private:
  bool hideCaptions_;
  bool hidden_ = false;
  bool styleHidden_;
};

// The search's normal form of a unit: a lower-case letter, digit or
// modifier symbol; '.' for punctuation; ' ' for a space; 0 to skip.
char16_t normalFormOf(char16_t u) {
  if (u == 7) return u' ';
  const uint8_t cat = charCategory(u);
  if ((cat >= kCatUpperLetter && cat <= kCatOtherLetter) || cat == kCatModifierSymbol)
    return toLowerChar(u);
  if (cat == kCatDecimalDigit) return u;
  if (LmFormat::isPunctuation(u)) return u'.';
  if (cat == kCatSpaceSeparator) return u' ';
  return 0;
}

// The normal forms of every unit, made once: the search looks up each unit
// of the book.
struct NormalForms {
  char16_t form[0x10000];
  NormalForms() {
    for (uint32_t u = 0; u < 0x10000; ++u) form[u] = normalFormOf(static_cast<char16_t>(u));
  }
};

const char16_t* normalForms() {
  static const NormalForms table;
  return table.form;
}

char16_t normalForm(char16_t u) { return normalForms()[u]; }

}  // namespace

bool LmFormat::isPunctuation(char16_t unit) { return lm::isPunctuation(unit); }

bool LmFormat::namesEqual(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (toLowerChar(a[i]) != toLowerChar(b[i])) return false;
  return true;
}

// ---- search -----------------------------------------------------------------------

int32_t LmFormat::findText(const char16_t* query) {
  searchResults.clear();
  // A missing query or an empty book finds nothing.
  if (!query || store.getParagraphCount() == 0) return 1;
  const std::u16string copy(query);
  if (copy.size() >= kRingSize) return 1;

  std::u16string q;
  int counted = 0;
  for (char16_t u : copy) {
    char16_t n;
    if (u == u'?') {
      n = kWildcard;
    } else {
      n = normalForm(u);
      if (n == 0 || u == 7) n = u' ';
      if (n != u' ') ++counted;
    }
    q.push_back(n);
  }
  if (counted < 2) return 1;
  const size_t qlen = q.size();

  std::array<char16_t, kRingSize> ring{};
  std::array<int32_t, kRingSize> ringPos{};
  size_t filled = 0, head = 0;  // head: next slot to write
  auto last = [&]() -> char16_t { return filled ? ring[(head + kRingSize - 1) % kRingSize] : 0; };
  auto back = [&](size_t k) { return (head + kRingSize - 1 - k) % kRingSize; };

  const char16_t* forms = normalForms();
  const int32_t count = store.getParagraphCount();
  int32_t hitParagraph = -1;
  HitContextCursor cursor;
  for (int32_t i = 0; i < count; ++i) {
    const LmOneParagraph& p = *store.getParagraph(i);
    UnitReader reader(p, true);
    for (int32_t k = -1; k < p.length; ++k) {
      char16_t n;
      int32_t pos;
      if (k < 0) {
        n = u' ';  // a paragraph boundary counts as one space
        pos = p.firstSymbol;
      } else {
        const char16_t u = p.text[static_cast<size_t>(k)];
        if (!reader.isText(u) || u == 10) continue;
        n = forms[u];
        pos = p.firstSymbol + k;
      }
      if (n == 0) continue;
      if (n == u' ' && last() == u' ') continue;
      ring[head] = n;
      ringPos[head] = pos;
      head = (head + 1) % kRingSize;
      filled = std::min<size_t>(filled + 1, kRingSize);
      if (filled < qlen || (n != q[qlen - 1] && q[qlen - 1] != kWildcard)) continue;
      bool match = true;
      for (size_t j = 0; j < qlen && match; ++j) {
        const char16_t want = q[qlen - 1 - j];
        match = want == kWildcard || ring[back(j)] == want;
      }
      if (!match) continue;
      LmOneSearchResult hit{};
      hit.start = ringPos[back(qlen - 1)];
      hit.end = pos;
      hit.context = nullptr;
      hitParagraph = store.findParagraphNum(hit.start);
      buildHitContext(hit, hitParagraph, i, cursor);
      searchResults.push_back(std::move(hit));
      if (searchResults.size() >= maxSearchHits) {
        logNumber(u"search stopped: hits found", static_cast<int64_t>(searchResults.size()),
                  kLogError);
        return 0;
      }
    }
  }
  return searchResults.empty() ? 1 : 0;
}

void LmFormat::buildHitContext(LmOneSearchResult& hit, int32_t fromParagraph, int32_t toParagraph,
                               HitContextCursor& cursor) {
  const LmOneParagraph& first = *store.getParagraph(fromParagraph);
  // Begin at a space or the paragraph start less than 75 symbols before the
  // hit, and 18 symbols before it at the latest.
  int32_t begin = hit.start - 18;
  for (int32_t q = std::max(first.firstSymbol, hit.start - 74); q <= hit.start; ++q) {
    if (q == first.firstSymbol || isSpace(first.text[static_cast<size_t>(q - first.firstSymbol)])) {
      begin = std::min(begin, q);
      break;
    }
  }
  begin = std::max(begin, first.firstSymbol);
  // No later hit's context begins before this.
  const int32_t earliestNext = std::max(first.firstSymbol, hit.start - 74);

  std::u16string& out = hit.contextText;
  bool startMarked = false, endMarked = false;
  for (int32_t i = fromParagraph; i <= toParagraph; ++i) {
    const LmOneParagraph& p = *store.getParagraph(i);
    UnitReader reader(p, true);
    if (i > fromParagraph && !out.empty() && out.back() != u' ') out.push_back(u' ');
    int32_t k = 0;
    if (i == fromParagraph && cursor.paragraph == i && cursor.unit <= begin - p.firstSymbol) {
      k = cursor.unit;
      reader.setState(cursor.hidden, cursor.styleHidden);
    }
    for (; k < p.length; ++k) {
      const char16_t u = p.text[static_cast<size_t>(k)];
      const int32_t pos = p.firstSymbol + k;
      if (i == fromParagraph && pos == earliestNext) {
        cursor.paragraph = i;
        cursor.unit = k;
        reader.state(cursor.hidden, cursor.styleHidden);
      }
      const bool text = reader.isText(u);
      if (pos < begin || !text || u == 10) continue;
      if (i == toParagraph && pos > hit.end + 75 && (pos > hit.end + 112 || !isLetterOrDigit(u)))
        return;
      if (!startMarked && pos >= hit.start) {
        out.push_back(22);
        startMarked = true;
      }
      out.push_back(u == 7 ? u' ' : u);
      if (!endMarked && pos >= hit.end) {
        out.push_back(23);
        endMarked = true;
      }
    }
  }
}

// ---- text of a range ------------------------------------------------------------

const char16_t* LmFormat::getTextByPosition(int32_t start, int32_t end, bool cleanUp,
                                            bool cutWordBefore) {
  const int32_t length = store.storedLength();
  if (start < 0 || end < start || end > length || store.getParagraphCount() == 0) return nullptr;
  std::u16string text;
  // A word is widened only by what lies within this many units of the
  // range: a longer word (a run without spaces) is cut at the range.
  constexpr size_t kWidening = kMaxWordWidening;
  bool cutBefore = false;  // the word holding start is too long to take in
  size_t lengthAtEnd = 0;  // the text up to the unit at end
  bool cutAfter = false;
  const int32_t count = store.getParagraphCount();
  // With `cutWordBefore` the rest of the word that the start falls into is
  // held back until it is known whether the range before took it: that
  // range ran on to the word's end unless the rest reached the limit.
  bool holding = false;
  std::u16string rest;        // the held word from the start on
  size_t restAtEnd = 0;       // units of the rest up to the unit at end
  auto settle = [&](bool restTooLong) {
    holding = false;
    if (restTooLong) {  // the range before was cut at the start
      text = std::move(rest);
      lengthAtEnd = restAtEnd;
    } else {  // the range before took the word
      text.clear();
      lengthAtEnd = 0;
    }
  };
  bool started = false;
  bool inWord = false;  // the last unit taken belongs to a word
  for (int32_t i = store.findParagraphNum(start); i < count && !cutAfter; ++i) {
    const LmOneParagraph& p = *store.getParagraph(i);
    UnitReader reader(p, false);
    bool shown = false;  // a paragraph that the style hides leaves no line
    for (int32_t k = 0; k < p.length; ++k) {
      const char16_t u = p.text[static_cast<size_t>(k)];
      const int32_t pos = p.firstSymbol + k;
      const bool image = u == 2;
      if (!reader.isText(u) && !(image && pos >= start && reader.showsImage())) continue;
      shown = true;
      const bool breaks = u == 10 || isSpace(u) || isIdeograph(u) || image;
      if (pos < start) {
        // The part of the word that the start falls into.
        if (breaks) {
          text.clear();
          cutBefore = false;
        } else if (u != 0x301 && u >= 32 && !cutBefore) {
          cutBefore = text.size() >= kWidening;
          if (cutBefore) text.clear();
          else text.push_back(u);
        }
        continue;
      }
      if (!started) {
        started = true;
        holding = cutWordBefore && (!text.empty() || cutBefore);
        if (holding) text.clear();
        inWord = !text.empty() || cutBefore;
      }
      if (holding) {
        if (rest.size() < kWidening && !breaks) {
          if (u != 0x301 && u >= 32) rest.push_back(u);
          if (pos <= end) restAtEnd = rest.size();
          continue;
        }
        settle(rest.size() >= kWidening);
      }
      if (pos > end && text.size() - lengthAtEnd >= kWidening) {
        text.resize(lengthAtEnd);
        cutAfter = true;
        break;
      }
      // Only a word that the end cuts is widened: a word that begins after
      // the end (past a style code or a line break) belongs to the range
      // after.
      if (pos > end && !breaks && !inWord) {
        if (!text.empty() && text.back() == u' ') text.pop_back();
        cutAfter = true;
        break;
      }
      inWord = !breaks;
      if (image) {
        text.push_back(u'*');
      } else if (u == 10 || isSpace(u)) {
        if (u != 10 && pos >= end) break;
        if (!text.empty() && text.back() > 32) text.push_back(u' ');
      } else if (u != 0x301 && u >= 32) {
        text.push_back(u);
        if (isIdeograph(u) && pos >= end) break;
      }
      if (pos <= end) lengthAtEnd = text.size();
    }
    if (!started) {  // nothing of the range's first paragraph is text
      started = true;
      if (cutWordBefore) text.clear();
    }
    if (holding) settle(false);  // a paragraph's end ends its word
    if (cutAfter || p.endSymbol() - 1 >= end) break;
    inWord = false;  // a paragraph's end ends its word
    if (shown && p.endSymbol() - 1 >= start) text += u"\r\n";
  }

  if (cleanUp) {
    std::u16string cleaned;
    bool gap = false;
    for (char16_t u : text) {
      if (u == 0x301) continue;
      const bool keep = isLetter(u) || u == 0x27 || u == 0x2D || u == 0x60 || u == 0x2BC ||
                        u == 0x2010 || u == 0x2011 || u == 0x2012 || u == 0x2019;
      if (!keep) {
        gap = true;
        continue;
      }
      if (gap && !cleaned.empty()) cleaned.push_back(u' ');
      gap = false;
      cleaned.push_back(u);
    }
    text = std::move(cleaned);
  }
  if (text.empty()) return nullptr;
  resultText = std::move(text);
  return resultText.c_str();
}

const char16_t* LmFormat::getWordAt(int32_t position, int32_t limit) {
  if (position < 0 || limit < position || limit > store.storedLength() ||
      store.getParagraphCount() == 0)
    return nullptr;
  const LmOneParagraph& p = *store.getParagraph(store.findParagraphNum(position));
  UnitReader reader(p, false);
  std::u16string word;
  for (int32_t k = 0; k < p.length; ++k) {
    const char16_t u = p.text[static_cast<size_t>(k)];
    const int32_t pos = p.firstSymbol + k;
    if (!reader.isText(u)) continue;
    const bool inner = isApostrophe(u) || u == u'-';
    if (pos < position) {
      if (u == 10 || isIdeograph(u) || !(isLetter(u) || inner || u == 0x301))
        word.clear();
      else if (isLetter(u) || (inner && !word.empty()))
        word.push_back(u);
      continue;
    }
    if (isSpace(u) || u == 10) break;
    if (isLetter(u)) {
      if (isIdeograph(u) && pos > limit) break;
      word.push_back(u);
    } else if (inner && !word.empty()) {
      word.push_back(u);
    } else if (u != 0x301 && !word.empty()) {
      break;
    }
  }
  while (!word.empty() && !isLetter(word.back())) word.pop_back();
  if (word.empty()) return nullptr;
  resultText = std::move(word);
  return resultText.c_str();
}

// ---- hidden names -------------------------------------------------------------------

std::u16string_view LmFormat::embeddedName(int32_t position, int32_t kind) {
  static constexpr char16_t kOpeners[] = {1, 2, 14};
  static constexpr char16_t kClosers[] = {4, 3, 15};
  if (kind < 0 || kind > 2 || position < 0 || position >= store.storedLength()) return {};
  const char16_t opener = kOpeners[kind], closer = kClosers[kind];
  for (int32_t i = store.findParagraphNum(position); i >= 0; --i) {
    const LmOneParagraph& p = *store.getParagraph(i);
    int32_t k = std::min(position - p.firstSymbol, p.length - 1);
    while (k >= 0 && p.text[static_cast<size_t>(k)] != closer) --k;
    if (k < 0) continue;
    int32_t open = k - 1;
    while (open >= 0 && p.text[static_cast<size_t>(open)] != opener) --open;
    if (open < 0) return {};
    std::u16string_view name(p.text.data() + open + 1, static_cast<size_t>(k - open - 1));
    if (!name.empty() && name[0] == u'#') name.remove_prefix(1);
    return name;
  }
  return {};
}

void LmFormat::getEmbeddedName(int32_t position, std::u16string& out, int32_t kind) {
  out = embeddedName(position, kind);
}

// ---- tables ---------------------------------------------------------------------------

LmOneTable* LmFormat::getTableById(int32_t id) {
  // Kept as the link index is: tables are only added until clearModel.
  if (tablesIndexed_ > tables.size()) {
    tableIndex_.clear();
    tablesIndexed_ = 0;
  }
  for (; tablesIndexed_ < tables.size(); ++tablesIndexed_)
    tableIndex_.emplace(tables[tablesIndexed_].id, tablesIndexed_);
  const auto found = tableIndex_.find(id);
  return found != tableIndex_.end() ? &tables[found->second] : nullptr;
}

LmOneTable* LmFormat::findTableByName(const std::u16string& name) {
  const size_t at = name.find(u"table:");
  if (at == std::u16string::npos) return nullptr;
  int64_t id = 0;
  bool digits = false;
  size_t i = at + 6;
  const bool negative = i < name.size() && name[i] == u'-';
  if (negative) ++i;
  for (; i < name.size() && isAsciiDigit(name[i]) && id <= INT32_MAX; ++i, digits = true)
    id = id * 10 + (name[i] - u'0');
  if (!digits || id > INT32_MAX) return nullptr;
  return getTableById(static_cast<int32_t>(negative ? -id : id));
}

}  // namespace lm
