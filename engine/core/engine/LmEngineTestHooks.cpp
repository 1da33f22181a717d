// Hooks that let tests put the engine into states a host reaches only
// through real books.
#include "containers/LmFiles.h"
#include "core/engine/LmEngine.h"
#include "model/LmFormat.h"

void LmEngine::adoptBookForTests(std::unique_ptr<lm::LmFormat> book,
                                 std::unique_ptr<lm::LmFiles> files) {
  releaseBook();
  bookFiles_ = std::move(files);
  book_ = std::move(book);
  settings_.pageCountModeInForce = book_ && !book_->reflowable ? 1 : settings_.pageCountModeOption;
  moveStateTo(TLM_STATE_READY);
}
