#include "app/HistoryStore.h"

#include "app/Book.h"
#include "app/Customdevice.h"
#include "app/Mainapp.h"

namespace lm {

bool HistoryStore::lastBook(EngineBinding& binding) {
  binding.openPath.clear();
  return false;
}

bool HistoryStore::shouldSave(bool forced) {
  const AppGlobals& globals = getGlobals();
  const EngineBinding* binding = globals.binding;
  if (!binding || !binding->bookOpen || !globals.device) return true;
  const int64_t now = globals.device->nowTicks();
  if (!forced && now - lastCheck_ < 180000) return true;
  if (binding->pageStart == lastPosition_ && !binding->positionChanged) return true;
  lastPosition_ = binding->pageStart;
  lastCheck_ = now;
  return false;
}

}  // namespace lm
