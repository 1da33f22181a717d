/*
 * Turns one CSS declaration into bits of the char, para and box words, each value paired with a
 * mask that tells which bits the declaration sets. parseCSSProperty picks a branch by name hash;
 * the branch compares keywords or reads a length through parseCSSValue, and an encoder scales the
 * length to a small clamped integer. An auto margin is stored as a marker that only the whole
 * block can resolve, so finishCSSBlock has to run after the last declaration is merged. The
 * functions keep no state between calls.
 */
#include "model/LmCSSProperty.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "core/base/LmCharTable.h"
#include "model/LmClassList.h"

namespace lm {

namespace {

// ---- numbers ----------------------------------------------------------------

struct NumberScan {
  bool read = false;      // a number was there
  bool infinite = false;  // too large for a double
  double value = 0.0;
  size_t end = 0;
};

// Moves i past the digits and returns how many there were; with none, i stays where it was.
int digitRun(std::u16string_view t, size_t& i) {
  int n = 0;
  while (i < t.size() && isAsciiDigit(t[i])) {
    ++i;
    ++n;
  }
  return n;
}

// Decimal order of magnitude of an out-of-range number: positive means it
// overflowed, otherwise it underflowed.
int64_t decimalOrder(std::string_view digits, int64_t exponent) {
  size_t point = digits.find('.');
  std::string_view whole = digits.substr(0, point);
  size_t lead = whole.find_first_not_of('0');
  // 1e400 arrives as digits "1" with exponent 400 and gives 401, an overflow.
  if (lead != std::string_view::npos) return static_cast<int64_t>(whole.size() - lead) + exponent;
  std::string_view frac = point == std::string_view::npos ? "" : digits.substr(point + 1);
  size_t first = frac.find_first_not_of('0');
  if (first == std::string_view::npos) return INT64_MIN;  // zero
  // 0.001e-400 has two zeros after the point and gives -402, an underflow.
  return exponent - static_cast<int64_t>(first);
}

// Sign, digits, decimal point and exponent, read without the process locale.
// An 'e' counts as an exponent only when digits follow, so "2em" reads 2.
NumberScan scanNumber(std::u16string_view t, size_t i) {
  NumberScan scan;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  const size_t mantissaStart = i;
  int digits = digitRun(t, i);
  if (i < t.size() && t[i] == u'.') {
    size_t j = i + 1;
    int fraction = digitRun(t, j);
    // A point needs digits on at least one side, so ".5" and "5." are numbers and a lone "." is
    // not.
    if (digits + fraction > 0) {
      digits += fraction;
      i = j;
    }
  }
  if (digits == 0) return scan;
  const size_t mantissaEnd = i;
  int64_t exponent = 0;
  if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
    size_t j = i + 1;
    bool expNegative = false;
    if (j < t.size() && (t[j] == u'+' || t[j] == u'-')) expNegative = t[j++] == u'-';
    size_t expStart = j;
    if (digitRun(t, j) > 0) {
      // The exponent stops growing once it reaches 100000, so a long run of digits cannot overflow
      // it.
      for (size_t k = expStart; k < j; ++k)
        if (exponent < 100000) exponent = exponent * 10 + (t[k] - u'0');
      if (expNegative) exponent = -exponent;
      i = j;
    }
  }
  // from_chars takes no leading '+', so the copy starts after the sign, which is applied at the
  // end. The scanned characters are all ASCII, so narrowing them loses nothing.
  std::string ascii;
  ascii.reserve(i - mantissaStart);
  for (size_t k = mantissaStart; k < i; ++k) ascii.push_back(static_cast<char>(t[k]));
  double v = 0.0;
  auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  (void)ptr;
  // from_chars reports overflow and underflow with the same code and leaves v untouched. The
  // decimal order tells them apart, and an underflow reads as 0.
  if (ec == std::errc::result_out_of_range) {
    std::string_view mantissa(ascii.data(), mantissaEnd - mantissaStart);
    if (decimalOrder(mantissa, exponent) > 0)
      scan.infinite = true;
    v = 0.0;
  } else if (ec != std::errc()) {
    return scan;
  }
  // An infinite number also counts as read, with value 0, so the caller has to test infinite as
  // well.
  scan.read = true;
  scan.value = negative ? -v : v;
  scan.end = i;
  return scan;
}

// Tabs and line ends are control characters and no space separators, so isBlankChar alone would
// miss them.
bool isBlankOrControl(char16_t c) { return c <= 32 || isBlankChar(c); }

size_t skipBlanks(std::u16string_view t, size_t i) {
  while (i < t.size() && isBlankOrControl(t[i])) ++i;
  return i;
}

// End of the text before `end` once blanks before it are dropped.
size_t skipBlanksBack(std::u16string_view t, size_t end) {
  while (end > 0 && isBlankOrControl(t[end - 1])) --end;
  return end;
}

// i may equal the length but not exceed it, as substr throws beyond the end. A rest shorter than
// the prefix compares unequal.
bool startsWith(std::u16string_view t, size_t i, std::u16string_view prefix) {
  return t.substr(i, prefix.size()) == prefix;
}

// Unit letters after a number, lower case only; factor converts to px.
struct UnitName {
  std::u16string_view letters;
  LmCSSUnit unit;
  double factor;
};

// parseCSSValue takes the first entry whose letters open the rest of the text, so a unit that
// begins with another unit's letters would have to stand before it. 12pt becomes 16 px, and ex
// counts as a full em.
constexpr UnitName kUnits[] = {
    {u"px", LmCSSUnit::Px, 1.0},
    {u"pt", LmCSSUnit::Px, 4.0 / 3.0},
    {u"pc", LmCSSUnit::Px, 16.0},
    {u"cm", LmCSSUnit::Px, static_cast<double>(37.795f)},
    {u"mm", LmCSSUnit::Px, static_cast<double>(3.7795f)},
    {u"in", LmCSSUnit::Px, 96.0},
    {u"em", LmCSSUnit::Em, 1.0},
    {u"ex", LmCSSUnit::Em, 1.0},
    {u"%", LmCSSUnit::Percent, 1.0},
    {u"rem", LmCSSUnit::Rem, 1.0},
};

// ---- encoding helpers -------------------------------------------------------

// trunc(v + 0.5) clamped to lo..hi while still a double: huge, negative or
// NaN values never reach the integer conversion.
uint64_t roundClamped(double v, double lo, double hi) {
  // 2.5 gives 3 and -0.3 gives 0. The bounds must not be negative, since the result is unsigned.
  double r = std::trunc(v + 0.5);
  // Written as a negation so that NaN, which fails every ordering test, ends at lo too.
  if (!(r >= lo)) return static_cast<uint64_t>(lo);
  if (r > hi) return static_cast<uint64_t>(hi);
  return static_cast<uint64_t>(r);
}

// px and plain numbers count in sixteenths of an em.
double emValue(const LmCSSLength& len) {
  // 24px gives 1.5. Other units pass their number through, so a percentage comes out as that many
  // em.
  return (len.unit == LmCSSUnit::Px || len.unit == LmCSSUnit::Number) ? len.value / 16.0
                                                                      : len.value;
}

// A vertical percentage is a share of the text width, which the style words
// cannot hold: it is taken against a typical column of this many em.
constexpr double kTypicalTextWidthEm = 30.0;

// The field counts fifths of an em: 16px gives 5, while 10% gives 15 as OfWidth (3em) and 50 as
// AsEm (10em). Lengths above 50.8em stop at 254, negative ones at 0.
void encodeVertical(const LmCSSLength& len, LmBitField field, LmVerticalPercent percent,
                    uint64_t& value, uint64_t& mask) {
  if (len.unit == LmCSSUnit::Auto) return;
  const bool ofWidth = len.unit == LmCSSUnit::Percent && percent == LmVerticalPercent::OfWidth;
  const double em = ofWidth ? len.value * kTypicalTextWidthEm / 100.0 : emValue(len);
  ruleSetField(value, mask, field, roundClamped(5.0 * em, 0, 254));
}

// The two fields of one side; a length fills one of them and zeroes the other.
struct HorizontalSide {
  LmBitField pct;
  LmBitField em;
};

// Both fields count in thirds: 2em gives 6 in the em field, 5% gives 15 in the percent field.
// Negative lengths become 0.
void encodeHorizontal(const LmCSSLength& len, HorizontalSide side, bool isMargin, uint64_t& value,
                      uint64_t& mask) {
  uint64_t pct = 0, em = 0;
  switch (len.unit) {
    case LmCSSUnit::Px:
    case LmCSSUnit::Number:
    case LmCSSUnit::Em:
      em = roundClamped(3.0 * emValue(len), 0, 254);
      break;
    case LmCSSUnit::Percent:
      pct = roundClamped(3.0 * len.value, 0, 254);
      break;
    case LmCSSUnit::Auto:
      if (!isMargin) return;
      // This is only a marker: resolveAutoMargins replaces or clears it once the block's width is
      // known.
      pct = kMarginAuto;
      break;
    case LmCSSUnit::Rem:
    case LmCSSUnit::None:
      return;
  }
  // Both fields are written and masked, so the new length also replaces one given earlier in the
  // other unit.
  ruleSetField(value, mask, side.pct, pct);
  ruleSetField(value, mask, side.em, em);
}

// The size is stored in eighths, with sign and unit as separate bits: -8px is -0.5em and gives 4
// with the negative and em bits, 5% gives 40 with neither. The size stops at 63, just under 8em or
// 8%.
void encodeIndent(const LmCSSLength& len, LmCSSResult& out) {
  if (len.unit == LmCSSUnit::Auto) return;
  uint64_t n = 0;
  bool inEm = false;
  bool negative = len.value < 0;
  if (len.unit == LmCSSUnit::Percent || len.unit == LmCSSUnit::Px ||
      len.unit == LmCSSUnit::Number || len.unit == LmCSSUnit::Em) {
    inEm = len.unit != LmCSSUnit::Percent;
    const double v = (inEm ? emValue(len) : len.value) * 8.0;
    negative = v < 0;
    n = roundClamped(std::fabs(v), 0, 63);
  }
  uint64_t value = kBoxIndent.value(n);
  if (negative) value |= kBoxIndentNegative;
  if (inEm) value |= kBoxIndentEm;
  // All indent bits are replaced together, so no sign or unit of an earlier indent is left behind.
  out.boxValue = (out.boxValue & ~kBoxIndentBits) | value;
  out.boxMask |= kBoxIndentBits;
}

// ---- keywords ----------------------------------------------------------------

bool is(std::u16string_view value, std::u16string_view keyword) {
  return equalsNoCase(value, keyword);
}

// Case matters here, unlike in is().
bool contains(std::u16string_view value, std::u16string_view part) {
  return value.find(part) != std::u16string_view::npos;
}

uint64_t alignCode(std::u16string_view v) {
  if (is(v, u"center")) return kAlignCenter;
  if (is(v, u"left") || is(v, u"start")) return kAlignLeft;
  if (is(v, u"right") || is(v, u"end")) return kAlignRight;
  // Any other word, "justify" included, ends here, so callers filter out "inherit" beforehand.
  return kAlignJustify;
}

struct SizeKeyword {
  std::u16string_view name;
  uint64_t size;  // hundredths of a percent
  bool fromBase;
};

constexpr SizeKeyword kSizeKeywords[] = {
    {u"xx-small", 5787, true}, {u"x-small", 6944, true},  {u"small", 8333, true},
    {u"medium", 10000, true},  {u"large", 12000, true},   {u"x-large", 14400, true},
    {u"xx-large", 17280, true}, {u"larger", 12000, false}, {u"smaller", 8333, false},
};

void setRuleSize(LmCSSResult& out, uint64_t size, bool fromBase) {
  out.charValue = kRuleSize.set(out.charValue, size);
  // The flag is cleared as well as set; otherwise a relative size written over an absolute one
  // would keep the old base.
  if (fromBase)
    out.charValue |= kRuleSizeFromBase;
  else
    out.charValue &= ~kRuleSizeFromBase;
  out.charMask |= kRuleSizeMask;
}

void parseFontSize(std::u16string_view v, LmCSSResult& out) {
  for (const SizeKeyword& k : kSizeKeywords) {
    if (is(v, k.name)) {
      setRuleSize(out, k.size, k.fromBase);
      return;
    }
  }
  LmCSSLength len = parseCSSValue(v);
  // Zero, negative sizes and texts without a number all leave the size unset.
  if (!(len.value > 0)) return;
  double n;
  bool fromBase;
  switch (len.unit) {
    // 16px is the full base size, so 12px gives 75, which ends up stored as 7500.
    case LmCSSUnit::Px: n = len.value * 100.0 / 16.0; fromBase = true; break;
    case LmCSSUnit::Percent: n = len.value; fromBase = false; break;
    case LmCSSUnit::Em:
    case LmCSSUnit::Number: n = len.value * 100.0; fromBase = false; break;
    case LmCSSUnit::Rem: n = len.value * 100.0; fromBase = true; break;
    default: return;
  }
  // The percentage is rounded and held within 20 to 511 before it is scaled to hundredths: 1px
  // would be 6.25 and is stored as 2000.
  setRuleSize(out, roundClamped(n, 20, 511) * 100, fromBase);
}

void parseFontFamily(std::u16string_view v, LmCSSResult& out) {
  if (is(v, u"inherit")) return;
  if (is(v, u"initial")) {
    ruleSetField(out.charValue, out.charMask, kCharFamily, kFamilyText);
  } else if (contains(v, u"monospace")) {
    // The search covers the whole list of names, so "Courier, monospace" matches. Only the flag is
    // set here; the family field stays untouched.
    ruleSetFlag(out.charValue, out.charMask, kCharMonospace, true);
  } else if (contains(v, u"fantasy")) {
    ruleSetField(out.charValue, out.charMask, kCharFamily, kFamilyFantasy);
  } else if (contains(v, u"firstletter")) {
    ruleSetField(out.charValue, out.charMask, kCharFamily, kFamilyFirstLetter);
  } else {
    // An ordinary font name still writes the family field, so it replaces a fantasy or
    // first-letter family set earlier.
    ruleSetField(out.charValue, out.charMask, kCharFamily, kFamilyText);
  }
}

struct ListKeyword {
  std::u16string_view name;
  uint64_t style;
};

constexpr ListKeyword kListKeywords[] = {
    {u"disc", kListStyleBullet},          {u"circle", kListStyleBullet},
    {u"square", kListStyleBullet},        {u"decimal", kListStyleDecimal},
    {u"decimal-leading-zero", kListStyleDecimal},
    {u"lower-alpha", kListStyleLowerAlpha}, {u"lower-latin", kListStyleLowerAlpha},
    {u"upper-alpha", kListStyleUpperAlpha}, {u"upper-latin", kListStyleUpperAlpha},
    {u"lower-roman", kListStyleLowerRoman}, {u"upper-roman", kListStyleUpperRoman},
    {u"none", kListStyleNone},
};

// list-style-type, or the first list kind named among the blank-separated
// words of list-style.
void parseListStyle(std::u16string_view v, LmCSSResult& out) {
  // Only plain spaces separate words here; outside quotes the sheet reader has already turned tabs
  // and line ends into spaces.
  size_t i = 0;
  while (i < v.size()) {
    while (i < v.size() && v[i] == u' ') ++i;
    size_t end = v.find(u' ', i);
    if (end == std::u16string_view::npos) end = v.size();
    for (const ListKeyword& k : kListKeywords) {
      // Whole words are compared, so "decimal" cannot match inside "decimal-leading-zero". "square
      // inside" stores the bullet style and stops at the first word.
      if (is(v.substr(i, end - i), k.name)) {
        ruleSetField(out.boxValue, out.boxMask, kBoxListStyle, k.style);
        return;
      }
    }
    i = end;
  }
}

constexpr HorizontalSide kMarginLeft{kParaMarginLeftPct, kParaMarginLeftEm};
constexpr HorizontalSide kMarginRight{kParaMarginRightPct, kParaMarginRightEm};
constexpr HorizontalSide kPaddingLeft{kBoxPaddingLeftPct, kBoxPaddingLeftEm};
constexpr HorizontalSide kPaddingRight{kBoxPaddingRightPct, kBoxPaddingRightEm};

// margin and padding: up to four lengths. When a part is no length, the
// parts read go to top, right, bottom in that order and nothing is copied.
void parseShorthand(std::u16string_view v, bool isMargin, uint32_t accept,
                    LmVerticalPercent percent, LmCSSResult& out) {
  LmCSSLength sides[4];  // top, right, bottom, left; unread sides: no length, 0
  int read = 0;
  bool allLengths = true;
  size_t i = skipBlanks(v, 0);
  while (read < 4 && i < v.size()) {
    LmCSSLength len = parseCSSValue(v.substr(i));
    sides[read++] = len;
    if (len.unit == LmCSSUnit::None) {
      // "1em foo" stops here: top gets 1em, bottom gets the 0 of an unread side, and right and
      // left stay unset.
      allLengths = false;
      break;
    }
    // Without progress the loop would read the same part again.
    if (len.consumed <= 0) break;
    i = skipBlanks(v, i + static_cast<size_t>(len.consumed));
  }
  if (read == 0) return;
  if (allLengths) {
    // As in CSS, a missing side copies its opposite: "0 auto" gives 0 above and below and auto on
    // both sides, which centres a block that has a width.
    if (read == 1) sides[1] = sides[2] = sides[3] = sides[0];
    else if (read == 2) { sides[2] = sides[0]; sides[3] = sides[1]; }
    else if (read == 3) sides[3] = sides[1];
  }
  // Margins go to the para words, paddings to the box words.
  uint64_t& value = isMargin ? out.paraValue : out.boxValue;
  uint64_t& mask = isMargin ? out.paraMask : out.boxMask;
  // The caller lets a shorthand in when either direction is accepted, so each side is checked
  // against its own group.
  if (accept & kAcceptVertical)
    encodeVertical(sides[0], isMargin ? kParaMarginTop : kBoxPaddingTop, percent, value, mask);
  if (accept & kAcceptHorizontal)
    encodeHorizontal(sides[1], isMargin ? kMarginRight : kPaddingRight, isMargin, value, mask);
  if (accept & kAcceptVertical)
    encodeVertical(sides[2], isMargin ? kParaMarginBottom : kBoxPaddingBottom, percent, value,
                   mask);
  if (accept & kAcceptHorizontal)
    encodeHorizontal(sides[3], isMargin ? kMarginLeft : kPaddingLeft, isMargin, value, mask);
}

// Evaluated at compile time to serve as a case label, so two names with equal hashes would not
// compile. The result has to match the hash the sheet reader builds, which starts at 0 and for
// each character multiplies by 31 and adds the lower-case character.
constexpr uint32_t h(std::string_view name) { return hashCSSNameLower(name); }

// Cuts a trailing "!important" (any case, blanks allowed after the '!'): the
// value before it is what the declaration sets. The cascade has no importance.
std::u16string_view withoutImportance(std::u16string_view v) {
  constexpr std::u16string_view kWord = u"important";
  // The length is tested first, because the subtraction would wrap around for a shorter value.
  if (v.size() < kWord.size() + 1 || !equalsNoCase(v.substr(v.size() - kWord.size()), kWord))
    return v;
  size_t bang = skipBlanksBack(v, v.size() - kWord.size());
  if (bang == 0 || v[bang - 1] != u'!') return v;
  // In "10px !important" the word starts at 6 and the '!' is at 5; dropping the blank before it
  // leaves "10px".
  return v.substr(0, skipBlanksBack(v, bang - 1));
}

}  // namespace

