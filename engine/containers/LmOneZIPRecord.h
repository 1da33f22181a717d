// One part of a generated document: opening markup, a member's bytes (none
// for a picture reference), closing markup.
#pragma once

#include <cstdint>
#include <string>

namespace lm {

struct LmOneZIPRecord {
  std::u16string name;       // the member's name as the parent lists it
  int32_t memberIndex = 0;   // in the parent's member list
  int32_t memberSize = 0;    // member bytes in the stream; 0 for a picture reference
  int32_t prefixLength = 0;
  int32_t suffixLength = 0;
  std::string prefix;        // UTF-8
  std::string suffix;        // UTF-8, empty when there is none
  int32_t partLength = 0;    // prefixLength + memberSize + suffixLength
};

}  // namespace lm
