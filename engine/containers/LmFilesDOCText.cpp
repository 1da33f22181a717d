// The Word layer's detection, open, FIB, table loading, piece table and
// text stream.
#include <algorithm>
#include <cstring>

#include "containers/LmFilesDOC.h"
#include "containers/LmWordBytes.h"
#include "core/base/LmLog.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

constexpr uint32_t kMagicWord6 = 0xA5DC;
constexpr uint32_t kMagicWord97 = 0xA5EC;
constexpr int32_t kEndMark = 0x7FFFFFFF;

// FIB offsets of the (fc, lcb) pairs, by table, for Word 97, Word 6 and
// Word 2 (whose lcbs are 16-bit); -1 where the version has no such table.
struct FibPair {
  int32_t word97;
  int32_t word6;
  int32_t word2;
};
constexpr FibPair kFibPairs[] = {
    {0xA2, 0x60, 0x5E},    {0xAA, 0x68, 0x64},    {0xB2, 0x70, 0x6A},   {0xBA, 0x78, 0x70},
    {0xC2, 0x80, 0x76},    {0xCA, 0x88, 0x7C},    {0xFA, 0xB8, 0xA0},   {0x102, 0xC0, 0xA6},
    {0x142, 0x100, 0xD6},  {0x14A, 0x108, 0xDC},  {0x1A2, 0x160, 0x11E}, {0x1DA, -1, -1},
    {0x20A, 0x1D2, -1},    {0x212, 0x1DA, -1},    {0x22A, -1, -1},      {0x2E2, -1, -1},
    {0x2EA, -1, -1},
};

}  // namespace

bool isCompoundFile(LmFiles* layer) {
  if (!layer || layer->getSize() < 1536) return false;
  layer->setReadPosition(0);
  return layer->readLE32() == 0xE011CFD0u && layer->readLE32() == 0xE11AB1A1u;
}

int32_t isWordDocument(const std::u16string&, LmFiles* layer, const std::vector<LmFileZipEntry>*,
                       const std::u16string& extension) {
  // Write files keep the extension Write gave them.
  if (!extension.empty() && extension != u".doc" && extension != u".wri") return 0;
  if (isCompoundFile(layer)) return 2;
  if (!layer || layer->getSize() < 256) return 0;
  layer->setReadPosition(0);
  const uint32_t magic = layer->readLE16();
  return magic == 0xBE31 || magic == 0xBE32 || magic == 0xA59B || magic == 0xA5DB ? 2 : 0;
}

LmFilesDOC::LmFilesDOC() = default;
LmFilesDOC::~LmFilesDOC() = default;

int32_t LmFilesDOC::open(const std::u16string& name, LmFiles* parent,
                         const std::vector<LmFileZipEntry>* members) {
  if (LmFilesMSCFB::open(name, parent, members) != 0) return -1;
  uint8_t magic[2] = {};
  if (readAt(0, magic, 2) != 0) return -1;
  const uint32_t first = magic[0] | (magic[1] << 8);
  if (first == 0xBE31 || first == 0xBE32 || first == 0xA59B || first == 0xA5DB) {
    // Write and Word 2 keep their text and tables in the file itself.
    version_ = first == 0xBE31 || first == 0xBE32 ? 0 : 1;
    pageSize_ = version_ == 0 ? 128 : 512;
    wordDocument_ = tableStream_ = dataStream_ = 0;
    wordDocumentLength_ = tableStreamLength_ = LmFiles::parent()->getSize();
  } else if (!openCompoundDocument()) {
    return -1;
  }
  if (!readFib() || !queueTables()) return -1;
  if (runPendingReads() != 0) {
    logText(u"Word: a table could not be read", kLogError);
    return -1;
  }
  if (!buildPieces()) return -1;
  if (!buildPageMaps()) return -1;
  buildNotesAndBookmarks();
  buildStyles();
  buildLists();
  buildSections();
  buildFloatingPictures();
  kindName_ = u"doc";
  return 0;
}

bool LmFilesDOC::openCompoundDocument() {
  if (parseAsMSCFB() != 0) return false;
  wordDocument_ = streamStart(u"WordDocument");
  wordDocumentLength_ = streamLength(u"WordDocument");
  uint8_t magic[2] = {};
  if (wordDocument_ == kNoPosition || readAt(wordDocument_, magic, 2) != 0) {
    logText(u"Word: no WordDocument stream", kLogError);
    return false;
  }
  const uint32_t wordMagic = magic[0] | (magic[1] << 8);
  if (wordMagic == kMagicWord97)
    version_ = 3;
  else if (wordMagic == kMagicWord6)
    version_ = 2;
  else {
    logNumber(u"Word: unknown magic", wordMagic, kLogError);
    return false;
  }
  return true;
}