// ---- public helpers ------------------------------------------------------------

bool isBlankChar(char16_t c) {
  return charCategory(c) == kCatSpaceSeparator || c == 0x200B || c == 0x200C || c == 0x200D;
}

bool equalsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (toLowerChar(a[i]) != toLowerChar(b[i])) return false;
  return true;
}

bool equalsNoCase(const char16_t* a, const char16_t* b) {
  return equalsNoCase(std::u16string_view(a ? a : u""), std::u16string_view(b ? b : u""));
}

LmCSSLength parseCSSValue(std::u16string_view text) {
  LmCSSLength len;
  size_t i = skipBlanks(text, 0);
  if (i >= text.size()) return len;
  NumberScan num = scanNumber(text, i);
  if (!num.read) {
    // The value stays 0 for auto, so callers have to look at the unit to tell it from a zero
    // length.
    if (startsWith(text, i, u"auto")) {
      len.unit = LmCSSUnit::Auto;
      len.consumed = static_cast<int32_t>(skipBlanks(text, i + 4));
    }
    return len;
  }
  if (num.infinite) return len;  // an infinite number is no length
  len.value = num.value;
  i = num.end;
  // A second point ends the number: "1.2.3" reads as 1.2, and a shorthand goes on with ".3" as its
  // next part.
  if (i >= text.size() || isAsciiDigit(text[i]) || text[i] == u'.' ||
      isBlankOrControl(text[i])) {
    len.unit = LmCSSUnit::Number;
    // consumed is an index into the text passed in, so leading blanks are counted too.
    len.consumed = static_cast<int32_t>(skipBlanks(text, i));
    return len;
  }
  for (const UnitName& u : kUnits) {
    if (startsWith(text, i, u.letters)) {
      len.unit = u.unit;
      len.value = num.value * u.factor;
      len.consumed = static_cast<int32_t>(skipBlanks(text, i + u.letters.size()));
      return len;
    }
  }
  len.consumed = static_cast<int32_t>(i);
  return len;  // unknown unit: no length, with the number read
}

