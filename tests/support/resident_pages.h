// How many of a range's pages are in memory, as the system reports them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lmtest {

// 0 when the system cannot tell.
size_t residentPages(const uint8_t* start, size_t size);

}  // namespace lmtest