bool LmFilesDOC::readFib() {
  if (version_ == 0) return readWriteHeader();
  fib_.assign(version_ == 3 ? 898 : version_ == 2 ? 682 : 326, 0);
  if (readAt(wordDocument_, fib_.data(), int32_t(fib_.size())) != 0) {
    logText(u"Word: the FIB cannot be read", kLogError);
    return false;
  }
  WordBytes fib(fib_);
  lid_ = int32_t(fib.u16(0x06));
  flags_ = int32_t(fib.u16(0x0A));
  fcMin_ = fib.i32(0x18);
  fcMac_ = fib.i32(0x1C);
  const int32_t ccpAt = version_ == 3 ? 0x4C : 0x34;
  for (int i = 0; i < 8; ++i) ccp_[i] = fib.i32(ccpAt + 4 * i);
  if (version_ == 3) ccp_[5] = fib.i32(0x60), ccp_[6] = fib.i32(0x64), ccp_[7] = fib.i32(0x68);
  if (version_ == 2) ccp_[5] = fib.i32(0x48), ccp_[6] = fib.i32(0x4C), ccp_[7] = fib.i32(0x50);
  if (version_ == 1) ccp_[5] = ccp_[6] = ccp_[7] = 0;
  for (int i = 0; i < kTableCount; ++i) {
    const FibPair& pair = kFibPairs[i];
    const int32_t at = version_ == 3 ? pair.word97 : version_ == 2 ? pair.word6 : pair.word2;
    if (at >= 0)
      tables_[i] = {fib.i32(at), version_ == 1 ? int32_t(fib.u16(at + 4)) : fib.i32(at + 4)};
  }
  if (version_ == 1) {
    cbMac_ = fib.i32(0x20);
    // A Word 2 CLX without a length runs to the end of the used bytes.
    Table& clx = tables_[kClx];
    if (clx.lcb == 0 && cbMac_ > clx.fc && clx.fc > 0) clx.lcb = cbMac_ - clx.fc;
  }
  // Word 2 documents are not checked for encryption.
  if (version_ != 1 && (flags_ & 0x0100)) {
    logText(u"Word: the document is encrypted", kLogError);
    return false;
  }
  int64_t total = 0;
  for (int32_t count : ccp_) {
    if (count < 0) {
      logText(u"Word: a negative character count", kLogError);
      return false;
    }
    total += count;
  }
  if (total * 2 > 0x7FFFFFF0) {
    logText(u"Word: character counts beyond reason", kLogError);
    return false;
  }
  size_ = static_cast<int32_t>(hasExtChars() ? total * 2 : total);
  if (version_ == 3) {
    const std::u16string table = (flags_ & 0x0200) ? u"1Table" : u"0Table";
    tableStream_ = streamStart(table);
    tableStreamLength_ = streamLength(table);
    if (tableStream_ == kNoPosition) {
      logText(u"Word: no table stream", kLogError);
      return false;
    }
    dataStream_ = streamStart(u"Data");
  } else {
    tableStream_ = dataStream_ = wordDocument_;
    tableStreamLength_ = wordDocumentLength_;
  }
  return true;
}

void LmFilesDOC::queueTable(TableId id, std::vector<uint8_t>& buffer, size_t at) {
  const Table& t = tables_[id];
  if (t.lcb > 0) queueRead(tableStream_ + t.fc, buffer.data() + at, t.lcb, 0);
}

