#include "app/PageCounter.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

#include "app/Log.h"

namespace lm {

namespace {

// The counting engines' open reports by the owner's message number, one
// number a count: a stopped count's late report is never taken for a new
// one's. The reader's own notifications never pass here.
struct OpenReports {
  std::mutex lock;
  std::condition_variable reported;
  std::map<uint32_t, int> results;
};

OpenReports& openReports() {
  static OpenReports reports;
  return reports;
}

std::atomic<uint32_t> gNextMessage{1};

// On the counting engine's worker: notes the open job's result and nothing
// else (no call into any engine).
void onCountingEngineEvent(uint32_t message, int32_t event, int32_t value) {
  if (event != TLM_JOB_OPEN_BOOK) return;
  OpenReports& reports = openReports();
  {
    std::lock_guard<std::mutex> hold(reports.lock);
    reports.results[message] = value;
  }
  reports.reported.notify_all();
}

// The open job's result (0 opened), or -1 when stopped before it reported.
int waitForOpen(uint32_t message, const std::function<bool()>& stopped) {
  OpenReports& reports = openReports();
  std::unique_lock<std::mutex> hold(reports.lock);
  reports.reported.wait(hold, [&] { return reports.results.count(message) != 0 || stopped(); });
  const auto found = reports.results.find(message);
  return found == reports.results.end() ? -1 : found->second;
}

void forgetReport(uint32_t message) {
  OpenReports& reports = openReports();
  std::lock_guard<std::mutex> hold(reports.lock);
  reports.results.erase(message);
}

// Wakes a count waiting for its open job so that it sees the stop.
void wakeOpenWaits() {
  OpenReports& reports = openReports();
  { std::lock_guard<std::mutex> hold(reports.lock); }
  reports.reported.notify_all();
}

const LmWChar* toEngine(const QString& text) {
  return reinterpret_cast<const LmWChar*>(text.utf16());
}

// Forward from the page the book opened on (its start) as the reader
// turns, to the last; no bitmap is painted, as page starts do not depend on
// painting.
std::optional<std::vector<int>> turnToEnd(LmEngine* engine, const std::function<bool()>& stopped) {
  std::vector<int> starts;
  LmPageCount count{};
  if (tlm_getPageCount(engine, &count) != 0) return std::nullopt;
  for (;;) {
    if (stopped()) return std::nullopt;
    starts.push_back(count.pageStart);
    if (count.atEnd) return starts;
    if (tlm_gotoPosition(engine, TLM_GOTO_NEXT_PAGE, 0) != 0 ||
        tlm_getPageCount(engine, &count) != 0)
      return std::nullopt;
    // A turn that does not move on would count for ever: no count then.
    if (count.pageStart <= starts.back()) return std::nullopt;
  }
}

template <typename Record>
bool sameBytes(const Record& a, const Record& b) {
  return std::memcmp(&a, &b, sizeof(Record)) == 0;
}

// The profile without what only colours the page; the skin's picture is
// compared by its file.
LmProfile placingOnly(const LmProfile& profile) {
  LmProfile placing = profile;
  placing.colortext = placing.colorbg = placing.colorlink = placing.colorfletter = 0;
  placing.colorbold = placing.coloritalic = placing.colorbolditalic = placing.colorcode = 0;
  placing.skinImage = nullptr;
  return placing;
}

// The options without their text pointers: the texts are compared as held.
LmInitParams optionsOnly(const LmInitParams& init) {
  LmInitParams options = init;
  options.dictionaryFolder = nullptr;
  options.cssFb2 = options.cssFb3 = options.cssHtml = options.cssMobi = options.cssEpub = nullptr;
  options.cssDefault = nullptr;
  return options;
}

bool sameSetup(const EngineSetup& a, const EngineSetup& b) {
  return sameBytes(optionsOnly(a.init), optionsOnly(b.init)) &&
         a.dictionaryFolder == b.dictionaryFolder && a.sheets == b.sheets && a.scale == b.scale &&
         a.servicePictures == b.servicePictures;
}

}  // namespace

// Records are compared byte for byte: a difference in padding alone only
// costs a count more.
bool sameLayout(const PageCountRequest& a, const PageCountRequest& b) {
  return a.key.book == b.key.book && a.path == b.path && a.width == b.width &&
         a.height == b.height && a.skinPath == b.skinPath && sameSetup(a.setup, b.setup) &&
         sameBytes(placingOnly(a.profile), placingOnly(b.profile)) && sameBytes(a.open, b.open);
}

std::optional<std::vector<int>> countPageStarts(const PageCountRequest& request,
                                                const std::function<bool()>& stopped) {
  LmEngine* engine = nullptr;
  if (tlm_createLumcore(&engine) != 0 || !engine) return std::nullopt;
  // The engine draws with its own pictures, loaded here on the counter's
  // thread; it lays pages out with their sizes.
  LmPageBitmap* service[3] = {};
  for (size_t i = 0; i < 3; ++i) service[i] = loadPictureFile(request.setup.servicePictures[i], false);
  LmPageBitmap* skin = request.skinPath.isEmpty() ? nullptr : loadPictureFile(request.skinPath, true);
  LmProfile profile = request.profile;
  profile.skinImage = skin;
  setUpEngine(engine, request.setup, service, &profile);
  const uint32_t message = gNextMessage.fetch_add(1);
  const LmOwner owner{nullptr, &onCountingEngineEvent, message, 0};
  tlm_initializeOwner(engine, &owner);
  tlm_setNewScreenSize(engine, request.width, request.height);
  // The open job reads both until it reports; freeing the engine waits for it.
  LmOpenParams open = request.open;
  open.startPosition = 0;
  open.source = nullptr;
  std::optional<std::vector<int>> starts;
  if (tlm_openBook(engine, toEngine(request.path), &open) == 0 && waitForOpen(message, stopped) == 0)
    starts = turnToEnd(engine, stopped);
  tlm_freeLumcore(&engine);
  forgetReport(message);
  freePictureFile(&skin);
  for (LmPageBitmap*& picture : service) freePictureFile(&picture);
  return starts;
}

PageNumber countedPageNumber(const std::vector<int>& starts, int pageStart, int pageEnd,
                             int columns) {
  PageNumber number;
  const auto after = std::upper_bound(starts.begin(), starts.end(), pageStart);
  const int index = after == starts.begin() ? 0 : int(after - starts.begin()) - 1;
  number.current = index * columns + 1;
  number.total = std::max(int(starts.size()), 1) * columns;
  number.start = pageStart;
  number.end = pageEnd;
  return number;
}

PageCounter::PageCounter(std::function<void()> arrived) : arrived_(std::move(arrived)) {}

PageCounter::~PageCounter() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    quit_ = true;
    pending_.reset();
  }
  stop();
  if (thread_.joinable()) thread_.join();
}

