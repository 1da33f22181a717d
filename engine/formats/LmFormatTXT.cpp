#include "formats/LmFormatTXT.h"

#include <algorithm>
#include <cstring>

#include "containers/LmFiles.h"
#include "core/base/LmCharTable.h"
#include "formats/LmByteBlocks.h"
#include "model/LmCodePages.h"
#include "model/LmStyleWords.h"

namespace lm {

namespace {
// Chunks as the markup tokenizer reads them: 32 KiB plus room for the
// trail byte of a character that straddles the boundary.
constexpr int32_t kChunk = 0x8000;
constexpr int32_t kChunkTail = 4;

// True when the count bytes at p are all blanks.
bool blanksOnly(const uint8_t* p, int32_t count) {
  return std::all_of(p, p + count, [](uint8_t b) { return b == ' '; });
}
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
      // A line's end goes the general way at once: no run can hold it.
      if (!currentText.empty() && chunk[position] != '\n') {
        const int32_t after = appendRun(chunk.data(), got, limit, position, base);
        if (after != position) {
          position = after;
          continue;
        }
      }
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

bool LmFormatTXT::runsAllowed(int32_t bound) const {
  // Every character of a run is appended as addSymbol would append it: no
  // capture, nothing hidden, no split test turned off, and room for it.
  if (generatedSymbol || collectText || skipDepth != 0 || tokenizerState != 0 ||
      isUtf16Page(codePage))
    return false;
  return roomForRun(bound);
}

int32_t LmFormatTXT::appendRun(const uint8_t* bytes, int32_t available, int32_t limit,
                               int32_t position, int32_t base) {
  // A run ends at its line's end at the latest: no more units than bytes.
  const void* lineEnd = std::memchr(bytes + position, '\n', static_cast<size_t>(limit - position));
  const int32_t end =
      lineEnd ? static_cast<int32_t>(static_cast<const uint8_t*>(lineEnd) - bytes) : limit;
  const int32_t bound = end - position;
  if (bound <= 0 || !runsAllowed(bound)) return position;

  const uint32_t* table = dbcsTable.get();
  const size_t before = currentText.size();
  currentText.resize(before + static_cast<size_t>(bound));
  char16_t* text = currentText.data();
  size_t length = before;
  int32_t at = position, lastStart = -1, softHyphens = 0;
  bool visible = false, split = false;
  // Every step takes at least a byte and gives at most a unit.
  while (at < end) {
    // Printable ASCII sixteen bytes at once, or eight short of a block,
    // while the paragraph stays short of its split length (no split can
    // fall inside a block).
    const int32_t room = static_cast<int32_t>(
        std::min(int64_t{end - at}, int64_t{kLongParagraph} - static_cast<int64_t>(length)));
    int32_t lead = room >= 16 ? printableLead(bytes + at) : 0;
    if (lead > 0) {
      // Whole blocks, then the printable bytes before a block's first other
      // one: all sixteen units are written (the room holds them), those past
      // the lead are written over by what follows or cut off at the end.
      const int32_t blocksEnd = at + room;
      for (;;) {
        widenSixteen(bytes + at, text + length);
        if (!visible) visible = !blanksOnly(bytes + at, lead);
        length += static_cast<size_t>(lead);
        at += lead;
        if (lead < 16 || at + 16 > blocksEnd) break;
        lead = printableLead(bytes + at);
        if (lead == 0) break;
      }
      lastStart = at - 1;
      // Short of a block's end the next byte is no printable ASCII: it is
      // taken below at once.
      if (lead == 16) continue;
    } else if (room >= 8 && room < 16 && notPrintable(loadEight(bytes + at)) == 0) {
      widenEight(bytes + at, text + length);
      if (!visible) visible = !blanksOnly(bytes + at, 8);
      length += 8;
      at += 8;
      lastStart = at - 1;
      continue;
    }
    int32_t next = at;
    char16_t unit;
    if (bytes[at] < 0x80) {
      unit = bytes[at];  // ASCII is itself in every page but UTF-16
      next = at + 1;
    } else {
      unit = decodeCharWithTable(codePage, bytes, available, next, table);
    }
    // Line ends, tabs and other controls, and units the model refuses, go
    // the general way.
    if (unit < 32 || isInBandCode(unit)) break;
    text[length++] = unit;
    lastStart = at;
    at = next;
    if (unit == 0xAD) ++softHyphens;
    if (unit != u' ' && unit != 0xA0) visible = true;
    if (length > kLongParagraph && !isLetterOrDigit(unit)) {
      split = true;
      break;
    }
  }
  currentText.resize(length);
  if (lastStart < 0) return position;
  store.runningPosition += static_cast<int32_t>(length - before);
  softHyphenCount += softHyphens;
  sourceOffset = paraStart.sourceEnd = base + lastStart;
  if (visible) paraStart.hasVisible = 1;
  if (split) newParagraph();
  return at;
}

void LmFormatTXT::addSymbol(char16_t unit, bool flag) {
  if (currentText.empty() && unit == u' ') return;  // lines lose their leading blanks
  appendSymbol(unit, flag);
  if (currentText.size() > kLongParagraph && !isLetterOrDigit(unit) && !generatedSymbol &&
      tokenizerState == 0)
    newParagraph();
}

}  // namespace lm
