/*
 * Classifies Palm databases and turns a PalmDOC book into a stream of plain text. Opening reads
 * the record table, then the text header in record 0, and then gives each text record in use a
 * start and length in the unpacked text. Reads look the position up in those places, decode the
 * record into the one shared buffer unpacked_ and copy from there. The order in open matters,
 * since each step uses fields the step before has filled. A second layer type serves a fixed
 * message in place of a book.
 */
#include "containers/LmFilesPDB.h"

#include <algorithm>
#include <cstring>

#include "containers/LmPalmDecode.h"
#include "core/base/LmLog.h"

namespace lm {

namespace {

constexpr const char* kOtherPalmBooks[] = {
    ".pdfADBE", "BVokBDIC", "DB99DBOS", "PNRdPPrs", "vIMGView", "PmDBPmDB", "InfoINDB",
    "ToGoToGo", "SDocSilX", "JbDbJBas", "JfDbJFil", "DATALSdb", "Mdb1Mdb1", "DataPlkr",
    "DataSprd", "SM01SMem", "TEXtTlDc", "InfoTlIf", "DataTlMl", "DataTlPt", "dataTDBP",
    "TdatTide", "ToRaTRPW", "zTXTGPlm", "BDOCWrdS",
};

int32_t mapCompression(int32_t compression) {
  // The values 257 and 258 count as 1 and 2 and others pass unchanged, so detectPalmType and open
  // test the same small numbers.
  return compression == 257 ? 1 : compression == 258 ? 2 : compression;
}

}  // namespace

int32_t detectPalmType(const std::u16string&, LmFiles* layer, const std::vector<LmFileZipEntry>*,
                       const std::u16string&) {
  // The size floor keeps the fixed header reads below, which end at byte 82, inside the layer.
  if (!layer || layer->getSize() < 256) return kPalmNone;
  char id[9] = {};
  // A Palm database header holds its type and creator codes side by side here, four bytes each, so
  // one eight-byte compare tests both.
  layer->setReadPosition(60);
  for (int i = 0; i < 8; ++i) id[i] = static_cast<char>(layer->readByte());
  int32_t candidate = kPalmNone;
  if (std::memcmp(id, "TEXtREAd", 8) == 0) {
    candidate = kPalmDoc;
  } else if (std::memcmp(id, "BOOKMOBI", 8) == 0) {
    candidate = kPalmMobi;
  } else {
    // A known foreign code is enough for kPalmOther; its records are not looked at.
    for (const char* other : kOtherPalmBooks)
      if (std::memcmp(id, other, 8) == 0) return kPalmOther;
    return kPalmNone;
  }
  layer->setReadPosition(76);
  // At least two records are needed: record 0 holds the text header and the text starts in record
  // 1.
  if (layer->readBE16() < 2) return kPalmNone;
  layer->setReadPosition(78);
  const uint32_t record0 = layer->readBE32();
  // Compared in 64 bits, so a huge offset cannot wrap around and pass. The 16 bytes after it are
  // the header that the reads below and readTextHeader use.
  if (record0 < 60 || int64_t(layer->getSize()) < int64_t(record0) + 16) return kPalmNone;
  layer->setReadPosition(int32_t(record0));
  const int32_t compression = int32_t(layer->readBE16());
  if (candidate == kPalmMobi) {
    if (compression != 1 && compression != 2 && compression != 17480) return kPalmOther;
    layer->setReadPosition(int32_t(record0) + 12);
    if (layer->readBE16() != 0) return kPalmOther;
  } else {
    // Unlike the Mobi branch, this one maps first: 258 becomes 2 and passes, while 17480 stays as
    // it is and gives kPalmOther.
    const int32_t mapped = mapCompression(compression);
    if (mapped != 1 && mapped != 2) return kPalmOther;
  }
  return candidate;
}

// ---- LmFilesPDB --------------------------------------------------------------

void LmFilesPDB::readRecordTable() {
  LmFiles* below = parent();
  records_.clear();
  if (!below) return;
  const int64_t end = below->getSize();
  below->setReadPosition(76);
  const int32_t count = int32_t(below->readBE16());
  // This is reported but does not stop the parse. The count comes from 16 bits, so the table has
  // at most 65535 entries.
  if (78 + int64_t(count) * 8 > end) {
    logNumber(u"palm record table cut short, records", count, kLogError);
  }
  records_.resize(size_t(count));
  below->setReadPosition(78);
  for (int32_t i = 0; i < count; ++i) {
    // Clamped before the cast, so an offset above the 32-bit signed range becomes the parent's end
    // instead of a negative number.
    records_[size_t(i)].offset = int32_t(std::min<int64_t>(below->readBE32(), end));
    below->readBE32();  // attributes and unique id
  }
  for (int32_t i = 0; i < count; ++i) {
    const int64_t next = i + 1 < count ? records_[size_t(i) + 1].offset : end;
    // The table stores no lengths: a record runs to the next one's offset, the last to the end of
    // the parent. Offsets that go backwards, such as 500 followed by 400, give length 0.
    records_[size_t(i)].packedLength = int32_t(std::max<int64_t>(0, next - records_[size_t(i)].offset));
  }
}

std::vector<uint8_t> LmFilesPDB::readRecord(int32_t index) {
  std::vector<uint8_t> bytes;
  if (index < 0 || index >= int32_t(records_.size()) || !parent()) return bytes;
  const LmOnePDBRecord& record = records_[size_t(index)];
  bytes.resize(size_t(std::min(record.packedLength, kMaxPackedRecord)));
  const int32_t got = parent()->getBuffer(record.offset, bytes.data(), int32_t(bytes.size()));
  // A short read leaves just the bytes that arrived, and a negative answer leaves an empty vector.
  bytes.resize(size_t(std::max(got, 0)));
  return bytes;
}

void LmFilesPDB::readTextHeader() {
  const std::vector<uint8_t> head = readRecord(0);
  // Fields past the end of a short record 0 read as 0, so the caller needs no length check of its
  // own.
  auto at16 = [&](size_t i) { return i + 2 <= head.size() ? (head[i] << 8) | head[i + 1] : 0; };
  auto at32 = [&](size_t i) {
    return i + 4 <= head.size() ? int32_t((uint32_t(at16(i)) << 16) | uint32_t(at16(i + 2))) : 0;
  };
  compression_ = at16(0);
  textLength_ = at32(4);
  textRecordCount_ = at16(8);
  recordSize_ = at16(10);
}

void LmFilesPDB::readSizeTable(std::vector<int32_t>& sizes, bool& valid) {
  valid = false;
  if (records_.size() < 2 || compression_ != 2) return;
  const int64_t tableStart = int64_t(records_[0].offset) + 16;
  // The size table is recognized by its fit: two bytes per text record must fill the gap between
  // the 16-byte header and record 1 exactly. With record 0 at 100 and 10 text records, record 1
  // must start at 100 + 16 + 20 = 136.
  if (records_[1].offset != tableStart + 2 * int64_t(textRecordCount_)) return;
  recordsInUse_ = std::min<int32_t>(textRecordCount_ + 1, int32_t(records_.size()));
  parent()->setReadPosition(int32_t(tableStart));
  valid = true;
  for (int32_t i = 0; i < textRecordCount_; ++i) {
    const int32_t value = int32_t(parent()->readBE16());
    // One bad entry rejects the whole table. Sizes already pushed stay in the vector, so the
    // caller has to look at valid first.
    if (value < 1 || value > recordSize_) {
      valid = false;
      return;
    }
    sizes.push_back(value);
  }
}

int32_t LmFilesPDB::open(const std::u16string& name, LmFiles* parent,
                         const std::vector<LmFileZipEntry>* members) {
  LmFiles::open(name, parent, members);
  name_.clear();
  kindName_ = u"pdb";
  size_ = 0;
  recordsInUse_ = 0;
  if (!parent) return -1;
  readRecordTable();
  if (records_.size() < 2) {
    logText(u"palm database without text records", kLogError);
    return -1;
  }
  recordsInUse_ = int32_t(records_.size());
  readTextHeader();
  // Has to come before readSizeTable and the loop below, which compare with the mapped values 1
  // and 2.
  compression_ = mapCompression(compression_);
  if (compression_ == 2) kindName_ = u"pdbcomp";
  // Room for one unpacked record; loadRecord passes the same recordSize_ as its limit.
  unpacked_.assign(size_t(recordSize_), 0);
  if (records_[1].offset < int64_t(records_[0].offset) + 16) {
    logText(u"palm record 1 starts inside the text header", kLogError);
    return -1;
  }
  std::vector<int32_t> sizes;
  bool tableValid = false;
  readSizeTable(sizes, tableValid);

  int64_t total = 0;
  for (int32_t i = 1; i < recordsInUse_; ++i) {
    LmOnePDBRecord& record = records_[size_t(i)];
    record.unpackedStart = int32_t(total);
    if (compression_ == 1) {
      record.unpackedLength = std::min(record.packedLength, recordSize_);
    } else if (tableValid && size_t(i) <= sizes.size()) {
      record.unpackedLength = sizes[size_t(i) - 1];
    } else {
      // Without a usable table the record is read and measured here, so opening such a book goes
      // through its packed text once.
      const std::vector<uint8_t> packed = readRecord(i);
      record.unpackedLength =
          palmDocUnpackedSize(packed.data(), int32_t(packed.size()), recordSize_);
    }
    total += record.unpackedLength;
    // Records past the stated length are never read, and stopping here keeps
    // every start inside the 32-bit range.
    if (total >= textLength_) {
      // For a stated length of 10000 and records of 4096, the totals are 4096, 8192 and 12288, so
      // the loop stops at record 3 with recordsInUse_ at 4 and size_ becomes 10000.
      recordsInUse_ = i + 1;
      break;
    }
  }
  // Records that decode past the stated length are cut to it; the last byte
  // of the text stays.
  size_ = int32_t(std::clamp<int64_t>(total, 0, std::max(textLength_, 0)));
  return 0;
}

void LmFilesPDB::loadRecord(const LmOnePDBRecord& record) {
  if (record.unpackedLength <= 0 || unpacked_.empty()) return;
  // The index comes from the element's address, so the argument must be an element of records_ and
  // not a copy.
  const int32_t index = int32_t(&record - records_.data());
  const std::vector<uint8_t> packed = readRecord(index);
  if (compression_ == 1) {
    const int32_t n = std::min({record.unpackedLength, int32_t(packed.size()), recordSize_});
    // Cleared first because the buffer still holds the record decoded before, whose tail would
    // otherwise show behind a shorter one.
    std::fill(unpacked_.begin(), unpacked_.end(), 0);
    std::memcpy(unpacked_.data(), packed.data(), size_t(std::max(n, 0)));
    return;
  }
  palmDocUnpack(packed.data(), unpacked_.data(), int32_t(packed.size()), recordSize_);
}

int32_t LmFilesPDB::readRaw(int32_t position, uint8_t* destination, int32_t count) {
  if (position < 0 || count < 0) return -1;
  int32_t delivered = 0;
  // Starts at 1 because record 0 is the header. Since position advances with each copy, a read can
  // cross records: 100 bytes from 4090 with records of 4096 take 6 from record 1 and 94 from
  // record 2.
  for (int32_t i = 1; i < recordsInUse_ && delivered < count && position < size_; ++i) {
    const LmOnePDBRecord& record = records_[size_t(i)];
    const int64_t recordEnd = int64_t(record.unpackedStart) + record.unpackedLength;
    if (position < record.unpackedStart || position >= recordEnd) continue;
    // A record that decodes shorter than its size table says still fills
    // its place in the stream (with zero bytes), so the records after it
    // keep theirs.
    loadRecord(record);
    // Limited by the rest of the record, of the stream and of the request. The stream limit
    // matters in the last record, which may decode past size_.
    const int32_t n = int32_t(std::min<int64_t>({recordEnd - position, int64_t(size_) - position,
                                                 int64_t(count) - delivered}));
    if (n <= 0) break;
    std::memcpy(destination + delivered, unpacked_.data() + (position - record.unpackedStart),
                size_t(n));
    delivered += n;
    position += n;
  }
  return delivered;
}

// ---- LmFilesPDBUnk -------------------------------------------------------------

int32_t LmFilesPDBUnk::open(const std::u16string& name, LmFiles* parent,
                            const std::vector<LmFileZipEntry>* members) {
  LmFiles::open(name, parent, members);
  name_.clear();
  kindName_ = u"pdb unknown";
  text_ = u"Unsupported mobi format!";
  size_ = int32_t(text_.size());
  return 0;
}

int32_t LmFilesPDBUnk::readRaw(int32_t position, uint8_t* destination, int32_t count) {
  if (position < 0 || count < 0) return -1;
  int32_t copied = 0;
  while (copied < count && position + copied < size_) {
    // One byte per UTF-16 unit is enough because the message is plain ASCII, and it makes size_ a
    // byte count too.
    destination[copied] = static_cast<uint8_t>(text_[size_t(position + copied)] & 0xFF);
    ++copied;
  }
  return copied;
}

}  // namespace lm
