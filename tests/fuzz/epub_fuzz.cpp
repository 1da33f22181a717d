// Any bytes read as an EPUB book: parts appended while the parse runs,
// spines, contents, covers, links and pictures must stay in bounds and end.
#include "formats/LmFormatEPUB.h"
#include "package_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lmfuzz::openPackage<lm::LmFormatEPUB>(data, size);
  return 0;
}
