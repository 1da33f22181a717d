// The compound-file reader: streams in the FAT and in the mini stream,
// fragments, storages, the DIFAT, queued reads, and damaged headers and
// chains that must fail or end cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compound_builder.h"
#include "container_fixtures.h"
#include "containers/LmFilesMSCFB.h"
#include "engine/model/memory_files.h"

namespace {

using lmtest::CompoundBuilder;

// Puts the reader over a file held in memory and opens its queue of pending reads to the tests.
// Nothing is parsed at construction; a test calls parseAsMSCFB itself before it asks for streams.
class Compound : public lm::LmFilesMSCFB {
 public:
  explicit Compound(const std::string& bytes) {
    open(u"book.doc", new lmtest::MemoryFiles(bytes), nullptr);
  }
  int32_t readRaw(int32_t, uint8_t*, int32_t) override { return -1; }
  size_t pending() const { return pendingReads_.size(); }

  // Reads through the reader's own positions, where a stream is one unbroken range even if its
  // sectors are scattered. The marker texts make a failed comparison say whether the stream was
  // missing or the read failed.
  std::string stream(const std::u16string& name, int32_t offset, int32_t length) {
    std::string out(static_cast<size_t>(length), '\0');
    const int32_t start = streamStart(name);
    if (start == kNoPosition) return "<none>";
    if (readAt(start + offset, reinterpret_cast<uint8_t*>(out.data()), length) != 0)
      return "<failed>";
    return out;
  }
};

std::string pattern(size_t size, int seed) {
  std::string s(size, '\0');
  // Without the i / 251 term the bytes would repeat every 256, making all 512-byte sectors of a
  // stream alike, and a mixed-up sector order would pass unnoticed. The seed sets streams apart.
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + seed * 13 + i / 251) & 0xFF);
  return s;
}

TEST(CompoundFile, StreamsOfEveryKindReadBackExactly) {
  CompoundBuilder builder;
  // The sizes pick the storage: 6000, 5000 and 4500 bytes lie in FAT sectors, 300 and 70 in the
  // mini stream.
  const std::string big = pattern(6000, 1), small = pattern(300, 2), split = pattern(5000, 3),
                    inner = pattern(4500, 4), tiny = pattern(70, 5);
  builder.add(u"WordDocument", big);
  builder.add(u"1Table", small);
  builder.add(u"Data", split, 0, true);
  const int32_t storage = builder.addStorage(u"ObjectPool");
  builder.add(u"Inner", inner, storage);
  builder.add(u"Tiny", tiny, storage);
  builder.add(u"Empty", "");
  Compound file(builder.build());
  ASSERT_EQ(file.parseAsMSCFB(), 0);
  EXPECT_EQ(file.parseAsMSCFB(), 0);  // once only

  EXPECT_EQ(file.stream(u"WordDocument", 0, 6000), big);
  // A length is the space mapped, not the size in the directory: 6000 bytes take 12 sectors, and
  // 300 bytes take 5 mini sectors, or 320 bytes.
  EXPECT_EQ(file.streamLength(u"WordDocument"), 12 * 512);  // whole sectors
  EXPECT_EQ(file.stream(u"1Table", 0, 300), small);
  EXPECT_EQ(file.streamLength(u"1Table"), 5 * 64);
  EXPECT_EQ(file.stream(u"Data", 0, 5000), split);
  // A read across a fragment border is split into two pending reads.
  std::string across(100, '\0');
  // Offset 480 leaves 32 bytes in the first sector; the other 68 come from the next one, which
  // lies beyond a filler sector in the file.
  file.queueRead(file.streamStart(u"Data") + 480, reinterpret_cast<uint8_t*>(across.data()), 100, 0);
  EXPECT_EQ(file.pending(), 2u);
  EXPECT_EQ(file.runPendingReads(), 0);
  EXPECT_EQ(across, split.substr(480, 100));
  EXPECT_EQ(file.pending(), 0u);

  EXPECT_EQ(file.stream(u"ObjectPool/Inner", 1000, 3000), inner.substr(1000, 3000));
  EXPECT_EQ(file.stream(u"ObjectPool/Tiny", 0, 70), tiny);
  // A stream inside a storage is found only by its full path, an empty stream has no position, and
  // the case of a name counts.
  EXPECT_EQ(file.streamStart(u"Inner"), lm::LmFilesMSCFB::kNoPosition);
  EXPECT_EQ(file.streamStart(u"Empty"), lm::LmFilesMSCFB::kNoPosition);
  EXPECT_EQ(file.streamStart(u"worddocument"), lm::LmFilesMSCFB::kNoPosition);
}

