// The engine's log channel: one host callback for the whole library.
#pragma once

#include <cstdint>
#include <string_view>

#include "lumcore/lumcore.h"

namespace lm {

enum LogLevel : int32_t { kLogInfo = 0, kLogException = 1, kLogError = 2 };

void setLogCallback(LmLogCallback callback);
LmLogCallback logCallback();

// The last initialisation of any engine sets the callback and holds it; it
// is cleared when the last engine holding it is freed, so that a host's
// second engine, freed, leaves the first one's log running.
void holdLogCallback(LmLogCallback callback);
void releaseLogCallback();

// Calls the host's callback with a zero-terminated copy of the text; does
// nothing when no callback is set. Safe from any thread.
void logText(std::u16string_view text, int32_t level = kLogInfo);

// Logs "<text> <number>".
void logNumber(std::u16string_view text, int64_t number, int32_t level = kLogInfo);

}  // namespace lm