void PageCounter::request(PageCountRequest request) {
  if (asked_ && sameLayout(*asked_, request)) {
    // A colour or a search's marks raised the layout's generation: the
    // pages stay where they were.
    wanted_ = request.key;
    asked_->key = request.key;
    return;
  }
  dropCount();
  wanted_ = request.key;
  asked_ = request;
  {
    // The running count is stopped with the same hold that hands over the
    // new one: stopped after, a count the thread had just taken up would be
    // stopped too, and the key it answers would never be counted.
    std::lock_guard<std::mutex> hold(lock_);
    pending_.emplace(serial_, std::move(request));
    stop_ = true;
  }
  wakeCount();
  if (!thread_.joinable()) thread_ = std::thread(&PageCounter::run, this);
}

void PageCounter::dropCount() {
  ++serial_;
  counted_.clear();
  counted_.shrink_to_fit();
}

void PageCounter::cancel() {
  dropCount();
  asked_.reset();
  wanted_ = PageCountKey{};
  {
    std::lock_guard<std::mutex> hold(lock_);
    pending_.reset();
  }
  stop();
}

const std::vector<int>* PageCounter::startsFor(const PageCountKey& key) const {
  // A count is always for the key last wanted: a new layout drops it. A
  // count holds the book's first page at least.
  return !counted_.empty() && wanted_ == key ? &counted_ : nullptr;
}

bool PageCounter::idle() const {
  std::lock_guard<std::mutex> hold(lock_);
  return !running_ && !pending_;
}

void PageCounter::stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  wakeCount();
}

void PageCounter::wakeCount() {
  wake_.notify_all();
  wakeOpenWaits();
}

void PageCounter::run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    wake_.wait(hold, [&] { return quit_ || pending_.has_value(); });
    if (quit_) return;
    const unsigned serial = pending_->first;
    const PageCountRequest job = std::move(pending_->second);
    pending_.reset();
    stop_ = false;
    running_ = true;
    hold.unlock();
    const auto began = std::chrono::steady_clock::now();
    std::optional<std::vector<int>> starts = countPageStarts(job, [this] { return stop_.load(); });
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - began);
    hold.lock();
    running_ = false;
    if (!starts || stop_) continue;
    // Handed to the reader's thread; the key tells there whether it is
    // still wanted.
    QMetaObject::invokeMethod(
        this,
        [this, serial, counted = std::move(*starts), took]() mutable {
          deliver(serial, std::move(counted), int(took.count()));
        },
        Qt::QueuedConnection);
  }
}

void PageCounter::deliver(unsigned serial, std::vector<int> starts, int milliseconds) {
  writeLog(QStringLiteral("pages"), QStringLiteral("%1 pages or spreads counted in %2 ms")
                                        .arg(starts.size())
                                        .arg(milliseconds));
  if (serial != serial_) return;
  counted_ = std::move(starts);
  if (arrived_) arrived_();
}

}  // namespace lm
