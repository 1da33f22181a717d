#include "formats/LmFormatTXT.h"

#include <algorithm>

#include "containers/LmFiles.h"
#include "core/base/LmCharTable.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {
// Chunks as the markup tokenizer reads them: 32 KiB plus room for the
// trail byte of a character that straddles the boundary.
constexpr int32_t kChunk = 0x8000;
constexpr int32_t kChunkTail = 4;
}  // namespace

int32_t LmFormatTXT::openFormat(LmOpenParams* params, LmFiles* files,
                                const LmStyleSettings* settings) {
  LmFormat::openFormat(params, files, settings);
  formatName = u"TEXT";
  sourceView = 1;
  sourceEdit = 1;
  tokenizerState = 0;
  int32_t requested = params ? params->requestedCodePage : -1;
  codePageUnknown = requested == -1 ? 1 : 0;
  if (requested == -1) {
    int32_t detected = detectCodePage(true, true, true, true);
    setCodePage(detected != -1 ? detected : (params ? params->defaultCodePage : 1251), true);
  } else {
    setCodePage(requested, true);
  }
  if (!files) return 0;
  int32_t size = files->getSize();
  store.openSinglePartitionSized(size);
  parseRange(0, size);
  newParagraph();
  return 0;
}

void LmFormatTXT::parseRange(int32_t start, int32_t end) {
  if (!files_ || start < 0) return;
  end = std::min(end, files_->getSize());
  std::vector<uint8_t> chunk(kChunk + kChunkTail);
  const uint32_t* table = dbcsTable.get();
  for (int32_t base = start; base < end;) {
    int32_t wanted = std::min(kChunk + kChunkTail, end - base);
    int32_t got = files_->getBuffer(base, chunk.data(), wanted);
    if (got <= 0) break;
    // Decode up to the chunk's end; the tail only completes a character
    // begun before it.
    int32_t limit = std::min(got, kChunk);
    int32_t position = 0;
    while (position < limit) {
      sourceOffset = base + position;
      char16_t unit = decodeCharWithTable(codePage, chunk.data(), got, position, table);
      if (unit == 0xFEFF && sourceOffset == 0) continue;  // the byte-order mark is no text
      if (unit >= 32) {
        addSymbol(unit, true);
      } else if (unit == u'\n') {
        if (!currentText.empty()) newParagraph();
        else addLineBreak();
      } else if (unit == u'\t') {
        addSymbol(u' ', true);
      }
    }
    base += position;
  }
  sourceOffset = end;
  newParagraph();
}

void LmFormatTXT::addSymbol(char16_t unit, bool flag) {
  if (currentText.empty() && unit == u' ') return;  // lines lose their leading blanks
  appendSymbol(unit, flag);
  if (currentText.size() > kLongParagraph && !isLetterOrDigit(unit) && !generatedSymbol &&
      tokenizerState == 0)
    newParagraph();
}

}  // namespace lm
