// Pictures of the Word layer: floating pictures through the shape table and
// the drawing group, inline pictures in the data stream (a metafile around
// one bitmap, or an Office drawing picture with its BLIP), and the picture
// members they become.
#include <algorithm>
#include <cstring>
#include <string>

#include "containers/LmFilesDOC.h"
#include "containers/LmWordBytes.h"
#include "core/base/LmLog.h"

namespace lm {

namespace {

// Flag carried in the top bit of a picture's start position, which is free because stream
// positions are not negative. blipPicture and metafileBitmap set it for a bitmap that has no file
// header, findPicture stores the flagged position as the member's compressedSize, and readMember
// tests it and builds the header. Mask it off before using the value as a position.
constexpr uint32_t kBitmapHeaderFlag = 0x80000000u;
constexpr int32_t kBitmapFileHeader = 14;

// Header of a drawing record: 8 bytes, then length bytes of content. With start 100 and length 20
// the body begins at 108 and the next record at 128.
struct Record {
  size_t start = 0;
  uint32_t instance = 0;
  uint32_t type = 0;
  size_t length = 0;
  size_t body() const { return start + 8; }
  size_t end() const { return start + 8 + length; }
};

// The low 4 bits of the first word are dropped; only the 12 bits above them form the instance.
Record recordAt(const WordBytes& bytes, size_t at) {
  return {at, bytes.u16(at) >> 4, bytes.u16(at + 2), bytes.u32(at + 4)};
}

// Calls visit for each child record of [from, to) until it answers false.
template <typename Visit>
void walkChildren(const WordBytes& bytes, size_t from, size_t to, Visit visit) {
  // A range that claims more than the buffer holds is cut to the buffer. A record reaching past
  // the range ends the walk before visit sees it, so visitors get whole records only. An empty
  // record still advances 8 bytes, so the walk ends.
  to = std::min(to, bytes.size());
  for (size_t at = from; at + 8 <= to;) {
    const Record r = recordAt(bytes, at);
    if (r.end() > to || !visit(r)) return;
    at = r.end();
  }
}

bool parseNumber(const std::u16string& text, int64_t& value) {
  // Eleven characters are enough for "-2147483648" and keep the sum far inside 64 bits, so the
  // range test at the end is exact. A lone minus sign fails. On failure value may already be
  // changed.
  if (text.empty() || text.size() > 11) return false;
  size_t i = text[0] == u'-' ? 1 : 0;
  if (i == text.size()) return false;
  value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    value = value * 10 + (text[i] - u'0');
  }
  if (text[0] == u'-') value = -value;
  return value >= INT32_MIN && value <= INT32_MAX;
}

bool isBlipType(uint32_t type) {
  switch (type) {
    case 0xF01A: case 0xF01B: case 0xF01D: case 0xF01E: case 0xF01F: case 0xF029: case 0xF02A:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Links three tables to fill floatingImages_, keyed by character position: the shape table gives
// shape id to position, the drawing gives BLIP number to shape id, and the BLIP store gives each
// number its size and offset. findPicture later looks pictures up by position.
void LmFilesDOC::buildFloatingPictures() {
  WordBytes bytes(drawingBuffer_);
  const int32_t plcSize = tables_[kPlcSpaMom].lcb;
  if (bytes.size() == 0 || plcSize < 4) return;
  // The table holds n + 1 positions of 4 bytes, then n entries of 26 bytes that begin with the
  // shape id, 30n + 4 bytes in all. For 64 bytes n is 2, and the second entry lies at 12 + 26 =
  // 38. A repeated id keeps its last position.
  const int32_t n = (plcSize - 4) / 30;
  std::map<uint32_t, int32_t> shapeCp;
  for (int32_t i = 0; i < n; ++i)
    shapeCp[bytes.u32(4 * size_t(n + 1) + 26 * size_t(i))] = bytes.i32(4 * size_t(i));

  // The buffer holds the drawing group directly behind the shape table.
  const size_t dgg = size_t(plcSize);
  const Record group = recordAt(bytes, dgg);
  if (group.type != 0xF000 || group.end() > bytes.size()) return;
  size_t at = group.end();
  // Each drawing follows a single byte that tells which part of the document it belongs to, hence
  // at + 1. One drawing marked 1 is stepped over; the one used must be marked 0.
  Record drawing = recordAt(bytes, at + 1);
  if (bytes.u8(at) == 1 && drawing.type == 0xF002) {
    at = drawing.end();
    drawing = recordAt(bytes, at + 1);
  }
  if (bytes.u8(at) != 0 || drawing.type != 0xF002) return;

  std::map<uint32_t, uint32_t> blipShape;
  // Only the first group directly inside the drawing is searched. Within it only direct shape
  // records count; nested groups are not entered.
  bool groupSeen = false;
  walkChildren(bytes, drawing.body(), drawing.end(), [&](const Record& r) {
    if (r.type != 0xF003) return true;
    groupSeen = true;
    walkChildren(bytes, r.body(), r.end(), [&](const Record& shape) {
      if (shape.type != 0xF004) return true;
      uint32_t id = 0, blip = 0;
      walkChildren(bytes, shape.body(), shape.end(), [&](const Record& c) {
        if (c.type == 0xF00A) id = bytes.u32(c.start + 8);
        if (c.type == 0xF00B) {
          // The property count is limited both by the record's instance and by the 6-byte entries
          // that fit its length, so a wrong count cannot lead into the next record.
          const size_t count = std::min<size_t>(c.instance, c.length / 6);
          for (size_t k = 0; k < count; ++k) {
            if (bytes.u16(c.body() + 6 * k) == 0x4104) {
              blip = bytes.u32(c.body() + 6 * k + 2);
              break;
            }
          }
        }
        return true;
      });
      // A shape needs both an id and a BLIP number. If several shapes share one BLIP, the last one
      // is kept.
      if (id > 0 && blip > 0) blipShape[blip] = id;
      return true;
    });
    return !groupSeen;
  });

  walkChildren(bytes, group.body(), group.end(), [&](const Record& r) {
    if (r.type != 0xF001) return true;
    // BLIP numbers in shapes count from 1, so k is raised before the lookup. Each store entry must
    // raise it, even one no shape uses, or later pictures would go to the wrong shapes.
    uint32_t k = 0;
    walkChildren(bytes, r.body(), r.end(), [&](const Record& entry) {
      if (entry.type != 0xF007) return true;
      auto shape = blipShape.find(++k);
      if (shape == blipShape.end()) return true;
      auto cp = shapeCp.find(shape->second);
      if (cp != shapeCp.end() && cp->second > 0)
        floatingImages_[cp->second] = {bytes.i32(entry.start + 36), bytes.i32(entry.start + 28)};
      return true;
    });
    return false;
  });
  drawingBuffer_.clear();
}

// The image name carries four numbers joined by three underscores: kind, text position, location
// and property bits. "1_120_2048_0" asks for the inline picture at 2048 in the data stream. On
// success the picture is added as an indexed member; on false nothing is added and the image is
// unchanged.
bool LmFilesDOC::findPicture(LmOneImage& image) {
  std::u16string parts[4];
  size_t part = 0;
  for (char16_t c : image.name) {
    if (c == u'_') {
      if (++part >= 4) return false;
    } else {
      parts[part] += c;
    }
  }
  int64_t kind, position, location, bits;
  if (part != 3 || !parseNumber(parts[0], kind) || !parseNumber(parts[1], position) ||
      !parseNumber(parts[2], location) || !parseNumber(parts[3], bits))
    return false;
  // Write pictures are not read.
  if (version_ == 0 || (bits & int64_t(kOle2 | kObject))) return false;
  int32_t start = 0, count = 0;
  if (kind == 1) {
    if (!inlinePicture(int32_t(location), start, count)) return false;
  } else if (kind == 8) {
    // Positions count two per character when hasExtChars() holds, while floatingImages_ is keyed
    // by character: position 40 becomes 20.
    const int32_t cp = int32_t(hasExtChars() ? position / 2 : position);
    auto found = floatingImages_.find(cp);
    if (found == floatingImages_.end() || found->second.size < 1) return false;
    // The BLIP record's header has one identifier (17 bytes to the picture)
    // or two (33 bytes), as its instance says.
    uint8_t head[2] = {};
    const int64_t blip = int64_t(wordDocument_) + found->second.foDelay;
    if (found->second.foDelay < 0 || blip + 8 > 0x7FFFFFFE || !readStream(int32_t(blip), head, 2))
      return false;
    // Bit 0x10 of the first byte is the lowest bit of the record's instance.
    const int32_t header = (head[0] & 0x10) ? 33 : 17;
    start = int32_t(blip) + 8 + header;
    // The stored size includes the 8-byte record header and the identifiers: 1000 bytes with one
    // identifier leave 975 for the picture.
    count = found->second.size - 8 - header;
    if (count < 1) return false;
  } else {
    return false;
  }
  // The image gets the plain position, while the member keeps the flagged one in compressedSize
  // for readMember. sourceEnd holds the byte count here, not an end position.
  const uint32_t position32 = static_cast<uint32_t>(start) & ~kBitmapHeaderFlag;
  image.sourceStart = int32_t(position32);
  image.sourceEnd = count;
  image.encoding = kImageMember;
  LmFileZipEntry member;
  member.name = image.name;
  member.uncompressedSize = count;
  member.compressedSize = start;
  addIndexedMember(member);
  return true;
}

bool LmFilesDOC::inlinePicture(int32_t location, int32_t& position, int32_t& count) {
  if (dataStream_ == kNoPosition || location < 0) return false;
  // The sum is taken in 64 bits and checked before it is narrowed, so a large location cannot wrap
  // round.
  const int64_t p = int64_t(dataStream_) + location;
  if (p + 10 >= kNoPosition) return false;
  uint8_t head[10] = {};
  if (!readStream(int32_t(p), head, 10)) return false;
  WordBytes picf(head, 10);
  const int64_t lcb = picf.u32(0);
  const uint32_t cbHeader = picf.u16(4), mm = picf.u16(6);
  // The header size must fit the version exactly, and the total length must cover it. This rejects
  // a location that does not point at a picture header.
  if (cbHeader != (version_ == 3 ? 68u : 58u) || lcb < cbHeader || p + lcb >= kNoPosition)
    return false;
  int32_t s = int32_t(p + cbHeader);
  const int32_t e = int32_t(p + lcb);
  if (mm == 8) return metafileBitmap(s, e, position, count);
  if (mm == 0x66) {
    // This kind has a name before the drawing records, led by its length byte: a length of 12
    // skips 13 bytes.
    uint8_t length = 0;
    if (!readStream(s, &length, 1)) return false;
    s += 1 + length;
  }
  if (mm == 0x64 || mm == 0x66) return blipPicture(s, e, position, count);
  return false;
}

// Steps over records until the BLIP store entry (0xF007), then takes the BLIP embedded behind it.
// Both results are set only on success; position may carry kBitmapHeaderFlag.
bool LmFilesDOC::blipPicture(int32_t start, int32_t end, int32_t& position, int32_t& count) {
  int32_t at = start;
  for (;;) {
    uint8_t head[8] = {};
    if (at + 8 > end || !readStream(at, head, 8)) return false;
    const Record r = recordAt(WordBytes(head, 8), 0);
    if (r.length == 0) return false;
    if (r.type == 0xF007) break;
    // The length is a full 32-bit value, so it is compared in 64 bits before the cast below can be
    // relied on.
    if (int64_t(at) + 8 + int64_t(r.length) > end) return false;
    at += 8 + int32_t(r.length);
  }
  uint8_t body[36] = {};
  if (!readStream(at + 8, body, 36)) return false;
  // The entry has 36 fixed bytes, then a name whose byte length is at offset 33, then the BLIP.
  // With the entry at 1000 and no name, the BLIP starts at 1044.
  const int64_t blipAt = int64_t(at) + 8 + 36 + body[33];
  uint8_t head[8] = {};
  if (blipAt + 8 > end || !readStream(int32_t(blipAt), head, 8)) return false;
  const Record blip = recordAt(WordBytes(head, 8), 0);
  const int32_t header = (head[0] & 0x10) ? 33 : 17;
  if (!isBlipType(blip.type) || int64_t(blip.length) <= header ||
      blipAt + 8 + int64_t(blip.length) > end)
    return false;
  position = int32_t(blipAt) + 8 + header;
  count = int32_t(blip.length) - header;
  // With the BLIP at 1044 and one identifier, the bitmap starts at 1069, so the position becomes
  // 1055 and the count grows by 14. Those 14 bytes still belong to the BLIP's own header, which
  // takes at least 25.
  if (blip.type == 0xF01F) {
    // A bare bitmap: the 14 bytes before it are replaced by a bitmap file
    // header when it is read, so it decodes like a .bmp file.
    position = int32_t((uint32_t(position - kBitmapFileHeader)) | kBitmapHeaderFlag);
    count += kBitmapFileHeader;
  }
  return true;
}

bool LmFilesDOC::metafileBitmap(int32_t start, int32_t end, int32_t& position, int32_t& count) {
  uint8_t header[18] = {};
  if (start + 18 > end || !readStream(start, header, 18)) return false;
  WordBytes meta(header, 18);
  if (meta.u32(0) != 0x00090001u || meta.u16(4) != 0x0300) return false;
  // Metafile sizes count 16-bit words, so they are doubled. The bitmap is looked for in the record
  // whose size equals the largest one named in the header.
  const int64_t largest = int64_t(meta.u32(12)) * 2;
  for (int64_t at = int64_t(start) + 18; at + 12 <= end;) {
    uint8_t head[12] = {};
    if (!readStream(int32_t(at), head, 12)) return false;
    WordBytes record(head, 12);
    const int64_t size = int64_t(record.u32(0)) * 2;
    // A record has at least 3 words. Without this test a size of 0 would keep the loop at one
    // place forever.
    if (size < 6) return false;
    if (record.u16(4) == 0x0F43 && size == largest) {
      // Only a plain copy with a colour table of RGB values is taken; any other operation fails
      // instead of giving a wrong picture.
      if (record.u32(6) != 0x00CC0020u || record.u16(10) != 0) return false;
      if (at + size > end || size < 28 + 40) return false;
      // The bitmap starts 28 bytes into the record. Starting 14 bytes earlier leaves room for the
      // file header: a record of 1068 bytes gives a count of 1054, 14 for the header and 1040 of
      // bitmap.
      position = int32_t(uint32_t(at + 14) | kBitmapHeaderFlag);
      count = int32_t(size - 14);
      return true;
    }
    at += size;
  }
  return false;
}

// Reads a member from its start; any other position is refused. The destination must have room for
// offset + count bytes.
bool LmFilesDOC::readMember(int32_t index, int32_t position, uint8_t* destination, int32_t offset,
                            int32_t count) {
  const LmFileZipEntry* member = memberEntry(index);
  if (!member || position != 0 || count < 0 || count > member->uncompressedSize || offset < 0)
    return false;
  const uint32_t word = static_cast<uint32_t>(member->compressedSize);
  uint8_t* out = destination + offset;
  if (!readStream(int32_t(word & ~kBitmapHeaderFlag), out, count)) return false;
  if (!(word & kBitmapHeaderFlag)) return true;
  // 14 bytes of file header and 40 of bitmap header must be present before the fields below mean
  // anything.
  if (count < 54) return false;
  WordBytes bitmap(out, size_t(count));
  uint32_t dataOffset = 54;
  // Offsets count from the start of the .bmp file, so each is 14 more than in the bitmap header.
  // The pixels follow the colour table: 4 bytes per used colour, or the full table when the number
  // is 0. For 8 bits that is 54 + 256 * 4 = 1078. Compression 3 has three 4-byte masks instead,
  // giving 66.
  const uint32_t used = bitmap.u32(46), depth = bitmap.u16(28), compression = bitmap.u32(30);
  if (used != 0)
    dataOffset = 54 + 4 * used;
  else if (depth == 1)
    dataOffset = 62;
  else if (depth == 4)
    dataOffset = 118;
  else if (depth == 8)
    dataOffset = 1078;
  else if ((depth == 16 || depth == 32) && compression == 3)
    dataOffset = 66;
  const uint8_t fileHeader[14] = {'B', 'M',
                                  uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16),
                                  uint8_t(count >> 24), 0, 0, 0, 0,
                                  uint8_t(dataOffset), uint8_t(dataOffset >> 8),
                                  uint8_t(dataOffset >> 16), uint8_t(dataOffset >> 24)};
  // Overwrites the 14 bytes read from before the bitmap, which were only place holders.
  std::memcpy(out, fileHeader, sizeof fileHeader);
  return true;
}

}  // namespace lm
