// LmHyphenator: break marks for a word that does not fit on its line.
// Hyphenation points come from digit patterns loaded from a pattern file
// ("lmh0"); break opportunities after hyphen-like characters, around
// embedded objects and between ideographs, and the no-break zones near a
// word's edges, come from fixed rules.
//
// Marks, one byte per boundary (mark k is the boundary before character k):
//   '0' plain boundary, a break with a hyphen only as a last resort
//   '-' hyphenation point
//   'B' break without a hyphen
//   'A' no break
//   '8' no break (ideographic context)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/LmLayoutMemory.h"

#include "lumcore/lumcore.h"

namespace lm {

class LmFileHandle;

class LmHyphenator {
 public:
  // Letters below this unit are indexed; others never match a pattern.
  static constexpr int32_t kIndexSize = 0x3000;

  // Word flags: bit 0 is set once the marks of the word are computed.
  static constexpr int32_t kMarksComputed = 1;

  LmHyphenator();
  ~LmHyphenator();
  LmHyphenator(const LmHyphenator&) = delete;
  LmHyphenator& operator=(const LmHyphenator&) = delete;

  // Takes the dictionary folder of the options (the file name is appended
  // to it as it stands) and loads the options' language.
  void initHyphenator(const LmInitParams& params);
  // 0 none, 1 "English.pattern", 2 "Russian.pattern",
  // 3 "Russian-English.pattern". Nothing happens for the language already
  // loaded (or tried), or without a folder. A file that fails any check
  // leaves no patterns.
  void loadPatterns(int32_t language);
  void freePatterns();

  // Marks for `count` characters: marks[0..count] are written.
  void markBreaks(const char16_t* chars, char* marks, int32_t count, int32_t& flags);
  // The same without patterns, for books that carry their own soft hyphens:
  // the '-' and '0' marks the collector left on letters stay.
  void markBreaksPlain(const char16_t* chars, char* marks, int32_t count, int32_t& flags);

  bool hasPatterns() const { return !firstChild_.empty(); }
  int32_t language() const { return language_; }
  const std::u16string& folder() const { return folder_; }

 private:
  bool readPatternFile(const std::u16string& path);
  bool recordsAreSound(const std::vector<uint16_t>& units, std::vector<bool>& starts) const;
  void readEdgeMinimums(LmFileHandle& file, int64_t dataEnd);
  void buildTrie(const std::vector<uint16_t>& units, std::vector<uint8_t> digits,
                 const std::vector<int32_t>& firstRecords);
  void markCharacters(const char16_t* chars, char* marks, int32_t count, bool plain);
  void protectEdges(const char16_t* chars, char* marks, int32_t count, bool plain);
  void applyPatterns(char* marks, int32_t count);
  int32_t childOf(int32_t node, char16_t letter) const;
  void applyDigits(const uint8_t* digits, int32_t length, int32_t at, char* marks,
                   int32_t count) const;
  void finishMarks(const char16_t* chars, char* marks, int32_t count);
  bool recall(const char16_t* chars, char* marks, int32_t count) const;
  void remember(const char16_t* chars, const char* marks, int32_t count);

  // The patterns as a trie, so that the patterns matching at a position are
  // found by walking the word's letters once. A node's children are the
  // nodes [firstChild_[n], firstChild_[n + 1]), sorted by their letters;
  // node 0 is the root. A node where a pattern ends holds the offset of its
  // length + 1 digits in digits_ (the file's digits), else -1.
  std::vector<int32_t> index_;          // kIndexSize entries: the node of a first letter, -1 none
  std::vector<int32_t> firstChild_;     // nodes + 1 entries
  std::vector<char16_t> letters_;       // per node: the letter that leads to it
  std::vector<int32_t> digitsAt_;       // per node
  std::vector<uint8_t> digits_;         // the digits of the patterns, '0'..'9'
  std::u16string folder_;
  int32_t language_ = 0;
  // Fewest letters before and after a hyphenation point (the file's
  // LEFTHYPHENMIN and RIGHTHYPHENMIN, at least 2).
  int32_t leftMin_ = 2;
  int32_t rightMin_ = 2;
  // Per word position (0 and count + 1 are the word's boundaries): the
  // letter, and the trie node of the patterns that start with it (-1 none).
  std::vector<char16_t> workLetters_;
  std::vector<int32_t> workIndex_;

  // The marks of words marked lately, found again by their characters: the
  // layout asks again for the words of text it lays out again, and for a
  // book's common words. One place per hash of the characters.
  static constexpr int32_t kRememberedWords = 1024;
  static constexpr int32_t kRememberedLength = 24;
  struct RememberedWord {
    int32_t count = 0;  // 0: nothing remembered here
    std::array<char16_t, kRememberedLength> chars{};
    std::array<char, kRememberedLength + 1> marks{};
  };
  LayoutVector<RememberedWord> remembered_;
};

}  // namespace lm
