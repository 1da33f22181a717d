// Any bytes through the bare tokenizer, in pieces: every state, reference
// and tag form, ranges that end anywhere, and the raw skip in every code
// page. Every completed tag is checked against the tag record's bounds, and
// the model built with runs of direct text and names against the one built
// a character at a time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "formats/LmAXML.h"
#include "markup_fuzz_support.h"
#include "model/LmCodePages.h"

namespace {

class Tokenizer : public lm::LmAXML {
 public:
  explicit Tokenizer(bool direct) { directText = direct; }

  bool handleTag(lm::LmXMLTag& t) override {
    if (t.attributeCount() < 0 || static_cast<size_t>(t.attributeCount()) > t.params.size())
      std::abort();
    for (int32_t i = 0; i < t.attributeCount(); ++i)
      if (t.attribute(i).value.size() > static_cast<size_t>(lm::LmXMLTag::kValueCapacity))
        std::abort();
    // Give some elements a meaning that moves the tokenizer.
    switch (t.nameHash % 7) {
      case 0: newParagraph(); break;
      case 1: if (!t.closing) tokenizerState = lm::kStateRawSkip; break;
      case 2: setCharStyle(1); break;
      default: break;
    }
    return false;
  }
};

void parse(Tokenizer& t, const uint8_t* data, size_t size) {
  static const int32_t kPages[] = {65001, 1200, 1201, 1251, 932, 936, 949, 950};
  lmfuzz::BytesLayer layer(data + 2, size - 2);
  lm::LmStyleSettings settings;
  t.openFormat(nullptr, &layer, &settings);
  t.setCodePageNoTable(kPages[data[0] % 8]);
  t.tokenizerState = (data[0] & 0x80) ? lm::kStateRawSkip : lm::kStateText;
  t.preformatted = data[0] & 0x40 ? 1 : 0;
  t.collectText = data[0] & 0x20 ? 1 : 0;
  // Two ranges, split where the second byte says.
  const int32_t total = layer.getSize();
  const int32_t split = total > 0 ? static_cast<int32_t>(data[1]) * total / 256 : 0;
  t.parseRange(0, split);
  t.parseRange(split, -1);
  t.finishParse();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Tokenizer direct(true), general(false);
  parse(direct, data, size);
  parse(general, data, size);
  if (!lmfuzz::sameParagraphs(direct, general)) std::abort();
  return 0;
}
