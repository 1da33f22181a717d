// Writes small compound files in memory for the tests: 512-byte sectors,
// 64-byte mini sectors, streams in the FAT or the mini stream, optional
// fragmentation, storages, and a DIFAT once the FAT outgrows the header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lmtest {

// Items are collected with add and addStorage, and build lays them out as sectors. While data is
// written, sectors_ and fat_ grow together, so a sector's number is its index in both. The tests
// then patch the finished bytes at known offsets to damage them.
class CompoundBuilder {
 public:
  static constexpr int32_t kSector = 512;
  static constexpr int32_t kMini = 64;
  static constexpr int32_t kEnd = -2;
  static constexpr int32_t kFree = -1;

  // The parent 0 is the root, which holds directory index 0 and is not an item itself.
  struct Item {
    std::u16string name;
    std::string bytes;
    int32_t parent = 0;   // directory index of the storage holding it
    bool storage = false;
    bool interleave = false;  // its FAT sectors alternate with a filler's
  };

  // Adds a stream (or a storage) below `parent`; answers its directory index.
  int32_t add(const std::u16string& name, std::string bytes, int32_t parent = 0,
              bool interleave = false) {
    items_.push_back({name, std::move(bytes), parent, false, interleave});
    // The size after the push is the directory index, because the root takes entry 0: the first
    // item gets 1.
    return static_cast<int32_t>(items_.size());
  }
  int32_t addStorage(const std::u16string& name, int32_t parent = 0) {
    items_.push_back({name, {}, parent, true, false});
    return static_cast<int32_t>(items_.size());
  }
  // Extra FAT sectors, to force a DIFAT.
  int32_t padFatSectors = 0;

