// fontconfig's part of the FreeType backend: which font file answers a
// family name and style, and which font to take for a character the chosen
// face lacks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct _FcFontSet FcFontSet;
typedef struct _FcPattern FcPattern;

namespace lm {

struct FaceLocation {
  std::string file;
  int32_t index = 0;
  std::u16string family;
  bool embolden = false;  // the face is lighter than asked; thicken it
  bool oblique = false;   // the face is upright but italic was asked
};

struct FaceQuery {
  std::u16string family;
  int32_t pixelHeight = 16;
  int32_t weight = 400;
  bool italic = false;
};

// The best installed face for the query, after fontconfig's substitutions
// (so a family that is not installed finds a similar one). False only when
// fontconfig knows no font at all.
// Answers are remembered for the process.
bool matchFace(const FaceQuery& query, FaceLocation& location);

// Called on the matching thread with each face found ahead.
using FaceMatched = std::function<void(const FaceLocation&)>;

// Matches the queries on a thread of its own, ahead of their use, so that
// matchFace answers them at once when the fonts are made; `matched`, when
// given, then gets each face found.
void matchFacesAhead(std::vector<FaceQuery> queries, const FaceMatched& matched = {});

// Starts the matching thread, which loads fontconfig's configuration
// first. Loading it takes milliseconds (the configuration files and every
// font cache), and the first page needs it only once its text is laid
// out: meanwhile the book opens. A use that comes first waits for it.
void loadFontconfigInBackground();

// The fonts fontconfig would try for the query, best first, kept to answer
// which of them draws a character the first face lacks.
class FallbackFonts {
 public:
  explicit FallbackFonts(const FaceQuery& query);
  ~FallbackFonts();
  FallbackFonts(const FallbackFonts&) = delete;
  FallbackFonts& operator=(const FallbackFonts&) = delete;

  // The first font in the list that has the character.
  bool find(char32_t character, FaceLocation& location) const;

 private:
  FaceQuery query_;
  FcFontSet* fonts_ = nullptr;
};

}  // namespace lm