TEST(CompoundFile, ReadsSharingAnOffsetAreAllDelivered) {
  CompoundBuilder builder;
  const std::string big = pattern(5000, 6);
  builder.add(u"WordDocument", big);
  Compound file(builder.build());
  ASSERT_EQ(file.parseAsMSCFB(), 0);
  const int32_t start = file.streamStart(u"WordDocument");
  std::string a(40, '\0'), b(40, '\0');
  file.queueRead(start + 100, reinterpret_cast<uint8_t*>(a.data()), 40, 0);
  // A queue that held one read per offset would drop one of these two and leave its buffer zero.
  file.queueRead(start + 100, reinterpret_cast<uint8_t*>(b.data()), 40, 1);
  EXPECT_EQ(file.runPendingReads(), 0);
  EXPECT_EQ(a, big.substr(100, 40));
  EXPECT_EQ(b, big.substr(100, 40));
}

TEST(CompoundFile, ManyFatSectorsAreFoundThroughTheDifat) {
  CompoundBuilder builder;
  builder.padFatSectors = 240;  // 241 FAT sectors: two DIFAT sectors
  // The data comes before the FAT in the file, so its entries lie in the first FAT sector. The
  // padding only lengthens the list of FAT sectors until the header can't hold it.
  const std::string big = pattern(9000, 7);
  builder.add(u"WordDocument", big);
  const std::string bytes = builder.build();
  Compound file(bytes);
  ASSERT_EQ(file.parseAsMSCFB(), 0);
  EXPECT_EQ(file.stream(u"WordDocument", 0, 9000), big);
}

TEST(CompoundFile, BeforeTheParsePositionsAreFileOffsets) {
  CompoundBuilder builder;
  builder.add(u"WordDocument", pattern(100, 8));
  Compound file(builder.build());
  uint8_t head[2] = {};
  // With no streams mapped yet, position 0 is the start of the file, where the signature begins.
  EXPECT_EQ(file.readAt(0, head, 2), 0);
  EXPECT_EQ(head[0], 0xD0);
  EXPECT_EQ(head[1], 0xCF);
}

TEST(CompoundFile, DamagedHeadersFail) {
  CompoundBuilder builder;
  builder.add(u"WordDocument", pattern(5000, 9));
  const std::string good = builder.build();
  // A case overwrites a single field, 2 or 4 bytes wide, at an offset in the header.
  struct Case {
    const char* what;
    size_t at;
    int width;
    int32_t value;
  } cases[] = {
      {"signature", 0, 4, 0x12345678},
      {"byte order", 0x1C, 2, 0xFEFF},
      {"sector shift 16", 0x1E, 2, 16},
      {"sector shift 0", 0x1E, 2, 0},
      {"sector shift 6", 0x1E, 2, 6},
      {"mini shift equal", 0x20, 2, 9},
      {"mini shift above", 0x20, 2, 12},
      {"cut-off 64", 0x38, 4, 64},
      {"huge FAT count", 0x2C, 4, 0x7FFFFFFF},
      {"negative FAT count", 0x2C, 4, -5},
      {"huge mini FAT count", 0x40, 4, 0x40000000},
  };
  for (const Case& c : cases) {
    // Starting from a fresh copy keeps the damages from adding up, so a failure points to one
    // field.
    std::string bytes = good;
    if (c.width == 2)
      CompoundBuilder::putLe16(bytes, c.at, static_cast<uint32_t>(c.value));
    else
      CompoundBuilder::putLe32(bytes, c.at, c.value);
    Compound file(bytes);
    EXPECT_EQ(file.parseAsMSCFB(), -1) << c.what;
    EXPECT_FALSE(file.parsed()) << c.what;
  }
  // 300 bytes are less than the header itself.
  Compound cut(good.substr(0, 300));
  EXPECT_EQ(cut.parseAsMSCFB(), -1);
}

TEST(CompoundFile, DamagedChainsEndWithoutHanging) {
  CompoundBuilder builder;
  const std::string big = pattern(6000, 10);
  builder.add(u"WordDocument", big);
  builder.add(u"Small", pattern(200, 11));
  const std::string good = builder.build();
  // The first FAT sector is the one after the data; make every FAT entry
  // point at sector 0, so every chain loops.
  const int32_t fatSector = [&] {
    int32_t s = 0;
    std::memcpy(&s, good.data() + 0x4C, 4);
    return s;
  }();
  std::string looped = good;
  // One FAT sector holds 128 entries. The FAT sector's own entry keeps its marker -3, so only the
  // data chains are turned into loops.
  for (int32_t k = 0; k < 128; ++k)
    CompoundBuilder::putLe32(looped, size_t(fatSector + 1) * 512 + 4 * k, k == fatSector ? -3 : 0);
  Compound a(looped);
  a.parseAsMSCFB();  // whatever it finds, it ends

  // A directory whose entries point at each other.
  std::string cyclic = good;
  int32_t dirStart = 0;
  std::memcpy(&dirStart, good.data() + 0x30, 4);
  const size_t dir = size_t(dirStart + 1) * 512;
  // Entry 1 becomes its own right sibling and gets the root as its left one, while the root's
  // child is entry 1. A walk that did not remember visited entries would go round forever; the
  // stream must still be found once.
  CompoundBuilder::putLe32(cyclic, dir + 128 + 0x48, 1);
  CompoundBuilder::putLe32(cyclic, dir + 128 + 0x44, 0);
  CompoundBuilder::putLe32(cyclic, dir + 0x4C, 1);
  Compound b(cyclic);
  ASSERT_EQ(b.parseAsMSCFB(), 0);
  EXPECT_EQ(b.stream(u"WordDocument", 0, 6000), big);

  // Sectors past the end of the file and a truncated file.
  std::string far = good;
  // The header now names a first FAT sector far beyond the end of the file.
  CompoundBuilder::putLe32(far, 0x4C, 0x00FFFFFF);
  Compound c(far);
  EXPECT_EQ(c.parseAsMSCFB(), -1);
  // The FAT is the last sector, so cutting 700 bytes removes it whole, with 188 bytes of the
  // directory sector before it.
  Compound d(good.substr(0, good.size() - 700));
  EXPECT_EQ(d.parseAsMSCFB(), -1);
}

