// The text compressions of Palm database books: PalmDOC (an LZ77 variant)
// and the Huffman and phrase-dictionary compression of MOBI books, plus the
// trailing entries MOBI writers append to each text record. Plain functions
// over byte arrays; every read is bounded by the lengths given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lm {

// Decodes one PalmDOC record into dst (cleared first, at most dstCap bytes);
// answers the bytes written. A back-reference outside the output ends it.
int32_t palmDocUnpack(const uint8_t* src, uint8_t* dst, int32_t srcLen, int32_t dstCap);
// The count palmDocUnpack would answer with dstCap = limit; writes nothing.
int32_t palmDocUnpackedSize(const uint8_t* src, int32_t srcLen, int32_t limit);

// Bytes at the end of a text record that are trailing entries, not text
// (at most len); extraFlags are the MOBI header's extra-data flags.
int32_t trailingEntriesSize(const uint8_t* record, int32_t len, uint32_t extraFlags);

struct HuffcdicSlice {
  std::string bytes;
  bool expanded = false;
  bool expanding = false;  // on while its own expansion runs: a loop adds nothing
};

class HuffcdicDecoder {
 public:
  // Hostile tables could nest phrases without end or make one record
  // expand without bound; both are cut here.
  static constexpr int32_t kMaxDepth = 32;
  static constexpr size_t kMaxOutput = 1 << 17;

  // A "HUFF" record: loads the code tables and empties the dictionary.
  bool readHuffRecord(const uint8_t* record, int32_t len);
  // A "CDIC" record: appends its phrases to the dictionary.
  bool readCdicRecord(const uint8_t* record, int32_t len);
  std::string unpack(const uint8_t* data, int32_t len, int32_t depth);

  size_t phraseCount() const { return dictionary_.size(); }
  bool hasTables() const { return loaded_; }

 private:
  struct Code {
    uint8_t length = 0;
    bool terminal = false;
    uint64_t maxCode = 0;
  };
  void unpackInto(const uint8_t* data, int32_t len, int32_t depth, std::string& out);
  const std::string& expandPhrase(size_t index, int32_t depth);

  Code codes_[256];
  uint64_t minCode_[33] = {};
  uint64_t maxCode_[33] = {};
  std::vector<HuffcdicSlice> dictionary_;
  uint32_t totalPhrases_ = 0;
  bool loaded_ = false;
};

}  // namespace lm
