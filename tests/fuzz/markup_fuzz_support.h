// What the markup fuzz targets share: the fuzzer's bytes as a container
// layer, and one open of a parser over them as the engine does it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "containers/LmFiles.h"
#include "model/LmDefaultStyles.h"
#include "model/LmFormat.h"

namespace lmfuzz {

class BytesLayer : public lm::LmFiles {
 public:
  BytesLayer(const uint8_t* data, size_t size) : bytes_(data, data + size) {
    open(u"fuzz", nullptr, nullptr);
    size_ = static_cast<int32_t>(bytes_.size());
    kindName_ = u"fuzz";
  }
  int32_t readRaw(int32_t position, uint8_t* destination, int32_t count) override {
    if (position < 0 || count < 0 || position > size_) return -1;
    const int32_t n = std::min(count, size_ - position);
    std::memcpy(destination, bytes_.data() + position, static_cast<size_t>(n));
    return n;
  }

 private:
  std::string bytes_;
};

// Opens the parser over the layer as the engine does, with the request
// the pick byte chooses (code page, flags, table mode). The layer and the
// settings outlive the parser.
template <typename Parser>
void openWith(Parser& parser, lm::LmFiles& layer, lm::LmStyleSettings& settings, uint8_t pick) {
  static const int32_t kPages[] = {-1, 65001, 1200, 1201, 1251, 932, 936, 949, 950};
  settings.tableMode = (pick >> 4) & 7;
  LmOpenParams request{};
  request.requestedCodePage = kPages[pick % 9];
  request.defaultCodePage = 1251;
  request.flags = 0x80000000u | ((pick & 0x80) ? 0x800001u : 0u);
  request.hideCover = pick & 1;
  parser.openFormat(&request, &layer, &settings);
  parser.finishParse();
}

// The first input byte picks the request; the rest is the book.
template <typename Parser>
void openOnce(const uint8_t* data, size_t size) {
  if (size == 0) return;
  BytesLayer layer(data + 1, size - 1);
  lm::LmStyleSettings settings;
  Parser parser;
  openWith(parser, layer, settings, data[0]);
}

// Whether two parses built the same paragraphs: texts, positions and
// source ranges.
inline bool sameParagraphs(const lm::LmFormat& a, const lm::LmFormat& b) {
  if (a.getParagraphCount() != b.getParagraphCount() ||
      a.store.runningPosition != b.store.runningPosition || a.softHyphenCount != b.softHyphenCount)
    return false;
  for (int32_t i = 0; i < a.getParagraphCount(); ++i) {
    const lm::LmOneParagraph& p = *a.store.getParagraph(i);
    const lm::LmOneParagraph& q = *b.store.getParagraph(i);
    if (p.text != q.text || p.firstSymbol != q.firstSymbol || p.sourceStart != q.sourceStart ||
        p.sourceEnd != q.sourceEnd || p.style.charStyle != q.style.charStyle ||
        p.style.paraStyle != q.style.paraStyle)
      return false;
  }
  return true;
}

}  // namespace lmfuzz
