#include "formats/LmBinarySniff.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "containers/LmFiles.h"

namespace lm {

namespace {

constexpr int32_t kFirstBlock = 4096;

// Layers that pass a file's bytes through unchanged: the file itself and
// archive members. Decoded streams (Palm, Word) are text of their own.
bool holdsRawBytes(LmFiles& layer) {
  static constexpr std::u16string_view kRaw[] = {u"bypass", u"decrypt", u"bypassrar", u"zip",
                                                 u"rar"};
  const std::u16string name = layer.typeName();
  return std::find(std::begin(kRaw), std::end(kRaw), name) != std::end(kRaw);
}

// Control characters that text files hold: tab, line and page breaks, the
// DOS end-of-file mark and the escape of terminal texts.
bool isTextControl(uint8_t byte) {
  return (byte >= 9 && byte <= 13) || byte == 26 || byte == 27;
}

// A unit of text: printable ASCII and line breaks, or a character outside
// the C1 controls, the surrogates and the private use area.
bool isTextUnit(uint32_t unit) {
  if (unit < 0x80) return unit >= 0x20 ? unit != 0x7F : isTextControl(static_cast<uint8_t>(unit));
  return (unit >= 0xA0 && unit < 0xD800) || (unit >= 0xF900 && unit <= 0xFFFD);
}

// Han, kana, Hangul and the full-width forms: text that may go on for
// pages without a single ASCII blank.
bool isEastAsian(uint32_t unit) {
  return (unit >= 0x3000 && unit < 0xA000) || (unit >= 0xAC00 && unit < 0xD7A4) ||
         (unit >= 0xF900 && unit < 0xFB00) || (unit >= 0xFF00 && unit < 0xFFF0);
}

// UTF-16 text without a byte-order mark: nearly every unit is text; the
// zero bytes (the high bytes of ASCII letters, blanks and line breaks) fall
// on one side, and are there at all unless the text is East Asian.
bool readsAsUtf16(const uint8_t* bytes, int32_t length, bool bigEndian) {
  const int32_t units = length / 2;
  if (units == 0) return false;
  int32_t text = 0, highZero = 0, lowZero = 0, eastAsian = 0;
  for (int32_t i = 0; i < units; ++i) {
    const uint8_t first = bytes[2 * i], second = bytes[2 * i + 1];
    const uint8_t high = bigEndian ? first : second, low = bigEndian ? second : first;
    const uint32_t unit = (uint32_t{high} << 8) | low;
    if (high == 0) ++highZero;
    if (low == 0) ++lowZero;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
      // A surrogate pair is one character of two units.
      const uint8_t nextHigh = bigEndian ? bytes[2 * i + 2] : bytes[2 * i + 3];
      if (nextHigh >= 0xDC && nextHigh < 0xE0) {
        text += 2;
        ++i;
      }
      continue;
    }
    if (isTextUnit(unit)) ++text;
    if (isEastAsian(unit)) ++eastAsian;
  }
  // Characters whose low byte is zero (U+0400, U+4E00) are a few of many.
  const bool zerosOnOneSide = lowZero * 4 <= highZero || lowZero * 64 <= units;
  const bool asciiOrEastAsian = highZero * 64 >= units || eastAsian * 5 >= units * 4;
  return text * 100 >= units * 95 && zerosOnOneSide && asciiOrEastAsian;
}

}  // namespace

bool holdsBinaryData(LmFiles* layer) {
  if (!layer || !holdsRawBytes(*layer)) return false;
  const int32_t size = layer->getSize();
  std::vector<uint8_t> block(static_cast<size_t>(std::clamp(size, 0, kFirstBlock)));
  int32_t length = block.empty() ? 0 : layer->getBuffer(0, block.data(), static_cast<int32_t>(block.size()));
  if (length <= 0) return false;
  // Byte-order marks declare text.
  if (length >= 2 && ((block[0] == 0xFF && block[1] == 0xFE) || (block[0] == 0xFE && block[1] == 0xFF)))
    return false;
  if (length >= 3 && block[0] == 0xEF && block[1] == 0xBB && block[2] == 0xBF) return false;
  // Zero bytes that end a short file are padding.
  if (length == size)
    while (length > 0 && block[static_cast<size_t>(length) - 1] == 0) --length;
  int32_t zeros = 0, controls = 0;
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t byte = block[static_cast<size_t>(i)];
    if (byte == 0) ++zeros;
    if (byte < 0x20 && !isTextControl(byte)) ++controls;
  }
  if (zeros == 0 && controls * 2 <= length) return false;
  return !readsAsUtf16(block.data(), length, false) && !readsAsUtf16(block.data(), length, true);
}

}  // namespace lm
