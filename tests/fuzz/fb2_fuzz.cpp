// Any bytes read as a FictionBook 2 book: description, bodies, notes,
// binaries and the cover paragraph must stay in bounds whatever the markup.
#include <cstddef>
#include <cstdint>

#include "formats/LmFormatFB2.h"
#include "markup_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lmfuzz::openOnce<lm::LmFormatFB2>(data, size);
  return 0;
}
