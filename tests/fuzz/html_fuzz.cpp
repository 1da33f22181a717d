// Any bytes read as an HTML page: the tokenizer, tag completion, the shared
// semantics, tables, style blocks and the model's finishing must stay in
// bounds whatever the markup.
#include <cstddef>
#include <cstdint>

#include "formats/LmFormatHTML.h"
#include "markup_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lmfuzz::openOnce<lm::LmFormatHTML>(data, size);
  return 0;
}
