/*
 * Maps the streams of a compound file onto its parent file, so that scattered sectors read as
 * continuous ranges. A Parse checks the header, loads the FAT, DIFAT, mini FAT and directory
 * through a queue of reads in which finished sectors add further ones, then walks the directory.
 * The streams are laid one after another on a line of positions: runs_ turns a position into a
 * parent offset, and streams_ keeps start and length by path. Until that walk, runs_ maps
 * positions to themselves, so queueRead serves both the parse and later stream reads. open must
 * come first, as it sets up this mapping.
 */
#include "containers/LmFilesMSCFB.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "core/base/LmLog.h"

namespace lm {

namespace {

constexpr uint32_t kSignature0 = 0xE011CFD0u;
constexpr uint32_t kSignature1 = 0xE11AB1A1u;
constexpr int32_t kHeaderSize = 512;
constexpr int32_t kHeaderDifatEntries = 109;
constexpr int32_t kEntrySize = 128;
constexpr int64_t kMaxPosition = 0x7FFFFFFE;
// Storages nest a few levels in real files (an embedded object's own
// streams); each level lengthens every path below it.
constexpr int32_t kMaxStorageDepth = 16;

// What a finished read sets off in executeQueue; only the first two kinds do anything there.
// readAt passes 0 as well, without effect, as runPendingReads ignores the kind.
enum ParseKind : int32_t { kFatSector = 0, kDifatSector = 1, kMiniFatSector = 2, kDirSector = 3 };

uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
// The format's markers for free sectors and chain ends have the top bit set, so they come out
// negative, which the code takes as no sector.
int32_t le32(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

}  // namespace

// The state of one header parse: the FAT, DIFAT, mini FAT and directory
// buffers, which exist only while the parse runs.
class LmFilesMSCFB::Parse {
 public:
  explicit Parse(LmFilesMSCFB& layer) : layer_(layer) {}
  bool run();

 private:
  bool readHeader();
  bool validSector(int32_t sector) const { return sector >= 0 && sector < fileSectors_; }
  // A sector the header or the DIFAT names must lie in the file; a negative
  // number names none.
  bool namedSector(int32_t sector) {
    if (sector >= fileSectors_) layer_.queueFailed_ = true;
    return validSector(sector);
  }
  void queueSector(int32_t sector, void* destination, int32_t kind);
  bool executeQueue();
  void onFatSector();
  void onDifatSector();
  void followMiniFatChain();
  void followDirectoryChain();
  // -1 covers the end of a chain, a sector beyond the table and a FAT entry not loaded yet, since
  // fat_ starts out filled with -1.
  int32_t fatNext(int32_t sector) const {
    return sector >= 0 && sector < static_cast<int32_t>(fat_.size()) ? fat_[sector] : -1;
  }
  const uint8_t* entry(int32_t index) const;
  void walkDirectory();
  void mapFatChain(int32_t first, int32_t& position);
  void mapMiniChain(int32_t first, int32_t& position);
  bool addRun(int32_t position, int64_t offset);

  LmFilesMSCFB& layer_;
  uint8_t header_[kHeaderSize] = {};
  int32_t sectorSize_ = 0;
  int32_t miniSize_ = 0;
  int32_t perSector_ = 0;  // 32-bit values in a sector
  int32_t fileSectors_ = 0;
  int32_t fatSectors_ = 0;
  int32_t cutOff_ = 0;

