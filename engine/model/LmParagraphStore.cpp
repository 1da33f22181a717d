// The paragraph store: lookups by symbol position and by source offset.
#include "model/LmParagraphStore.h"

#include <algorithm>
#include <memory>

#include "model/LmStyleWords.h"

namespace lm {

void LmParagraphStore::append(LmOneParagraph&& paragraph, std::u16string_view text) {
  // A string keeps the memory it was made with, so the stored record's
  // text is made anew from the pool.
  std::pmr::u16string pooled(text, &textPool_);
  LmOneParagraph& stored = paragraphs_.emplace_back(std::move(paragraph));
  std::destroy_at(&stored.text);
  std::construct_at(&stored.text, std::move(pooled));
  // Most paragraphs are set as the one before: one comparison each.
  if ((stored.style.charStyle & kCharFontBits) != lastFontKey_)
    noteFontStyle(stored.style.charStyle);
}

void LmParagraphStore::clear() {
  paragraphs_.clear();
  fontStyles_.clear();
  lastFontKey_ = ~0ull;
}

void LmParagraphStore::noteFontStyle(uint64_t style) {
  const uint64_t key = style & kCharFontBits;
  lastFontKey_ = key;
  if (fontStyles_.size() >= kMaxFontStyles) return;
  for (uint64_t known : fontStyles_)
    if ((known & kCharFontBits) == key) return;
  fontStyles_.push_back(style);
}

int32_t LmParagraphStore::findParagraphNum(int32_t position) const {
  const int32_t count = getParagraphCount();
  if (count == 0) return -1;
  // Clamp into the stored paragraphs. During a parse the running position
  // is ahead of them by the open paragraph; that maps to the last one.
  const int32_t end = storedLength();
  if (position >= end) position = end - 1;
  if (position < 0) position = 0;

  auto holds = [&](int32_t k) {
    const LmOneParagraph& p = paragraphs_[static_cast<size_t>(k)];
    return position >= p.firstSymbol && position < p.endSymbol();
  };
  const int32_t last = lastFound_.load(std::memory_order_relaxed);
  if (last >= 0 && last < count && holds(last)) return last;
  if (last + 1 >= 0 && last + 1 < count && holds(last + 1)) {
    lastFound_.store(last + 1, std::memory_order_relaxed);
    return last + 1;
  }
  // Each step shrinks [low, high), so the search ends even when a caller
  // has broken the store's invariant.
  int32_t low = 0, high = count;
  while (low < high) {
    const int32_t m = low + (high - low) / 2;
    const LmOneParagraph& p = paragraphs_[static_cast<size_t>(m)];
    if (position < p.firstSymbol) {
      high = m;
    } else if (position >= p.endSymbol()) {
      low = m + 1;
    } else {
      lastFound_.store(m, std::memory_order_relaxed);
      return m;
    }
  }
  return std::clamp(low, 0, count - 1);
}

int32_t LmParagraphStore::findPositionForSource(int32_t offset) const {
  const int32_t count = getParagraphCount();
  if (count == 0) return -1;
  int32_t low = 0, high = count;
  for (;;) {
    const int32_t m = low + (high - low) / 2;
    const LmOneParagraph& mp = paragraphs_[static_cast<size_t>(m)];
    if (mp.sourceStart < offset) {
      if (high - low <= 1) return mp.firstSymbol;
      low = m;  // m > low here, so the range shrinks
      continue;
    }
    if (m == 0) return mp.firstSymbol;
    const LmOneParagraph& p = paragraphs_[static_cast<size_t>(m) - 1];
    if (p.sourceStart < offset) return offset < p.sourceEnd ? p.firstSymbol : mp.firstSymbol;
    if (m <= low) return mp.firstSymbol;  // cannot narrow further
    high = m;
  }
}

int32_t LmParagraphStore::clampToLastSymbol(int32_t position) const {
  if (paragraphs_.empty()) return position;
  const LmOneParagraph& last = paragraphs_.back();
  if (last.firstSymbol >= position) return position;
  bool seenVisible = false;
  int32_t i = last.length - 1;
  for (; i > 0; --i) {
    const char16_t u = last.text[static_cast<size_t>(i)];
    if (u == 0) continue;
    if (u == u' ') {
      if (seenVisible) break;
      continue;
    }
    if (u == 1 || u == 2 || u == 10 || u == 14) break;
    seenVisible = true;
  }
  if (i <= 0) return last.firstSymbol;
  return std::min(last.firstSymbol + i, position);
}

void LmParagraphStore::removeCoverParagraph() {
  if (runningPosition == 0 || paragraphs_.size() < 2) return;
  const LmOneParagraph& cover = paragraphs_[0];
  if (cover.text != std::u16string_view(u"\x02*\x03", 3)) return;
  // The cover's three symbols become zeros at the start of the next
  // paragraph, so every position recorded inside that paragraph stays valid.
  LmOneParagraph& next = paragraphs_[1];
  next.firstSymbol = 0;
  next.text.insert(0, 3, u'\0');
  next.length += 3;
  paragraphs_.pop_front();
}

}  // namespace lm
