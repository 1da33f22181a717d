// Styles and lists of the Word layer. Each style is resolved once into a
// mask and a value per property word, so applying it is one operation per
// word and toggles relative to what it is applied to fall out of the same
// encoding; lists give the number format, start value and number text.
#include <algorithm>

#include "containers/LmFilesDOC.h"
#include "containers/LmWordBytes.h"

namespace lm {

namespace {

// Base-style chains deeper than this are taken as loops.
constexpr int32_t kMaxStyleDepth = 16;

uint64_t& word(LmFilesDOC::Props& p, int k) {
  switch (k) {
    case 0: return p.bits;
    case 1: return p.colours;
    case 2: return p.spacing;
    default: return p.listBits;
  }
}

}  // namespace

void LmFilesDOC::applyStyle(int32_t number) {
  if (number < 0 || number >= int32_t(styles_.size())) return;
  const Style& style = styles_[size_t(number)];
  for (int k = 0; k < 4; ++k) {
    uint64_t& current = word(props, k);
    current = (current & style.mask[k]) ^ style.value[k];
    word(styleBase_, k) = current;
  }
}

void LmFilesDOC::computeStyle(int32_t number, int32_t depth) {
  if (version_ == 1) return computeWord2Style(number, depth);
  WordBytes sheet(stylesheet_);
  if (depth > kMaxStyleDepth || number < 0 || number >= int32_t(stdOffsets_.size())) return;
  const size_t at = stdOffsets_[size_t(number)];
  const uint32_t cbStd = sheet.u16(at);
  if (cbStd == 0 || !sheet.has(at, 2 + cbStd)) return;
  const size_t end = at + 2 + cbStd;
  const uint32_t word = sheet.u16(at + 4);
  const uint32_t kind = word & 0xF, baseStyle = word >> 4;
  if (baseStyle != 4095) computeStyle(int32_t(baseStyle), depth + 1);
  size_t p = at + 2 + size_t(cbStdBase_);
  if (version_ == 3)
    p += 2 * size_t(sheet.u16(p)) + 4;
  else
    p += size_t(sheet.u8(p)) + 2;
  if (number >= 1 && number <= 9)
    props.bits = (props.bits & ~(0xFull << kHeadingShift)) | (uint64_t(number) << kHeadingShift);
  auto grpprl = [&](size_t from, size_t length) {
    if (from >= end) return;
    applyGrpprl(sheet.at(from), int32_t(std::min(length, end - from)));
  };
  p += p & 1;
  if (kind == 1) {
    const uint32_t cb = sheet.u16(p);
    if (cb > 2) grpprl(p + 4, cb - 2);
    p += cb + 2;
  }
  if (kind == 1 || kind == 2) {
    p += p & 1;
    grpprl(p + 2, sheet.u16(p));
  }
  styleBase_.bits = props.bits;
}

void LmFilesDOC::buildStyles() {
  WordBytes sheet(stylesheet_);
  int32_t count = 0;
  if (version_ == 1 && sheet.size() >= 2) {
    // The standard style count, then the name, character and paragraph
    // tables, each led by its length, then the base-style table.
    cstcStd_ = int32_t(sheet.u16(0));
    word2Tables_[0] = 2;
    for (int t = 1; t <= 3; ++t)
      word2Tables_[t] = word2Tables_[t - 1] + std::max<uint32_t>(2, sheet.u16(word2Tables_[t - 1]));
    // Style codes are bytes: more entries would only repeat them.
    count = int32_t(std::min<uint32_t>(sheet.u16(word2Tables_[3]), 256));
    word2Tables_[4] = std::min(sheet.size(), word2Tables_[3] + 2 + 2 * size_t(count));
    styles_.assign(256, Style{});
  } else if (version_ >= 2 && sheet.size() >= 6) {
    cbStdBase_ = int32_t(sheet.u16(4));
    // Only the STDs the buffer holds count.
    stdOffsets_.clear();
    for (size_t at = 2 + sheet.u16(0); stdOffsets_.size() < sheet.u16(2) && sheet.has(at, 2);
         at += 2 + sheet.u16(at))
      stdOffsets_.push_back(at);
    count = int32_t(stdOffsets_.size());
    styles_.assign(size_t(count), Style{});
  }
  for (int32_t j = 0; j < count; ++j) {
    const int32_t number = version_ == 1 ? (j - cstcStd_) & 0xFF : j;
    Props a, b;
    props = styleBase_ = Props{};
    computeStyle(number, 0);
    a = props;
    for (Props* p : {&props, &styleBase_})
      p->bits = p->colours = p->spacing = p->listBits = ~0ull;
    computeStyle(number, 0);
    b = props;
    Style& style = styles_[size_t(number)];
    for (int k = 0; k < 4; ++k) {
      style.mask[k] = word(a, k) ^ word(b, k);
      style.value[k] = word(a, k);
    }
  }
  props = styleBase_ = Props{};
  stylesheet_.clear();
  stylesheet_.shrink_to_fit();
  stdOffsets_.clear();
}

int32_t LmFilesDOC::lvlSize(size_t at) const {
  WordBytes list(listBuffer_);
  const size_t grpprls = list.u8(at + 25) + list.u8(at + 24);
  const size_t size = 28 + grpprls + 2 + 2 * size_t(list.u16(at + 28 + grpprls));
  return int32_t(size);
}

void LmFilesDOC::buildLists() {
  if (!listsLoaded_) return;
  WordBytes list(listBuffer_);
  const size_t lfoCount = std::min<size_t>(list.u32(0), lfoSize_ / 16);
  size_t data = 4 + 16 * lfoCount;
  for (size_t i = 0; i < lfoCount && data < lfoSize_; ++i) {
    data += 4;  // the cp of the LFO data
    const uint32_t levels = list.u8(4 + 16 * i + 12);
    for (uint32_t k = 0; k < levels && data < lfoSize_; ++k) {
      const uint32_t flags = list.u8(data + 4);
      overrideLevels_[int32_t(i * 16 + (flags & 15))] = data;
      data += 8;
      if (flags & 0x20) data += size_t(lvlSize(data));
    }
  }
  const size_t lst = lfoSize_;
  const size_t lists = list.u16(lst);
  size_t lvl = lst + size_t(tables_[kPlfLst].lcb);
  for (size_t j = 0; j < lists && list.has(lst + 2 + 28 * j, 28); ++j) {
    const size_t lstf = lst + 2 + 28 * j;
    listIds_[list.i32(lstf)] = int32_t(j + 1);
    listLevels_[int32_t(j)] = lvl;
    const int steps = (list.u8(lstf + 26) & 1) ? 1 : 9;
    for (int s = 0; s < steps && lvl < list.size(); ++s) lvl += size_t(lvlSize(lvl));
  }
}

void LmFilesDOC::applyList() {
  const int32_t index = listOverrideIndex(props);
  if (index == 0) return;
  auto clearIndex = [&] { props.listBits &= ~(0xFFFull << 20); };
  if (!listsLoaded_) return clearIndex();
  WordBytes list(listBuffer_);
  const int32_t o = (index & 0x7FF) - 1;
  const int32_t level = listLevel(props);
  if (o < 0 || size_t(o) >= std::min<size_t>(list.u32(0), lfoSize_ / 16)) return clearIndex();
  auto id = listIds_.find(list.i32(4 + 16 * size_t(o)));
  if (id == listIds_.end()) return clearIndex();
  const int32_t number = id->second - 1;
  const size_t lstf = lfoSize_ + 2 + 28 * size_t(number);

  int32_t start = -1;
  size_t lvl = 0;
  bool haveLvl = false;
  auto override = overrideLevels_.find(o * 16 + level);
  if (override != overrideLevels_.end()) {
    const uint32_t flags = list.u8(override->second + 4);
    if (flags & 0x20) {
      lvl = override->second + 8;
      haveLvl = true;
    } else if (flags & 0x10) {
      start = list.i32(override->second);
    }
  }
  if (!haveLvl) {
    auto first = listLevels_.find(number);
    if (first == listLevels_.end()) return clearIndex();
    lvl = first->second;
    if (!(list.u8(lstf + 26) & 1))
      for (int32_t s = 0; s < level && lvl < list.size(); ++s) lvl += size_t(lvlSize(lvl));
  }
  if (!list.has(lvl, 28)) return clearIndex();
  uint32_t format = list.u8(lvl + 4);
  if (format == 0x28) format = 0;
  if (format == 255) format = 23;
  if (start < 0 && !(list.u8(lvl + 5) & 0x08)) start = list.i32(lvl);
  const uint64_t startBits = start < 0 ? 0x7FFF : uint64_t(start) & 0x7FFF;
  props.listBits = (props.listBits & ~(0x7FFFFFull << 32)) | (uint64_t(format) << 32) | (startBits << 40);

  const size_t papx = list.u8(lvl + 25), chpx = list.u8(lvl + 24);
  const size_t text = lvl + 28 + papx + chpx;
  numberText.clear();
  const size_t units = list.u16(text);
  for (size_t u = 0; u < units && list.has(text + 2 + 2 * u, 2); ++u) {
    const char16_t unit = static_cast<char16_t>(list.u16(text + 2 + 2 * u));
    numberText += unit <= 8 ? static_cast<char16_t>(unit + 1) : unit;
  }
  const uint32_t style = list.u16(lstf + 8 + 2 * size_t(level));
  if (level < 9 && style != 4095) applyStyle(int32_t(style));
  if (papx > 0)
    applyGrpprl(list.at(lvl + 28), int32_t(std::min<size_t>(papx, list.room(lvl + 28))));
}

}  // namespace lm
