/*
 * Moves each font request from booked to making to kept, with one mutex guarding the entries. A
 * maker calls reserve, begin and finish in that order, while take may claim the entry from another
 * thread. An entry being made is removed or promoted only by finish, so eviction, take and close
 * leave it in place until then.
 */
#include "platform/fonts/LmFontsAhead.h"

#include <algorithm>
#include <utility>

namespace lm {

std::deque<FontsAhead::Entry>::iterator FontsAhead::find(const FontRequest& request) {
  return std::find_if(entries_.begin(), entries_.end(),
                      [&](const Entry& entry) { return entry.request == request; });
}

bool FontsAhead::reserve(const FontRequest& request) {
  std::unique_ptr<Font> dropped;  // freed once the lock is let go
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || find(request) != entries_.end()) return false;
  if (entries_.size() >= kMaxFonts) {
    // New entries join at the back, so the first match is the oldest; with four all being made,
    // the booking is refused.
    auto oldest = std::find_if(entries_.begin(), entries_.end(),
                               [](const Entry& entry) { return entry.state != State::kMaking; });
    if (oldest == entries_.end()) return false;
    dropped = std::move(oldest->font);
    entries_.erase(oldest);
  }
  entries_.push_back(Entry{request, State::kBooked, nullptr});
  return true;
}

bool FontsAhead::begin(const FontRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto entry = find(request);
  if (closed_ || entry == entries_.end() || entry->state != State::kBooked) return false;
  entry->state = State::kMaking;
  return true;
}

void FontsAhead::finish(const FontRequest& request, std::unique_ptr<Font> font) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto entry = find(request);
    if (entry != entries_.end() && entry->state == State::kMaking) {
      if (font && !closed_) {
        entry->font = std::move(font);
        entry->state = State::kKept;
      } else {
        entries_.erase(entry);
      }
    }
  }
  // Wakes all waiters, since they may be waiting for different requests.
  finished_.notify_all();
}

std::unique_ptr<Font> FontsAhead::take(const FontRequest& request) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto entry = find(request);
  while (entry != entries_.end() && entry->state == State::kMaking) {
    finished_.wait(lock);
    // The wait releases the mutex and the deque may change meanwhile, so the old iterator cannot
    // be reused.
    entry = find(request);
  }
  if (entry == entries_.end()) return nullptr;
  // A booked entry yields null here, and erasing it makes the maker's later begin return false.
  std::unique_ptr<Font> font = std::move(entry->font);
  entries_.erase(entry);
  return font;
}

void FontsAhead::close() {
  // Declared outside the locked block so that the fonts are destroyed after the mutex is released.
  std::deque<Entry> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    // A font being made is dropped by its maker's finish.
    for (auto entry = entries_.begin(); entry != entries_.end();) {
      if (entry->state == State::kMaking) {
        ++entry;
      } else {
        dropped.push_back(std::move(*entry));
        entry = entries_.erase(entry);
      }
    }
  }
}

}  // namespace lm
