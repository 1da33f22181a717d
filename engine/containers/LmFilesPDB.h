// Palm database books: the classifier the open asks about every candidate
// layer, the PalmDOC layer whose stream is the book's uncompressed text,
// and a placeholder layer for Palm databases the engine cannot read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "containers/LmFiles.h"

namespace lm {

enum LmPalmKind : int32_t {
  kPalmNone = 0,
  kPalmDoc = 4,
  kPalmMobi = 5,
  kPalmOther = 6,
};

// Reads only the layer (its read position moves); the rest is not used.
int32_t detectPalmType(const std::u16string& name, LmFiles* layer,
                       const std::vector<LmFileZipEntry>* members,
                       const std::u16string& extension);

struct LmOnePDBRecord {
  int32_t offset = 0;
  int32_t packedLength = 0;
  int32_t unpackedLength = 0;
  int32_t unpackedStart = 0;
};

class LmFilesPDB : public LmFiles {
 public:
  // Text records are at most this long however large a record claims to be.
  static constexpr int32_t kMaxPackedRecord = 1 << 20;

  int32_t open(const std::u16string& name, LmFiles* parent,
               const std::vector<LmFileZipEntry>* members) override;
  int32_t readRaw(int32_t position, uint8_t* destination, int32_t count) override;

  const std::vector<LmOnePDBRecord>& records() const { return records_; }

 protected:
  // The record table from the database header. Offsets are clamped to the
  // parent, so every packed length is 0 or more and inside the file.
  void readRecordTable();
  // The packed bytes of a record (at most kMaxPackedRecord); empty for a
  // number outside the table.
  std::vector<uint8_t> readRecord(int32_t index);
  // Record 0's first 16 bytes: compression and the text figures.
  void readTextHeader();

  int32_t recordsInUse_ = 0;
  int32_t compression_ = 1;
  int32_t textLength_ = 0;
  int32_t textRecordCount_ = 0;
  int32_t recordSize_ = 0;
  std::vector<LmOnePDBRecord> records_;
  std::vector<uint8_t> unpacked_;

 private:
  // Decodes a record into the unpacked buffer, zero past its decoded end.
  void loadRecord(const LmOnePDBRecord& record);
  void readSizeTable(std::vector<int32_t>& sizes, bool& valid);
};

class LmFilesPDBUnk : public LmFiles {
 public:
  int32_t open(const std::u16string& name, LmFiles* parent,
               const std::vector<LmFileZipEntry>* members) override;
  int32_t readRaw(int32_t position, uint8_t* destination, int32_t count) override;

 private:
  std::u16string text_;
};

}  // namespace lm
