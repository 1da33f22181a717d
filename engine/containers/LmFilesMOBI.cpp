/*
 * Turns the records of a Mobipocket or KF8 database into one block of decoded markup plus members
 * looked up by name. open drives the work in a fixed order: record 0 supplies the encoding, record
 * ranges and index positions, then the text records are unpacked into text_, and last the indexes
 * and flows are read. readRaw serves text_ up to size_, which readFlows cuts down to the first
 * flow. findMember registers an image or flow when it is asked for, and readMember relies on the
 * method and dataOffset stored there.
 */
#include "containers/LmFilesMOBI.h"

#include <algorithm>
#include <cstring>

#include "containers/LmFileHandle.h"
#include "core/base/LmCharTable.h"
#include "core/base/LmLog.h"
#include "core/base/LmStrings.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

constexpr std::u16string_view kFlowPrefix = u"kindle:flow:";
constexpr std::u16string_view kEmbedPrefix = u"kindle:embed:";

uint32_t be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string trimmed(std::u16string_view text) {
  size_t start = 0, end = text.size();
  while (start < end && isBlank(text[start])) ++start;
  while (end > start && isBlank(text[end - 1])) --end;
  return std::u16string(text.substr(start, end - start));
}

// Parts between ';', each trimmed; a ';' at the very start of what remains
// ends the split and stays in the last part. One pass: the rest is a view.
void splitNames(std::u16string_view text, std::vector<std::u16string>& out) {
  size_t start = 0;
  // "A; B" gives "A" and "B". In "A;;B" the second ';' sits at start, so the loop stops and ";B"
  // is added whole. A ';' at the very end adds nothing.
  for (size_t semicolon; (semicolon = text.find(u';', start)) != std::u16string_view::npos &&
                         semicolon > start;
       start = semicolon + 1)
    out.push_back(trimmed(text.substr(start, semicolon - start)));
  if (start < text.size()) out.push_back(trimmed(text.substr(start)));
}

}  // namespace

// A bounded view of record 0. It keeps a pointer to the caller's vector, which must outlive it. A
// stored 0xFFFFFFFF also reads as -1, so it cannot be told from an absent 32-bit field.
struct LmFilesMOBI::Header {
  const std::vector<uint8_t>* head = nullptr;
  int64_t end = 0;  // end of the MOBI header inside record 0
  // A field lies wholly before the header's end, else it reads as -1.
  int32_t field32(int64_t offset) const {
    return offset + 4 <= end ? int32_t(be32(head->data() + offset)) : -1;
  }
  int32_t field16(int64_t offset) const {
    return offset + 2 <= end ? int32_t((uint32_t((*head)[offset]) << 8) | (*head)[offset + 1]) : -1;
  }
};

LmFilesMOBI::LmFilesMOBI() = default;
LmFilesMOBI::~LmFilesMOBI() = default;

std::u16string LmFilesMOBI::decodeText(const uint8_t* bytes, size_t length) const {
  std::u16string out;
  for (size_t at = 0; at < length;) {
    const size_t before = at;
    const char16_t c = decodeChar(encoding_, bytes, length, at);
    // A decoder step that does not advance would loop forever, so the text ends there.
    if (at <= before) break;
    out.push_back(c);
  }
  return out;
}