void parseCSSProperty(uint32_t nameHash, std::u16string_view value, uint32_t accept,
                      LmCSSResult& out, LmVerticalPercent percent) {
  out = LmCSSResult{};
  // Trailing blanks are cut first, because withoutImportance expects its word at the very end.
  value = withoutImportance(value.substr(0, skipBlanksBack(value, value.size())));
  const std::u16string_view v = value;

  // Branches treat values they do not know in two ways: some leave the mask clear, so the
  // declaration says nothing, others mask a cleared flag, which overrides an earlier one. Changing
  // a branch from one to the other changes how its rules combine.
  switch (nameHash) {
    case h("reader-color"):
      ruleSetField(out.charValue, out.charMask, kCharColourSlot,
                   is(v, u"firstletter") ? kSlotFirstLetter : kSlotText);
      break;
    case h("visibility"):
      if (!is(v, u"inherit"))
        ruleSetFlag(out.charValue, out.charMask, kCharHidden,
                    is(v, u"hidden") || is(v, u"collapse"));
      break;
    case h("display"):
      // Other values set nothing, so "display: block" does not undo a hidden flag from another
      // rule.
      if (is(v, u"none")) ruleSetFlag(out.charValue, out.charMask, kCharHidden, true);
      break;
    case h("hyphens"):
      ruleSetFlag(out.charValue, out.charMask, kCharNoHyphens, is(v, u"none"));
      break;
    case h("text-decoration"):
    case h("text-decoration-line"):
      if (is(v, u"none")) {
        // Both bits are masked, so none removes underline and line-through together, while setting
        // one line leaves the other alone.
        ruleSetFlag(out.charValue, out.charMask, kCharUnderline | kCharLineThrough, false);
      } else if (is(v, u"line-through") || is(v, u"strike")) {
        ruleSetFlag(out.charValue, out.charMask, kCharLineThrough, true);
      } else if (is(v, u"underline")) {
        ruleSetFlag(out.charValue, out.charMask, kCharUnderline, true);
      }
      break;
    case h("vertical-align"):
      if (is(v, u"sub")) ruleSetFlag(out.charValue, out.charMask, kCharSubscript, true);
      else if (is(v, u"super")) ruleSetFlag(out.charValue, out.charMask, kCharSuperscript, true);
      break;
    case h("font-style"):
      if (!is(v, u"inherit"))
        ruleSetFlag(out.charValue, out.charMask, kCharItalic,
                    is(v, u"italic") || is(v, u"oblique"));
      break;
    case h("font-weight"):
      // Exactly these four texts are bold; "normal" and "600" write a cleared flag.
      ruleSetFlag(out.charValue, out.charMask, kCharBold,
                  is(v, u"bold") || is(v, u"700") || is(v, u"800") || is(v, u"900"));
      break;
    case h("white-space"):
      // pre-line counts as normal text here, and a value named in neither test leaves the flag
      // unset.
      if (is(v, u"normal") || is(v, u"nowrap") || is(v, u"pre-line"))
        ruleSetFlag(out.charValue, out.charMask, kCharPreformatted, false);
      else if (is(v, u"pre") || is(v, u"pre-wrap"))
        ruleSetFlag(out.charValue, out.charMask, kCharPreformatted, true);
      break;
    case h("page-break-before"):
      // Any value but always writes a cleared flag, so "auto" can cancel a break set earlier.
      ruleSetFlag(out.paraValue, out.paraMask, kParaPageBreakBefore, is(v, u"always"));
      break;
    case h("page-break-after"):
      ruleSetFlag(out.paraValue, out.paraMask, kParaPageBreakAfter, is(v, u"always"));
      break;
    case h("font-family"):
      // A group switched off in accept leaves the result all zero, just like an unknown name.
      if (accept & kAcceptFontFamily) parseFontFamily(v, out);
      break;
    case h("font-size"):
      if (accept & kAcceptFontSize) parseFontSize(v, out);
      break;
    case h("text-align"):
      if ((accept & kAcceptAlign) && !is(v, u"inherit"))
        ruleSetField(out.paraValue, out.paraMask, kParaAlign, alignCode(v));
      break;
    case h("text-align-last"):
      if ((accept & kAcceptAlign) && !is(v, u"inherit"))
        ruleSetField(out.paraValue, out.paraMask, kParaLastLineAlign, alignCode(v));
      break;
    case h("text-shadow"):
      if (accept & kAcceptDecoration)
        ruleSetFlag(out.charValue, out.charMask, kCharTextShadow, is(v, u"1") || is(v, u"on"));
      break;
    case h("letter-spacing"):
      if ((accept & kAcceptDecoration) && !is(v, u"inherit")) {
        // The number is compared after parseCSSValue's conversion, whatever its unit: 1px and 1em
        // are wide, 0.1em is not.
        bool wide = !is(v, u"normal") && parseCSSValue(v).value >= 0.5;
        ruleSetFlag(out.charValue, out.charMask, kCharLetterSpacing, wide);
      }
      break;
    case h("margin-top"):
      if (accept & kAcceptVertical)
        encodeVertical(parseCSSValue(v), kParaMarginTop, percent, out.paraValue, out.paraMask);
      break;
    case h("margin-bottom"):
      if (accept & kAcceptVertical)
        encodeVertical(parseCSSValue(v), kParaMarginBottom, percent, out.paraValue, out.paraMask);
      break;
    case h("padding-top"):
      if (accept & kAcceptVertical)
        encodeVertical(parseCSSValue(v), kBoxPaddingTop, percent, out.boxValue, out.boxMask);
      break;
    case h("padding-bottom"):
      if (accept & kAcceptVertical)
        encodeVertical(parseCSSValue(v), kBoxPaddingBottom, percent, out.boxValue, out.boxMask);
      break;
    case h("margin-left"):
      if (accept & kAcceptHorizontal)
        encodeHorizontal(parseCSSValue(v), kMarginLeft, true, out.paraValue, out.paraMask);
      break;
    case h("margin-right"):
      if (accept & kAcceptHorizontal)
        encodeHorizontal(parseCSSValue(v), kMarginRight, true, out.paraValue, out.paraMask);
      break;
    case h("padding-left"):
      if (accept & kAcceptHorizontal)
        encodeHorizontal(parseCSSValue(v), kPaddingLeft, false, out.boxValue, out.boxMask);
      break;
    case h("padding-right"):
      if (accept & kAcceptHorizontal)
        encodeHorizontal(parseCSSValue(v), kPaddingRight, false, out.boxValue, out.boxMask);
      break;
    case h("margin"):
      if (accept & (kAcceptVertical | kAcceptHorizontal)) parseShorthand(v, true, accept, percent, out);
      break;
    case h("padding"):
      if (accept & (kAcceptVertical | kAcceptHorizontal)) parseShorthand(v, false, accept, percent, out);
      break;
    case h("text-indent"):
      if (accept & kAcceptIndent) encodeIndent(parseCSSValue(v), out);
      break;
    case h("width"):
      if (accept & kAcceptHorizontal) {
        LmCSSLength len = parseCSSValue(v);
        // The width sets no mask bit and serves only to resolve auto margins; 0 means that none
        // was given. 89.6% passes the test and rounds to 90.
        if (len.unit == LmCSSUnit::Percent && len.value >= 10 && len.value < 90)
          out.widthPercent = static_cast<int32_t>(roundClamped(len.value, 10, 90));
      }
      break;
    case h("list-style-type"):
    case h("list-style"):
      parseListStyle(v, out);
      break;
    case h("font-stretch"):
    default:
      break;
  }
}

