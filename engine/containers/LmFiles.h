// One layer of a book's container chain: a random-access decoded byte stream
// of known size over the layer below it (its parent), with a name, a kind
// name and a member list. The top layer owns the chain below it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "containers/LmFileZipEntry.h"
#include "core/base/LmLargeBlock.h"

namespace lm {

class LmFiles {
 public:
  static constexpr int32_t kWindowSize = 32768;

  LmFiles();
  LmFiles(const LmFiles&) = delete;
  LmFiles& operator=(const LmFiles&) = delete;

  // The eleven virtual operations, in their fixed order.
  virtual ~LmFiles();
  // Takes ownership of parent, also when the open fails. Answers 0 or -1.
  virtual int32_t open(const std::u16string& name, LmFiles* parent,
                       const std::vector<LmFileZipEntry>* members);
  // Writes "<path>_tlmdeb.l<level>" for every layer above the bottom; answers
  // the next level, or a negative number when a file could not be written.
  virtual int32_t dumpLayers(const std::u16string& path, int32_t level);
  virtual int32_t findMember(const std::u16string& name);
  // Points into the member list; a layer that appends members moves it.
  virtual const LmFileZipEntry* memberEntry(int32_t index);
  virtual int32_t memberSize(int32_t index);
  // True when exactly count bytes were delivered to destination + offset.
  virtual bool readMember(int32_t index, int32_t position, uint8_t* destination,
                          int32_t offset, int32_t count);
  virtual void loadWhole();
  virtual int32_t codePage();
  virtual std::u16string describe();
  // The decoding read of the layer: bytes delivered, negative on failure.
  virtual int32_t readRaw(int32_t position, uint8_t* destination, int32_t count) = 0;

  // Reads through the two windows; 0 for a position that cannot be read.
  int8_t getByte(int32_t position);
  uint8_t getByteAt(int32_t position) { return static_cast<uint8_t>(getByte(position)); }
  // Copies up to length bytes, never past the size; answers the count copied.
  int32_t getBuffer(int32_t position, uint8_t* destination, int32_t length);
  int32_t getSize() const { return size_; }
  // True when a run read anywhere costs what a window's read costs (a file
  // on disk): getBuffer reads runs straight into the caller's buffer.
  bool readsRunsDirectly() const { return directRuns_; }

  void setReadPosition(int32_t position) { readPosition_ = position; }
  int32_t readPosition() const { return readPosition_; }
  uint32_t readByte() { return getByteAt(readPosition_++); }
  uint32_t readLE16();
  uint32_t readBE16();
  uint32_t readLE32();
  uint32_t readBE32();

  std::u16string typeName() const { return kindName_; }
  const std::vector<LmFileZipEntry>& members() const { return members_; }
  const std::u16string& name() const { return name_; }
  // A layer above may rename this one (a comic layer unnames its archive).
  void setName(const std::u16string& name) { name_ = name; }
  LmFiles* parent() const { return parent_.get(); }
  // Layers in the chain from this one down, this one included.
  int32_t chainDepth() const;
  // The chain's names from the bottom up, joined by U+0001.
  std::u16string pathKey() const;
  std::u16string rootTag() const;
  // True when a dump file could not be written.
  bool dumpAllLayers(const std::u16string& path);

 protected:
  // Name index over the member list, built when empty.
  void buildNameIndex();
  int32_t lookupName(const std::u16string& name) const;
  void addIndexedMember(const LmFileZipEntry& entry);
  // Forgets the windows and the whole copy (the stream changed under them).
  void dropCachedBytes();
  void dropWholeCopy();
  // Reads the whole stream into the whole copy; keeps none when the buffer
  // cannot be had or the stream cannot be read to its end.
  void loadWholeCopy();
  // The same with another way to fill the copy: fill writes the stream's
  // bytes into a buffer of its size and answers how far from the start it
  // could.
  void fillWholeCopy(const std::function<int32_t(uint8_t* whole)>& fill);

  std::u16string name_;
  std::u16string kindName_;
  int32_t size_ = 0;
  std::vector<LmFileZipEntry> members_;
  // Set by a layer whose readRaw costs no more for a block read anywhere
  // than for one read into a window: getBuffer then reads runs of a window
  // or more straight into the caller's buffer, without filling a window and
  // copying it again; in one read, or block by block as the windows would
  // when that read falls short.
  bool directRuns_ = false;

 private:
  bool windowHolds(int32_t window, int32_t position) const {
    return position >= windowStart_[window] && position < windowEnd_[window];
  }
  void refillWindow(int32_t window, int32_t position);
  // getBuffer's run of directRuns_: what the windows would deliver.
  int32_t readRunDirectly(int32_t position, uint8_t* destination, int32_t length);
  // Writes the whole stream, byte by byte through the windows, to a new file.
  bool writeStream(const std::u16string& fileName);

  // Member names share long folder prefixes: ordered by length, then by
  // their bytes, a lookup compares each name with one memcmp.
  struct NameOrder {
    bool operator()(const std::u16string& a, const std::u16string& b) const;
  };
  std::map<std::u16string, int32_t, NameOrder> nameIndex_;
  int32_t readPosition_ = 0;
  int32_t currentWindow_ = 0;
  int32_t windowStart_[2] = {0, 0};
  int32_t windowEnd_[2] = {0, 0};
  std::unique_ptr<uint8_t[]> windowBuffer_[2];
  std::unique_ptr<LmFiles> parent_;
  bool wholeLoaded_ = false;
  LargeBlock whole_;
};

}  // namespace lm
