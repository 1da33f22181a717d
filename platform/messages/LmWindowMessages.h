// Posting a message to a native window. On Linux the engine has no window
// to post to: the host binds with the owner callback instead, and a post
// fails as a post to a vanished window does.
#pragma once

#include <cstdint>

namespace lm {

// Answers false: nothing is delivered.
bool postWindowMessage(void* window, uint32_t message, int32_t first, int32_t second);

}  // namespace lm
