/*
 * Presents selected members of a parent archive as one continuous byte stream. Only the wrapper
 * text of each part is held here; member bytes come from the parent when a range is read or a
 * whole copy is filled. The records, the list of part starts and the total size describe the same
 * layout, so adding and removing parts must change all three together. Offsets are found by
 * searching the part starts, and readRaw then walks prefix, content and suffix from there. Opening
 * comes first, because parts can be added only while there is a parent.
 */
#include "containers/LmFilesZIPRecord.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "containers/LmFilesZIP.h"
#include "core/base/LmLog.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

// From this size a whole copy is worth inflating on threads.
constexpr int32_t kThreadedWholeCopy = 256 << 10;

void appendNumber(std::u16string& text, int64_t number) {
  std::string digits = std::to_string(number);
  text.append(digits.begin(), digits.end());
}

// Member names are text of the archive: escaped so that none can close the
// attribute or open markup.
void appendEscaped(std::u16string& text, const std::u16string& value) {
  for (char16_t c : value) {
    switch (c) {
      case u'&': text += u"&amp;"; break;
      case u'<': text += u"&lt;"; break;
      case u'>': text += u"&gt;"; break;
      case u'"': text += u"&quot;"; break;
      default: text += c;
    }
  }
}

// The numfiles attribute carries the member's index in the parent, not a count, and idref carries
// the role. A picture reference puts its name in src and closes itself; any other role leaves the
// element open for the suffix that addMemberAt sets.
std::u16string openingMarkup(int32_t index, int32_t role, const std::u16string& name) {
  std::u16string text = u"<lmr:extfile numfiles=\"";
  appendNumber(text, index);
  text += u"\" idref=\"";
  appendNumber(text, role);
  text += role == LmFilesZIPRecord::kPictureReference ? u"\" src=\"" : u"\" id=\"";
  appendEscaped(text, name);
  text += role == LmFilesZIPRecord::kPictureReference ? u"\"/>\r\n" : u"\">\r\n";
  return text;
}

}  // namespace

int32_t LmFilesZIPRecord::openDocument(LmFiles* parent, const std::vector<LmFileZipEntry>* members,
                                       const std::u16string& name, const char16_t* kindName,
                                       std::initializer_list<InitialPart> parts) {
  // The base open runs before the parts are added, since addMember looks names up through
  // parent(). Names the parent lacks are passed over, and the answer is 0 even if no part was
  // added.
  LmFiles::open(name, parent, members);
  name_.clear();
  kindName_ = kindName;
  records_.clear();
  partStarts_.clear();
  size_ = 0;
  dropCachedBytes();
  for (const InitialPart& part : parts) addMember(part.name, part.role);
  return 0;
}

int32_t LmFilesZIPRecord::addMember(const std::u16string& name, int32_t role) {
  LmFiles* archive = parent();
  return addMemberAt(archive ? archive->findMember(name) : -1, role);
}

int32_t LmFilesZIPRecord::addMemberAt(int32_t index, int32_t role) {
  // With two parts this is 1, while a successful add answers 2, so a caller detects a refusal by
  // comparing with the count it had before.
  int32_t unchanged = static_cast<int32_t>(records_.size()) - 1;
  LmFiles* archive = parent();
  if (!archive) return unchanged;
  const LmFileZipEntry* entry = index >= 0 ? archive->memberEntry(index) : nullptr;
  if (!entry) return unchanged;

  LmOneZIPRecord record;
  record.name = entry->name;
  record.memberIndex = index;
  utf8EncodeString(openingMarkup(index, role, record.name), record.prefix);
  if (role != kPictureReference) {
    record.memberSize = archive->memberSize(index);
    record.suffix = "\r\n</lmr:extfile>\r\n";
  }
  record.prefixLength = static_cast<int32_t>(record.prefix.size());
  record.suffixLength = static_cast<int32_t>(record.suffix.size());
  // Summed in 64 bits so that the check itself cannot overflow. With size_ at 2,147,483,000, a
  // part of 700 bytes would end past INT32_MAX and is left out; every stored start and length thus
  // fits in int32_t.
  int64_t partLength = int64_t{record.prefixLength} + record.memberSize + record.suffixLength;
  if (record.memberSize < 0 || int64_t{size_} + partLength > INT32_MAX) {
    logText(u"generated document too large, part left out", kLogError);
    return unchanged;
  }
  record.partLength = static_cast<int32_t>(partLength);
  // The new part begins at the old end, so this must precede the growth of size_. Parts of 100 and
  // 50 bytes start at 0 and 100, with size_ at 150. The prefix is never empty, so the starts rise
  // strictly, as partAt needs.
  partStarts_.push_back(size_);
  size_ += record.partLength;
  records_.push_back(std::move(record));
  // A whole copy would now be shorter than the stream; the windows stay good.
  dropWholeCopy();
  return static_cast<int32_t>(records_.size()) - 1;
}