void LmFilesMOBI::readMobiHeader(const std::vector<uint8_t>& head, Header& header) {
  header.head = &head;
  // The limit is first the whole record, so that the length at offset 20 can be read, and is then
  // narrowed to 16 plus that length. A length of 232 gives 248: the field at 244 is still read,
  // the one at 248 is -1.
  header.end = int64_t(head.size());
  const int64_t headerLength = header.field32(20);
  header.end = std::min<int64_t>(int64_t(head.size()), 16 + std::max<int64_t>(headerLength, 0));
  // Any other value, a missing field included, selects code page 1252.
  encoding_ = header.field32(28) == 65001 ? 65001 : 1252;
  version_ = header.field32(36);
  // 48 is the digit '0', so version 6 turns "mobicomp" into "mobicomp6". open must set the base
  // name before this call.
  kindName_ += char16_t(version_ + 48);
  firstNonBookRecord_ = header.field32(80);
  const int32_t fullNameOffset = header.field32(84);
  const int32_t fullNameLength = header.field32(88);
  firstImageRecord_ = header.field32(108);
  huffRecord_ = header.field32(112);
  huffRecordCount_ = header.field32(116);
  const int32_t exthFlags = header.field32(128);
  if (version_ >= 8) {
    fdstRecord_ = header.field32(192);
    // Here the images end just before the FDST record. If that record does not follow the first
    // image, lastImageRecord_ keeps its -1 and findMember accepts no image number.
    if (fdstRecord_ > firstImageRecord_) lastImageRecord_ = fdstRecord_ - 1;
  } else {
    lastImageRecord_ = header.field16(194);
  }
  fdstCount_ = header.field32(196);
  const int32_t extra = header.field32(240);
  // A missing field must become 0 here; masked as it is, -1 would switch on all 16 flags and have
  // text stripped as trailing entries.
  extraFlags_ = extra == -1 ? 0 : uint32_t(extra) & 0xFFFF;
  ncxIndexRecord_ = header.field32(244);
  if (version_ >= 8) fragmentIndexRecord_ = header.field32(248);

  // The sum is widened so that it cannot overflow. The comparison is strict: offset 400 with
  // length 20 needs a record of at least 421 bytes.
  if (fullNameLength > 0 && fullNameOffset >= 0 &&
      int64_t(fullNameOffset) + fullNameLength < int64_t(head.size())) {
    fullName_ = decodeText(head.data() + fullNameOffset, size_t(fullNameLength));
    if (!fullName_.empty()) name_ = u"\\" + fullName_ + u".mobi";
  }
  // The EXTH block follows the MOBI header directly, at 248 for a length of 232. Its tag, length
  // and count take 12 bytes. By now the encoding and image range are set, which takeExthRecord
  // needs for its strings and its cover check.
  const int64_t exthStart = 16 + std::max<int64_t>(headerLength, 0);
  if (128 + 4 <= header.end && exthFlags != -1 && (exthFlags & 0x40) &&
      exthStart + 12 <= int64_t(head.size()) && std::memcmp(head.data() + exthStart, "EXTH", 4) == 0)
    readExth(head, exthStart);
}

void LmFilesMOBI::readExth(const std::vector<uint8_t>& head, int64_t exthStart) {
  const int64_t end = std::min<int64_t>(exthStart + be32(head.data() + exthStart + 4),
                                        int64_t(head.size()));
  const uint32_t count = be32(head.data() + exthStart + 8);
  int64_t at = exthStart + 12;
  // Both the stated count and the clipped end bound the walk, so a huge count stops when the bytes
  // run out.
  for (uint32_t taken = 0; taken < count && at + 8 <= end; ++taken) {
    const uint32_t type = be32(head.data() + at);
    const uint32_t length = be32(head.data() + at + 4);
    at += 8;
    // The length includes the 8-byte record header, so 8 or less means no data. Such a record
    // still uses up one of count, and at has already moved past its header.
    if (length <= 8) continue;
    // Data past the EXTH header is not read; the walk ends there.
    if (at + (int64_t(length) - 8) > end) break;
    takeExthRecord(type, head.data() + at, int32_t(length - 8));
    at += int64_t(length) - 8;
  }
}

void LmFilesMOBI::takeExthRecord(uint32_t type, const uint8_t* data, int32_t length) {
  switch (type) {
    case 100:
      splitNames(decodeText(data, size_t(length)), authors_);
      break;
    case 105:
      splitNames(decodeText(data, size_t(length)), subjects_);
      break;
    case 129: {
      std::u16string text = decodeText(data, size_t(length));
      if (text.compare(0, kEmbedPrefix.size(), kEmbedPrefix) != 0) break;
      text.erase(0, kEmbedPrefix.size());
      const size_t question = text.find(u'?');
      // "kindle:embed:0003?mime=image/jpeg" is cut to "0003". The number counts from 1, so 3 is
      // stored as cover index 2, and 0 leaves the index unchanged.
      if (question != std::u16string::npos && question > 1) text.resize(question);
      const uint64_t value = parseBase32(text);
      if (value > 0 && value <= uint64_t(INT32_MAX)) coverIndex_ = int32_t(value - 1);
      break;
    }
    case 201:
      // This value is stored as it stands, counted from 0. Types 129 and 201 share coverIndex_, so
      // the later valid record in the block wins.
      if (length == 4) coverIndex_ = int32_t(be32(data));
      break;
    default:
      return;
  }
  // The cover must lie in the image range. With images in records 100 to 120, index 20 is kept,
  // while 25 would be record 125 and resets the cover to -1.
  if ((type == 129 || type == 201) && coverIndex_ != -1 &&
      (coverIndex_ < 0 || int64_t(firstImageRecord_) + coverIndex_ > lastImageRecord_))
    coverIndex_ = -1;
}