  // The order matters: the directory needs the start of every stream, and the FAT must cover all
  // sectors before it. Items survive a build, so more can be added and build called again.
  std::string build() {
    sectors_.clear();
    fat_.clear();
    // Mini stream first.
    std::string mini;
    std::vector<int32_t> miniFat;
    // Storages and empty streams never get a sector, so their start stays kEnd.
    std::vector<int32_t> starts(items_.size(), kEnd);
    for (size_t i = 0; i < items_.size(); ++i) {
      const Item& item = items_[i];
      // Streams below 4096 bytes go to the mini stream. The limit must equal the cut-off written
      // at 0x38 in the header, or a reader would look in the wrong place.
      if (item.storage || item.bytes.empty() || item.bytes.size() >= 4096) continue;
      const int32_t first = static_cast<int32_t>(mini.size() / kMini);
      const int32_t count = static_cast<int32_t>((item.bytes.size() + kMini - 1) / kMini);
      starts[i] = first;
      // The chain is consecutive: after a stream of 5 mini sectors, one of 70 bytes starts at 5,
      // takes 2, and adds the entries 6 and kEnd.
      for (int32_t k = 0; k < count; ++k) miniFat.push_back(k + 1 < count ? first + k + 1 : kEnd);
      std::string padded = item.bytes;
      padded.resize(size_t(count) * kMini, '\0');
      mini += padded;
    }
    for (size_t i = 0; i < items_.size(); ++i) {
      const Item& item = items_[i];
      if (item.storage || item.bytes.size() < 4096) continue;
      starts[i] = item.interleave ? writeInterleaved(item.bytes) : writeChain(item.bytes);
    }
    // The mini stream is itself an ordinary FAT chain; the root's directory entry holds its start
    // and length.
    const int32_t miniStart = mini.empty() ? kEnd : writeChain(mini);
    std::string miniFatBytes;
    for (int32_t v : miniFat) appendLe32(miniFatBytes, v);
    const int32_t miniFatStart = miniFatBytes.empty() ? kEnd : writeChain(miniFatBytes);
    const int32_t miniFatCount = static_cast<int32_t>((miniFatBytes.size() + kSector - 1) / kSector);
    const int32_t dirStart = writeChain(directory(starts, miniStart, mini.size()));

    // FAT sectors (and DIFAT sectors) at the end; they describe themselves.
    const int32_t perSector = kSector / 4;
    int32_t fatCount = 1, difatCount = 0;
    // The FAT also describes its own sectors and the DIFAT's, so the counts are raised until they
    // stop changing. With 19 data sectors and padFatSectors 240, the first pass gives 241 and 2,
    // the second 243 and 2, and the third confirms them.
    for (;;) {
      const int32_t total = static_cast<int32_t>(sectors_.size()) + fatCount + difatCount;
      const int32_t neededFat = (total + perSector - 1) / perSector + padFatSectors;
      // The header lists the first 109 FAT sectors. A DIFAT sector lists 127 more, as its last
      // slot is the link to the next one.
      const int32_t neededDifat = neededFat > 109 ? (neededFat - 109 + perSector - 2) / (perSector - 1) : 0;
      if (neededFat == fatCount && neededDifat == difatCount) break;
      fatCount = neededFat;
      difatCount = neededDifat;
    }
    const int32_t fatFirst = static_cast<int32_t>(sectors_.size());
    const int32_t difatFirst = fatFirst + fatCount;
    // The table first grows to cover the FAT and DIFAT sectors so they can be marked, then is
    // filled with free entries up to whole sectors.
    fat_.resize(size_t(difatFirst + difatCount), kFree);
    for (int32_t i = 0; i < fatCount; ++i) fat_[fatFirst + i] = -3;
    for (int32_t i = 0; i < difatCount; ++i) fat_[difatFirst + i] = -4;
    fat_.resize(size_t(fatCount) * perSector, kFree);
    for (int32_t i = 0; i < fatCount; ++i) {
      std::string sector;
      for (int32_t k = 0; k < perSector; ++k) appendLe32(sector, fat_[size_t(i) * perSector + k]);
      // These sectors are pushed directly, because newSector would add entries to a table that is
      // already complete.
      sectors_.push_back(sector);
    }
    for (int32_t d = 0; d < difatCount; ++d) {
      std::string sector;
      for (int32_t k = 0; k < perSector - 1; ++k) {
        // The second DIFAT sector starts at FAT sector 236, that is 109 + 127.
        const int32_t index = 109 + d * (perSector - 1) + k;
        appendLe32(sector, index < fatCount ? fatFirst + index : kFree);
      }
      appendLe32(sector, d + 1 < difatCount ? difatFirst + d + 1 : kEnd);
      sectors_.push_back(sector);
    }

    std::string header(512, '\0');
    const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    header.replace(0, 8, reinterpret_cast<const char*>(signature), 8);
    putLe16(header, 0x18, 0x3E);
    putLe16(header, 0x1A, 3);
    putLe16(header, 0x1C, 0xFFFE);
    // Sizes are stored as powers of two: 9 stands for the 512-byte sector and 6, below, for the
    // 64-byte mini sector.
    putLe16(header, 0x1E, 9);
    putLe16(header, 0x20, 6);
    putLe32(header, 0x2C, fatCount);
    putLe32(header, 0x30, dirStart);
    putLe32(header, 0x38, 4096);
    putLe32(header, 0x3C, miniFatStart);
    putLe32(header, 0x40, miniFatCount);
    putLe32(header, 0x44, difatCount ? difatFirst : kEnd);
    putLe32(header, 0x48, difatCount);
    for (int32_t i = 0; i < 109; ++i) putLe32(header, 0x4C + 4 * i, i < fatCount ? fatFirst + i : kFree);
    std::string file = header;
    // The header fills 512 bytes, so sector s lies at (s + 1) * 512, a rule the tests use to find
    // what they patch.
    for (const std::string& s : sectors_) file += s;
    return file;
  }

