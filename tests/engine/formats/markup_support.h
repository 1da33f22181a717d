// Helpers of the markup parser tests: byte texts in any encoding, a model's
// paragraphs as plain strings, and the readable form of the debug dump.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/base/LmStrings.h"
#include "model/LmFormat.h"

namespace lmtest {

// UTF-16 text as bytes of code page 1200 (little-endian) or 1201.
inline std::string utf16Bytes(std::u16string_view text, bool bigEndian, bool bom = false) {
  std::string out;
  auto put = [&](char16_t u) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  };
  if (bom) put(0xFEFF);
  for (char16_t u : text) put(u);
  return out;
}

// A paragraph's text without its in-band style and size codes.
inline std::u16string withoutCodes(std::u16string_view text) {
  std::u16string out;
  for (char16_t u : text)
    if (!lm::isInBandCode(u)) out.push_back(u);
  return out;
}

inline std::vector<std::u16string> paragraphTexts(const lm::LmFormat& m) {
  std::vector<std::u16string> out;
  for (int32_t i = 0; i < m.getParagraphCount(); ++i)
    out.push_back(withoutCodes(m.store.getParagraph(i)->text));
  return out;
}

// The paragraph whose text (without codes) contains the words, or null.
inline const lm::LmOneParagraph* paragraphWith(const lm::LmFormat& book, std::u16string_view words) {
  for (int32_t i = 0; i < book.getParagraphCount(); ++i) {
    const lm::LmOneParagraph* p = book.store.getParagraph(i);
    if (withoutCodes(p->text).find(words) != std::u16string::npos) return p;
  }
  return nullptr;
}

// Control units, codes, the byte-order mark and '\' as \uXXXX, so texts
// with marks read well in test messages and golden files.
inline std::string visible(std::u16string_view units) {
  std::u16string out;
  for (char16_t u : units) {
    if (u < 32 || lm::isInBandCode(u) || u == 0xFEFF || u == u'\\') {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", u);
      out += lm::fromAscii(buffer);
      if (u == 13) out += u'\n';
    } else {
      out += u;
    }
  }
  return lm::toUtf8(out);
}

inline std::string visible(const std::vector<std::u16string>& texts) {
  std::string out;
  for (const auto& t : texts) out += "[" + visible(t) + "]";
  return out;
}

// Expects two parses of one text to have built the same paragraphs: text,
// position, style and source range, the second's offsets read through
// `offset` (for a source in another encoding).
template <typename Offset>
void expectSameParagraphs(const lm::LmFormat& a, const lm::LmFormat& b, Offset offset) {
  ASSERT_EQ(a.getParagraphCount(), b.getParagraphCount());
  EXPECT_EQ(a.store.runningPosition, b.store.runningPosition);
  EXPECT_EQ(a.softHyphenCount, b.softHyphenCount);
  EXPECT_EQ(a.modelCut, b.modelCut);
  for (int32_t i = 0; i < a.getParagraphCount(); ++i) {
    const lm::LmOneParagraph& p = *a.store.getParagraph(i);
    const lm::LmOneParagraph& q = *b.store.getParagraph(i);
    SCOPED_TRACE("paragraph " + std::to_string(i) + ": " + visible(q.text.substr(0, 40)));
    EXPECT_EQ(p.text, q.text);
    EXPECT_EQ(p.firstSymbol, q.firstSymbol);
    EXPECT_EQ(p.style.charStyle, q.style.charStyle);
    EXPECT_EQ(p.style.paraStyle, q.style.paraStyle);
    EXPECT_EQ(p.style.boxStyle, q.style.boxStyle);
    EXPECT_EQ(p.sourceStart, offset(q.sourceStart));
    EXPECT_EQ(p.sourceEnd, offset(q.sourceEnd));
  }
}

// `count` pieces drawn at random, and now and then (one draw in `longOneIn`)
// a paragraph past the parsers' split length, of words and single blanks.
inline std::string randomPieces(std::mt19937& random, std::span<const char* const> pieces,
                                int count, uint32_t longOneIn) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (random() % longOneIn == 0) {
      for (int w = 0; w < 3500; ++w) out += w % 7 == 0 ? "longword " : "abc ";
      continue;
    }
    out += pieces[random() % pieces.size()];
  }
  return out;
}

}  // namespace lmtest
