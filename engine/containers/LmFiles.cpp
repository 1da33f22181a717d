/*
 * Gives the layers of a chain their shared byte access, member lookup and diagnostics. A derived
 * layer supplies readRaw; getByte and getBuffer call it to fill two aligned windows, or getBuffer
 * bypasses them through a whole copy or a direct read. Calls such as describe, pathKey and
 * dumpLayers recurse to the bottom first and add their part on the way back up. When the stream
 * changes, the layer must call dropCachedBytes, or old bytes go on being served.
 */
#include "containers/LmFiles.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "containers/LmFileHandle.h"
#include "containers/LmMemberPath.h"
#include "containers/LmStopwatch.h"
#include "core/base/LmLog.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

void appendNumber(std::u16string& text, int64_t number) {
  std::string digits = std::to_string(number);
  text.append(digits.begin(), digits.end());
}

}  // namespace

LmFiles::LmFiles() = default;

LmFiles::~LmFiles() = default;

int32_t LmFiles::open(const std::u16string& name, LmFiles* parent,
                      const std::vector<LmFileZipEntry>* members) {
  // Frees any parent held before. The name index is cleared with the members, as a filled index is
  // never rebuilt.
  parent_.reset(parent);
  name_ = name;
  members_.clear();
  nameIndex_.clear();
  if (members) members_ = *members;
  return 0;
}

// Recurses before writing, so numbers count from the bottom: the bottom layer writes nothing and
// answers 1, the next writes l1 and answers 2. A failed write gives -100 + 1 = -99, which the
// layers above pass on without writing their own files. The level argument is ignored.
int32_t LmFiles::dumpLayers(const std::u16string& path, int32_t /*level*/) {
  int32_t level = 0;
  if (parent_) {
    level = parent_->dumpLayers(path, 0);
    if (level < 0) return level;
    std::u16string fileName = path + u"_tlmdeb.l";
    appendNumber(fileName, level);
    if (!writeStream(fileName)) level = -100;
  }
  return level + 1;
}

bool LmFiles::writeStream(const std::u16string& fileName) {
  LmFileHandle file;
  if (file.open(fileName, true) != 0) return false;
  auto piece = std::make_unique<uint8_t[]>(kWindowSize);
  for (int32_t start = 0; start < size_; start += kWindowSize) {
    int32_t length = std::min(kWindowSize, size_ - start);
    for (int32_t i = 0; i < length; ++i) piece[i] = getByteAt(start + i);
    if (file.write(piece.get(), 0, length) != length) return false;
  }
  return true;
}

int32_t LmFiles::findMember(const std::u16string& name) {
  buildNameIndex();
  std::u16string normalized = normalizeMemberPath(name_, name);
  // The name is tried as it stands before its URL-decoded form, so a member whose stored name
  // really contains an escape such as %20 is found first.
  int32_t index = lookupName(normalized);
  if (index >= 0) return index;
  bool failed = false;
  std::u16string decoded = urlDecode(normalized, failed);
  return failed ? -1 : lookupName(decoded);
}

const LmFileZipEntry* LmFiles::memberEntry(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(members_.size())) return nullptr;
  return &members_[index];
}

int32_t LmFiles::memberSize(int32_t index) {
  const LmFileZipEntry* entry = memberEntry(index);
  return entry ? entry->uncompressedSize : 0;
}

bool LmFiles::readMember(int32_t, int32_t, uint8_t*, int32_t, int32_t) { return false; }

void LmFiles::loadWhole() {
  if (parent_) parent_->loadWhole();
}

int32_t LmFiles::codePage() { return -1; }

// The bottom layer starts the text with the timings as total/container/parse; then each layer,
// bottom first, adds a line with its name, size and kind.
std::u16string LmFiles::describe() {
  std::u16string text;
  if (parent_) {
    text = parent_->describe();
  } else {
    int64_t container = containerStageReading();
    int64_t parse = parseStageReading();
    appendNumber(text, container + parse);
    text += u'/';
    appendNumber(text, container);
    text += u'/';
    appendNumber(text, parse);
  }
  text += u"\r\n";
  text += name_;
  text += u' ';
  appendNumber(text, size_);
  text += u' ';
  text += kindName_;
  return text;
}

