// Whether the user moves on through the file list while a book loads. The
// arrow key press that brought the file list's cursor to this file may
// still be held when the load begins: it is let go. A key pressed anew,
// or one held until the keyboard repeats it, means the user moves on.
#pragma once

#include <cstdint>
#include <vector>

namespace lumext {

class ArrowKeyWatch {
 public:
  // held: the arrow keys down as the load begins; repeatDelayMs: how long
  // a key is held before the keyboard repeats it, negative when it never
  // does.
  ArrowKeyWatch(std::vector<uint8_t> held, int repeatDelayMs)
      : held_(std::move(held)), repeatDelayMs_(repeatDelayMs) {}

  // down: the arrow keys down now, elapsedMs after the load began.
  bool movesOn(const std::vector<uint8_t>& down, int64_t elapsedMs);

 private:
  std::vector<uint8_t> held_;
  int repeatDelayMs_;
};

}  // namespace lumext
