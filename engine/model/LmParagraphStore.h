// The paragraph store: the book's paragraphs in reading order, and the maps
// from symbol positions and source offsets to paragraphs.
//
// Every book is one list; the partition fields exist but stay empty.
// Invariant: the paragraphs cover [0, end of the last paragraph) without gaps
// or overlaps, each starting where the previous one ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/LmModelRecords.h"
#include "model/LmTextPool.h"

namespace lm {

class LmFormat;

class LmParagraphStore {
 public:
  explicit LmParagraphStore(LmFormat* owningModel = nullptr)
      : owner(owningModel), paragraphs_(&textPool_) {}
  LmParagraphStore(const LmParagraphStore&) = delete;
  LmParagraphStore& operator=(const LmParagraphStore&) = delete;

  int32_t getParagraphCount() const { return static_cast<int32_t>(paragraphs_.size()); }
  // Null for a number outside [0, count).
  LmOneParagraph* getParagraph(int32_t number) const {
    if (number < 0 || number >= getParagraphCount()) return nullptr;
    return const_cast<LmOneParagraph*>(&paragraphs_[static_cast<size_t>(number)]);
  }

  // Symbols of the stored paragraphs (end of the last one).
  int32_t storedLength() const {
    return paragraphs_.empty() ? 0 : paragraphs_.back().endSymbol();
  }

  // Number of the paragraph that holds the position, after clamping it into
  // the stored paragraphs; -1 for an empty store.
  int32_t findParagraphNum(int32_t position) const;
  // First symbol of the paragraph whose source range holds the offset (an
  // offset between two paragraphs gives the later one); -1 for an empty store.
  int32_t findPositionForSource(int32_t sourceOffset) const;
  // The start of the book's last word, or the position if that is smaller.
  int32_t clampToLastSymbol(int32_t position) const;
  // Drops a first paragraph that is only the cover reference (2 '*' 3).
  void removeCoverParagraph();

  void openSinglePartition() {}
  void openSinglePartitionSized(int32_t /*sourceSize*/) { openSinglePartition(); }

  // Paragraphs keep their addresses while others are appended. The stored
  // text is a copy in the store's pool: `text`, or the record's own.
  void append(LmOneParagraph&& paragraph, std::u16string_view text);
  void append(LmOneParagraph&& paragraph) { append(std::move(paragraph), paragraph.text); }
  void append(std::unique_ptr<LmOneParagraph> paragraph) { append(std::move(*paragraph)); }
  // At the end of a parse: the text pool keeps only what it holds.
  void releaseUnusedText() { textPool_.releaseUnused(); }
  // The pool keeps its memory until the store goes.
  void clear();

  // The opening style word of each paragraph font, in the order the fonts
  // first come, up to kMaxFontStyles of them: the fonts of headings,
  // epigraphs and notes that a page turn may meet for the first time.
  static constexpr size_t kMaxFontStyles = 32;
  const std::vector<uint64_t>& fontStyles() const { return fontStyles_; }

  // Partition operations on the always-empty partition list.
  int32_t findPartitionByName(const std::u16string&) const { return -2; }
  int32_t partitionAtPosition(int32_t) const { return -3; }
  void loadPartitionAt(int32_t, bool) {}
  bool loadPartitionsAround(int32_t) { return false; }
  void loadAllPartitions() {}
  bool loadPartitionOfTarget(const std::u16string&) { return false; }
  void setPartitionLoadCounter(int32_t* counter) { loadCounter = counter; }

  uint8_t singleList = 1;
  // Symbols added so far: the book length once the parse is done.
  int32_t runningPosition = 0;
  int32_t paragraphCounter = 0;
  int32_t currentPartition = 0;
  // The partition fields of a partitioned store; they stay empty.
  std::vector<LmOnePartition*> partitions;
  int32_t* loadCounter = nullptr;
  LmFormat* owner;
  std::map<std::u16string, int32_t> nameIndex;
  int32_t cachePartition = -1;
  int32_t cacheFirstParagraph = -1;

 private:
  // Made before the paragraphs and so gone after them.
  LmTextPool textPool_;
  // Held in place in the pool, not one allocation each: a record costs its
  // own size.
  std::pmr::deque<LmOneParagraph> paragraphs_;
  // The paragraph found last: lookups mostly come in runs over one
  // paragraph or the next, as layout and queries walk the text. Only a
  // guess, checked before it is used, so any thread may write it.
  mutable std::atomic<int32_t> lastFound_{0};

  void noteFontStyle(uint64_t style);
  std::vector<uint64_t> fontStyles_;
  uint64_t lastFontKey_ = ~0ull;  // no word's font bits
};

}  // namespace lm
