// Feeds arbitrary bytes to the compound-file reader: the header parse with
// its FAT, DIFAT, mini FAT and directory chains must end, stay inside its
// buffers and bound its memory; stream reads must deliver or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "containers/LmFilesBypassDecrypt.h"
#include "containers/LmFilesMSCFB.h"

namespace {

class Compound : public lm::LmFilesMSCFB {
 public:
  int32_t readRaw(int32_t, uint8_t*, int32_t) override { return -1; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(data, data + size);
  lm::LmTestDecryptSource source(text);
  auto bottom = std::make_unique<lm::LmFilesBypassDecrypt>();
  bottom->setSource(&source);
  if (bottom->open(u"/fuzz/input.doc", nullptr, nullptr) != 0) return 0;
  Compound file;
  if (file.open(u"", bottom.release(), nullptr) != 0) return 0;
  if (file.parseAsMSCFB() != 0) return 0;
  std::vector<uint8_t> buffer(70000);
  for (const char16_t* name : {u"WordDocument", u"1Table", u"0Table", u"Data", u"ObjectPool/x"}) {
    const int32_t start = file.streamStart(name);
    const int32_t length = file.streamLength(name);
    if (start == lm::LmFilesMSCFB::kNoPosition) {
      if (length != 0) std::abort();
      continue;
    }
    if (length <= 0) std::abort();
    for (int32_t at : {0, length / 2, length - 1, length + 100})
      file.readAt(start + at, buffer.data(), static_cast<int32_t>(buffer.size()) - (at & 7));
  }
  return 0;
}
