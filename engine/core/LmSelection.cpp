// The text selection: its range as the host reads and sets it, and its text.
#include "core/LmEngine.h"
#include "model/LmFormat.h"

using namespace lm;

namespace {
constexpr int32_t kRefused = -1;

bool selecting(int32_t mode) { return mode >= 1 && mode <= 3; }
}  // namespace

LmSelectionRange* LmEngine::getSelectionRange() {
  if (bookState() != TLM_STATE_READY || !selecting(selectionMode_)) return nullptr;
  return &selection_;
}

int32_t LmEngine::setSelectionRange(int32_t start, int32_t end) {
  LmFormat* book = readyBook();
  // A reversed range is refused too: nothing could paint or read it.
  if (!book || !selecting(selectionMode_) || start < 0 || end < start ||
      end >= book->getSymbolCount())
    return kRefused;
  if (start == selection_.start && end == selection_.end) return 0;
  ++selectionCounter_;
  selection_ = LmSelectionRange{start, end, -1};
  longSelection_ = end - start > 0x8000;
  return notifyChanged();
}

const LmWideString* LmEngine::getSelectedText(bool cleanUp) {
  LmFormat* book = readyBook();
  if (!book) return nullptr;
  switch (selectionMode_) {
    case 1:
    case 2:
      if (longSelection_) return nullptr;
      return modelText(book->getTextByPosition(selection_.start, selection_.end, cleanUp));
    case 3:
      return modelText(book->getWordAt(selection_.start, selection_.end));
    default:
      return nullptr;
  }
}

LmSelectedPoint* LmEngine::getSelectedPoint(bool start) {
  selectedPoints_[0].position = selection_.start;
  selectedPoints_[1].position = selection_.end;
  return &selectedPoints_[start ? 0 : 1];
}
