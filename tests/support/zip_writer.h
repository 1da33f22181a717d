// Writes small ZIP archives with stored members, for tests that need an
// archive of pictures made at run time.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lmtest {

// (name, data) pairs, in archive order.
std::string makeStoredZip(const std::vector<std::pair<std::string, std::string>>& members);

}  // namespace lmtest
