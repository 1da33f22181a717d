// Fonts made ahead of their use, on another thread, and kept until the font
// of the same request is asked for. A font still being made when it is
// asked for is waited for: it is the font the caller would make. One whose
// making has not begun is left to the caller.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/fonts/LmFontBackend.h"

namespace lm {

class FontsAhead {
 public:
  // Fonts kept or on their way at once; the oldest not being made gives way.
  static constexpr size_t kMaxFonts = 4;

  FontsAhead() = default;
  FontsAhead(const FontsAhead&) = delete;
  FontsAhead& operator=(const FontsAhead&) = delete;

  // Books a place for a font of the request; false when one is kept or on
  // its way already, when every place is being made, or once closed.
  bool reserve(const FontRequest& request);
  // The maker begins; false when the place was taken back meanwhile.
  bool begin(const FontRequest& request);
  // The maker's font, or null when it could not be made.
  void finish(const FontRequest& request, std::unique_ptr<Font> font);
  // The font made ahead for the request, now the caller's: null when none
  // was booked or its making had not begun.
  std::unique_ptr<Font> take(const FontRequest& request);
  // Nothing more is kept; the kept fonts go.
  void close();

 private:
  enum class State { kBooked, kMaking, kKept };
  struct Entry {
    FontRequest request;
    State state = State::kBooked;
    std::unique_ptr<Font> font;
  };

  std::deque<Entry>::iterator find(const FontRequest& request);

  std::mutex mutex_;
  std::condition_variable finished_;
  std::deque<Entry> entries_;
  bool closed_ = false;
};

}  // namespace lm