void LmFilesMOBI::loadHuffcdic() {
  huffcdic_ = std::make_unique<HuffcdicDecoder>();
  const int32_t records = int32_t(records_.size());
  if (huffRecord_ < 0 || huffRecord_ >= records) {
    logText(u"mobi huffman record missing", kLogError);
    return;
  }
  std::vector<uint8_t> huff = readRecord(huffRecord_);
  if (!huffcdic_->readHuffRecord(huff.data(), int32_t(huff.size()))) {
    logText(u"mobi huffman record broken", kLogError);
    return;
  }
  // The record count includes the Huffman record itself: a count of 3 at record 50 reads phrase
  // records 51 and 52. A broken one is logged and the rest are still read.
  for (int32_t k = 1; k < huffRecordCount_ && huffRecord_ + int64_t(k) < records; ++k) {
    std::vector<uint8_t> cdic = readRecord(huffRecord_ + k);
    if (!huffcdic_->readCdicRecord(cdic.data(), int32_t(cdic.size())))
      logNumber(u"mobi phrase record broken", huffRecord_ + k, kLogError);
  }
}

std::string LmFilesMOBI::decodeRecord(int32_t index) {
  std::vector<uint8_t> packed = readRecord(index);
  // Trailing entries are never text (PalmDOC would read them as codes).
  const int32_t length =
      int32_t(packed.size()) - trailingEntriesSize(packed.data(), int32_t(packed.size()), extraFlags_);
  std::string out;
  if (compression_ == 1) {
    out.assign(reinterpret_cast<const char*>(packed.data()), size_t(std::min(length, recordSize_)));
  } else if (compression_ == 2) {
    // The buffer is given the full record size before unpacking, as the decoder writes into it,
    // and is then cut to the length the decoder returns.
    out.resize(size_t(recordSize_));
    out.resize(size_t(palmDocUnpack(packed.data(), reinterpret_cast<uint8_t*>(out.data()), length,
                                    recordSize_)));
  } else if (huffcdic_) {
    out = huffcdic_->unpack(packed.data(), length, 0);
  }
  return out;
}

void LmFilesMOBI::decodeTextRecords() {
  const size_t cap = size_t(std::clamp(textLength_, 0, kMaxTextLength));
  if (textLength_ > kMaxTextLength) logNumber(u"mobi text length cut to", cap, kLogError);
  text_.clear();
  int64_t running = 0;
  // Record 0 is the header, so text starts at 1. A bound of 2 therefore decodes one record.
  const int32_t last = headersOnly_ ? std::min(recordsInUse_, 2) : recordsInUse_;
  for (int32_t i = 1; i < last; ++i) {
    const std::string bytes = decodeRecord(i);
    LmOnePDBRecord& record = records_[size_t(i)];
    record.unpackedStart = int32_t(running);
    record.unpackedLength = int32_t(bytes.size());
    // Only text_ is clipped; the record fields and running keep full unpacked lengths. With a
    // stated length of 10000 and 4096-byte records, the third adds 1808 bytes, running reaches
    // 12288 and recordsInUse_ becomes 4.
    if (text_.size() < cap) text_.append(bytes, 0, std::min(bytes.size(), cap - text_.size()));
    running += int64_t(bytes.size());
    // What lies past the stated length is never served.
    if (running >= int64_t(cap)) {
      recordsInUse_ = i + 1;
      break;
    }
  }
}

