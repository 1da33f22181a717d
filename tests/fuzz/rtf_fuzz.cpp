// Any bytes read as an RTF document: groups, escapes, code-page switches,
// fields and pictures must stay in bounds whatever the input.
#include <cstddef>
#include <cstdint>

#include "formats/LmFormatRTF.h"
#include "markup_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lmfuzz::openOnce<lm::LmFormatRTF>(data, size);
  return 0;
}
