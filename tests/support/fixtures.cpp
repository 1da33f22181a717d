/*
 * Joins a name to the LUMORA_FIXTURES directory without checking that it exists.
 */
#include "support/fixtures.h"

namespace lmtest {

std::string fixturePath(const std::string& name) {
  return std::string(LUMORA_FIXTURES) + "/" + name;
}

}  // namespace lmtest
