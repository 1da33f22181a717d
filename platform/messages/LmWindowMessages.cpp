/*
 * Ignores its arguments and reports failure, so callers must handle an undelivered message.
 */
#include "platform/messages/LmWindowMessages.h"

namespace lm {

bool postWindowMessage(void* window, uint32_t message, int32_t first, int32_t second) {
  (void)window;
  (void)message;
  (void)first;
  (void)second;
  return false;
}

}  // namespace lm
