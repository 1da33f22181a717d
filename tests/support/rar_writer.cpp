/*
 * Assembles archives as byte strings: a signature, a main header, one header per member followed
 * directly by its data, and an end block. Header bodies are built first, and rar5Header or
 * rar4Block then puts the size and checksum in front. The member's flags decide which fields
 * deviate from the real data.
 */
#include "support/rar_writer.h"

#include <zlib.h>

namespace lmtest {

namespace {

uint32_t crcOf(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Lowest byte first, whatever the machine's own byte order.
void putLE(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Seven bits a byte, low part first, with the top bit set while more follow: 300 becomes AC 02.
// The loop runs at least once, so 0 gives one zero byte.
std::string vint(uint64_t value) {
  std::string out;
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    out += static_cast<char>(value ? byte | 0x80 : byte);
  } while (value);
  return out;
}

// A RAR 5 header: CRC32 of the size and body, the size, the body.
std::string rar5Header(const std::string& body) {
  // The stored size counts the body alone, while the checksum also covers the size field.
  const std::string sized = vint(body.size()) + body;
  std::string out;
  putLE(out, crcOf(sized), 4);
  return out + sized;
}

// A RAR 4 block: CRC16 (the low half of CRC32) of type, flags, size, rest.
std::string rar4Block(uint8_t type, uint16_t flags, const std::string& rest) {
  std::string header;
  header += static_cast<char>(type);
  putLE(header, flags, 2);
  // The 7 counts the fixed fields: checksum, type, flags and size.
  putLE(header, 7 + rest.size(), 2);
  header += rest;
  std::string out;
  putLE(out, crcOf(header) & 0xFFFF, 2);
  return out + header;
}

}  // namespace

std::string makeRar5(const std::vector<RarMember>& members) {
  std::string out("Rar!\x1A\x07\x01\x00", 8);
  // The length is given explicitly because the signature ends in a zero byte, which would
  // otherwise be cut off.
  out += rar5Header(vint(1) + vint(0) + vint(0));  // main header, no flags
  for (const RarMember& member : members) {
    std::string body = vint(2) + vint(0x02) + vint(member.data.size());  // file, data area
    body += vint(member.folder ? 0x01 : 0x04) + vint(member.data.size());
    body += vint(member.folder ? 0x10 : 0x20);  // attributes
    // The checksum field is present only if flag 0x04 announced it, as it does for files but not
    // for folders. Flipping one bit makes it wrong.
    if (!member.folder) putLE(body, crcOf(member.data) ^ (member.badCrc ? 1 : 0), 4);
    body += vint(0) + vint(0) + vint(member.name.size()) + member.name;  // stored, Windows
    out += rar5Header(body) + member.data;
  }
  return out + rar5Header(vint(5) + vint(0) + vint(0));
}

std::string makeRar4(const std::vector<RarMember>& members, bool solid) {
  std::string out("Rar!\x1A\x07\x00", 7);
  out += rar4Block(0x73, solid ? 0x08 : 0, std::string(6, '\0'));
  bool first = true;
  for (const RarMember& member : members) {
    uint16_t flags = 0x8000;
    if (member.folder) flags |= 0xE0;
    if (member.encrypted) flags |= 0x04;
    // In a solid archive each member after the first is marked as continuing from the one before.
    if (solid && !first) flags |= 0x10;
    first = false;
    std::string rest;
    putLE(rest, member.data.size(), 4);
    putLE(rest, member.claimedSize ? member.claimedSize : member.data.size(), 4);
    rest += '\x02';  // Windows
    putLE(rest, crcOf(member.data) ^ (member.badCrc ? 1 : 0), 4);
    putLE(rest, 0x5A210000, 4);  // a DOS time
    rest += '\x1D';              // version 2.9
    rest += '\x30';              // stored
    putLE(rest, member.name.size(), 2);
    putLE(rest, member.folder ? 0x10 : 0x20, 4);
    rest += member.name;
    out += rar4Block(0x74, flags, rest) + member.data;
  }
  // A ready-made end block with its checksum already worked out, of the minimal 7 bytes.
  return out + std::string("\xC4\x3D\x7B\x00\x40\x07\x00", 7);
}

}  // namespace lmtest
