#include "platform/fonts/LmFontMatcher.h"

#include <fontconfig/fontconfig.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <system_error>
#include <thread>
#include <tuple>

#include "core/base/LmStrings.h"
#include "platform/fonts/LmFontconfig.h"

namespace lm {

namespace {

// A pattern for the query with fontconfig's substitutions applied.
FcPattern* queryPattern(const FaceQuery& query) {
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return nullptr;
  const std::string family = toUtf8(query.family);
  if (!family.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, query.pixelHeight);
  FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(query.weight));
  FcPatternAddInteger(pattern, FC_SLANT, query.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

// A number that fontconfig may hold as an integer, a double or a range.
double numberOf(FcPattern* font, const char* object, double otherwise) {
  FcValue value;
  if (FcPatternGet(font, object, 0, &value) != FcResultMatch) return otherwise;
  if (value.type == FcTypeInteger) return value.u.i;
  if (value.type == FcTypeDouble) return value.u.d;
  if (value.type == FcTypeRange) {
    double begin = otherwise, end = otherwise;
    if (FcRangeGetDouble(value.u.r, &begin, &end)) return begin;
  }
  return otherwise;
}

bool locationOf(FcPattern* font, const FaceQuery& query, FaceLocation& location) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
    return false;
  location.file = reinterpret_cast<const char*>(file);
  int index = 0;
  location.index = FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch ? index : 0;
  FcChar8* family = nullptr;
  location.family = FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch && family
                        ? fromUtf8(reinterpret_cast<const char*>(family))
                        : std::u16string();
  // Style the face does not have is synthesised, as the system did:
  // fontconfig's rules say so in a matched pattern; a font's own pattern
  // (from the fallback list) only tells its weight and slant.
  FcBool embolden = FcFalse;
  FcPatternGetBool(font, FC_EMBOLDEN, 0, &embolden);
  location.embolden = embolden == FcTrue ||
                      (query.weight >= 600 && numberOf(font, FC_WEIGHT, FC_WEIGHT_REGULAR) <
                                                  FC_WEIGHT_DEMIBOLD);
  FcMatrix* matrix = nullptr;
  const bool sheared = FcPatternGetMatrix(font, FC_MATRIX, 0, &matrix) == FcResultMatch &&
                       matrix != nullptr && matrix->xy != 0;
  location.oblique =
      query.italic && (sheared || numberOf(font, FC_SLANT, FC_SLANT_ROMAN) == FC_SLANT_ROMAN);
  return true;
}

bool matchWithFontconfig(const FaceQuery& query, FaceLocation& location) {
  FcPattern* pattern = queryPattern(query);
  if (pattern == nullptr) return false;
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (font == nullptr) return false;
  const bool found = locationOf(font, query, location);
  FcPatternDestroy(font);
  return found;
}

// fontconfig's configuration does not change while the process runs, so
// an answer once found is the answer: a match costs a few hundred
// microseconds of substitution rules, and every engine of the process asks
// the same few. Read and written under the fontconfig lock.
struct Remembered {
  bool found = false;
  FaceLocation location;
};
using QueryKey = std::tuple<std::u16string, int32_t, int32_t, bool>;
constexpr size_t kMaxRemembered = 512;
constexpr size_t kMaxWaiting = 64;

std::map<QueryKey, Remembered>& rememberedMatches() {
  static std::map<QueryKey, Remembered> matches;
  return matches;
}

QueryKey keyOf(const FaceQuery& query) {
  return {query.family, query.pixelHeight, query.weight, query.italic};
}

// Matches queries on a thread of its own, one after another, into the
// remembered answers, and hands each answer to its query's follow-up. The
// follow-ups wait while queries do: a font is made as soon as its face is
// known, and a follow-up only makes it cheaper. The thread first loads
// fontconfig's configuration. Its holder joins it when the process ends or
// the library goes; the lock and the answers outlive it.
class MatchAhead {
 public:
  MatchAhead() {
    FontconfigUse::touchLock();
    rememberedMatches();
  }
  ~MatchAhead() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void add(std::vector<FaceQuery> queries, const FaceMatched& matched) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread(&MatchAhead::run, this);
      } catch (const std::system_error&) {
        return;  // no thread: each face is matched when it is asked for
      }
    }
    // A host that changes its settings faster than faces are matched
    // leaves the rest to be matched when asked for.
    for (FaceQuery& query : queries)
      if (waiting_.size() < kMaxWaiting) waiting_.push_back({std::move(query), matched});
    wake_.notify_one();
  }

 private:
  void run() {
    { FontconfigUse load; }
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      wake_.wait(hold, [this] { return stop_ || !waiting_.empty() || !found_.empty(); });
      if (stop_) return;
      if (!waiting_.empty()) {
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        hold.unlock();
        FaceLocation location;
        const bool matched = matchFace(next.query, location);
        hold.lock();
        if (matched && next.matched) found_.push_back({std::move(location), std::move(next.matched)});
      } else {
        Found next = std::move(found_.front());
        found_.pop_front();
        hold.unlock();
        // With no lock held: a follow-up takes the locks it needs.
        next.matched(next.location);
        next = Found{};
        hold.lock();
      }
    }
  }

  struct Waiting {
    FaceQuery query;
    FaceMatched matched;
  };
  struct Found {
    FaceLocation location;
    FaceMatched matched;
  };

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Waiting> waiting_;
  std::deque<Found> found_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

bool matchFace(const FaceQuery& query, FaceLocation& location) {
  FontconfigUse use;
  if (!use.ready()) return false;
  auto& remembered = rememberedMatches();
  const QueryKey key = keyOf(query);
  if (auto known = remembered.find(key); known != remembered.end()) {
    location = known->second.location;
    return known->second.found;
  }
  Remembered answer;
  answer.found = matchWithFontconfig(query, answer.location);
  if (remembered.size() >= kMaxRemembered) remembered.clear();
  remembered.emplace(key, answer);
  location = std::move(answer.location);
  return answer.found;
}

void matchFacesAhead(std::vector<FaceQuery> queries, const FaceMatched& matched) {
  static MatchAhead ahead;
  ahead.add(std::move(queries), matched);
}

void loadFontconfigInBackground() { matchFacesAhead({}); }

FallbackFonts::FallbackFonts(const FaceQuery& query) : query_(query) {
  FontconfigUse use;
  if (!use.ready()) return;
  FcPattern* pattern = queryPattern(query);
  if (pattern == nullptr) return;
  FcResult result = FcResultNoMatch;
  fonts_ = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  FcPatternDestroy(pattern);
}

FallbackFonts::~FallbackFonts() {
  if (fonts_ == nullptr) return;
  FontconfigUse use;
  FcFontSetDestroy(fonts_);
}

bool FallbackFonts::find(char32_t character, FaceLocation& location) const {
  if (fonts_ == nullptr) return false;
  FontconfigUse use;
  for (int i = 0; i < fonts_->nfont; ++i) {
    FcCharSet* characters = nullptr;
    if (FcPatternGetCharSet(fonts_->fonts[i], FC_CHARSET, 0, &characters) != FcResultMatch ||
        !FcCharSetHasChar(characters, character))
      continue;
    if (locationOf(fonts_->fonts[i], query_, location)) return true;
  }
  return false;
}

}  // namespace lm
