// Word for Windows 1 and 2 documents in the Word layer: the bin tables that
// name only the first property page, the fixed paragraph and character
// records, and the stylesheet of byte-sized style codes.
#include <algorithm>

#include "containers/LmFilesDOC.h"
#include "containers/LmWordBytes.h"

namespace lm {

namespace {

constexpr int32_t kNoStyle = 222;
constexpr int32_t kMaxStyleDepth = 16;
constexpr size_t kNoEntry = ~size_t(0);

}  // namespace

// Word 2 often writes one bin-table entry per kind although the pages run
// on; the pages then lie one after another up to the stylesheet's page.
bool LmFilesDOC::word2BinTablesIncomplete() {
  if (binChpx_.size() != 10 || binPapx_.size() != 10) return false;
  pnChar_ = int32_t(WordBytes(binChpx_).u16(8));
  pnPara_ = int32_t(WordBytes(binPapx_).u16(8));
  pnEnd_ = int32_t(std::clamp<int64_t>((int64_t(tables_[kStshf].fc) + 511) / 512, 0, 0xFFFF));
  return !(pnChar_ + 1 == pnPara_ && pnPara_ + 1 == pnEnd_);
}

// A paragraph record: its length in words, the style code, six bytes of
// layout hints, then the property modifiers.
void LmFilesDOC::applyWord2Paragraph(const Run& run) {
  if (!run.block) return;
  WordBytes block(run.block, size_t(run.room));
  const int32_t b = int32_t(block.u8(0));
  const int32_t style = int32_t(block.u8(1));
  if (style != kNoStyle) applyStyle(style);
  if (b >= 4) applyGrpprl(block.at(8), std::min(2 * b - 7, int32_t(block.room(8))));
}

void LmFilesDOC::applyWord2Character(const Run& run) {
  if (!run.block) return;
  applyWord2Chp(run.block, run.room);
}

// A character record holds only the flags that differ from the style: each
// set flag turns the style's value over.
void LmFilesDOC::applyWord2Chp(const uint8_t* data, int32_t room) {
  WordBytes block(data, size_t(std::max(room, 0)));
  const uint32_t b = block.u8(0);
  uint64_t& bits = props.bits;
  const uint64_t base = styleBase_.bits;
  auto turn = [&](uint64_t bit) { bits = (base & bit) ? bits & ~bit : bits | bit; };
  if (b >= 1) {
    const uint32_t flags = block.u8(1);
    if (flags & 1) turn(kBold);
    if (flags & 2) turn(kItalic);
    if (flags & 4) turn(kStrike);
  }
  if (b >= 2) {
    const uint32_t flags = block.u8(2);
    if (flags & 2) setField(bits, kSpecialShift, 3, ((base >> kSpecialShift) & 7) == 0 ? 1 : 0);
    if (flags & 4) turn(kStrike);
    if (flags & 8) turn(kObject);
  }
}

// Entry k of a stylesheet table: a length byte and that many bytes, or the
// byte 0xFF for none. kNoEntry when absent or past the table.
size_t LmFilesDOC::word2StyleEntry(int table, int32_t k) const {
  WordBytes sheet(stylesheet_);
  const size_t end = std::min(word2Tables_[table + 1], sheet.size());
  size_t at = word2Tables_[table] + 2;
  for (int32_t i = 0; at < end; ++i) {
    const uint32_t length = sheet.u8(at);
    if (i == k) return length == 0xFF || at + 1 + length > end ? kNoEntry : at;
    at += length == 0xFF ? 1 : 1 + length;
  }
  return kNoEntry;
}

void LmFilesDOC::computeWord2Style(int32_t number, int32_t depth) {
  if (stylesheet_.empty() || depth > kMaxStyleDepth || number < 0) return;
  WordBytes sheet(stylesheet_);
  const int32_t k = (number + cstcStd_) & 0xFF;
  if (word2StyleEntry(0, k) == kNoEntry) return;
  const size_t baseAt = word2Tables_[3] + 2 + 2 * size_t(k) + 1;
  const int32_t base = baseAt < word2Tables_[4] ? int32_t(sheet.u8(baseAt)) : kNoStyle;
  if (base != kNoStyle) computeWord2Style(base, depth + 1);
  if (number >= 246 && number <= 254) setField(props.bits, kHeadingShift, 4, uint64_t(255 - number));
  const size_t paragraph = word2StyleEntry(2, k);
  if (paragraph != kNoEntry) {
    const size_t end = paragraph + 1 + sheet.u8(paragraph);
    if (paragraph + 8 < end)
      applyGrpprl(sheet.at(paragraph + 8),
                  int32_t(std::min<size_t>(sheet.u8(paragraph + 7), end - paragraph - 8)));
  }
  const size_t character = word2StyleEntry(1, k);
  if (character != kNoEntry) applyWord2Chp(sheet.at(character), int32_t(1 + sheet.u8(character)));
  styleBase_.bits = props.bits;
}

}  // namespace lm
