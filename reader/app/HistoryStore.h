// The reading-history slot. It keeps no history: start-up without a book
// opens nothing, and nothing is ever saved.
#pragma once

#include <cstdint>

#include "lumcore/lumcore.h"

namespace lm {

class EngineBinding;

class HistoryStore {
 public:
  void initHistory() {}
  // Empties the binding's open path; there is never a last book.
  bool lastBook(EngineBinding& binding);
  void resetLastPosition() { lastPosition_ = -1; }
  // Throttles itself to one check in 180000 ticks unless forced; the
  // answer is not used.
  bool shouldSave(bool forced);
  int bookRecordId(const char16_t*) { return -1; }
  int updateBookRecord(const LmOpenParams&) { return 0; }
  void closeHistory() {}

  int lastPosition() const { return lastPosition_; }

 private:
  int64_t lastCheck_ = 0;
  int lastPosition_ = -1;
};

}  // namespace lm