bool LmFilesDOC::queueTables() {
  if (version_ == 0) {
    queuePageStarts();
    return true;
  }
  // Every table must lie inside the table stream.
  for (int i = 0; i < kTableCount; ++i) {
    Table& t = tables_[i];
    if (t.lcb <= 0) {
      t.lcb = 0;
      continue;
    }
    if (t.fc < 0 || int64_t(t.fc) + t.lcb > tableStreamLength_) {
      logNumber(u"Word: a table lies outside its stream:", i, kLogError);
      if (i == kClx) return false;
      t.lcb = 0;
    }
  }
  auto load = [&](std::vector<uint8_t>& buffer, std::initializer_list<TableId> ids) {
    size_t total = 0;
    for (TableId id : ids) total += size_t(tables_[id].lcb);
    if (total == 0) return;
    buffer.assign(total, 0);
    size_t at = 0;
    for (TableId id : ids) {
      queueTable(id, buffer, at);
      at += size_t(tables_[id].lcb);
    }
  };
  if (version_ == 3 || (flags_ & 0x0004)) load(clx_, {kClx});
  load(binChpx_, {kPlcfBteChpx});
  load(binPapx_, {kPlcfBtePapx});
  load(noteRefs_, {kPlcffndRef, kPlcfendRef, kPlcfandRef});
  load(noteTexts_, {kPlcffndTxt, kPlcfendTxt, kPlcfandTxt});
  load(bookmarkBuffer_, {kPlcfBkf, kSttbfBkmk});
  load(stylesheet_, {kStshf});
  const Table& lst = tables_[kPlfLst];
  const Table& lfo = tables_[kPlfLfo];
  if (lst.lcb != 0 && lfo.lcb != 0 && lst.fc < lfo.fc) {
    // The PlfLst and the LVLs after it run up to the PlfLfo.
    const int32_t listBytes = lfo.fc - lst.fc;
    lfoSize_ = size_t(lfo.lcb);
    listBuffer_.assign(lfoSize_ + size_t(listBytes), 0);
    queueTable(kPlfLfo, listBuffer_, 0);
    queueRead(tableStream_ + lst.fc, listBuffer_.data() + lfoSize_, listBytes, 0);
    listsLoaded_ = true;
  }
  load(sectionBuffer_, {kPlcfSed});
  if (version_ == 3 && tables_[kPlcSpaMom].lcb > 0 && tables_[kDggInfo].lcb > 0)
    load(drawingBuffer_, {kPlcSpaMom, kDggInfo});
  return true;
}

bool LmFilesDOC::buildPieces() {
  const int32_t plain = hasExtChars() ? 1200 : 1251;
  pieces_.clear();
  if (version_ == 0) {
    // Write files made for DOS (no page count) hold DOS Cyrillic.
    const int32_t page = WordBytes(fib_).u16(0x60) != 0 ? 1251 : 866;
    pieces_.push_back({0, kEndMark, page, 0});
    pieces_.push_back({ccp_[0], 128, page, 0});
  } else if (clx_.empty()) {
    if (fcMin_ < 0 || fcMac_ < fcMin_) {
      logText(u"Word: bad text range", kLogError);
      return false;
    }
    pieces_.push_back({0, kEndMark, plain, 0});
    pieces_.push_back({fcMac_ - fcMin_, fcMin_, plain, 0});
  } else {
    WordBytes clx(clx_);
    size_t at = 0;
    modifierOffsets_.clear();
    while (clx.u8(at) == 0x01 && at < clx.size()) {
      clxKept_ = true;
      modifierOffsets_.push_back(at);
      at += 3 + clx.u16(at + 1);
    }
    if (clx.u8(at) != 0x02 || at >= clx.size()) {
      logText(u"Word: the CLX has no piece table", kLogError);
      return false;
    }
    // Word 2 counts the piece table's bytes in 16 bits.
    const int64_t lcb = version_ == 1 ? clx.u16(at + 1) : clx.u32(at + 1);
    at += version_ == 1 ? 3 : 5;
    const int64_t n = (lcb - 4) / 12;
    if (lcb < 4 || n < 1 || int64_t(at) + lcb > int64_t(clx.size())) {
      logText(u"Word: the piece table does not fit its CLX", kLogError);
      return false;
    }
    if (clx.i32(at) != 0) {
      logText(u"Word: the first piece does not start at 0", kLogError);
      return false;
    }
    pieces_.push_back({0, kEndMark, plain, 0});
    const size_t pcd = at + 4 * size_t(n + 1);
    for (int64_t i = 0; i < n; ++i) {
      const int32_t endCp = clx.i32(at + 4 * size_t(i + 1));
      if (endCp <= pieces_.back().endCp) {
        logText(u"Word: piece positions do not increase", kLogError);
        return false;
      }
      const uint32_t fc = clx.u32(pcd + 8 * size_t(i) + 2);
      const bool compressed = (fc & 0x40000000u) != 0;
      Piece piece{endCp, compressed ? int32_t((fc & ~0x40000000u) / 2) : int32_t(fc),
                  compressed && hasExtChars() ? 1252 : plain,
                  static_cast<uint16_t>(clx.u16(pcd + 8 * size_t(i) + 6))};
      pieces_.push_back(piece);
    }
  }
  // Every piece's bytes must lie inside the WordDocument stream.
  for (size_t i = 1; i < pieces_.size(); ++i) {
    const int64_t cps = int64_t(pieces_[i].endCp) - pieces_[i - 1].endCp;
    const int64_t bytes = pieces_[i].encoding == 1200 ? 2 * cps : cps;
    if (pieces_[i].fc < 0 || pieces_[i].fc + bytes > wordDocumentLength_) {
      logText(u"Word: a piece lies outside the WordDocument stream", kLogError);
      return false;
    }
  }
  pieceCount_ = int32_t(pieces_.size()) - 1;
  pieces_.push_back({kEndMark, kEndMark, 0, 0});
  if (pieces_[size_t(pieceCount_)].endCp < ccp_[0]) {
    logText(u"Word: the pieces do not cover the main text", kLogError);
    return false;
  }
  if (!clxKept_) clx_.clear();
  // Positions past the last piece would only read as zeros: the stream ends
  // there, so a count the FIB exaggerates costs nothing.
  const int64_t covered = pieces_[size_t(pieceCount_)].endCp;
  if ((hasExtChars() ? 2 * covered : covered) < size_)
    size_ = int32_t(hasExtChars() ? 2 * covered : covered);
  return true;
}

