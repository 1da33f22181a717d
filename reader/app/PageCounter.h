// PageCounter: the open book's page starts, counted on a thread of its own
// by a second engine set up as the reader's, so that the status line can
// number pages exactly while the reader's engine only turns them.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/Book.h"
#include "app/EngineSetup.h"

namespace lm {

// What a count answers: the reader's engine's layout generation (raised by
// every change of profile, size, options or book) with the book's path.
struct PageCountKey {
  int generation = -1;
  QString book;
  bool operator==(const PageCountKey&) const = default;
};

// Everything the counting engine is given; copies, so that the thread
// shares nothing with the reader.
struct PageCountRequest {
  PageCountKey key;
  EngineSetup setup;
  LmProfile profile{};  // as the reader's engine has it; the skin is loaded anew
  QString skinPath;     // the profile's skin picture; empty: none
  int width = 0;
  int height = 0;
  QString path;         // as the reader's engine was asked to open it
  LmOpenParams open{};
};

// True when the two requests place the text alike: they differ at most in
// their key and in what only colours the page (colours, search marks), so
// that a count of one holds for the other.
bool sameLayout(const PageCountRequest& a, const PageCountRequest& b);

// Turns a new engine from the book's start to its end and returns each
// page's (spread's) start; nothing when `stopped` says so between pages or
// the engine refuses. Blocks: for the counter's thread and for tests.
std::optional<std::vector<int>> countPageStarts(const PageCountRequest& request,
                                                const std::function<bool()>& stopped);

// The status line's number and total from counted starts: the page whose
// start is the last at or before the shown one; each spread counts as two
// pages, its right column's too when it is empty, as the reader shows the end.
PageNumber countedPageNumber(const std::vector<int>& starts, int pageStart, int pageEnd,
                             int columns);

class PageCounter : public QObject {
 public:
  // `arrived` runs on the thread that made the counter, when a count that
  // is still wanted ends.
  explicit PageCounter(std::function<void()> arrived);
  ~PageCounter() override;  // stops the count and joins the thread
  PageCounter(const PageCounter&) = delete;
  PageCounter& operator=(const PageCounter&) = delete;

  // Counts for a new key: a count that runs stops at its next page, and a
  // request still waiting is replaced; the latest wins. A request with the
  // layout of the last one keeps its count, done or under way, for the new
  // key.
  void request(PageCountRequest request);
  // Forgets the counted pages and stops the count; does not wait for it.
  void cancel();
  // The key last asked for, counted or not.
  const PageCountKey& wanted() const { return wanted_; }
  // The starts counted for this key; null while there are none.
  const std::vector<int>* startsFor(const PageCountKey& key) const;
  // No count runs or waits (a stopped one may still be freeing its engine).
  bool idle() const;

 private:
  void run();
  void stop();
  void wakeCount();  // the thread and a count waiting for its open job
  void deliver(unsigned serial, std::vector<int> starts, int milliseconds);
  void dropCount();

  std::function<void()> arrived_;
  std::optional<PageCountRequest> asked_;  // the layout last counted for
  unsigned serial_ = 0;                   // raised for each new layout and on cancel
  PageCountKey wanted_;
  std::vector<int> counted_;  // empty: no count

  // Shared with the thread.
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::optional<std::pair<unsigned, PageCountRequest>> pending_;  // with its serial
  bool running_ = false;
  bool quit_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace lm