void dropScriptFontSize(LmCSSResult& block) {
  // This runs on the merged block, so it does not matter whether font-size stands before or after
  // vertical-align. Value and mask are both cleared, so the block then says nothing about size.
  if (block.charMask & (kCharSuperscript | kCharSubscript)) {
    block.charValue &= ~kRuleSizeMask;
    block.charMask &= ~kRuleSizeMask;
  }
}

void resolveAutoMargins(LmCSSResult& block) {
  const uint64_t left = kParaMarginLeftPct.get(block.paraValue);
  const uint64_t right = kParaMarginRightPct.get(block.paraValue);
  // The marker sits in the percent field, so that field alone tells an auto side.
  if (left != kMarginAuto && right != kMarginAuto) return;
  auto clearSide = [&block](const HorizontalSide& side) {
    const uint64_t bits = side.pct.mask() | side.em.mask();
    block.paraValue &= ~bits;
    block.paraMask &= ~bits;
  };
  auto setSide = [&block](const HorizontalSide& side, uint64_t pct) {
    ruleSetField(block.paraValue, block.paraMask, side.pct, pct);
    // The em field is zeroed so that the side holds the percentage alone.
    ruleSetField(block.paraValue, block.paraMask, side.em, 0);
  };
  if (block.widthPercent == 0) {
    // Without a width there is no rest to share out, so a side with a percent entry, the marker
    // included, is unset in value and mask. A side given in em has 0 in that field and stays.
    if (left != 0) clearSide(kMarginLeft);
    if (right != 0) clearSide(kMarginRight);
    return;
  }
  // parseCSSProperty gives widths of 10 to 90, so the rest cannot go below zero.
  const uint64_t free = static_cast<uint64_t>(100 - block.widthPercent);
  if (left == kMarginAuto && right == kMarginAuto) {
    // A width of 60 leaves 40, so each side gets 20%, stored as 60. An odd rest loses a percent:
    // 55 gives 27 for each side.
    setSide(kMarginLeft, 3 * (free / 2));
    setSide(kMarginRight, 3 * (free / 2));
  } else if (left == kMarginAuto) {
    // The auto side takes the whole rest, whatever the other margin holds. A width of 10 would
    // give 3 * 90 = 270, so the result is held to the same top of 254 as other horizontal lengths.
    setSide(kMarginLeft, std::min<uint64_t>(3 * free, 254));
  } else {
    setSide(kMarginRight, std::min<uint64_t>(3 * free, 254));
  }
}

void finishCSSBlock(LmCSSResult& block) {
  // The first step changes the char words and the second the para words, so their order is free.
  // Both need the complete block: a width or vertical-align merged later would be missed.
  dropScriptFontSize(block);
  resolveAutoMargins(block);
}

}  // namespace lm
