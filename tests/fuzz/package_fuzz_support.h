// What the package-format fuzz targets share: the fuzzer's bytes as a book
// file, the container chain the open builds over them, and one open of the
// target's parser over its top layer, whatever kind of layer that is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "containers/LmTestDecryptSource.h"
#include "core/engine/LmContainerChain.h"
#include "model/LmDefaultStyles.h"

namespace lmfuzz {

template <typename Parser>
void openPackage(const uint8_t* data, size_t size) {
  if (size == 0) return;
  std::u16string text(data, data + size);  // one byte per unit, as the source reads them
  lm::LmTestDecryptSource source(text);
  LmOpenParams request{};
  request.requestedCodePage = -1;
  request.defaultCodePage = 1251;
  request.source = &source;
  lm::LmChain chain = lm::buildContainerChain(u"/fuzz/book", request, false);
  if (chain.outcome != lm::LmChain::kBuilt) return;
  lm::LmStyleSettings settings;
  settings.tableMode = (data[size - 1] >> 4) & 7;
  settings.notesOff = data[size - 1] & 1;
  request.flags = 0x80000000u;
  request.hideCover = (data[size - 1] >> 1) & 1;
  auto parser = std::make_unique<Parser>();
  parser->openFormat(&request, chain.top.get(), &settings);
  parser->finishParse();
  chain.top.reset();  // the chain goes before the parser, as in the engine
}

}  // namespace lmfuzz