int32_t LmFilesZIPRecord::removeMember(int32_t index) {
  // With no parts, -1 stays -1 and the range check below answers 0.
  if (index == -1) index = static_cast<int32_t>(records_.size()) - 1;
  if (index < 0 || index >= static_cast<int32_t>(records_.size())) return 0;
  int32_t length = records_[index].partLength;
  records_.erase(records_.begin() + index);
  partStarts_.erase(partStarts_.begin() + index);
  // With starts 0, 100, 150 and lengths 100, 50, 30, removing part 1 leaves starts 0, 150; the
  // shift by 50 makes them 0, 100 and the size 130.
  for (size_t later = size_t(index); later < partStarts_.size(); ++later)
    partStarts_[later] -= length;
  size_ -= length;
  // The bytes after the removed part moved.
  dropCachedBytes();
  return length;
}

const LmOneZIPRecord* LmFilesZIPRecord::recordAt(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(records_.size())) return nullptr;
  return &records_[index];
}

size_t LmFilesZIPRecord::partAt(int64_t offset) const {
  if (offset < 0 || offset >= size_) return records_.size();
  // Finds the first start beyond the offset; the part before it holds the offset. With starts 0,
  // 100, 150, offset 100 finds index 2 and answers 1. The first start is 0, so the subtraction
  // cannot go below zero.
  auto after = std::upper_bound(partStarts_.begin(), partStarts_.end(), offset);
  return static_cast<size_t>(after - partStarts_.begin()) - 1;
}

bool LmFilesZIPRecord::isWrapperAt(int32_t offset) const {
  const size_t part = partAt(offset);
  if (part == records_.size()) return false;
  const int64_t partStart = partStarts_[part];
  if (offset == partStart) return true;
  // The closing tag follows the member's bytes and a line end.
  const LmOneZIPRecord& record = records_[part];
  return !record.suffix.empty() &&
         offset == partStart + record.prefixLength + record.memberSize + 2;
}

// In these four forwards the index is the parent's member index, not a part's position in
// records_. Without a parent they answer -1, null, 0 and false.
int32_t LmFilesZIPRecord::findMember(const std::u16string& name) {
  return parent() ? parent()->findMember(name) : -1;
}

const LmFileZipEntry* LmFilesZIPRecord::memberEntry(int32_t index) {
  return parent() ? parent()->memberEntry(index) : nullptr;
}

int32_t LmFilesZIPRecord::memberSize(int32_t index) {
  return parent() ? parent()->memberSize(index) : 0;
}

bool LmFilesZIPRecord::readMember(int32_t index, int32_t position, uint8_t* destination,
                                  int32_t offset, int32_t count) {
  return parent() && parent()->readMember(index, position, destination, offset, count);
}

void LmFilesZIPRecord::loadWhole() {
  // The cast also gives null when there is no parent, which leads to the general copy below.
  auto* archive = dynamic_cast<LmFilesZIP*>(parent());
  if (archive && partsPrefetched(*archive)) {
    // Each read copies the parts from where the archive inflated them: a
    // whole copy would cost as much again, on fresh pages.
    directRuns_ = true;
    return;
  }
  if (!archive) {
    loadWholeCopy();
    return;
  }
  const bool threaded = size_ >= kThreadedWholeCopy;
  // The callback answers how many leading bytes are good, which is less than size_ when a member
  // cannot be read.
  fillWholeCopy([&](uint8_t* whole) { return fillWhole(*archive, whole, threaded); });
}

bool LmFilesZIPRecord::partsPrefetched(LmFilesZIP& archive) const {
  if (!archive.prefetching()) return false;
  // One member not prefetched is enough to answer false. Parts without content need no inflating,
  // and the archive's main member is let through either way.
  for (const LmOneZIPRecord& record : records_)
    if (record.memberSize > 0 && record.memberIndex != archive.mainMemberIndex() &&
        !archive.prefetches(record.memberIndex))
      return false;
  return true;
}