void LmFiles::refillWindow(int32_t window, int32_t position) {
  // Windows start at multiples of 32768, so the low 15 bits of a position index the buffer: 40000
  // lies in the window from 32768, at 7232.
  int32_t start = position & ~(kWindowSize - 1);
  // A window is had when first filled and never zeroed: many layers use one
  // window or none, and fresh pages are dear.
  if (!windowBuffer_[window])
    windowBuffer_[window] = std::make_unique_for_overwrite<uint8_t[]>(kWindowSize);
  int32_t delivered = readRaw(start, windowBuffer_[window].get(), kWindowSize);
  if (delivered <= 0) {
    // The failed read may have overwritten the buffer, so its old range must not be served again.
    windowStart_[window] = windowEnd_[window] = 0;
    return;
  }
  windowStart_[window] = start;
  windowEnd_[window] = start + std::min(delivered, kWindowSize);
}

int32_t LmFiles::readRunDirectly(int32_t position, uint8_t* destination, int32_t length) {
  const int32_t count = std::min(length, size_ - position);
  // As a rule the run comes whole from one read: a parser's block and the
  // few bytes of look-ahead past its window's border cost one system call,
  // not two. Short of that it is read again as the windows would read it.
  if (count > 0 && readRaw(position, destination, count) == count) return count;
  int32_t copied = 0;
  while (copied < count) {
    // Up to the next window border: a read that fails stops the run where
    // a window's would.
    const int32_t at = position + copied;
    // At position 40000 the first block is 32768 - 7232 = 25536 bytes; later ones are full windows
    // until the rest is shorter.
    const int32_t block = std::min(kWindowSize - (at & (kWindowSize - 1)), count - copied);
    const int32_t delivered = readRaw(at, destination + copied, block);
    if (delivered <= 0) break;
    copied += std::min(delivered, block);
    if (delivered < block) break;
  }
  return copied;
}

int8_t LmFiles::getByte(int32_t position) {
  if (position < 0) return 0;
  int32_t window = currentWindow_;
  if (!windowHolds(window, position)) {
    // On a miss the other window becomes current and, if it misses too, is the one refilled. The
    // window used last thus survives, and reading that alternates between two places does not
    // reload at each switch.
    window = currentWindow_ = 1 - currentWindow_;
    if (!windowHolds(window, position)) {
      refillWindow(window, position);
      if (!windowHolds(window, position)) return 0;
    }
  }
  return static_cast<int8_t>(windowBuffer_[window][position & (kWindowSize - 1)]);
}

int32_t LmFiles::getBuffer(int32_t position, uint8_t* destination, int32_t length) {
  if (position < 0 || length <= 0) return 0;
  if (wholeLoaded_) {
    int32_t count = std::max(0, std::min(length, size_ - position));
    if (count > 0) std::memcpy(destination, whole_.get() + position, count);
    return count;
  }
  if (directRuns_ && length >= kWindowSize) return readRunDirectly(position, destination, length);
  int32_t copied = 0;
  while (copied < length && position < size_) {
    int32_t window = currentWindow_;
    if (!windowHolds(window, position)) {
      window = currentWindow_ = 1 - currentWindow_;
      if (!windowHolds(window, position)) {
        refillWindow(window, position);
        if (!windowHolds(window, position)) break;
      }
    }
    // The bound by size_ matters when readRaw delivers more than the layer's stated size.
    int32_t count = std::min({windowEnd_[window] - position, length - copied, size_ - position});
    std::memcpy(destination + copied, windowBuffer_[window].get() + (position & (kWindowSize - 1)),
                count);
    copied += count;
    position += count;
  }
  return copied;
}

uint32_t LmFiles::readLE16() {
  // Separate statements fix the order of the two reads, which operands of one expression would
  // not. Bytes 34 12 give 0x1234; an unreadable byte counts as 0 and still moves the position.
  uint32_t b0 = readByte();
  uint32_t b1 = readByte();
  return b0 | (b1 << 8);
}

