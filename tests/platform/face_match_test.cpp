#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include "core/base/LmStrings.h"
#include "platform/fonts/LmFontMatcher.h"
#include "platform/fonts/LmFontconfig.h"

namespace {

using lm::FaceLocation;
using lm::FaceQuery;

// fontconfig asked directly, as the oracle for the file a query finds;
// under the process's fontconfig lock, as the matcher's thread may be at
// work.
std::string oracleFile(const FaceQuery& query) {
  lm::FontconfigUse use;
  FcPattern* pattern = FcPatternCreate();
  const std::string family = lm::toUtf8(query.family);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, query.pixelHeight);
  FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(query.weight));
  FcPatternAddInteger(pattern, FC_SLANT, query.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  std::string file;
  FcChar8* name = nullptr;
  if (font && FcPatternGetString(font, FC_FILE, 0, &name) == FcResultMatch && name)
    file = reinterpret_cast<const char*>(name);
  if (font) FcPatternDestroy(font);
  return file;
}

// Queries that differ in one field each find their own face, whether they
// were matched ahead on the matcher's thread, while it may still be at
// work, or remembered from an earlier answer.
TEST(FaceMatch, AnswersMatchedAheadOrRememberedAreFontconfigsOwn) {
  const std::vector<FaceQuery> queries = {
      {u"DejaVu Serif", 20, 400, false}, {u"DejaVu Serif", 20, 400, true},
      {u"DejaVu Serif", 20, 700, false}, {u"DejaVu Serif", 26, 700, true},
      {u"DejaVu Sans Mono", 20, 400, false}, {u"No Such Family Here", 20, 400, false},
  };
  lm::matchFacesAhead(queries);
  for (int round = 0; round < 2; ++round) {
    for (const FaceQuery& query : queries) {
      SCOPED_TRACE(lm::toUtf8(query.family) + " " + std::to_string(query.weight) +
                   (query.italic ? " italic" : "") + " round " + std::to_string(round));
      FaceLocation location;
      ASSERT_TRUE(lm::matchFace(query, location));
      EXPECT_EQ(location.file, oracleFile(query));
    }
  }
}

// Each query matched ahead hands its face to the follow-up, in the order
// the queries were given.
TEST(FaceMatch, FollowUpGetsEachFaceFoundInTurn) {
  const std::vector<FaceQuery> queries = {
      {u"DejaVu Serif", 18, 400, false}, {u"DejaVu Sans", 18, 700, true},
      {u"DejaVu Sans Mono", 18, 400, false}};
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::string> files;
  lm::matchFacesAhead(queries, [&](const FaceLocation& location) {
    std::lock_guard<std::mutex> hold(lock);
    files.push_back(location.file);
    arrived.notify_all();
  });
  std::unique_lock<std::mutex> hold(lock);
  arrived.wait(hold, [&] { return files.size() == queries.size(); });
  for (size_t i = 0; i < queries.size(); ++i) EXPECT_EQ(files[i], oracleFile(queries[i])) << i;
}

}  // namespace
