/*
 * Builds the archive in memory in one pass over the members. Each member's header, name and data
 * go to one string while its directory record goes to another, which is appended after the last
 * member and closed by the end record.
 */
#include "support/zip_writer.h"

#include <zlib.h>

#include <cstdint>

namespace lmtest {

namespace {

// Low byte first, as ZIP stores numbers: le(20, 2) gives the bytes 14 00 in hex. Bits above the
// asked width are dropped.
std::string le(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

}  // namespace

std::string makeStoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string zip;
  std::string directory;
  for (const auto& [name, data] : members) {
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const uint32_t size = static_cast<uint32_t>(data.size());
    // Taken before the header is appended, so that the directory record points at the header's
    // first byte; the first member gets 0.
    const uint32_t local = static_cast<uint32_t>(zip.size());
    zip += "PK\x03\x04" + le(20, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(crc, 4) + le(size, 4) +
           le(size, 4) + le(name.size(), 2) + le(0, 2) + name + data;
    directory += "PK\x01\x02" + le(20, 2) + le(20, 2) + le(0, 2) + le(0, 2) + le(0, 4) +
                 le(crc, 4) + le(size, 4) + le(size, 4) + le(name.size(), 2) + le(0, 2) +
                 le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(local, 4) + name;
  }
  // Must be read before the directory is appended, since the end record tells where the directory
  // begins.
  const uint32_t start = static_cast<uint32_t>(zip.size());
  zip += directory;
  zip += "PK\x05\x06" + le(0, 2) + le(0, 2) + le(members.size(), 2) + le(members.size(), 2) +
         le(directory.size(), 4) + le(start, 4) + le(0, 2);
  return zip;
}

}  // namespace lmtest
