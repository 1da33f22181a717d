/*
 * Puts a line into display order by cutting it into index ranges, runs_, and copying those ranges
 * back last to first. The runs must be built first and numbers joined next, because the reversal
 * moves whole runs and would otherwise turn 3.14 into 14.3. Characters, styles, positions and
 * widths move together through scratch_, while runs_ keeps the indexes from before the move, so a
 * reversed stretch must not be reversed again from the same runs. shownOffsets stands apart: it
 * leaves the line unchanged and only computes offsets.
 */
#include "core/layout/LmRtlReorder.h"

#include <cstddef>

#include "core/base/LmCharTable.h"

namespace lm {

namespace {

// Alternates from run to run in a reversed stretch, so neighbouring runs always differ in it and
// their boundary can still be found in the styles.
constexpr uint64_t kRunSplitBit = 1ull << 63;
constexpr uint64_t kFirstLetterBit = 1ull << 35;
constexpr uint64_t kBoldItalicBits = 3;

// The first matching test wins, so a right-to-left character never counts as a letter, which would
// make the line a mixed one.
int32_t classOf(char16_t c) {
  if (isRtlChar(c)) return LmRtlReorder::kRightToLeft;
  if (isLetter(c)) return LmRtlReorder::kLetter;
  if (isAsciiDigit(c)) return LmRtlReorder::kDigit;
  if (c < 0x20) return LmRtlReorder::kControl;
  if (c == u' ') return LmRtlReorder::kSpace;
  return LmRtlReorder::kOther;
}

bool formsLongRuns(int32_t kind) {
  return kind == LmRtlReorder::kRightToLeft || kind == LmRtlReorder::kLetter ||
         kind == LmRtlReorder::kDigit;
}

char16_t mirrored(char16_t c) {
  switch (c) {
    case u'(': return u')';
    case u')': return u'(';
    case u'[': return u']';
    case u']': return u'[';
    case u'{': return u'}';
    case u'}': return u'{';
    case u'\u00AB': return u'\u00BB';
    case u'\u00BB': return u'\u00AB';
    default: return c;
  }
}

}  // namespace

bool shownOffsets(const LmLine& line, std::vector<int32_t>& offsets) {
  offsets.clear();
  const int32_t n = line.count();
  int32_t i = 0;
  while (i < n && !isRtlChar(line.chars[i])) ++i;
  if (i == n) return false;
  offsets.resize(static_cast<size_t>(n));
  int32_t x = 0;
  for (i = 0; i < n;) {
    if (!isRtlChar(line.chars[i])) {
      offsets[i] = x;
      x += line.widths[i++];
      continue;
    }
    // x first passes the whole stretch, then offsets are taken back from its right edge: widths 5,
    // 7, 4 starting at 10 end at 26 and give 21, 14, 10.
    int32_t end = i;
    while (end < n && isRtlChar(line.chars[end])) x += line.widths[end++];
    int32_t right = x;  // the stretch's first character is shown rightmost
    for (; i < end; ++i) {
      right -= line.widths[i];
      offsets[i] = right;
    }
  }
  return true;
}

bool LmRtlReorder::reorderRtlRuns(LmLine& line) {
  if (line.empty()) return false;
  const bool hasLetters = buildRuns(line);
  scratch_.reserve(line.count());
  joinNumbers(line);
  if (!hasLetters) {
    reverseRuns(line, 0, static_cast<int32_t>(runs_.size()) - 1);
    return true;
  }
  reorderRtlSegments(line);
  return false;
}

// Runs of one class; right-to-left characters, other letters and ASCII
// digits form long runs, every other character is a run of its own.
// Answers whether any left-to-right letter occurs.
bool LmRtlReorder::buildRuns(const LmLine& line) {
  runs_.clear();
  bool hasLetters = false;
  for (int32_t i = 0; i < line.count(); ++i) {
    const int32_t kind = classOf(line.chars[i]);
    if (kind == kLetter) hasLetters = true;
    if (!runs_.empty() && formsLongRuns(kind) && runs_.back().kind == kind) {
      runs_.back().last = i;
      continue;
    }
    runs_.push_back(LmArabicWord{i, i, kind});
  }
  return hasLetters;
}

// Writes exactly one unit per run, so an index found in the text is also an index into runs_.
std::u16string LmRtlReorder::classText(const LmLine& line) const {
  std::u16string text;
  text.reserve(runs_.size());
  for (const LmArabicWord& run : runs_) {
    switch (run.kind) {
      case kRightToLeft: text.push_back(u'a'); break;
      case kSpace: text.push_back(u' '); break;
      case kLetter: text.push_back(u'n'); break;
      case kDigit: text.push_back(u'd'); break;
      case kControl: text.push_back(u'o'); break;
      default: {
        const char16_t c = line.chars[run.first];
        const bool separator = c == u'%' || c == u',' || c == u'-' || c == u'.' || c == u'/';
        text.push_back(separator ? c : u'!');
      }
    }
  }
  return text;
}

// Numbers written with a decimal point, a percent sign, a slash, a dash or
// a comma become single runs.
void LmRtlReorder::joinNumbers(const LmLine& line) {
  static const char16_t* const kPatterns[] = {u"d%", u"d.d", u"d/d", u"d-d", u"d,d"};
  // Each join shifts the later runs, so the text is rebuilt and the search restarts. A joined run
  // is a digit run again, which lets chains collapse: 1,234.5 goes from "d,d.d" to "d,d" to "d".
  for (;;) {
    const std::u16string text = classText(line);
    bool joined = false;
    for (const char16_t* pattern : kPatterns) {
      const size_t at = text.find(pattern);
      if (at == std::u16string::npos) continue;
      const size_t length = std::char_traits<char16_t>::length(pattern);
      runs_[at].last = runs_[at + length - 1].last;
      runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                  runs_.begin() + static_cast<std::ptrdiff_t>(at + length));
      joined = true;
      break;
    }
    if (!joined) return;
  }
}