int32_t LmFilesDOC::findPiece(int32_t cp) const {
  // The end CPs increase (checked at open), so a fast-saved document with
  // many pieces is searched, not scanned.
  if (pieces_.size() < 2) return pieceCount_ + 1;
  auto first = pieces_.begin() + 1, last = pieces_.begin() + pieceCount_ + 1;
  auto found = std::upper_bound(first, last, cp,
                                [](int32_t value, const Piece& piece) { return value < piece.endCp; });
  return int32_t(found - pieces_.begin());  // pieceCount_ + 1 is the end mark
}

int32_t LmFilesDOC::readRaw(int32_t position, uint8_t* destination, int32_t count) {
  if (position < 0 || count <= 0 || pieces_.empty()) return 0;
  const bool wide = hasExtChars();
  int32_t cp = wide ? position / 2 : position;
  std::memset(destination, 0, size_t(count));
  struct Area {
    uint8_t* start;
    int32_t length;
  };
  std::vector<Area> widen;
  uint8_t* out = destination;
  int32_t left = count;
  for (int32_t i = findPiece(cp); left > 0 && i <= pieceCount_; ++i) {
    const Piece& piece = pieces_[size_t(i)];
    const int32_t off = cp - pieces_[size_t(i) - 1].endCp;
    const int32_t room = piece.endCp - cp;
    if (wide) {
      const int32_t k = std::min(room, left / 2);
      if (k <= 0) break;
      if (piece.encoding == 1200) {
        queueRead(wordDocument_ + piece.fc + 2 * off, out, 2 * k, 0);
      } else {
        queueRead(wordDocument_ + piece.fc + off, out + k, k, 1);
        widen.push_back({out, k});
      }
      out += 2 * k;
      left -= 2 * k;
      cp += k;
    } else {
      const int32_t k = std::min(room, left);
      queueRead(wordDocument_ + piece.fc + off, out, k, 0);
      out += k;
      left -= k;
      cp += k;
    }
  }
  if (runPendingReads() != 0) return 0;
  // Widened after every read has landed: a piece split at a sector border
  // may arrive in any order.
  const char16_t* table = codePageTable(1252);
  for (const Area& area : widen) {
    for (int32_t j = 0; j < area.length; ++j) {
      const uint8_t byte = area.start[area.length + j];
      const char16_t unit = byte < 0x80 ? byte : table[byte - 0x80];
      area.start[2 * j] = static_cast<uint8_t>(unit & 0xFF);
      area.start[2 * j + 1] = static_cast<uint8_t>(unit >> 8);
    }
  }
  return int32_t(out - destination);
}

int32_t LmFilesDOC::codePage() {
  if (version_ == 0) return -1;
  switch (lid_ & 0x3FF) {
    case 1: case 32: case 33: case 41: return 1256;
    case 2: case 25: case 34: case 35: case 40: case 47: case 63: case 64: case 66: case 67:
    case 68: case 80: return 1251;
    case 4: return 936;
    case 5: case 14: case 21: case 24: case 26: case 27: case 36: return 1250;
    case 8: return 1253;
    case 13: return 1255;
    case 17: return 932;
    case 18: return 949;
    case 30: return 874;
    case 31: return 1254;
    case 37: case 38: case 39: return 1257;
    case 42: return 1258;
    default: return 1252;
  }
}

int32_t LmFilesDOC::textCodePage() {
  return version_ == 0 && pieces_.size() > 1 ? pieces_[1].encoding : codePage();
}

bool LmFilesDOC::readStream(int32_t position, void* destination, int32_t length) {
  return readAt(position, static_cast<uint8_t*>(destination), length) == 0;
}

}  // namespace lm