// Where a directory entry and a FAT entry lie in a built file.
struct Layout {
  // Reads the first FAT sector and the first directory sector from the header. The offsets below
  // hold because the builder writes both tables as unbroken runs.
  explicit Layout(const std::string& bytes) {
    std::memcpy(&fatSector, bytes.data() + 0x4C, 4);
    std::memcpy(&dirSector, bytes.data() + 0x30, 4);
  }
  // The index is the one add returned. With the directory in sector 22, entry 1 lies at 23 * 512 +
  // 128 = 11904.
  size_t entry(int32_t index) const { return size_t(dirSector + 1) * 512 + 128 * size_t(index); }
  size_t fat(int32_t sector) const { return size_t(fatSector + 1) * 512 + 4 * size_t(sector); }
  int32_t fatSector = 0;
  int32_t dirSector = 0;
};

int32_t le32At(const std::string& bytes, size_t at) {
  int32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// A sector belongs to one chain: a stream that starts in another's sectors
// maps nothing, and a chain that loops back maps each sector once.
TEST(CompoundFile, AChainEndsWhereItMeetsSectorsAlreadyMapped) {
  CompoundBuilder builder;
  const std::string first = pattern(6000, 12), second = pattern(5000, 13);
  const int32_t firstEntry = builder.add(u"WordDocument", first);
  const int32_t secondEntry = builder.add(u"Second", second);
  const std::string good = builder.build();
  const Layout layout(good);
  const int32_t firstStart = le32At(good, layout.entry(firstEntry) + 0x74);

  std::string shared = good;
  // Both entries now start at the same sector. The first stream keeps it, and the second finds
  // nothing left to map.
  CompoundBuilder::putLe32(shared, layout.entry(secondEntry) + 0x74, firstStart);
  Compound a(shared);
  ASSERT_EQ(a.parseAsMSCFB(), 0);
  EXPECT_EQ(a.stream(u"WordDocument", 0, 6000), first);
  EXPECT_EQ(a.streamStart(u"Second"), lm::LmFilesMSCFB::kNoPosition);

  // The last of the first stream's 12 sectors leads back to its first.
  std::string looped = good;
  // Entry firstStart + 11 held the end marker. Following the new link must add no sectors, so the
  // length stays at 12 and the second stream is untouched.
  CompoundBuilder::putLe32(looped, layout.fat(firstStart + 11), firstStart);
  Compound b(looped);
  ASSERT_EQ(b.parseAsMSCFB(), 0);
  EXPECT_EQ(b.streamLength(u"WordDocument"), 12 * 512);
  EXPECT_EQ(b.stream(u"WordDocument", 0, 6000), first);
  EXPECT_EQ(b.stream(u"Second", 0, 5000), second);
}

// Every storage level lengthens the paths below it, so a chain of storages
// nested thousands deep would cost the square of its depth.
TEST(CompoundFile, StoragesNestedTooDeeplyAreLeftOut) {
  // The recorder has to exist before the parse, since it keeps only lines logged during its
  // lifetime.
  lmtest::LogRecorder log;
  CompoundBuilder builder;
  builder.add(u"WordDocument", pattern(5000, 14));
  int32_t storage = 0;
  std::u16string path;
  for (int level = 1; level <= 20; ++level) {
    const std::u16string name = u"L" + lmtest::widen(std::to_string(level));
    // Storages go one inside the other, so the path grows to L1/L2/ and on to L20/. Streams at
    // levels 3 and 20 lie on either side of the limit; the test does not fix its exact value.
    storage = builder.addStorage(name, storage);
    path += name + u"/";
    if (level == 3 || level == 20) builder.add(u"Inner", pattern(300, level), storage);
  }
  Compound file(builder.build());
  ASSERT_EQ(file.parseAsMSCFB(), 0);
  EXPECT_EQ(file.stream(u"L1/L2/L3/Inner", 0, 300), pattern(300, 3));
  EXPECT_EQ(file.streamStart(path + u"Inner"), lm::LmFilesMSCFB::kNoPosition);
  EXPECT_TRUE(log.contains(u"nested too deeply"));
}

}  // namespace