bool LmRtlReorder::isAngle(const LmLine& line, int32_t run) const {
  if (runs_[run].kind != kOther) return false;
  const char16_t c = line.chars[runs_[run].first];
  return c == u'<' || c == u'>';
}

// A mixed line: each segment of two or more right-to-left runs is reversed
// in place; a segment ends at the last space (or angle bracket) before the
// next left-to-right letter.
void LmRtlReorder::reorderRtlSegments(LmLine& line) {
  const int32_t count = static_cast<int32_t>(runs_.size());
  int32_t start = -1;
  int32_t rtlRuns = 0;
  int32_t end = -1;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t kind = runs_[i].kind;
    if (kind == kRightToLeft) {
      if (start < 0) {
        start = i;
        // Takes in digits and punctuation just before the first right-to-left run, such as an
        // opening bracket. Stopping at a letter also keeps this walk out of an earlier segment,
        // whose runs no longer match the line.
        while (start > 0 && runs_[start - 1].kind != kSpace &&
               runs_[start - 1].kind != kLetter && !isAngle(line, start - 1))
          --start;
        rtlRuns = 1;
        end = -1;
      } else {
        ++rtlRuns;
        end = -1;
      }
    } else if (start < 0) {
      continue;
    } else if (kind == kSpace) {
      end = i;
    } else if (isAngle(line, i)) {
      // A bracket sets the end only while none is known; a later space still moves it.
      if (end < 0) end = i;
    } else if (kind == kLetter) {
      // With capitals as right-to-left text, "abc AB CD xyz" becomes "abc CD AB xyz": the space
      // before xyz ends the segment and stays put.
      if (rtlRuns > 1) reverseRuns(line, start, (end >= 0 ? end : i) - 1);
      start = -1;
      rtlRuns = 0;
      end = -1;
    }
  }
  // No letter follows, so trailing spaces and punctuation belong to the segment and move to its
  // front.
  if (start >= 0 && rtlRuns > 1) reverseRuns(line, start, count - 1);
}

void LmRtlReorder::reverseRuns(LmLine& line, int32_t a, int32_t b) {
  if (a > b) return;
  bool split = true;
  for (int32_t r = a; r <= b; ++r, split = !split) {
    const LmArabicWord& run = runs_[r];
    for (int32_t i = run.first; i <= run.last; ++i) {
      if (split) line.styles[i] |= kRunSplitBit;
      else line.styles[i] &= ~kRunSplitBit;
    }
    // The first character's two low style bits are spread over the run, so that it has a single
    // face.
    if (run.kind == kRightToLeft) {
      const uint64_t face = line.styles[run.first] & kBoldItalicBits;
      for (int32_t i = run.first + 1; i <= run.last; ++i)
        line.styles[i] = (line.styles[i] & ~kBoldItalicBits) | face;
    }
    // A run of this class is one character long, so changing its first character is enough.
    if (run.kind == kOther) line.chars[run.first] = mirrored(line.chars[run.first]);
  }

  const int32_t from = runs_[a].first;
  const int32_t to = runs_[b].last;
  scratch_.clearChars();
  // Runs go last to first but characters within each go forwards: runs 0-1, 2-2, 3-4 are copied as
  // 3, 4, 2, 0, 1.
  for (int32_t r = b; r >= a; --r)
    for (int32_t i = runs_[r].first; i <= runs_[r].last; ++i)
      scratch_.push(line.chars[i], line.styles[i], line.positions[i], line.widths[i]);
  for (int32_t i = from; i <= to; ++i) {
    const int32_t k = i - from;
    line.chars[i] = scratch_.chars[k];
    line.styles[i] = scratch_.styles[k] & ~kFirstLetterBit;
    line.positions[i] = scratch_.positions[k];
    line.widths[i] = scratch_.widths[k];
  }
}

}  // namespace lm
