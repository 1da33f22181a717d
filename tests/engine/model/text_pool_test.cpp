#include <gtest/gtest.h>

#include <cstdint>
#include <memory_resource>
#include <string>
#include <vector>

#include "model/LmParagraphStore.h"
#include "model/LmTextPool.h"

namespace {

using namespace lm;

// A paragraph text of `length` units that tells its number apart.
std::u16string textOf(size_t number, size_t length) {
  std::u16string text(length, u'a');
  for (size_t i = 0; i < length; i += 97) text[i] = static_cast<char16_t>(u'A' + number % 26);
  return text;
}

// Texts across many blocks, a long one among them, stay whole; the unused
// end given back after the parse is still usable, and the texts before it
// are unharmed.
TEST(TextPool, StoredTextsStayWholeAcrossBlocks) {
  LmParagraphStore store;
  std::vector<std::u16string> expected;
  const auto add = [&](std::u16string text) {
    LmOneParagraph p;
    p.firstSymbol = store.storedLength();
    p.length = static_cast<int32_t>(text.size());
    store.append(std::move(p), text);
    expected.push_back(std::move(text));
  };
  for (size_t i = 0; i < 12000; ++i) add(textOf(i, 20 + i % 400));
  add(textOf(7, 3u << 20));  // larger than any block
  store.releaseUnusedText();
  for (size_t i = 0; i < 100; ++i) add(textOf(i, 300));

  ASSERT_EQ(store.getParagraphCount(), static_cast<int32_t>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(store.getParagraph(static_cast<int32_t>(i))->text, std::u16string_view(expected[i]))
        << i;
  std::pmr::memory_resource* pool = store.getParagraph(0)->text.get_allocator().resource();
  EXPECT_NE(pool, std::pmr::get_default_resource());
  EXPECT_EQ(store.getParagraph(12000)->text.get_allocator().resource(), pool);
}

// The store takes a record's own text into the pool too, and a text that
// grows in place (the cover's units moved into the next paragraph) keeps
// its units.
TEST(TextPool, RecordsOwnTextAndGrowth) {
  LmParagraphStore store;
  LmOneParagraph cover;
  cover.text = std::u16string(u"\x02*\x03", 3);
  cover.length = 3;
  store.append(std::move(cover));
  LmOneParagraph next;
  next.text = u"Title of the book, long enough for the heap";
  next.firstSymbol = 3;
  next.length = static_cast<int32_t>(next.text.size());
  store.append(std::move(next));
  store.runningPosition = store.storedLength();
  store.removeCoverParagraph();
  ASSERT_EQ(store.getParagraphCount(), 1);
  EXPECT_EQ(store.getParagraph(0)->text,
            std::u16string_view(u"\0\0\0Title of the book, long enough for the heap", 46));
  EXPECT_NE(store.getParagraph(0)->text.get_allocator().resource(),
            std::pmr::get_default_resource());
}

// Memory handed out keeps the alignment asked for, block after block.
TEST(TextPool, KeepsAlignment) {
  LmTextPool pool;
  for (size_t alignment : {size_t{1}, size_t{2}, size_t{8}, size_t{16}, size_t{64}}) {
    for (size_t bytes : {size_t{1}, size_t{3}, size_t{4096}, size_t{70000}}) {
      void* p = pool.allocate(bytes, alignment);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << bytes << " " << alignment;
      static_cast<uint8_t*>(p)[bytes - 1] = 1;
    }
  }
}

}  // namespace