  static void appendLe32(std::string& s, int32_t v) {
    // The unsigned cast makes the shifts well defined for the negative markers: -2 is written as
    // FE FF FF FF.
    for (int i = 0; i < 4; ++i) s += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  }
  static void putLe16(std::string& s, size_t at, uint32_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  }
  // Overwrites bytes in place without growing the string, so all four must already exist.
  static void putLe32(std::string& s, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  }

 private:
  int32_t newSector(std::string bytes) {
    bytes.resize(kSector, '\0');
    sectors_.push_back(bytes);
    // A new sector ends its chain until a caller links it onwards.
    fat_.push_back(kEnd);
    return static_cast<int32_t>(sectors_.size() - 1);
  }
  int32_t writeChain(const std::string& bytes) {
    int32_t first = kEnd, last = kEnd;
    // The second condition writes one zero-filled sector even for empty input, so the answer is a
    // real sector number.
    for (size_t at = 0; at < bytes.size() || first == kEnd; at += kSector) {
      const int32_t s = newSector(bytes.substr(at, kSector));
      if (last != kEnd) fat_[last] = s;
      if (first == kEnd) first = s;
      last = s;
    }
    return first;
  }
  // Every second sector belongs to nobody, so each sector is its own run.
  int32_t writeInterleaved(const std::string& bytes) {
    int32_t first = kEnd, last = kEnd;
    for (size_t at = 0; at < bytes.size(); at += kSector) {
      const int32_t s = newSector(bytes.substr(at, kSector));
      newSector(std::string(kSector, 'x'));
      // newSector marked the filler as a chain end; it is set to free so that it belongs to no
      // stream.
      fat_.back() = kFree;
      if (last != kEnd) fat_[last] = s;
      if (first == kEnd) first = s;
      last = s;
    }
    return first;
  }

  std::string entry(const std::u16string& name, int type, int32_t left, int32_t right,
                    int32_t child, int32_t start, uint32_t size) {
    std::string e(128, '\0');
    for (size_t i = 0; i < name.size() && i < 31; ++i) putLe16(e, 2 * i, name[i]);
    // The length is in bytes and counts the closing zero: "Data" gives 10.
    putLe16(e, 0x40, static_cast<uint32_t>(2 * (name.size() + 1)));
    e[0x42] = static_cast<char>(type);
    putLe32(e, 0x44, left);
    putLe32(e, 0x48, right);
    putLe32(e, 0x4C, child);
    putLe32(e, 0x74, start);
    putLe32(e, 0x78, static_cast<int32_t>(size));
    return e;
  }

  // Children of a storage hang as a right-sibling list.
  std::string directory(const std::vector<int32_t>& starts, int32_t miniStart, size_t miniSize) {
    const int32_t n = static_cast<int32_t>(items_.size());
    // Items are numbered from 0 and directory entries from 1, so both helpers answer an item's
    // index plus one, or -1 when there is none.
    auto firstChild = [&](int32_t parent) {
      for (int32_t i = 0; i < n; ++i)
        if (items_[i].parent == parent) return i + 1;
      return -1;
    };
    auto nextSibling = [&](int32_t i) {
      // Only later items with the same parent qualify, so siblings may be added with other
      // storages' items between them.
      for (int32_t k = i + 1; k < n; ++k)
        if (items_[k].parent == items_[i].parent) return k + 1;
      return -1;
    };
    std::string dir = entry(u"Root Entry", 5, -1, -1, firstChild(0), miniStart,
                            static_cast<uint32_t>(miniSize));
    for (int32_t i = 0; i < n; ++i) {
      const Item& item = items_[i];
      dir += entry(item.name, item.storage ? 1 : 2, -1, nextSibling(i),
                   item.storage ? firstChild(i + 1) : -1, item.storage ? 0 : starts[i],
                   static_cast<uint32_t>(item.bytes.size()));
    }
    return dir;
  }

  std::vector<Item> items_;
  std::vector<std::string> sectors_;
  std::vector<int32_t> fat_;
};

}  // namespace lmtest
