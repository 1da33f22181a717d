// LmFilesMOBI: Mobipocket (format versions below 8) and KF8 books. Its
// stream is the book's markup in the book's own encoding, decoded once at
// open; its members are the images (decimal numbers counted from the first
// image record) and, in KF8 books, the extra text flows ("kindle:flow:N",
// served as UTF-16LE). It also reads the metadata of the EXTH header, the
// table of contents of the NCX index and the fragment positions that KF8
// links point into.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "containers/LmFilesPDB.h"
#include "containers/LmMobiIndex.h"
#include "containers/LmPalmDecode.h"

namespace lm {

class LmFilesMOBI : public LmFilesPDB {
 public:
  // A stated text length above this is taken as this: the whole text is
  // held in memory.
  static constexpr int32_t kMaxTextLength = 256 << 20;

  LmFilesMOBI();
  ~LmFilesMOBI() override;

  // For a metadata scan, before open: the headers and the cover record are
  // all it needs, so only the first text record is decoded and neither the
  // indexes nor the flows are read.
  void setHeadersOnly() { headersOnly_ = true; }

  int32_t open(const std::u16string& name, LmFiles* parent,
               const std::vector<LmFileZipEntry>* members) override;
  int32_t dumpLayers(const std::u16string& path, int32_t level) override;
  int32_t findMember(const std::u16string& name) override;
  bool readMember(int32_t index, int32_t position, uint8_t* destination, int32_t offset,
                  int32_t count) override;
  void loadWhole() override;
  int32_t codePage() override { return encoding_; }
  int32_t readRaw(int32_t position, uint8_t* destination, int32_t count) override;

  std::u16string fullName() const { return fullName_; }
  std::vector<std::u16string> authors() const { return authors_; }
  std::vector<std::u16string> subjects() const { return subjects_; }
  int32_t coverIndex() const { return coverIndex_; }
  // Null when the book has no contents of its own. The parser may write
  // into the entries.
  std::vector<MOBITOC>* tableOfContents() { return toc_.empty() ? nullptr : &toc_; }
  // Empty for a flow the book does not have; valid while the layer lives.
  const std::u16string& flowText(int32_t n) const;
  // The text position of an offset in a fragment, or -1.
  int32_t fragmentPosition(int32_t fragment, int32_t offset) const;

  int32_t formatVersion() const { return version_; }
  int32_t flowCount() const { return flowCount_; }

  // Index reading, public for the tests and the fuzz target.
  bool readIndex(MOBIIndex& index, int32_t record);
  MOBIIndex& fragmentIndex() { return fragmentIndex_; }
  MOBIIndex& ncxIndex() { return ncxIndex_; }
  void buildFragmentPositions();
  void buildTableOfContents();

 private:
  struct Header;
  void readMobiHeader(const std::vector<uint8_t>& head, Header& header);
  void readExth(const std::vector<uint8_t>& head, int64_t exthStart);
  void takeExthRecord(uint32_t type, const uint8_t* data, int32_t length);
  std::u16string decodeText(const uint8_t* bytes, size_t length) const;
  void loadHuffcdic();
  // Decodes one text record (trailing entries stripped); false when it
  // cannot be read.
  std::string decodeRecord(int32_t index);
  void decodeTextRecords();
  bool readFdst(std::vector<int32_t>& ends);
  void readFlows();

  bool readIndexRecord(MOBIIndex& index, const std::vector<uint8_t>& record, bool header,
                       std::vector<TAGXTags>& tagx, int32_t& controlBytes);
  bool readTagx(const std::vector<uint8_t>& record, int64_t start, std::vector<TAGXTags>& tagx,
                int32_t& controlBytes);
  bool readIdxt(const std::vector<uint8_t>& record, int64_t start, int32_t count,
                std::vector<int32_t>& offsets);
  bool readIndexEntry(MOBIIndex& index, const std::vector<uint8_t>& record, int32_t i,
                      const std::vector<int32_t>& offsets, const std::vector<TAGXTags>& tagx,
                      int32_t controlBytes);
  // The CNCX records read during one build of the contents, by part, and
  // their bytes: a book's record table may name the same megabyte many
  // times, so what is kept is bounded.
  struct CncxRecords {
    std::vector<std::optional<std::vector<uint8_t>>> byPart;
    size_t bytes = 0;
  };
  // The label a tag value names in the CNCX records.
  std::u16string cncxLabel(int32_t value, CncxRecords& records);

  int32_t databaseRecordCount_ = 0;
  int32_t flowCount_ = 0;
  std::vector<int32_t> flowEnds_;
  std::vector<std::u16string> flowTexts_;
  int32_t huffRecord_ = -1;
  int32_t huffRecordCount_ = -1;
  uint32_t extraFlags_ = 0;
  int32_t encoding_ = 65001;
  int32_t firstImageRecord_ = -1;
  int32_t lastImageRecord_ = -1;
  int32_t firstNonBookRecord_ = -1;
  int32_t ncxIndexRecord_ = -1;
  int32_t fragmentIndexRecord_ = -1;
  int32_t fdstRecord_ = -1;
  int32_t fdstCount_ = -1;
  std::u16string fullName_;
  std::vector<std::u16string> authors_;
  std::vector<std::u16string> subjects_;
  int32_t coverIndex_ = -1;
  int32_t version_ = 0;
  bool headersOnly_ = false;
  MOBIIndex fragmentIndex_;
  MOBIIndex ncxIndex_;
  std::unique_ptr<HuffcdicDecoder> huffcdic_;
  std::vector<MOBITOC> toc_;
  std::vector<int32_t> fragmentPositions_;
  // The decoded text (at most the stated text length).
  std::string text_;
};

}  // namespace lm
