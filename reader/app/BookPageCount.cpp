// EngineBinding: the count of the book's pages for the layout shown, asked
// for after a paint and taken when it arrives.
#include "app/Book.h"
#include "app/Customdevice.h"
#include "app/Mainapp.h"
#include "app/PageCounter.h"
#include "settings/Pref.h"

namespace lm {

PageCountKey EngineBinding::layoutKey() const { return {paintedGeneration, openPath}; }

const std::vector<int>* EngineBinding::countedStarts() const {
  return pageCounter_ ? pageCounter_->startsFor(layoutKey()) : nullptr;
}

int EngineBinding::columns() const {
  const Pref* pref = getGlobals().settings;
  return pref && pref->current.profile.twoColumns ? 2 : 1;
}

void EngineBinding::askForPageCount() {
  // Fixed pages come numbered exactly from the engine's page table.
  if (pageCount.charsPerPage <= 0 || paintedGeneration < 0) return;
  const PageCountKey key = layoutKey();
  if (pageCounter_ && pageCounter_->wanted() == key) return;
  if (!pageCounter_) pageCounter_ = std::make_unique<PageCounter>([this] { onPagesCounted(); });
  PageCountRequest request;
  request.key = key;
  request.setup = engineSetup();
  request.profile = handedProfile_;
  request.profile.skinImage = nullptr;  // the reader's picture stays on the reader's thread
  const Pref* pref = getGlobals().settings;
  const CustomDevice* device = getGlobals().device;
  if (pref && device && !pref->loadedSkinName.isEmpty() && pref->loadedSkin)
    request.skinPath = device->skinsFolder + pref->loadedSkinName;
  request.width = lastSurfaceWidth;
  request.height = lastSurfaceHeight;
  request.path = openPath;
  request.open = openParams;
  pageCounter_->request(std::move(request));
}

// The count arrived on the reader's thread: the status line shows it even
// when no page is turned.
void EngineBinding::onPagesCounted() {
  if (!bookOpen || pageStart < 0 || !countedStarts()) return;
  numberShownPage();
  if (CustomDevice* device = getGlobals().device) device->requestBarsRefresh();
}

}  // namespace lm