uint32_t LmFiles::readBE16() {
  uint32_t b0 = readByte();
  uint32_t b1 = readByte();
  return (b0 << 8) | b1;
}

uint32_t LmFiles::readLE32() {
  uint32_t low = readLE16();
  return low | (readLE16() << 16);
}

uint32_t LmFiles::readBE32() {
  uint32_t high = readBE16();
  return (high << 16) | readBE16();
}

int32_t LmFiles::chainDepth() const {
  int32_t depth = 0;
  for (const LmFiles* layer = this; layer; layer = layer->parent_.get()) ++depth;
  return depth;
}

std::u16string LmFiles::pathKey() const {
  if (!parent_) return name_;
  std::u16string key = parent_->pathKey();
  // An unnamed layer adds neither name nor separator, so the key is the same as without it.
  if (!name_.empty()) {
    key += char16_t(1);
    key += name_;
  }
  return key;
}

std::u16string LmFiles::rootTag() const { return parent_ ? parent_->rootTag() : u"1233333:1222"; }

bool LmFiles::dumpAllLayers(const std::u16string& path) { return dumpLayers(path, 0) < 0; }

bool LmFiles::NameOrder::operator()(const std::u16string& a, const std::u16string& b) const {
  // Not alphabetical: "z" sorts before "ab". Iterating the index gives no order fit for display.
  if (a.size() != b.size()) return a.size() < b.size();
  return std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) < 0;
}

void LmFiles::buildNameIndex() {
  // A filled index is taken as current, so code that changes members_ directly must keep it in
  // step. Of members with the same name, the last one wins.
  if (!nameIndex_.empty()) return;
  for (size_t i = 0; i < members_.size(); ++i)
    nameIndex_[members_[i].name] = static_cast<int32_t>(i);
}

int32_t LmFiles::lookupName(const std::u16string& name) const {
  auto found = nameIndex_.find(name);
  return found == nameIndex_.end() ? -1 : found->second;
}

void LmFiles::addIndexedMember(const LmFileZipEntry& entry) {
  // Must come before the insertion: one new entry in an empty index would make it look built, and
  // the earlier members would never be found.
  buildNameIndex();
  members_.push_back(entry);
  nameIndex_[entry.name] = static_cast<int32_t>(members_.size() - 1);
}

void LmFiles::dropCachedBytes() {
  // Equal start and end make windowHolds fail for any position; the buffers themselves stay for
  // reuse.
  windowStart_[0] = windowEnd_[0] = windowStart_[1] = windowEnd_[1] = 0;
  dropWholeCopy();
}

void LmFiles::dropWholeCopy() {
  wholeLoaded_ = false;
  whole_.reset();
}

void LmFiles::loadWholeCopy() {
  fillWholeCopy([this](uint8_t* whole) {
    int32_t filled = 0;
    while (filled < size_) {
      // One call may deliver less than asked, so reading goes on until the size is reached or
      // nothing comes.
      int32_t delivered = readRaw(filled, whole + filled, size_ - filled);
      if (delivered <= 0) break;
      filled += delivered;
    }
    return filled;
  });
}

void LmFiles::fillWholeCopy(const std::function<int32_t(uint8_t* whole)>& fill) {
  if (wholeLoaded_ || size_ <= 0) return;
  // Written whole at once: ordinary pages at its end would each cost a
  // fresh-page fault.
  LargeBlock buffer =
      allocateLargeBlock(static_cast<size_t>(size_), LargeBlockEnd::kWholeHugePages);
  if (!buffer) {
    logNumber(u"no memory for a whole copy of", size_, kLogError);
    return;
  }
  const int32_t filled = fill(buffer.get());
  // A partial copy is freed on return and wholeLoaded_ stays false, so getBuffer goes on reading
  // through readRaw.
  if (filled < size_) {
    logNumber(u"whole copy stopped at", filled, kLogError);
    return;
  }
  whole_ = std::move(buffer);
  wholeLoaded_ = true;
}

}  // namespace lm
