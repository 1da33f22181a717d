// Makes a fresh large block's pages resident on task threads, while the
// block's owner goes on, using the block or not. A page buffer is made when
// the screen size is set, before the book is opened, and painted whole for
// the first page: its fresh pages then cost the page nothing, as they come
// in while the book is parsed. On a virtual machine a huge page the system
// has not used yet costs milliseconds, so each huge page of the block comes
// in on a thread of its own, and the painting need not wait for them.
//
// The pages are brought in by touchEachPage, which leaves every byte as the
// owner wrote it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <future>
#include <vector>

namespace lm {

class BackgroundPrefault {
 public:
  // Starts on the `size` bytes at `bytes`, which must stay mapped until
  // this object goes; the pages no thread takes come in when first written.
  BackgroundPrefault(uint8_t* bytes, size_t size);
  // Stops the work at the next page and waits for it.
  ~BackgroundPrefault();
  BackgroundPrefault(const BackgroundPrefault&) = delete;
  BackgroundPrefault& operator=(const BackgroundPrefault&) = delete;

  // Waits until every page is brought in: for tests.
  void wait();

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::future<void>> slices_;
};

}  // namespace lm
