// The host's text queries on a ready book: text and source of a range, a
// table's source, a note's text, and the maps between paragraphs, positions
// and source offsets. Each checks the state and hands the work to the model;
// text answers are the model's result text, valid until the next query.
#include "core/engine/LmEngine.h"
#include "model/LmFormat.h"

using namespace lm;

namespace {
constexpr int32_t kNone = -1;
}

// The open book when it is ready and holds at least one paragraph.
lm::LmFormat* LmEngine::readyBook() const {
  if (bookState() != TLM_STATE_READY || !book_ || book_->getParagraphCount() == 0) return nullptr;
  return book_.get();
}

const LmWideString* LmEngine::modelText(const char16_t* text) const {
  return text ? &book_->resultText : nullptr;
}

const LmWideString* LmEngine::getTextByPosition(int32_t from, int32_t to, bool cleanUp) {
  LmFormat* book = readyBook();
  // A host reads page after page: a word hyphenated across the break
  // comes with the page it starts on.
  return book ? modelText(book->getTextByPosition(from, to, cleanUp, true)) : nullptr;
}

const LmWideString* LmEngine::getSourceText(int32_t from, int32_t to) {
  LmFormat* book = readyBook();
  if (!book || from < 0 || to < from || from >= book->getSymbolCount()) return nullptr;
  return modelText(book->getSourceText(from, to));
}

const LmWideString* LmEngine::getTableSource(int32_t table) {
  LmFormat* book = readyBook();
  return book ? modelText(book->getTableSource(table)) : nullptr;
}

const LmWideString* LmEngine::getFootNoteText(const char16_t* linkId) {
  LmFormat* book = readyBook();
  if (!book || !linkId || !*linkId) return nullptr;
  std::u16string name(linkId);
  int32_t loaded = 0;
  const LmOneLink* anchor = book->findTargetPosition(name, true, loaded);
  if (!anchor || anchor->kind != 1 || anchor->end <= anchor->start) return nullptr;
  // A note's end is the position after it; reading up to the end itself
  // would take in the first word of what follows (the next note's label).
  return modelText(book->getTextByPosition(anchor->start, anchor->end - 1, false));
}

int32_t LmEngine::paragraphNumForPosition(int32_t position) {
  LmFormat* book = readyBook();
  if (!book || position < 0 || position >= book->getSymbolCount()) return kNone;
  return book->store.findParagraphNum(position);
}

int32_t LmEngine::paragraphSourceForNum(int32_t paragraph) {
  LmFormat* book = readyBook();
  const LmOneParagraph* p = book ? book->store.getParagraph(paragraph) : nullptr;
  return p ? p->sourceStart : kNone;
}

int32_t LmEngine::paragraphStartForNum(int32_t paragraph) {
  LmFormat* book = readyBook();
  const LmOneParagraph* p = book ? book->store.getParagraph(paragraph) : nullptr;
  return p ? p->firstSymbol : kNone;
}

int32_t LmEngine::paragraphStartForSource(int32_t source) {
  LmFormat* book = readyBook();
  if (!book || source < 0) return kNone;
  return book->store.findPositionForSource(source);
}

LmImageSource* LmEngine::getImageSource(const char16_t* name) {
  LmFormat* book = readyBook();
  if (!book || !name || !*name) return nullptr;
  return imageCache_.getImageSource(*book, name);
}
