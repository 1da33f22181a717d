/*
 * Turns the compressed text records of Palm books into plain bytes. The PalmDOC functions share
 * one walk, which either writes or only counts. The Huffman decoder needs readHuffRecord first,
 * since it empties the dictionary, then the CDIC records in order, since phrase numbers run on
 * from one to the next. unpackInto turns codes into phrase numbers, and expandPhrase calls it back
 * for a phrase that is itself coded, keeping the result so that each is expanded once.
 */
#include "containers/LmPalmDecode.h"

#include <algorithm>
#include <cstring>

#include "core/base/LmLog.h"

namespace lm {

namespace {

// The PalmDOC walk; dst null counts only.
int32_t palmDocWalk(const uint8_t* src, int32_t srcLen, uint8_t* dst, int32_t cap) {
  int32_t in = 0, out = 0;
  while (in < srcLen && out < cap) {
    const uint8_t b = src[in++];
    if (b >= 1 && b <= 8) {
      // A byte from 1 to 8 is a count of raw bytes to copy as they are.
      for (int32_t k = 0; k < b && in < srcLen && out < cap; ++k, ++in, ++out)
        if (dst) dst[out] = src[in];
    } else if (b < 0x80) {
      if (dst) dst[out] = b;
      ++out;
    } else if (b >= 0xC0) {
      // One byte stands for a space and a character: 0xE1 gives a space and 0x61, 'a'.
      if (dst) dst[out] = ' ';
      ++out;
      if (out < cap) {
        if (dst) dst[out] = b & 0x7F;
        ++out;
      }
    } else {
      if (in >= srcLen) break;
      const uint32_t word = (uint32_t(b) << 8) | src[in++];
      // Bytes 0x80 0x1B give distance 3 and length 6, so the last three bytes are written twice.
      // The source may overlap the output, hence the copy byte by byte.
      const int32_t distance = int32_t((word & 0x3FFF) >> 3);
      const int32_t length = int32_t(word & 7) + 3;
      if (distance > out || out + length > cap) break;
      for (int32_t k = 0; k < length; ++k, ++out)
        if (dst) dst[out] = dst[out - distance];
    }
  }
  return out;
}

uint32_t be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint32_t be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

// The size stored backwards so that it ends at `end`.
uint32_t backwardSize(const uint8_t* record, int32_t end) {
  uint32_t value = 0;
  // Seven bits per byte, lowest at the end, until a byte with its high bit set: 0x82 0x05 gives 5
  // + (2 << 7) = 261.
  for (int32_t i = 0; i < 4 && end - 1 - i >= 0; ++i) {
    const uint8_t b = record[end - 1 - i];
    value |= uint32_t(b & 0x7F) << (7 * i);
    if (b & 0x80) break;
  }
  return value;
}

}  // namespace

int32_t palmDocUnpack(const uint8_t* src, uint8_t* dst, int32_t srcLen, int32_t dstCap) {
  if (dstCap <= 0) return 0;
  // A back-reference with distance 0 reads the byte it is about to write, so that byte must
  // already be zero.
  std::memset(dst, 0, size_t(dstCap));
  return palmDocWalk(src, srcLen, dst, dstCap);
}

int32_t palmDocUnpackedSize(const uint8_t* src, int32_t srcLen, int32_t limit) {
  // A back-reference copies written bytes; counting needs none of them.
  return palmDocWalk(src, srcLen, nullptr, limit);
}

int32_t trailingEntriesSize(const uint8_t* record, int32_t len, uint32_t extraFlags) {
  int64_t total = 0;
  // Each flag from bit 1 up stands for one entry, peeled off the end in turn. Bit 0 comes last
  // because its count byte lies before the others; a count byte of 0x02 takes 3 bytes.
  for (int bit = 1; bit < 16; ++bit)
    if ((extraFlags >> bit) & 1 && total < len) total += backwardSize(record, int32_t(len - total));
  if ((extraFlags & 1) && len - total - 1 > 0) total += (record[len - total - 1] & 3) + 1;
  return int32_t(std::min<int64_t>(total, len));
}

bool HuffcdicDecoder::readHuffRecord(const uint8_t* record, int32_t len) {
  if (len < 16 || std::memcmp(record, "HUFF", 4) != 0 || be32(record + 4) != 24) return false;
  const uint32_t codeTable = be32(record + 8), limitTable = be32(record + 12);
  // Each offset is compared with len before the subtraction, which would otherwise wrap; adding
  // the table size to the offset could wrap too.
  if (codeTable > uint32_t(len) || uint32_t(len) - codeTable < 256 * 4 ||
      limitTable > uint32_t(len) || uint32_t(len) - limitTable < 64 * 4)
    return false;
  for (int i = 0; i < 256; ++i) {
    const uint64_t v = be32(record + codeTable + 4 * i);
    Code& c = codes_[i];
    c.length = uint8_t(v & 0x1F);
    c.terminal = (v & 0x80) != 0;
    // Limits are aligned to the top of 32 bits so that they compare directly with the next 32 bits
    // of input: length 8 and value 0x41 give 0x41FFFFFF.
    c.maxCode = (((v >> 8) + 1) << (32 - c.length)) - 1;
  }
  for (int length = 1; length <= 32; ++length) {
    const uint64_t a = be32(record + limitTable + 8 * (length - 1));
    const uint64_t b = be32(record + limitTable + 8 * (length - 1) + 4);
    minCode_[length] = a << (32 - length);
    maxCode_[length] = ((b + 1) << (32 - length)) - 1;
  }
  dictionary_.clear();
  cdicRecords_.clear();
  expandedBytes_ = 0;
  totalPhrases_ = 0;
  loaded_ = true;
  return true;
}

bool HuffcdicDecoder::readCdicRecord(const uint8_t* record, int32_t len) {
  if (len < 16 || std::memcmp(record, "CDIC", 4) != 0 || be32(record + 4) != 16) return false;
  totalPhrases_ = be32(record + 8);
  const uint32_t bits = be32(record + 12) & 31;
  const uint64_t left = totalPhrases_ > dictionary_.size() ? totalPhrases_ - dictionary_.size() : 0;
  // A phrase the record has no offset for does not exist, whatever the
  // header claims.
  const uint64_t held = uint64_t(len - 16) / 2;
  // With 10 bits and 1500 phrases in all, the first record gives at most 1024 and the second at
  // most 476.
  const uint64_t count = std::min({uint64_t(1) << bits, left, held});
  if (count == 0) return true;
  // The slices point into this copy, so the caller's buffer need not outlive the call.
  cdicRecords_.emplace_back(record, record + len);
  const uint8_t* kept = cdicRecords_.back().data();
  for (uint64_t i = 0; i < count; ++i) {
    HuffcdicSlice slice;
    slice.expanded = true;  // a phrase outside the record is empty
    // Phrase offsets count from byte 16, where the offset table itself begins.
    const int64_t phrase = 16 + int64_t(be16(kept + 16 + 2 * i));
    if (phrase + 2 <= len) {
      const uint32_t word = be16(kept + phrase);
      // The low 15 bits are the length, cut to what the record holds; the top bit marks a phrase
      // that is already plain.
      const int64_t length = std::min<int64_t>(word & 0x7FFF, len - phrase - 2);
      slice.bytes = std::string_view(reinterpret_cast<const char*>(kept + phrase + 2), size_t(length));
      slice.expanded = (word & 0x8000) != 0;
    }
    dictionary_.push_back(std::move(slice));
  }
  return true;
}

size_t HuffcdicDecoder::keptBytes() const {
  size_t bytes = dictionary_.capacity() * sizeof(HuffcdicSlice) + expandedBytes_;
  for (const std::vector<uint8_t>& record : cdicRecords_) bytes += record.capacity();
  return bytes;
}

std::string HuffcdicDecoder::unpack(const uint8_t* data, int32_t len, int32_t depth) {
  std::string out;
  unpackInto(data, len, depth, out);
  return out;
}

std::string_view HuffcdicDecoder::expandPhrase(size_t index, int32_t depth) {
  HuffcdicSlice& slice = dictionary_[index];
  if (slice.expanded) return slice.bytes;
  if (slice.expanding) return {};
  // A phrase cut here is marked expanded, so it stays empty even when met later at a lesser depth.
  if (depth >= kMaxDepth || expandedBytes_ >= kMaxExpanded) {
    if (expandedBytes_ >= kMaxExpanded && !budgetLogged_) {
      logText(u"mobi phrase expansions past their bound, the rest left empty", kLogError);
      budgetLogged_ = true;
    }
    slice.bytes = {};
    slice.expanded = true;
    return {};
  }
  slice.expanding = true;
  // The coded bytes stay in their record, which nothing changes meanwhile.
  auto plain = std::make_unique<std::string>();
  unpackInto(reinterpret_cast<const uint8_t*>(slice.bytes.data()), int32_t(slice.bytes.size()),
             depth + 1, *plain);
  plain->shrink_to_fit();
  expandedBytes_ += sizeof(std::string) + plain->capacity();
  // The vector does not grow during the expansion, so the slice stays put.
  HuffcdicSlice& done = dictionary_[index];
  done.expansion = std::move(plain);
  // The view points into the string on the heap, so it survives the dictionary growing and moving
  // its slices.
  done.bytes = *done.expansion;
  done.expanding = false;
  done.expanded = true;
  return done.bytes;
}

void HuffcdicDecoder::unpackInto(const uint8_t* data, int32_t len, int32_t depth,
                                 std::string& out) {
  if (!loaded_ || len <= 0) return;
  auto load = [&](int64_t at) {
    uint64_t x = 0;
    for (int k = 0; k < 8; ++k) x = (x << 8) | (at + k < len ? data[at + k] : 0);
    return x;
  };
  int64_t bitsLeft = int64_t(len) * 8;
  int64_t position = 0;
  // n counts the bits of x below the current 32-bit window. Three 12-bit codes take it from 32 to
  // -4; the reload four bytes on makes it 28.
  int32_t n = 32;
  uint64_t x = load(position);
  for (;;) {
    if (n <= 0) {
      position += 4;
      x = load(position);
      n += 32;
    }
    const uint64_t code = (x >> n) & 0xFFFFFFFFu;
    const Code& entry = codes_[code >> 24];
    int32_t length = entry.length;
    uint64_t maxCode = entry.maxCode;
    // The first byte alone does not settle the length here, so it grows until the code reaches
    // that length's minimum.
    if (!entry.terminal) {
      while (length >= 1 && length <= 32 && code < minCode_[length]) ++length;
      if (length < 1 || length > 32) return;
      maxCode = maxCode_[length];
    }
    // Only broken tables give these; a code must consume bits.
    if (length < 1 || length > 32) return;
    n -= length;
    bitsLeft -= length;
    // load pads with zeros past the end; a code that needs those bits is not real and ends the
    // text.
    if (bitsLeft < 0) return;
    // Phrase numbers rise as codes fall: with length 8 and maxCode 0x41FFFFFF, a code starting
    // 0x40 gives phrase 1.
    const uint64_t phrase = ((maxCode - code) >> (32 - length)) & 0xFFFFFFFFu;
    if (phrase >= dictionary_.size()) continue;
    const std::string_view bytes = expandPhrase(size_t(phrase), depth);
    out.append(bytes.substr(0, std::min(bytes.size(), kMaxOutput - out.size())));
    if (out.size() >= kMaxOutput) return;
  }
}

}  // namespace lm
