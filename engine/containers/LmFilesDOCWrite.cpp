// Write (and Word for DOS) files in the Word layer: the 128-byte header
// and the fixed character and paragraph records of its 128-byte property
// pages.
#include <algorithm>

#include "containers/LmFilesDOC.h"
#include "containers/LmWordBytes.h"
#include "core/base/LmLog.h"

namespace lm {

namespace {

constexpr int32_t kWritePage = 128;

}  // namespace

bool LmFilesDOC::readWriteHeader() {
  fib_.assign(kWritePage, 0);
  if (readAt(0, fib_.data(), kWritePage) != 0) {
    logText(u"Word: the Write header cannot be read", kLogError);
    return false;
  }
  WordBytes header(fib_);
  fcMin_ = kWritePage;
  fcMac_ = header.i32(0x0E);
  pnPara_ = int32_t(header.u16(0x12));
  pnEnd_ = int32_t(header.u16(0x14));  // the font table follows the pages
  if (fcMac_ < kWritePage || fcMac_ > wordDocumentLength_) {
    logText(u"Word: the Write text does not fit the file", kLogError);
    return false;
  }
  ccp_[0] = fcMac_ - kWritePage;
  pnChar_ = std::max(1, int32_t((int64_t(fcMac_) + kWritePage - 1) / kWritePage));
  size_ = ccp_[0];
  return true;
}

// A page holds its first fc, then 6-byte FODs (fcLim, bfprop), the records
// they point at from the end, and the FOD count in its last byte.
LmFilesDOC::Run LmFilesDOC::writePageRun(FkPage& page, int32_t fc) const {
  WordBytes bytes(page.bytes);
  const int32_t n = int32_t(bytes.u8(kWritePage - 1));
  if (n == 0 || 4 + 6 * n > kWritePage - 1) return Run{};
  int32_t start = bytes.i32(0);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t limit = bytes.i32(4 + 6 * size_t(i));
    if (limit <= fc) {
      start = limit;
      continue;
    }
    Run run;
    run.start = start;
    run.end = limit;
    // bfprop counts from the first FOD; 0xFFFF means the default record.
    const uint32_t bfprop = bytes.u16(8 + 6 * size_t(i));
    if (bfprop > 0 && bfprop < 124) {
      run.block = bytes.data() + 4 + bfprop;
      run.room = kWritePage - 1 - int32_t(4 + bfprop);
    }
    return run;
  }
  return Run{};
}

void LmFilesDOC::applyWriteParagraph(const Run& run) {
  if (!run.block) return;
  WordBytes block(run.block, size_t(run.room));
  const uint32_t b = block.u8(0);
  uint64_t& bits = props.bits;
  if (b >= 1 && (block.u8(1) & 1) && (block.u8(1) >> 1) == 39) setField(bits, kSpecialShift, 3, 3);
  if (b >= 2) {
    // Left, centred, right, justified.
    static constexpr uint64_t kAlignments[4] = {1, 3, 2, 4};
    setField(bits, kAlignShift, 3, kAlignments[block.u8(2) & 3]);
  }
  if (b >= 4 && (block.u8(4) & 0x7F) < 9) setField(bits, kHeadingShift, 4, block.u8(4) & 0x7F);
  if (b >= 17) {
    const uint32_t runningHead = block.u8(17);
    if (runningHead & 0x0F) setField(bits, kSpecialShift, 3, 1);
    if (pieces_.size() > 1 && pieces_[1].encoding == 1251 && (runningHead & 0x10)) {
      setField(bits, kSpecialShift, 3, 1);
      props.pictureLocation = 0;
    }
  }
}

void LmFilesDOC::applyWriteCharacter(const Run& run) {
  if (!run.block) return;
  WordBytes block(run.block, size_t(run.room));
  const uint32_t b = block.u8(0);
  uint64_t& bits = props.bits;
  if (b >= 1 && (block.u8(1) & 1)) {
    const uint32_t font = block.u8(1) >> 1;
    if (font == 13) setField(bits, kSpecialShift, 3, 2);
    if (font == 19 || font == 28 || font == 29) setField(bits, kSpecialShift, 3, 1);
  }
  if (b >= 2) {
    if (block.u8(2) & 1) bits |= kBold;
    if (block.u8(2) & 2) bits |= kItalic;
  }
  if (b >= 4) {
    if (block.u8(4) & 1) bits |= kUnderline;
    if (block.u8(4) & 2) bits |= kStrike;
  }
  if (b >= 6) {
    const int8_t position = static_cast<int8_t>(block.u8(6));
    if (position > 0) bits |= kSuperscript;
    if (position < 0) bits |= kSubscript;
  }
}

}  // namespace lm
