// Any bytes at all, read as a book: the container chain over the bytes, the
// parser the detectors choose, its whole parse and the model's finishing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "containers/LmTestDecryptSource.h"
#include "core/engine/LmContainerChain.h"
#include "formats/LmBinarySniff.h"
#include "formats/LmFormatDispatch.h"
#include "model/LmDefaultStyles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(data, data + size);  // one byte per unit, as the source reads them
  lm::LmTestDecryptSource source(text);
  LmOpenParams request{};
  request.requestedCodePage = -1;
  request.defaultCodePage = 1251;
  request.source = &source;
  lm::LmChain chain = lm::buildContainerChain(u"/fuzz/book", request, false);
  if (chain.outcome != lm::LmChain::kBuilt) return 0;
  // Binary data no format claims is refused, as the open does.
  std::unique_ptr<lm::LmFormat> parser = lm::createClaimingParser(chain.top.get(), chain.extension);
  if (!parser) {
    if (lm::holdsBinaryData(chain.top.get())) return 0;
    parser = lm::createTextParser();
  }
  lm::LmStyleSettings settings;
  request.flags |= 0x80000000u;
  parser->openFormat(&request, chain.top.get(), &settings);
  parser->finishParse();
  chain.top.reset();  // the chain goes before the parser, as in the engine
  return 0;
}
