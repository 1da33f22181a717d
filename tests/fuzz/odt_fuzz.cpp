// Any bytes read as a ODT book through the container chain: parts, notes,
// relationships and pictures must stay in bounds and the parse must end.
#include "formats/LmFormatODT.h"
#include "package_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lmfuzz::openPackage<lm::LmFormatODT>(data, size);
  return 0;
}
