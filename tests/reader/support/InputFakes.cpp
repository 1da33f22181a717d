/*
 * Points the reader's globals at InputWorld's fakes and later restores the saved copy, so nested
 * worlds must end in reverse order.
 */
#include "support/InputFakes.h"

namespace lmtest {

InputWorld::InputWorld() {
  lm::AppGlobals& globals = lm::getGlobals();
  saved_ = globals;
  device.setClock(&clock);
  globals.scale = 1.0f;
  globals.settings = &pref;
  globals.device = &device;
  globals.binding = &binding;
  globals.dispatcher = &dispatcher;
  globals.mainForm = nullptr;
  globals.history = nullptr;
}

InputWorld::~InputWorld() {
  device.setClock(nullptr);
  lm::getGlobals() = saved_;
}

}  // namespace lmtest