  std::vector<int32_t> fat_;
  std::vector<int32_t> difat_;
  int32_t difatCount_ = 0;
  std::vector<int32_t> miniFat_;
  int32_t miniFatFilled_ = 0;
  int32_t lastMiniFatSector_ = -1;
  // One allocation per sector, as the vector may grow while queued reads still point at earlier
  // buffers.
  std::vector<std::unique_ptr<uint8_t[]>> directory_;
  int32_t lastDirSector_ = -1;
  std::vector<int32_t> miniStreamSectors_;
  size_t runBudget_ = 0;
  // Sectors and mini sectors a stream already maps: a sector belongs to one
  // chain, so a chain stops where it meets one.
  std::vector<bool> sectorMapped_;
  std::vector<bool> miniMapped_;
};

int32_t LmFilesMSCFB::open(const std::u16string& name, LmFiles* parent,
                           const std::vector<LmFileZipEntry>* members) {
  if (LmFiles::open(name, parent, members) != 0) return -1;
  // The run from 0 at offset 0 maps positions to themselves, so the parse can read the parent
  // through queueRead.
  runs_ = {{0, 0}, {kNoPosition, kNoPosition}};
  streams_.clear();
  pendingReads_.clear();
  parsed_ = 0;
  return 0;
}

// Splits a range at run borders into reads of the parent but performs none; errors wait in
// queueFailed_ for whoever drains the queue, and the destination must live until then. With runs
// from 0 at offset 1024 and from 512 at offset 4096, 100 bytes at 500 become 12 bytes from 1524
// and 88 from 4096.
void LmFilesMSCFB::queueRead(int32_t position, uint8_t* destination, int32_t length,
                             int32_t kind) {
  if (length <= 0) return;
  if (position < 0 || position >= kNoPosition) {
    queueFailed_ = true;
    return;
  }
  auto run = runs_.upper_bound(position);
  if (run == runs_.begin()) {
    queueFailed_ = true;
    return;
  }
  --run;
  while (length > 0) {
    auto next = std::next(run);
    if (next == runs_.end() || run->first == kNoPosition) {
      queueFailed_ = true;
      return;
    }
    const int64_t offset = int64_t(run->second) + (position - run->first);
    const int32_t room = next->first - position;
    const int32_t count = std::min(length, room);
    if (offset + count > INT32_MAX) {
      queueFailed_ = true;
      return;
    }
    pendingReads_.emplace(static_cast<int32_t>(offset), Read{kind, count, destination});
    position += count;
    destination += count;
    length -= count;
    run = next;
  }
}

int32_t LmFilesMSCFB::runPendingReads() {
  LmFiles* source = parent();
  bool failed = queueFailed_ || !source;
  for (auto& [offset, read] : pendingReads_) {
    if (failed) break;
    if (source->getBuffer(offset, read.destination, read.length) != read.length) failed = true;
  }
  // Cleared on failure as well, so that one failed read does not spoil the next.
  pendingReads_.clear();
  queueFailed_ = false;
  return failed ? -1 : 0;
}

int32_t LmFilesMSCFB::readAt(int32_t position, uint8_t* destination, int32_t length) {
  queueRead(position, destination, length, 0);
  return runPendingReads();
}

int32_t LmFilesMSCFB::streamStart(const std::u16string& name) const {
  auto found = streams_.find(name);
  return found == streams_.end() ? kNoPosition : found->second.start;
}

// The length counts the mapped sectors, not the size in the directory: 5000 bytes in ten sectors
// of 512 give 5120. An unknown name gives 0.
int32_t LmFilesMSCFB::streamLength(const std::u16string& name) const {
  auto found = streams_.find(name);
  return found == streams_.end() ? 0 : found->second.length;
}

int32_t LmFilesMSCFB::parseAsMSCFB() {
  if (parsed_) return 0;
  Parse parse(*this);
  // Failure puts back the mapping and the empty stream list that open left, so positions are
  // parent offsets again and a later call can start anew.
  if (!parse.run()) {
    pendingReads_.clear();
    queueFailed_ = false;
    streams_.clear();
    runs_ = {{0, 0}, {kNoPosition, kNoPosition}};
    return -1;
  }
  parsed_ = 1;
  return 0;
}

bool LmFilesMSCFB::Parse::readHeader() {
  if (layer_.readAt(0, header_, kHeaderSize) != 0) {
    logText(u"compound file: no header", kLogError);
    return false;
  }
  const uint32_t sectorShift = le16(header_ + 0x1E);
  const uint32_t miniShift = le16(header_ + 0x20);
  if (static_cast<uint32_t>(le32(header_)) != kSignature0 ||
      static_cast<uint32_t>(le32(header_ + 4)) != kSignature1 || le16(header_ + 0x1C) != 0xFFFE) {
    logText(u"compound file: bad signature", kLogError);
    return false;
  }
  // Below 128 bytes a sector holds no directory entry (and a shift under 2
  // no FAT entry): the sector arithmetic would divide by zero.
  if (sectorShift < 7 || sectorShift > 15 || miniShift >= sectorShift) {
    logNumber(u"compound file: bad sector shift", sectorShift, kLogError);
    return false;
  }
  sectorSize_ = 1 << sectorShift;
  miniSize_ = 1 << miniShift;
  perSector_ = sectorSize_ / 4;
  cutOff_ = le32(header_ + 0x38);
  if (cutOff_ < sectorSize_) {
    logNumber(u"compound file: bad mini stream cut-off", cutOff_, kLogError);
    return false;
  }
  const int32_t parentSize = layer_.parent() ? layer_.parent()->getSize() : 0;
  // The header takes the place of the first sector, so sector 0 starts one sector into the file;
  // 10240 bytes with 512-byte sectors hold 19.
  fileSectors_ = parentSize / sectorSize_ - 1;
  fatSectors_ = le32(header_ + 0x2C);
  const int32_t miniFatSectors = le32(header_ + 0x40);
  // Every FAT and mini FAT sector lies in the file, which bounds the tables.
  if (fatSectors_ < 0 || fatSectors_ > fileSectors_ || miniFatSectors < 0 ||
      miniFatSectors > fileSectors_) {
    logText(u"compound file: table sizes beyond the file", kLogError);
    return false;
  }
  // Ties the memory that fragmented chains can take in runs_ to the file size: 800000 bytes allow
  // 104096 runs.
  runBudget_ = static_cast<size_t>(parentSize) / 8 + 4096;
  fat_.assign(static_cast<size_t>(fatSectors_) * perSector_, -1);
  if (le32(header_ + 0x3C) >= 0 && miniFatSectors > 0)
    miniFat_.assign(static_cast<size_t>(miniFatSectors) * perSector_, -1);
  return true;
}

// The sector must have passed validSector, which also keeps the product below within int32_t.
void LmFilesMSCFB::Parse::queueSector(int32_t sector, void* destination, int32_t kind) {
  // Positions are still file offsets here.
  layer_.queueRead((sector + 1) * sectorSize_, static_cast<uint8_t*>(destination), sectorSize_,
                   kind);
}

bool LmFilesMSCFB::Parse::run() {
  if (!readHeader()) return false;
  for (int32_t i = 0; i < kHeaderDifatEntries && i < fatSectors_; ++i) {
    const int32_t sector = le32(header_ + 0x4C + 4 * i);
    if (namedSector(sector)) queueSector(sector, fat_.data() + size_t(i) * perSector_, kFatSector);
  }
  const int32_t firstDifat = le32(header_ + 0x44);
  if (fatSectors_ > kHeaderDifatEntries && namedSector(firstDifat)) {
    difat_.assign(perSector_, -1);
    queueSector(firstDifat, difat_.data(), kDifatSector);
  }
  const int32_t firstMiniFat = le32(header_ + 0x3C);
  if (!miniFat_.empty() && namedSector(firstMiniFat)) {
    lastMiniFatSector_ = firstMiniFat;
    queueSector(firstMiniFat, miniFat_.data(), kMiniFatSector);
  }
  const int32_t firstDir = le32(header_ + 0x30);
  if (namedSector(firstDir)) {
    lastDirSector_ = firstDir;
    directory_.push_back(std::make_unique<uint8_t[]>(sectorSize_));
    queueSector(firstDir, directory_.back().get(), kDirSector);
  }
  if (!executeQueue()) {
    logText(u"compound file: a sector could not be read", kLogError);
    return false;
  }
  walkDirectory();
  return true;
}

bool LmFilesMSCFB::Parse::executeQueue() {
  LmFiles* source = layer_.parent();
  if (layer_.queueFailed_ || !source) return false;
  auto& queue = layer_.pendingReads_;
  while (!queue.empty()) {
    // The callbacks add reads to the queue being walked. One that lands behind the iterator waits
    // for the next round of the outer loop; erasing after the callbacks lets one that lands ahead
    // be taken in this round.
    for (auto it = queue.begin(); it != queue.end();) {
      const Read read = it->second;
      if (source->getBuffer(it->first, read.destination, read.length) != read.length) return false;
      if (read.kind == kFatSector) onFatSector();
      if (read.kind == kDifatSector) onDifatSector();
      if (layer_.queueFailed_) return false;
      it = queue.erase(it);
    }
  }
  return true;
}

// A chain may have stopped at an entry whose FAT sector was still missing, so both chains are
// taken up again after each FAT sector.
void LmFilesMSCFB::Parse::onFatSector() {
  followMiniFatChain();
  followDirectoryChain();
}

void LmFilesMSCFB::Parse::followMiniFatChain() {
  while (lastMiniFatSector_ >= 0) {
    const int32_t next = fatNext(lastMiniFatSector_);
    if (next < 0) return;  // ended, or its FAT entry is not loaded yet
    // A chain longer than the header's count ends here.
    if (!validSector(next) || miniFatFilled_ + 2 * perSector_ > int32_t(miniFat_.size())) {
      lastMiniFatSector_ = -1;
      return;
    }
    lastMiniFatSector_ = next;
    // This is the start of the last queued sector, not the end of the filled part, hence the two
    // sectors in the test above: with 128 values per sector and a table of 256, a second sector
    // fits (0 + 256) and a third does not (128 + 256).
    miniFatFilled_ += perSector_;
    queueSector(next, miniFat_.data() + miniFatFilled_, kMiniFatSector);
  }
}

void LmFilesMSCFB::Parse::followDirectoryChain() {
  while (lastDirSector_ >= 0) {
    const int32_t next = fatNext(lastDirSector_);
    if (next < 0) return;
    // A chain can hold each sector of the file once; a longer one loops.
    if (!validSector(next) || int32_t(directory_.size()) >= fileSectors_) {
      lastDirSector_ = -1;
      return;
    }
    lastDirSector_ = next;
    directory_.push_back(std::make_unique<uint8_t[]>(sectorSize_));
    queueSector(next, directory_.back().get(), kDirSector);
  }
}

// The last value of a DIFAT sector links to the next one, the others name FAT sectors. With 128
// values, the first covers FAT sectors 109 to 235 and the second starts at 236.
void LmFilesMSCFB::Parse::onDifatSector() {
  for (int32_t j = 0; j < perSector_ - 1; ++j) {
    const int64_t k = int64_t(difatCount_) + j + kHeaderDifatEntries;
    if (k >= fatSectors_) return;  // the FAT is complete: no further DIFAT sector
    const int32_t sector = difat_[j];
    if (namedSector(sector)) queueSector(sector, fat_.data() + k * perSector_, kFatSector);
  }
  const int32_t next = difat_[perSector_ - 1];
  if (!validSector(next)) return;
  // One buffer serves the whole chain, as its entries are queued by now. A looping chain still
  // ends, because k grows with each sector until it reaches fatSectors_.
  std::fill(difat_.begin(), difat_.end(), -1);
  difatCount_ += perSector_ - 1;
  queueSector(next, difat_.data(), kDifatSector);
}

// With 512-byte sectors, entry 6 is the third of the second sector, at byte 256. Null means that
// no such directory sector was loaded.
const uint8_t* LmFilesMSCFB::Parse::entry(int32_t index) const {
  const int32_t perDirSector = sectorSize_ / kEntrySize;
  if (index < 0 || index / perDirSector >= int32_t(directory_.size())) return nullptr;
  return directory_[index / perDirSector].get() + (index % perDirSector) * kEntrySize;
}

// False tells the caller to stop its chain; the runs added before stay mapped.
bool LmFilesMSCFB::Parse::addRun(int32_t position, int64_t offset) {
  if (offset > INT32_MAX || layer_.runs_.size() >= runBudget_) return false;
  layer_.runs_[position] = static_cast<int32_t>(offset);
  return true;
}

// From here on runs_ maps stream positions instead of file offsets, so the tables must be complete
// by now. Entries are taken breadth first from a queue rather than by recursion, and streams get
// their positions in that order, without gaps.
void LmFilesMSCFB::Parse::walkDirectory() {
  layer_.runs_.clear();
  int32_t position = 0;
  const uint8_t* root = entry(0);
  struct Entry {
    int32_t index;
    std::u16string path;
    int32_t depth;
  };
  std::deque<Entry> pending;
  std::vector<bool> visited(directory_.size() * (sectorSize_ / kEntrySize), false);
  if (root) {
    visited[0] = true;
    // The mini stream's sectors, once: the chain can hold each sector once.
    for (int32_t s = le32(root + 0x74);
         validSector(s) && int32_t(miniStreamSectors_.size()) < fileSectors_; s = fatNext(s))
      miniStreamSectors_.push_back(s);
    const int32_t child = le32(root + 0x4C);
    if (child >= 0) pending.push_back({child, u"", 0});
  }
  sectorMapped_.assign(fat_.size(), false);
  miniMapped_.assign(miniStreamSectors_.size() * size_t(sectorSize_ / miniSize_), false);
  bool tooDeep = false;
  while (!pending.empty()) {
    Entry current = std::move(pending.front());
    pending.pop_front();
    const uint8_t* e = entry(current.index);
    // Unknown indexes and links back into the tree are skipped.
    if (!e || visited[current.index]) continue;
    visited[current.index] = true;
    std::u16string name;
    for (int i = 0; i < 32; ++i) {
      const char16_t unit = static_cast<char16_t>(le16(e + 2 * i));
      if (unit == 0) break;
      name += unit;
    }
    // Siblings share the path and depth of this entry. They are queued before its type is looked
    // at, so that an entry of another type does not cut off the rest of the tree.
    for (int32_t sibling : {le32(e + 0x44), le32(e + 0x48)})
      if (sibling >= 0) pending.push_back({sibling, current.path, current.depth});
    const uint8_t type = e[0x42];
    if (type == 1) {
      const int32_t child = le32(e + 0x4C);
      if (child < 0) continue;
      if (current.depth + 1 < kMaxStorageDepth)
        pending.push_back({child, current.path + name + u"/", current.depth + 1});
      else
        tooDeep = true;
    } else if (type == 2) {
      const uint32_t size = static_cast<uint32_t>(le32(e + 0x78));
      if (size == 0) continue;
      const int32_t start = position;
      // The size picks the table: at a cut-off of 4096, a stream of 4096 bytes uses FAT sectors
      // and one of 4095 mini sectors.
      if (size >= static_cast<uint32_t>(cutOff_))
        mapFatChain(le32(e + 0x74), position);
      else
        mapMiniChain(le32(e + 0x74), position);
      // A chain that maps nothing leaves the stream out, as a stream of size 0.
      if (position > start) layer_.streams_[current.path + name] = {start, position - start};
    }
  }
  // Set directly rather than through addRun, so that a spent budget cannot keep it out; queueRead
  // needs a run after the last one to bound it.
  layer_.runs_[kNoPosition] = kNoPosition;
  if (tooDeep) logText(u"compound file: storages nested too deeply are left out", kLogError);
}

// Neighbouring sectors are joined to one run. With 512-byte sectors, the chain 5, 6, 7, 20 gives
// 1536 bytes at offset 3072 and 512 at 10752. Claiming sectors on the way ends a looping chain.
void LmFilesMSCFB::Parse::mapFatChain(int32_t sector, int32_t& position) {
  auto claim = [this](int32_t s) {
    if (s < 0 || s >= int32_t(sectorMapped_.size()) || sectorMapped_[s]) return false;
    sectorMapped_[s] = true;
    return true;
  };
  while (validSector(sector) && claim(sector)) {
    int32_t length = 1;
    while (fatNext(sector + length - 1) == sector + length && claim(sector + length)) ++length;
    if (position + int64_t(length) * sectorSize_ > kMaxPosition) return;
    if (!addRun(position, int64_t(sector + 1) * sectorSize_)) return;
    position += length * sectorSize_;
    sector = fatNext(sector + length - 1);
  }
}

// Mini sectors are numbered within the mini stream, whose own sectors may be scattered, so a
// number is first split into the holding sector and the place in it.
void LmFilesMSCFB::Parse::mapMiniChain(int32_t mini, int32_t& position) {
  const int32_t perMiniStreamSector = sectorSize_ / miniSize_;
  const int64_t miniSectors = int64_t(miniStreamSectors_.size()) * perMiniStreamSector;
  auto next = [&](int32_t m) {
    return m >= 0 && m < int32_t(miniFat_.size()) ? miniFat_[m] : -1;
  };
  auto claim = [this](int32_t m) {
    if (m < 0 || m >= int32_t(miniMapped_.size()) || miniMapped_[m]) return false;
    miniMapped_[m] = true;
    return true;
  };
  while (mini >= 0 && mini < miniSectors && claim(mini)) {
    int32_t holder = mini / perMiniStreamSector;
    const int32_t first = mini % perMiniStreamSector;
    int32_t length = 1;
    for (int32_t m = mini; next(m) == m + 1 && m + 1 < miniSectors; ++m) {
      // Across a sector border, neighbouring mini sectors lie together in the file just when the
      // next mini stream sector directly follows this one; otherwise the run must end. holder + 1
      // is in range because m + 1 is below miniSectors.
      if ((m + 1) % perMiniStreamSector == 0) {
        if (miniStreamSectors_[holder + 1] != miniStreamSectors_[holder] + 1) break;
        ++holder;
      }
      if (!claim(m + 1)) break;
      ++length;
    }
    if (position + int64_t(length) * miniSize_ > kMaxPosition) return;
    // With 8 mini sectors of 64 bytes to a sector, mini sector 10 in a mini stream whose second
    // sector is 30 lies at 31 * 512 + 2 * 64 = 16000.
    const int64_t offset =
        int64_t(miniStreamSectors_[mini / perMiniStreamSector] + 1) * sectorSize_ +
        int64_t(first) * miniSize_;
    if (!addRun(position, offset)) return;
    position += length * miniSize_;
    mini = next(mini + length - 1);
  }
}

}  // namespace lm
