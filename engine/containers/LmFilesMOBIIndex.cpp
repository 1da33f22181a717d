// The index reader of LmFilesMOBI: INDX header and data records, their TAGX
// and IDXT sections and entries; the fragment positions and the table of
// contents built from them.
#include <algorithm>
#include <bit>
#include <bitset>
#include <cstring>
#include <optional>

#include "containers/LmFilesMOBI.h"
#include "core/base/LmLog.h"
#include "core/base/LmStrings.h"

namespace lm {

namespace {

using Bytes = std::vector<uint8_t>;

// A 32-bit field, unsigned; -1 when it does not lie inside the record.
int64_t field32(const Bytes& record, int64_t offset) {
  if (offset < 0 || offset + 4 > int64_t(record.size())) return -1;
  const uint8_t* p = record.data() + offset;
  return (int64_t(p[0]) << 24) | (int64_t(p[1]) << 16) | (int64_t(p[2]) << 8) | p[3];
}

bool hasMagic(const Bytes& record, int64_t offset, const char* magic) {
  return offset >= 0 && offset + 4 <= int64_t(record.size()) &&
         std::memcmp(record.data() + offset, magic, 4) == 0;
}

// A number of 7-bit groups, most significant first, the last byte marked by
// its top bit; at most 4 bytes, none at or past `end`. -1 when no byte can
// be read.
int64_t forwardNumber(const Bytes& record, int64_t& at, int64_t end) {
  if (at >= end) return -1;
  int64_t value = 0;
  for (int k = 0; k < 4 && at < end; ++k) {
    const uint8_t b = record[size_t(at++)];
    // The bytes 01 82 give (1 << 7) | 2 = 130. Four groups hold 28 bits, so the result fits an
    // int32_t; a fourth byte ends the number even without the top bit.
    value = (value << 7) | (b & 0x7F);
    if (b & 0x80) break;
  }
  return value;
}

struct Limit {
  int64_t offset;
  int64_t most;
};
constexpr Limit kLimits[] = {
    {24, kMaxIndexRecordEntries}, {36, kMaxIndexTotalEntries}, {48, 5}, {52, 15}, {168, 1024}};

// A tag found in the control bytes, held for the second pass of readIndexEntry. Its values lie
// behind the byte lengths of the whole entry, so they cannot be read on the spot.
struct PresentTag {
  const TAGXTags* definition;
  int64_t valueCount;
  int64_t valueBytes;  // -1: the count gives the values
};

}  // namespace

// The first tag of that number decides, even if it has no k-th value. Kept values are not
// negative, so -1 can only mean that something is missing.
int32_t findTagValue(const MOBIIndexEntry& entry, int32_t tag, int32_t k) {
  for (int32_t i = 0; i < entry.tagCount && i < int32_t(entry.tags.size()); ++i) {
    const MOBIIndexTag& t = entry.tags[size_t(i)];
    if (t.tag != tag) continue;
    return k >= 0 && k < int32_t(t.values.size()) ? t.values[size_t(k)] : -1;
  }
  return -1;
}

// The header record comes first, since the data records cannot be decoded without its TAGX
// definitions and control byte count. A failure leaves no entries and a total of 0, so later
// lookups find nothing.
bool LmFilesMOBI::readIndex(MOBIIndex& index, int32_t record) {
  index = MOBIIndex();
  auto fail = [&](const char16_t* why) {
    logNumber(why, record, kLogError);
    index.totalEntryCount = 0;
    index.entries.clear();
    return false;
  };
  const Bytes head = readRecord(record);
  if (!hasMagic(head, 0, "INDX")) return fail(u"mobi index without INDX at record");
  std::vector<TAGXTags> tagx;
  int32_t controlBytes = 0;
  if (!readIndexRecord(index, head, true, tagx, controlBytes))
    return fail(u"mobi index header broken at record");
  // The count changes its meaning here: the header left the number of data records in it, and from
  // now on it adds up the entries read.
  const int32_t dataRecords = index.dataRecordCount;
  index.dataRecordCount = 0;
  for (int32_t k = 1; k <= dataRecords; ++k) {
    const int64_t number = int64_t(record) + k;
    if (number >= int64_t(records_.size())) return fail(u"mobi index runs past the records at");
    if (!readIndexRecord(index, readRecord(int32_t(number)), false, tagx, controlBytes))
      return fail(u"mobi index data broken, index at record");
  }
  // The label records follow the data records: with the header at 100 and 3 data records, they
  // begin at 104.
  if (index.cncxRecordCount != 0) index.firstCncxRecord = record + dataRecords + 1;
  if (index.dataRecordCount != index.totalEntryCount)
    return fail(u"mobi index entry count differs, index at record");
  return true;
}

// Field 24 counts data records in the header record but entries in a data record. The header call
// must come first, as it fills tagx, controlBytes and the total that later calls are checked
// against.
bool LmFilesMOBI::readIndexRecord(MOBIIndex& index, const Bytes& record, bool header,
                                  std::vector<TAGXTags>& tagx, int32_t& controlBytes) {
  if (!hasMagic(record, 0, "INDX")) return false;
  for (const Limit& limit : kLimits)
    if (field32(record, limit.offset) > limit.most) return false;
  const int64_t entryCount = field32(record, 24);
  if (header) {
    const int64_t headerLength = field32(record, 4);
    if (!hasMagic(record, headerLength, "TAGX") || index.totalEntryCount != 0) return false;
    if (!readTagx(record, headerLength, tagx, controlBytes)) return false;
    const int64_t total = field32(record, 36), cncx = field32(record, 52);
    if (entryCount < 0 || total < 0) return false;
    index.dataRecordCount = int32_t(entryCount);
    index.totalEntryCount = int32_t(total);
    index.cncxRecordCount = int32_t(std::max<int64_t>(cncx, 0));
    return true;
  }
  const int64_t idxt = field32(record, 20);
  if (idxt <= 0 || entryCount < 0 || !hasMagic(record, idxt, "IDXT")) return false;
  std::vector<int32_t> offsets;
  if (!readIdxt(record, idxt, int32_t(entryCount), offsets)) return false;
  // The IDXT section starts where the last entry ends, so its offset closes the list: offsets 192
  // and 210 with IDXT at 240 give the entries 192 to 210 and 210 to 240.
  offsets.push_back(int32_t(idxt));
  for (int32_t i = 0; i < int32_t(entryCount); ++i)
    if (!readIndexEntry(index, record, i, offsets, tagx, controlBytes)) return false;
  index.dataRecordCount += int32_t(entryCount);
  return true;
}

bool LmFilesMOBI::readTagx(const Bytes& record, int64_t start, std::vector<TAGXTags>& tagx,
                           int32_t& controlBytes) {
  const int64_t length = field32(record, start + 4);
  // Twelve bytes precede the definitions; a shorter section is refused, and with it a length that
  // read as -1.
  if (length <= 11 || start + length > int64_t(record.size())) return false;
  controlBytes = int32_t(std::min<int64_t>(field32(record, start + 8), 255));
  tagx.clear();
  for (int64_t at = start + 12; at + 4 <= start + length; at += 4)
    tagx.push_back({record[size_t(at)], record[size_t(at) + 1], record[size_t(at) + 2],
                    record[size_t(at) + 3]});
  return true;
}

bool LmFilesMOBI::readIdxt(const Bytes& record, int64_t start, int32_t count,
                           std::vector<int32_t>& offsets) {
  if (start + 4 + 2 * int64_t(count) > int64_t(record.size())) return false;
  for (int32_t i = 0; i < count; ++i) {
    const size_t at = size_t(start + 4 + 2 * i);
    offsets.push_back((record[at] << 8) | record[at + 1]);
  }
  return true;
}

// Decodes the bytes between two offsets: label length, label, control bytes, byte lengths, values.
// The first pass over tagx turns the control bytes into a list of tags and takes up the byte
// lengths; the second reads the values in the same order, with `at` moving forward throughout.
bool LmFilesMOBI::readIndexEntry(MOBIIndex& index, const Bytes& record, int32_t i,
                                 const std::vector<int32_t>& offsets,
                                 const std::vector<TAGXTags>& tagx, int32_t controlBytes) {
  if (int64_t(i) + index.dataRecordCount >= index.totalEntryCount) return false;
  const int64_t start = offsets[size_t(i)], end = offsets[size_t(i) + 1];
  if (start >= end || end > int64_t(record.size())) return false;
  const int64_t labelLength = record[size_t(start)];
  if (labelLength > end - start - 1) return false;
  if (tagx.size() > size_t(kMaxTagDefinitions)) return false;
  MOBIIndexEntry entry;
  entry.label = decodeText(record.data() + start + 1, size_t(labelLength));

  // Each end-flag definition moves on to the next control byte.
  const int64_t controlStart = start + 1 + labelLength;
  int64_t at = controlStart + controlBytes;
  int32_t controlIndex = 0;
  std::vector<PresentTag> present;
  for (const TAGXTags& definition : tagx) {
    if (definition.endFlag == 1) {
      ++controlIndex;
      continue;
    }
    const int64_t controlAt = controlStart + controlIndex;
    const uint8_t control =
        controlIndex < controlBytes && controlAt < end ? record[size_t(controlAt)] : 0;
    uint32_t mask = definition.mask, value = control & mask;
    if (value == 0) continue;
    PresentTag tag{&definition, 1, -1};
    // With mask 0x0C, control 0x04 means one set of values and 0x08 two; 0x0C, the full mask,
    // means that a byte length is stored instead. A one-bit mask has no room for that and means
    // one set.
    if (value == mask) {
      if (std::popcount(mask) > 1) tag.valueBytes = forwardNumber(record, at, end);
    } else {
      while (mask && !(mask & 1)) {
        mask >>= 1;
        value >>= 1;
      }
      tag.valueCount = value;
    }
    present.push_back(tag);
  }

  // Only tags a lookup can find are kept: the first of each number, with
  // at least one value. Each kept value used a byte of the record.
  std::bitset<256> seen;
  for (const PresentTag& tag : present) {
    MOBIIndexTag slot;
    slot.tag = tag.definition->tag;
    if (tag.valueBytes >= 0) {
      const int64_t until = std::min(end, at + tag.valueBytes);
      while (at < until && int32_t(slot.values.size()) < kMaxIndexValues) {
        const int64_t v = forwardNumber(record, at, until);
        if (v < 0) break;
        slot.values.push_back(int32_t(v));
      }
      // Moves to the end of the stated length even when the value limit stopped the loop, so that
      // the next tag starts at its own bytes.
      at = until;
    } else {
      const int64_t wanted = int64_t(tag.definition->valuesPerEntry) * tag.valueCount;
      for (int64_t k = 0; k < wanted && int32_t(slot.values.size()) < kMaxIndexValues; ++k) {
        const int64_t v = forwardNumber(record, at, end);
        if (v < 0) break;
        slot.values.push_back(int32_t(v));
      }
    }
    // Tested after the values were read, since the bytes of a repeated tag must be passed over
    // too. A number counts as seen even if it had no values, matching a lookup that stops at the
    // first match.
    const bool shadowed = seen.test(tag.definition->tag);
    seen.set(tag.definition->tag);
    if (shadowed || slot.values.empty()) continue;
    slot.valueCount = int32_t(slot.values.size());
    slot.values.shrink_to_fit();
    entry.tags.push_back(std::move(slot));
  }
  entry.tagCount = int32_t(entry.tags.size());
  entry.tags.shrink_to_fit();
  index.entries.push_back(std::move(entry));
  return true;
}

// The labels of this index are read as decimal positions. The entries are then freed, while
// totalEntryCount stays, as fragmentPosition checks against it.
void LmFilesMOBI::buildFragmentPositions() {
  fragmentPositions_.clear();
  for (const MOBIIndexEntry& entry : fragmentIndex_.entries)
    fragmentPositions_.push_back(int32_t(wstringToInt(entry.label, 10)));
  fragmentIndex_.entries.clear();
  fragmentIndex_.entries.shrink_to_fit();
}

// Needs buildFragmentPositions to have run. Position 1000 with offset 24 gives 1040, summed in 64
// bits so that nothing wraps before the range check.
int32_t LmFilesMOBI::fragmentPosition(int32_t fragment, int32_t offset) const {
  if (fragment < 0 || fragment >= fragmentIndex_.totalEntryCount ||
      fragment >= int32_t(fragmentPositions_.size()))
    return -1;
  const int64_t position = int64_t(fragmentPositions_[size_t(fragment)]) + offset + 16;
  return position < 0 || position > INT32_MAX ? -1 : int32_t(position);
}

// The upper 16 bits pick the record, the lower 16 the byte in it: 0x00020010 is byte 16 of part 2,
// where a length precedes the text. An empty result makes the caller fall back on the entry's own
// label.
std::u16string LmFilesMOBI::cncxLabel(int32_t value, CncxRecords& records) {
  const int32_t part = value >> 16;
  const int64_t offset = value & 0xFFFF;
  // Tag values are below 2^28: a negative part is never read.
  if (ncxIndex_.firstCncxRecord < 0 || part < 0 || part >= ncxIndex_.cncxRecordCount) return {};
  // Each record is read once: every label of the index may name the same one.
  if (size_t(part) >= records.byPart.size()) records.byPart.resize(size_t(part) + 1);
  std::optional<Bytes>& cached = records.byPart[size_t(part)];
  if (!cached) {
    constexpr size_t kMaxKeptBytes = size_t{16} << 20;
    // Dropping the kept records before a new read holds the cache to 16 MiB plus one record.
    // `cached` stays valid, because reset empties the slots without moving them.
    if (records.bytes > kMaxKeptBytes) {
      for (std::optional<Bytes>& kept : records.byPart) kept.reset();
      records.bytes = 0;
    }
    cached = readRecord(ncxIndex_.firstCncxRecord + part);
    records.bytes += cached->size();
  }
  const Bytes& record = *cached;
  int64_t at = offset;
  const int64_t length = forwardNumber(record, at, int64_t(record.size()));
  if (length < 0 || length >= 1024 || at + length > int64_t(record.size())) return {};
  return decodeText(record.data() + at, size_t(length));
}

// Belongs after buildFragmentPositions, or entries keep the position of tag 1. It frees the index
// entries, so a second call would leave the table empty.
void LmFilesMOBI::buildTableOfContents() {
  toc_.clear();
  // The label records read so far, by part.
  CncxRecords cncx;
  for (const MOBIIndexEntry& entry : ncxIndex_.entries) {
    MOBITOC item;
    const int32_t labelValue = findTagValue(entry, 3, 0);
    if (labelValue != -1) item.label = cncxLabel(labelValue, cncx);
    if (item.label.empty()) item.label = entry.label;
    // Without tag 1 the lookup gives -1, and the position becomes 15.
    item.position = int32_t(std::min<int64_t>(int64_t(findTagValue(entry, 1, 0)) + 16, INT32_MAX));
    item.level = std::max(findTagValue(entry, 4, 0), 0);
    item.fragmentNumber = findTagValue(entry, 6, 0);
    item.fragmentOffset = findTagValue(entry, 6, 1);
    // An unknown fragment gives -1, so the maximum keeps the position from tag 1.
    if (item.fragmentNumber != -1 && item.fragmentOffset != -1)
      item.position =
          std::max(item.position, fragmentPosition(item.fragmentNumber, item.fragmentOffset));
    item.paragraphNumber = 0;
    toc_.push_back(std::move(item));
  }
  ncxIndex_.entries.clear();
  ncxIndex_.entries.shrink_to_fit();
  // Stable, so that entries at the same position stay in index order.
  std::stable_sort(toc_.begin(), toc_.end(),
                   [](const MOBITOC& a, const MOBITOC& b) { return a.position < b.position; });
}

}  // namespace lm