int32_t LmFilesMOBI::open(const std::u16string& name, LmFiles* parent,
                          const std::vector<LmFileZipEntry>* members) {
  LmFiles::open(name, parent, members);
  name_.clear();
  size_ = 0;
  if (!parent) return 0;
  readRecordTable();
  databaseRecordCount_ = int32_t(records_.size());
  recordsInUse_ = databaseRecordCount_;
  readTextHeader();
  // 258 is handled as 2 from here on, so the kind name and decodeRecord need to know just one
  // value.
  if (compression_ == 258) compression_ = 2;
  kindName_ = compression_ == 2 ? u"mobicomp" : u"mobihigh";

  const std::vector<uint8_t> head = readRecord(0);
  Header header;
  // 24 bytes cover the tag at 16 and the header length at 20. Without the tag the fields keep
  // their defaults.
  if (head.size() >= 24 && std::memcmp(head.data() + 16, "MOBI", 4) == 0)
    readMobiHeader(head, header);

  // recordsInUse_ is an exclusive bound. When the header names no usable first non-book record,
  // the text record count plus one for record 0 is used: 30 text records give 31, so records 1 to
  // 30 are decoded.
  if (firstNonBookRecord_ > 1 && firstNonBookRecord_ < databaseRecordCount_)
    recordsInUse_ = firstNonBookRecord_;
  else
    recordsInUse_ = int32_t(std::min<int64_t>(int64_t(textRecordCount_) + 1, databaseRecordCount_));

  // The tables must be loaded before decodeTextRecords, because decodeRecord yields an empty
  // string for this compression without them.
  if (compression_ == 17480) loadHuffcdic();
  decodeTextRecords();
  if (headersOnly_) {
    size_ = int32_t(text_.size());
    return 0;
  }

  const int32_t records = int32_t(records_.size());
  // An index must lie behind the text records. decodeTextRecords may have lowered recordsInUse_,
  // so this test has to follow it. A failed index is logged and the book still opens.
  if (ncxIndexRecord_ >= recordsInUse_ && ncxIndexRecord_ < records &&
      !readIndex(ncxIndex_, ncxIndexRecord_))
    logText(u"mobi contents index unreadable", kLogError);
  if (fragmentIndexRecord_ >= recordsInUse_ && fragmentIndexRecord_ < records &&
      !readIndex(fragmentIndex_, fragmentIndexRecord_))
    logText(u"mobi fragment index unreadable", kLogError);
  if (!fragmentIndex_.entries.empty()) buildFragmentPositions();
  if (!ncxIndex_.entries.empty()) buildTableOfContents();

  // The whole text is served unless readFlows then finds a valid flow table and lowers size_.
  size_ = int32_t(text_.size());
  if (fdstRecord_ > recordsInUse_ && fdstRecord_ < records) readFlows();
  return 0;
}

bool LmFilesMOBI::readFdst(std::vector<int32_t>& ends) {
  const std::vector<uint8_t> record = readRecord(fdstRecord_);
  if (record.size() < 12 || std::memcmp(record.data(), "FDST", 4) != 0 ||
      be32(record.data() + 4) != 12)
    return false;
  const uint32_t count = be32(record.data() + 8);
  // Dividing the space instead of multiplying count avoids overflow. The count must also match the
  // one in the header.
  if (count < 1 || int64_t(count) != fdstCount_ || (record.size() - 12) / 8 < count) return false;
  // Entries are 8 bytes, a start and an end, and only the ends are kept: for two flows they are
  // read at offsets 16 and 24.
  for (uint32_t i = 0; i < count; ++i) ends.push_back(int32_t(be32(record.data() + 12 + 8 * i + 4)));
  return true;
}

void LmFilesMOBI::readFlows() {
  std::vector<int32_t> ends;
  if (!readFdst(ends)) {
    logText(u"mobi flow table unreadable", kLogError);
    return;
  }
  flowEnds_ = ends;
  flowCount_ = int32_t(ends.size());
  // Flow 0 is the main text and gets an empty placeholder, so that a flow's number is also its
  // index.
  flowTexts_.assign(1, std::u16string());
  const int64_t available = int64_t(text_.size());
  for (int32_t n = 1; n < flowCount_; ++n) {
    const int64_t start = ends[size_t(n) - 1], end = ends[size_t(n)];
    std::u16string text;
    // A flow outside the text is logged but still stored as an empty string; skipping it would
    // shift the numbers of later flows.
    if (start < 0 || end < start || end > available) {
      logNumber(u"mobi flow outside the text", n, kLogError);
    } else {
      const auto* bytes = reinterpret_cast<const uint8_t*>(text_.data()) + start;
      if (encoding_ == 1252)
        decodeAnsiOrUtf8(bytes, size_t(end - start), text);
      else
        decodeUtf8(bytes, size_t(end - start), &text);
      // The text is padded to at least one unit per source byte: 10 bytes that decode to 8 units
      // get two spaces.
      if (int64_t(text.size()) < end - start) text.resize(size_t(end - start), u' ');
    }
    flowTexts_.push_back(std::move(text));
  }
  size_ = int32_t(std::clamp<int64_t>(ends[0], 0, available));
}

const std::u16string& LmFilesMOBI::flowText(int32_t n) const {
  // The result is a reference, so the empty answer needs storage that outlasts the call.
  static const std::u16string kNoFlow;
  if (n <= 0 || n >= flowCount_ || n >= int32_t(flowTexts_.size())) return kNoFlow;
  return flowTexts_[size_t(n)];
}