int32_t LmFilesZIPRecord::fillWhole(LmFilesZIP& archive, uint8_t* whole, bool threaded) {
  std::vector<WholeMember> members;
  for (size_t part = 0; part < records_.size(); ++part) {
    const LmOneZIPRecord& record = records_[part];
    uint8_t* at = whole + partStarts_[part];
    std::memcpy(at, record.prefix.data(), record.prefix.size());
    uint8_t* content = at + record.prefix.size();
    // The suffix goes behind a gap of memberSize bytes, which is filled later by the threads or by
    // readLeftOverMembers. The buffer must hold size_ bytes.
    std::memcpy(content + record.memberSize, record.suffix.data(), record.suffix.size());
    if (record.memberSize > 0) members.push_back({record.memberIndex, content, record.memberSize});
  }
  if (threaded) archive.inflateWholeMembers(members);
  return readLeftOverMembers(archive, members, whole);
}

int32_t LmFilesZIPRecord::readLeftOverMembers(LmFilesZIP& archive,
                                              const std::vector<WholeMember>& members,
                                              uint8_t* whole) const {
  // In the order of their data in the archive: read through an inflate (a
  // book inside a deflated member), the stream's order could send every
  // read back to that inflate's start.
  std::vector<std::pair<int32_t, const WholeMember*>> left;
  for (const WholeMember& member : members) {
    if (member.done) continue;
    const LmFileZipEntry* entry = archive.memberEntry(member.index);
    left.emplace_back(entry ? entry->dataOffset : 0, &member);
  }
  // Stable, so that parts of the same member stay in stream order. A repeat of a member that
  // failed therefore lies past end and is skipped.
  std::stable_sort(left.begin(), left.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // The copy ends, as readRaw does, where the stream's first member that
  // cannot be read begins.
  int32_t end = size_;
  const WholeMember* lastRead = nullptr;
  for (const auto& [offset, member] : left) {
    const int32_t at = static_cast<int32_t>(member->destination - whole);
    // Reads do not follow the stream, so end may fall more than once: a failure at 5000 and then
    // one at 3000 leaves 3000, while a part at 8000 is skipped.
    if (at >= end) continue;
    if (lastRead && lastRead->index == member->index) {
      // A part of the same member again: copied, not read again behind itself.
      std::memcpy(member->destination, lastRead->destination, static_cast<size_t>(member->size));
    } else if (archive.readMember(member->index, 0, member->destination, 0, member->size)) {
      lastRead = member;
    } else {
      end = at;
    }
  }
  return end;
}

int32_t LmFilesZIPRecord::readRaw(int32_t position, uint8_t* destination, int32_t count) {
  if (position < 0 || count < 0) return -1;
  int32_t delivered = 0;
  const size_t first = partAt(position);
  if (first == records_.size()) return 0;
  int64_t pieceStart = partStarts_[first];
  // Copies what the request wants of one wrapper text and moves pieceStart past it even when
  // nothing is copied. For a 40-byte prefix at 100, a read of 50 bytes at 110 takes 30 here;
  // position is then 140, where the content begins, and the other 20 come from the member.
  auto copyText = [&](const std::string& text) {
    int64_t pieceEnd = pieceStart + static_cast<int64_t>(text.size());
    if (delivered < count && position >= pieceStart && position < pieceEnd) {
      int32_t n = static_cast<int32_t>(std::min<int64_t>(pieceEnd - position, count - delivered));
      std::memcpy(destination + delivered, text.data() + (position - pieceStart), n);
      delivered += n;
      position += n;
    }
    pieceStart = pieceEnd;
  };
  for (size_t part = first; part < records_.size(); ++part) {
    const LmOneZIPRecord& record = records_[part];
    if (delivered == count) break;
    copyText(record.prefix);
    int64_t contentEnd = pieceStart + record.memberSize;
    if (delivered < count && position >= pieceStart && position < contentEnd) {
      int32_t n = static_cast<int32_t>(std::min<int64_t>(contentEnd - position, count - delivered));
      // A failed read adds nothing to delivered, so only the bytes before this member's piece are
      // answered.
      if (!parent() || !parent()->readMember(record.memberIndex,
                                             static_cast<int32_t>(position - pieceStart),
                                             destination, delivered, n))
        return delivered;
      delivered += n;
      position += n;
    }
    pieceStart = contentEnd;
    copyText(record.suffix);
  }
  return delivered;
}

}  // namespace lm
