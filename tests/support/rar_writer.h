// Writes small RAR archives with stored (uncompressed) members, as no RAR
// writer exists on the test machines: RAR 5, and RAR 1.5-4 with names as
// raw bytes (without the Unicode flag), optionally solid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lmtest {

struct RarMember {
  std::string name;  // RAR 5: UTF-8; RAR 4: the stored bytes
  std::string data;
  bool folder = false;
  bool encrypted = false;  // RAR 4 only: flagged, the data left as it is
  uint32_t claimedSize = 0;  // RAR 4 only: the unpacked size written, 0 the data's
  bool badCrc = false;       // the data's checksum written wrong
};

std::string makeRar5(const std::vector<RarMember>& members);
std::string makeRar4(const std::vector<RarMember>& members, bool solid = false);

}  // namespace lmtest