int32_t LmFilesMOBI::readRaw(int32_t position, uint8_t* destination, int32_t count) {
  if (position < 0 || count < 0) return -1;
  // size_ is the limit, not text_.size(), so the bytes of later flows stay out of the stream. A
  // position past the end gives 0.
  const int32_t n = std::max(0, std::min(count, size_ - position));
  if (n > 0) std::memcpy(destination, text_.data() + position, size_t(n));
  return n;
}

// The text is decoded into memory at open already.
void LmFilesMOBI::loadWhole() {}

int32_t LmFilesMOBI::findMember(const std::u16string& name) {
  if (name.empty()) return -1;
  LmFileZipEntry entry;
  entry.name = name;
  if (name.compare(0, kFlowPrefix.size(), kFlowPrefix) == 0) {
    std::u16string_view rest = std::u16string_view(name).substr(kFlowPrefix.size());
    rest = rest.substr(0, rest.find(u'?'));
    const int64_t n = wstringToInt(rest, 10);
    if (n < 1 || n >= flowCount_ || flowText(int32_t(n)).empty()) return -1;
    // Method 1 marks a flow: dataOffset then holds the flow number, and the sizes count two bytes
    // per UTF-16 unit. Method 0 below marks an image with a real offset in the parent.
    entry.method = 1;
    entry.uncompressedSize = entry.compressedSize = int32_t(2 * flowTexts_[size_t(n)].size());
    entry.dataOffset = int32_t(n);
  } else {
    for (char16_t c : name)
      if (!isAsciiDigit(c)) return -1;
    // With the first image in record 100, the name "5" means record 105.
    const int64_t record = wstringToInt(name, 10) + int64_t(firstImageRecord_);
    if (name.size() > 9 || record > lastImageRecord_ || record < 3 ||
        record >= databaseRecordCount_ || record >= int64_t(records_.size()) ||
        records_[size_t(record)].packedLength <= 0)
      return -1;
    entry.method = 0;
    entry.uncompressedSize = entry.compressedSize = records_[size_t(record)].packedLength;
    entry.dataOffset = records_[size_t(record)].offset;
  }
  // The name is looked up before it is added, so asking again returns the same index instead of a
  // second entry.
  buildNameIndex();
  const int32_t known = lookupName(name);
  if (known >= 0) return known;
  addIndexedMember(entry);
  return int32_t(members_.size()) - 1;
}

bool LmFilesMOBI::readMember(int32_t index, int32_t position, uint8_t* destination,
                             int32_t offset, int32_t count) {
  const LmFileZipEntry* entry = memberEntry(index);
  // Reads start at the member's beginning; any other position is refused.
  if (!entry || position != 0 || count < 0 || offset < 0) return false;
  if (entry->method == 1) {
    if (entry->dataOffset <= 0 || entry->dataOffset >= int32_t(flowTexts_.size())) return false;
    const std::u16string& text = flowTexts_[size_t(entry->dataOffset)];
    const int32_t n = std::min(count, entry->uncompressedSize);
    for (int32_t i = 0; i < n; ++i) {
      // The low byte goes first: 0x0416 is written as 16 04. A count above the flow's size copies
      // what there is and returns false.
      const char16_t unit = text[size_t(i / 2)];
      destination[offset + i] = uint8_t(i % 2 ? unit >> 8 : unit & 0xFF);
    }
    return n == count;
  }
  if (!parent()) return false;
  return parent()->getBuffer(entry->dataOffset, destination + offset, count) == count;
}

int32_t LmFilesMOBI::dumpLayers(const std::u16string& path, int32_t) {
  if (!parent()) return 1;
  // The parent dumps first, and its return value becomes the number in this layer's file name.
  // Negative values are errors and are passed on.
  const int32_t level = parent()->dumpLayers(path, 0);
  if (level < 0) return level;
  LmFileHandle file;
  if (file.open(path + u"_tlmdeb.l" + int64ToWide(level), true) != 0) return -99;
  // The main text comes first, as far as size_, followed by each flow under a marker line. Flow 0
  // shows up as an empty section.
  std::string bytes(text_.data(), size_t(size_));
  for (int32_t n = 0; n < flowCount_; ++n) {
    std::string line;
    utf8EncodeString(u"\r\n\r\n ext file " + int64ToWide(n) + u"\r\n\r\n", line);
    bytes += line;
    utf8EncodeString(n < int32_t(flowTexts_.size()) ? flowTexts_[size_t(n)] : u"", line);
    bytes += line;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (file.write(data, 0, int32_t(bytes.size())) != int32_t(bytes.size())) return -100;
  return level + 1;
}

}  // namespace lm
