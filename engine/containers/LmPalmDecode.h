// The text compressions of Palm database books: PalmDOC (an LZ77 variant)
// and the Huffman and phrase-dictionary compression of MOBI books, plus the
// trailing entries MOBI writers append to each text record. Plain functions
// over byte arrays; every read is bounded by the lengths given.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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

// A phrase's bytes lie in its CDIC record, which the decoder keeps, until a
// coded phrase is expanded: its expansion is then owned here.
struct HuffcdicSlice {
  std::string_view bytes;
  std::unique_ptr<std::string> expansion;
  bool expanded = false;
  bool expanding = false;  // on while its own expansion runs: a loop adds nothing
};

class HuffcdicDecoder {
 public:
  // Hostile tables could nest phrases without end or make one record
  // expand without bound; both are cut here.
  static constexpr int32_t kMaxDepth = 32;
  static constexpr size_t kMaxOutput = 1 << 17;
  // All expansions together; past it a coded phrase adds nothing, so that a
  // small book cannot keep kMaxOutput bytes for each of its phrases.
  static constexpr size_t kMaxExpanded = 1 << 24;

  // A "HUFF" record: loads the code tables and empties the dictionary.
  bool readHuffRecord(const uint8_t* record, int32_t len);
  // A "CDIC" record: appends its phrases to the dictionary.
  bool readCdicRecord(const uint8_t* record, int32_t len);
  std::string unpack(const uint8_t* data, int32_t len, int32_t depth);

  size_t phraseCount() const { return dictionary_.size(); }
  // Bytes the dictionary keeps: its records and the expanded phrases.
  size_t keptBytes() const;
  bool hasTables() const { return loaded_; }

 private:
  struct Code {
    uint8_t length = 0;
    bool terminal = false;
    uint64_t maxCode = 0;
  };
  void unpackInto(const uint8_t* data, int32_t len, int32_t depth, std::string& out);
  std::string_view expandPhrase(size_t index, int32_t depth);

  Code codes_[256];
  uint64_t minCode_[33] = {};
  uint64_t maxCode_[33] = {};
  std::vector<HuffcdicSlice> dictionary_;
  std::vector<std::vector<uint8_t>> cdicRecords_;  // moving one keeps its bytes in place
  size_t expandedBytes_ = 0;
  bool budgetLogged_ = false;
  uint32_t totalPhrases_ = 0;
  bool loaded_ = false;
};

}  // namespace lm
