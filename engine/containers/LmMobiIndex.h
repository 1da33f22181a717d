// The indexes of KF8 and late Mobipocket books: runs of "INDX" records whose
// entries carry a label and tagged numbers described by a "TAGX" table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lm {

struct TAGXTags {
  uint8_t tag = 0;
  uint8_t valuesPerEntry = 0;
  uint8_t mask = 0;
  uint8_t endFlag = 0;
};

struct MOBIIndexTag {
  int32_t tag = 0;
  int32_t valueCount = 0;
  std::vector<int32_t> values;
};

struct MOBIIndexEntry {
  std::u16string label;
  int32_t tagCount = 0;
  // In definition order, the first tag of each number that has values; an
  // absent or empty tag takes no room.
  std::vector<MOBIIndexTag> tags;
};

struct MOBIIndex {
  int32_t dataRecordCount = 0;  // from the header, then the entries read so far
  int32_t totalEntryCount = 0;
  int32_t cncxRecordCount = 0;
  int32_t firstCncxRecord = -1;
  std::vector<MOBIIndexEntry> entries;
};

struct MOBITOC {
  std::u16string label;
  int32_t position = 0;
  int32_t level = 0;
  int32_t fragmentNumber = -1;
  int32_t fragmentOffset = -1;
  int32_t paragraphNumber = 0;
};

// The k-th value of the tag in the entry, or -1.
int32_t findTagValue(const MOBIIndexEntry& entry, int32_t tag, int32_t k);

// Limits a hostile index cannot pass.
constexpr int32_t kMaxIndexValues = 100;
constexpr int32_t kMaxTagDefinitions = 255;
constexpr int32_t kMaxIndexRecordEntries = 5000;
constexpr int64_t kMaxIndexTotalEntries = 327675000;

}  // namespace lm
