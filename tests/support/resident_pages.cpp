/*
 * Asks mincore for one status byte per page and counts those whose lowest bit, the one for a page
 * in memory, is set.
 */
#include "resident_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <vector>

namespace lmtest {

size_t residentPages(const uint8_t* start, size_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Rounded up: with 4096-byte pages, a size of 4097 needs 2 entries. The start must lie on a page
  // boundary, or mincore fails and the answer is 0.
  std::vector<unsigned char> states((size + page - 1) / page);
  if (mincore(const_cast<uint8_t*>(start), size, states.data()) != 0) return 0;
  size_t resident = 0;
  for (unsigned char state : states) resident += state & 1;
  return resident;
}

}  // namespace lmtest
