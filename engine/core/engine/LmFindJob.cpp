// The find job (job 13): the model's full-text search on the worker thread,
// and the hits it leaves for the host.
#include "core/engine/LmEngine.h"
#include "core/drawing/LmPlatform.h"
#include "model/LmFormat.h"

using namespace lm;

// The request (findText) moved the book to state 4, copied the text and
// raised the layout generation, so that pages are painted again with the
// hits; the host's getters stay off the model until the state is 3 again.
int32_t LmEngine::findWorker(const std::u16string& text) {
  const int32_t result = book_ ? book_->findText(text.c_str()) : TLM_RESULT_FAILED;
  interlockedDecrement(bookState_);
  return result;
}

const LmSearchResultList* LmEngine::getFindTextResult() {
  if (bookState() != TLM_STATE_READY || !book_ || book_->searchResults.empty()) return nullptr;
  return &book_->searchResults;
}
