// Any bytes as a Palm database: the classifier, then the layer it names
// (PalmDOC, MOBI or the placeholder) opened and read whole, with its image
// and flow members, and a MOBI layer's markup parsed; every read stays
// inside the file and the buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "containers/LmFilesMOBI.h"
#include "containers/LmFilesPDB.h"
#include "core/base/LmStrings.h"
#include "formats/LmFormatMOBI.h"
#include "lumcore/lumcore.h"
#include "markup_fuzz_support.h"

namespace {

void readWhole(lm::LmFiles& layer) {
  const int32_t size = layer.getSize();
  if (size < 0) std::abort();
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (layer.getBuffer(0, bytes.data(), size) > size) std::abort();
  layer.getByte(size - 1);
}

void readMembers(lm::LmFiles& layer) {
  for (const char16_t* name : {u"0", u"1", u"2", u"00", u"kindle:flow:1", u"kindle:flow:0002?x"}) {
    const int32_t index = layer.findMember(name);
    if (index < 0) continue;
    std::vector<uint8_t> bytes(static_cast<size_t>(layer.memberSize(index)));
    layer.readMember(index, 0, bytes.data(), 0, static_cast<int32_t>(bytes.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* file = new lmfuzz::BytesLayer(data, size);
  std::unique_ptr<lm::LmFiles> layer;
  switch (lm::detectPalmType(u"", file, nullptr, u"")) {
    case lm::kPalmDoc: layer = std::make_unique<lm::LmFilesPDB>(); break;
    case lm::kPalmOther: layer = std::make_unique<lm::LmFilesPDBUnk>(); break;
    // Every other input is read as a MOBI book too: the layer must not rely
    // on the classifier.
    default: layer = std::make_unique<lm::LmFilesMOBI>(); break;
  }
  layer->open(u"fuzz", file, nullptr);
  readWhole(*layer);
  readMembers(*layer);
  if (auto* mobi = dynamic_cast<lm::LmFilesMOBI*>(layer.get())) {
    mobi->fragmentPosition(0, 0);
    for (int32_t n = 0; n < 4; ++n) mobi->flowText(n);
    lm::LmStyleSettings settings;
    LmOpenParams request{};
    request.flags = 0x80000000u;
    request.hideCover = size & 1;
    lm::LmFormatMOBI parser;
    parser.openFormat(&request, mobi, &settings);
    parser.finishParse();
  }
  return 0;
}
