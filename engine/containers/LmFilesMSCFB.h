// The layer base of documents stored in an OLE compound file. Every stream
// of the compound file gets a range of positions in one linear stream
// space; a table of runs maps those positions back to offsets in the
// parent. Reads are queued by parent offset and executed in ascending
// order, so the parent is read forward through its windows.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "containers/LmFiles.h"

namespace lm {

class LmFilesMSCFB : public LmFiles {
 public:
  // The end of the stream space; also the answer for a missing stream.
  static constexpr int32_t kNoPosition = 0x7FFFFFFF;

  struct Read {
    int32_t kind = 0;
    int32_t length = 0;
    uint8_t* destination = nullptr;
  };

  // Seeds the one-to-one runs: before the parse positions are file offsets.
  int32_t open(const std::u16string& name, LmFiles* parent,
               const std::vector<LmFileZipEntry>* members) override;

  // Parses the compound file once; 0, or -1 when it is not a usable one.
  int32_t parseAsMSCFB();
  // Splits [position, position + length) at run borders and queues one read
  // per piece. A range the runs cannot map makes the next run fail.
  void queueRead(int32_t position, uint8_t* destination, int32_t length, int32_t kind);
  // Executes the queue in ascending parent offset; -1 at a short read. The
  // queue is empty afterwards.
  int32_t runPendingReads();
  int32_t readAt(int32_t position, uint8_t* destination, int32_t length);
  // The first position of a stream ("WordDocument", "Storage/Stream"), or
  // kNoPosition.
  int32_t streamStart(const std::u16string& name) const;
  // Positions the stream's sector chain occupies (whole sectors); 0 when
  // there is no such stream.
  int32_t streamLength(const std::u16string& name) const;
  bool parsed() const { return parsed_ != 0; }

 protected:
  // A subclass that treats some reads itself walks this map in order, with
  // the same short-read rule, and empties it.
  std::multimap<int32_t, Read> pendingReads_;
  // Set when a queued range could not be mapped onto the parent.
  bool queueFailed_ = false;

 private:
  struct Stream {
    int32_t start = 0;
    int32_t length = 0;
  };
  class Parse;

  std::map<std::u16string, Stream> streams_;
  std::map<int32_t, int32_t> runs_;
  uint8_t parsed_ = 0;
};

}  // namespace lm
