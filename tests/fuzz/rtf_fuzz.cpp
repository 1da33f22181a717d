// Any bytes read as an RTF document: groups, escapes, code-page switches,
// fields and pictures must stay in bounds whatever the input, and the
// model built with runs of plain text must be the one built a character
// at a time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "formats/LmFormatRTF.h"
#include "markup_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  lmfuzz::BytesLayer runsLayer(data + 1, size - 1), charactersLayer(data + 1, size - 1);
  lm::LmStyleSettings settings;
  lm::LmFormatRTF runs, characters;
  characters.plainRuns = false;
  lmfuzz::openWith(runs, runsLayer, settings, data[0]);
  lmfuzz::openWith(characters, charactersLayer, settings, data[0]);
  if (!lmfuzz::sameParagraphs(runs, characters)) std::abort();
  return 0;
}
