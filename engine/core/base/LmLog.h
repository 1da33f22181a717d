// The engine's log channel: one host callback for the whole library.
#pragma once

#include <cstdint>
#include <string_view>

#include "lumcore/lumcore.h"

namespace lm {

enum LogLevel : int32_t { kLogInfo = 0, kLogException = 1, kLogError = 2 };

// The last initialisation of any engine sets it; an engine's teardown clears it.
void setLogCallback(LmLogCallback callback);
LmLogCallback logCallback();

// Calls the host's callback with a zero-terminated copy of the text; does
// nothing when no callback is set. Safe from any thread.
void logText(std::u16string_view text, int32_t level = kLogInfo);

// Logs "<text> <number>".
void logNumber(std::u16string_view text, int64_t number, int32_t level = kLogInfo);

}  // namespace lm
