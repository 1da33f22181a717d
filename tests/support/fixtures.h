// Where the tests find their fixture files.
#pragma once

#include <string>

namespace lmtest {

std::string fixturePath(const std::string& name);

}  // namespace lmtest
