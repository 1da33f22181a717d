// The two process-wide stopwatches of an open: the container stage and the
// parse stage. They only feed the layer description.
#pragma once

#include <cstdint>

namespace lm {

// Started (true) they store the current tick count in milliseconds; stopped
// (false) they store the time elapsed since the start. Either way they
// answer the stored value.
int64_t timeContainerStage(bool start);
int64_t timeParseStage(bool start);

// The stored values, unchanged.
int64_t containerStageReading();
int64_t parseStageReading();

}  // namespace lm
