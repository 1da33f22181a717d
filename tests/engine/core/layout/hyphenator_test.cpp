// Hyphenation: break marks from the generated pattern files checked against
// the hyphen library reading Debian's own dictionaries, the fixed break
// rules, and the pattern-file loader on damaged files.
#include <gtest/gtest.h>
#include <hyphen.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/engine/LmEngine.h"
#include "core/layout/LmHyphenator.h"
#include "core/base/LmCharTable.h"
#include "core/base/LmStrings.h"
#include "support/fixtures.h"

namespace {

using lm::LmHyphenator;

std::vector<std::u16string> readWords(const std::string& name) {
  std::ifstream in(lmtest::fixturePath("hyphenation/" + name));
  std::vector<std::u16string> words;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) words.push_back(lm::fromUtf8(line));
  return words;
}

std::string marksOf(LmHyphenator& h, const std::u16string& word, bool plain = false,
                    std::string initial = {}) {
  std::string marks = initial.empty() ? std::string(word.size() + 1, '0') : initial;
  int32_t flags = 0;
  if (plain) h.markBreaksPlain(word.data(), marks.data(), static_cast<int32_t>(word.size()), flags);
  else h.markBreaks(word.data(), marks.data(), static_cast<int32_t>(word.size()), flags);
  EXPECT_EQ(flags & LmHyphenator::kMarksComputed, LmHyphenator::kMarksComputed);
  return marks;
}

std::set<int> ourPoints(LmHyphenator& h, const std::u16string& word) {
  std::string marks = marksOf(h, word);
  std::set<int> points;
  for (size_t k = 0; k < marks.size(); ++k)
    if (marks[k] == '-') points.insert(static_cast<int>(k));
  return points;
}

// KOI8-R bytes of a lower-case Russian word (the Russian dictionary's
// encoding).
std::string toKoi8r(const std::u16string& word) {
  static const std::u16string row = u"юабцдефгхийклмнопярстужвьызшэщчъ";
  std::string out;
  for (char16_t c : word) {
    if (c == u'ё') {
      out.push_back(static_cast<char>(0xA3));
      continue;
    }
    size_t at = row.find(c);
    EXPECT_NE(at, std::u16string::npos) << "not a lower-case Russian letter";
    out.push_back(static_cast<char>(0xC0 + at));
  }
  return out;
}

// The hyphen library applies, at each position, only the digits of the
// longest pattern prefix it has reached; it expects dictionaries
// preprocessed so that every such prefix carries the digits of all patterns
// that end it (its substrings step). Debian's English dictionary is, the
// Russian one is not. This writes that step's output for a dictionary, so
// that the library gives the patterns' full meaning.
std::string preprocessedDictionary(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string encoding, line;
  std::getline(in, encoding);
  const bool utf8 = encoding.rfind("UTF-8", 0) == 0;
  std::map<std::string, std::vector<int>> patterns;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '%' || (line[0] >= 'A' && line[0] <= 'Z')) continue;
    std::string letters;
    std::vector<int> digits{0};
    for (char c : line) {
      if (c >= '0' && c <= '9') {
        digits.back() = c - '0';
      } else {
        letters.push_back(c);
        digits.push_back(0);
      }
    }
    std::vector<int>& known = patterns[letters];
    if (known.empty()) known.assign(digits.size(), 0);
    for (size_t i = 0; i < digits.size(); ++i) known[i] = std::max(known[i], digits[i]);
  }
  auto atCharBoundary = [&](const std::string& s, size_t i) {
    return !utf8 || i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
  };
  std::set<std::string> states;
  for (const auto& [letters, digits] : patterns)
    for (size_t n = 1; n <= letters.size(); ++n)
      if (atCharBoundary(letters, n)) states.insert(letters.substr(0, n));
  std::string out = encoding + "\n";
  for (const std::string& state : states) {
    std::vector<int> merged(state.size() + 1, 0);
    for (size_t j = 0; j < state.size(); ++j) {
      if (!atCharBoundary(state, j)) continue;
      auto found = patterns.find(state.substr(j));
      if (found == patterns.end()) continue;
      for (size_t k = 0; k < found->second.size(); ++k)
        merged[j + k] = std::max(merged[j + k], found->second[k]);
    }
    bool any = false;
    for (int d : merged) any = any || d != 0;
    if (!any) continue;
    for (size_t k = 0; k <= state.size(); ++k) {
      if (merged[k] != 0) out.push_back(static_cast<char>('0' + merged[k]));
      if (k < state.size()) out.push_back(state[k]);
    }
    out.push_back('\n');
  }
  // Test cases run in parallel processes: one file per process.
  std::string target = ::testing::TempDir() + "lmhyph_oracle_" + std::to_string(getpid()) + "_" +
                       path.substr(path.rfind('/') + 1);
  std::ofstream(target, std::ios::binary) << out;
  return target;
}

// Break points of the hyphen library, limited to at least two letters
// before and `rightMin` after, as ours are.
std::set<int> libraryPoints(HyphenDict* dict, const std::string& bytes, int letters,
                            int rightMin) {
  std::vector<char> hyphens(bytes.size() + 5);
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  hnj_hyphen_hyphenate2(dict, bytes.data(), static_cast<int>(bytes.size()), hyphens.data(),
                        nullptr, &rep, &pos, &cut);
  std::set<int> points;
  for (int i = 0; i < letters - 1; ++i) {
    int k = i + 1;  // the boundary after letter i
    if ((hyphens[i] - '0') % 2 == 1 && k >= 2 && k <= letters - rightMin) points.insert(k);
  }
  free(rep);
  free(pos);
  free(cut);
  return points;
}

std::string shown(const std::u16string& word, const std::set<int>& points) {
  std::u16string out;
  for (size_t k = 0; k < word.size(); ++k) {
    if (points.count(static_cast<int>(k))) out.push_back(u'-');
    out.push_back(word[k]);
  }
  return lm::toUtf8(out);
}

LmInitParams paramsFor(const std::u16string& folder, int32_t language) {
  LmInitParams params{};
  params.dictionaryFolder = folder.c_str();
  params.hyphenationLanguage = language;
  return params;
}

const std::u16string kAssets = lm::fromUtf8(LUMORA_ASSETS);

struct OracleCase {
  int32_t language;
  const char* words;
  const char* dictionary;
  bool koi8r;
  int rightMin;  // the pattern file's RIGHTHYPHENMIN (merged: the larger)
};

class HyphenationOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(HyphenationOracle, PointsEqualThoseOfTheHyphenLibrary) {
  const OracleCase& c = GetParam();
  LmHyphenator ours;
  LmInitParams params = paramsFor(kAssets, c.language);
  ours.initHyphenator(params);
  ASSERT_TRUE(ours.hasPatterns());
  const std::string oracle = preprocessedDictionary(c.dictionary);
  HyphenDict* dict = hnj_hyphen_load(oracle.c_str());
  ASSERT_NE(dict, nullptr);
  int withPoints = 0;
  for (const std::u16string& word : readWords(c.words)) {
    std::string bytes = c.koi8r ? toKoi8r(word) : lm::toUtf8(word);
    std::set<int> expected = libraryPoints(dict, bytes, static_cast<int>(word.size()), c.rightMin);
    std::set<int> got = ourPoints(ours, word);
    EXPECT_EQ(shown(word, got), shown(word, expected));
    if (!got.empty()) ++withPoints;
  }
  EXPECT_GT(withPoints, 50);
  hnj_hyphen_free(dict);
  std::remove(oracle.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Dictionaries, HyphenationOracle,
    ::testing::Values(OracleCase{1, "english.txt", "/usr/share/hyphen/hyph_en_US.dic", false, 3},
                      OracleCase{2, "russian.txt", "/usr/share/hyphen/hyph_ru_RU.dic", true, 2},
                      OracleCase{3, "english.txt", "/usr/share/hyphen/hyph_en_US.dic", false, 3},
                      OracleCase{3, "russian.txt", "/usr/share/hyphen/hyph_ru_RU.dic", true, 3}),
    [](const ::testing::TestParamInfo<OracleCase>& info) {
      return std::string(info.param.koi8r ? "Russian" : "English") + "Words_Language" +
             std::to_string(info.param.language);
    });

// The patterns of a pattern file as a table of their letters, read
// straight from the file, and its edge minimums.
struct PatternTable {
  std::map<std::u16string, std::string> digits;  // letters -> one more digit
  size_t longest = 0;
  int left = 2, right = 2;
  std::u16string alphabet;  // every letter of the patterns
};

PatternTable readPatternTable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto int32At = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(file[at + i]);
    return static_cast<int32_t>(v);
  };
  auto unitAt = [&](size_t at) {
    return static_cast<char16_t>(static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8);
  };
  PatternTable table;
  const size_t n = static_cast<size_t>(int32At(4)), k = static_cast<size_t>(int32At(8));
  const size_t units = 12 + 6 * k, digits = units + 2 * n, end = digits + n;
  std::set<char16_t> letters;
  for (size_t p = 0; p < n;) {
    const size_t length = unitAt(units + 2 * p);
    std::u16string word;
    for (size_t i = 1; i <= length; ++i) word.push_back(unitAt(units + 2 * (p + i)));
    std::string& known = table.digits[word];
    const std::string these = file.substr(digits + p, length + 1);
    if (known.empty()) known = these;
    for (size_t i = 0; i <= length; ++i) known[i] = std::max(known[i], these[i]);
    table.longest = std::max(table.longest, length);
    for (char16_t c : word)
      if (lm::isLetter(c)) letters.insert(c);
    p += length + 1;
  }
  if (file.size() >= end + 6 && file.compare(end, 4, "lmhm") == 0) {
    table.left = std::max(2, static_cast<int>(file[end + 4]));
    table.right = std::max(2, static_cast<int>(file[end + 5]));
  }
  table.alphabet.assign(letters.begin(), letters.end());
  return table;
}

// The marks of a word of letters by the patterns' definition: at every
// boundary the largest digit of every pattern found in the word (with a
// boundary at each end), odd digits hyphenation points, none within the
// edge minimums.
std::string marksByDefinition(const PatternTable& table, const std::u16string& word) {
  std::u16string work = u" ";
  for (char16_t c : word) work.push_back(lm::toLowerChar(c));
  work.push_back(u' ');
  // best[m]: mark m, the boundary between work[m] and work[m + 1]; a
  // pattern found at work[i] has its digit k between work[i + k - 1] and
  // work[i + k].
  std::string best(work.size(), '0');
  for (size_t i = 0; i < work.size(); ++i)
    for (size_t length = 1; length <= table.longest && i + length <= work.size(); ++length) {
      auto found = table.digits.find(work.substr(i, length));
      if (found == table.digits.end()) continue;
      for (size_t k = i == 0 ? 1 : 0; k <= length; ++k)
        best[i + k - 1] = std::max(best[i + k - 1], found->second[k]);
    }
  const int count = static_cast<int>(word.size());
  std::string marks(word.size() + 1, 'A');
  for (int m = table.left; m <= count - table.right; ++m)
    marks[static_cast<size_t>(m)] = (best[static_cast<size_t>(m)] - '0') % 2 == 1 ? '-' : '0';
  return marks;
}

// Words of the patterns' own letters, common ones more often, some
// capitalised, of 1 to 24 letters: they meet far more patterns, at more
// places, than a word list does.
std::vector<std::u16string> madeUpWords(const std::u16string& alphabet, size_t count) {
  std::mt19937 random(20240611);
  std::vector<std::u16string> words;
  for (size_t n = 0; n < count; ++n) {
    const size_t length = 1 + random() % 24;
    std::u16string word;
    for (size_t i = 0; i < length; ++i) {
      const size_t pick = random() % 3 == 0 ? random() % alphabet.size()
                                             : random() % std::min<size_t>(alphabet.size(), 12);
      word.push_back(alphabet[pick]);
    }
    const uint32_t info = lm::charInfo(word[0]);
    if (random() % 4 == 0 && (info & 0xFF) == lm::kCatLowerLetter)
      word[0] = static_cast<char16_t>(info >> 8);
    words.push_back(word);
  }
  return words;
}

TEST(Hyphenation, EveryPatternFoundInAWordApplies) {
  for (const char* file : {"English.pattern", "Russian.pattern", "Russian-English.pattern"}) {
    const PatternTable table = readPatternTable(std::string(LUMORA_ASSETS) + file);
    ASSERT_FALSE(table.digits.empty()) << file;
    LmHyphenator h;
    const int32_t language = std::string(file) == "English.pattern" ? 1 : std::string(file) == "Russian.pattern" ? 2 : 3;
    LmInitParams params = paramsFor(kAssets, language);
    h.initHyphenator(params);
    std::vector<std::u16string> words = madeUpWords(table.alphabet, 20000);
    for (const char* list : {"english.txt", "russian.txt"})
      for (const std::u16string& word : readWords(list)) words.push_back(word);
    int wrong = 0, withPoints = 0;
    for (const std::u16string& word : words) {
      const std::string expected = marksByDefinition(table, word);
      // Asked twice: the second answer may be one remembered.
      std::string got = marksOf(h, word);
      if (marksOf(h, word) != got) got += " then other marks";
      if (got.find('-') != std::string::npos) ++withPoints;
      if (got == expected || ++wrong > 5) continue;
      ADD_FAILURE() << file << ": " << lm::toUtf8(word) << " " << got << ", expected " << expected;
    }
    EXPECT_EQ(wrong, 0) << file;
    EXPECT_GT(withPoints, 5000) << file;
  }
}

TEST(Hyphenation, CapitalisedWordsBreakLikeLowerCase) {
  LmHyphenator h;
  LmInitParams params = paramsFor(kAssets, 1);
  h.initHyphenator(params);
  EXPECT_EQ(ourPoints(h, u"Hyphenation"), ourPoints(h, u"hyphenation"));
  EXPECT_FALSE(ourPoints(h, u"HYPHENATION").empty());
}

// ---------------------------------------------------------------- fixed rules

TEST(BreakRules, WithoutPatternsAWordHasOnlyPlainBoundaries) {
  LmHyphenator h;
  EXPECT_EQ(marksOf(h, u"abcdefghij"), "AA0000000AA");
}

TEST(BreakRules, AHyphenBreaksAfterItButNotNearIt) {
  LmHyphenator h;
  // "well-known": a 'B' after the hyphen; no break in the two letters
  // before it or right after the next letter.
  std::string marks = marksOf(h, u"well-known");
  EXPECT_EQ(marks, "AA0AAB" "A00AA");
}

TEST(BreakRules, IdeographsBreakAnywhereButBeforeClosingPunctuation) {
  LmHyphenator h;
  // Four ideographs, an ideographic full stop, one more ideograph.
  std::u16string text = u"\u4E00\u4E8C\u4E09\u56DB\u3002\u4E94";
  // Breaks between ideographs and after the full stop; before it only as a
  // last resort; never within the word's first character.
  EXPECT_EQ(marksOf(h, text), "AABB0BB");
}

TEST(BreakRules, ThePlainMarkerKeepsSoftHyphens) {
  LmHyphenator h;
  LmInitParams params = paramsFor(kAssets, 1);
  h.initHyphenator(params);
  // The collector left soft-hyphen marks before 'd' and before 'f'.
  std::string marks = marksOf(h, u"abcdefgh", true, "000-0-000");
  EXPECT_EQ(marks, "AA0-0-0AA");
}

// ---------------------------------------------------------------- pattern files

// One pattern: letters (' ' a word boundary) and their digits (one more).
struct Pattern {
  std::u16string letters;
  std::string digits;
};

struct FileParts {
  std::vector<uint8_t> magic{'l', 'm', 'h', '0'};
  std::vector<std::pair<char16_t, int32_t>> index;
  std::vector<uint16_t> units;
  std::vector<uint8_t> digits;
  int32_t declaredUnits = -1;
  int32_t declaredIndex = -1;
};

FileParts partsOf(const std::vector<Pattern>& patterns) {
  FileParts parts;
  for (const Pattern& p : patterns) {
    if (parts.index.empty() || parts.index.back().first != p.letters[0])
      parts.index.emplace_back(p.letters[0], static_cast<int32_t>(parts.units.size()));
    parts.units.push_back(static_cast<uint16_t>(p.letters.size()));
    for (char16_t c : p.letters) parts.units.push_back(c);
    for (char d : p.digits) parts.digits.push_back(static_cast<uint8_t>(d));
  }
  return parts;
}

std::vector<uint8_t> bytesOf(const FileParts& parts) {
  std::vector<uint8_t> out = parts.magic;
  auto put32 = [&](int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  };
  auto put16 = [&](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  put32(parts.declaredUnits >= 0 ? parts.declaredUnits : static_cast<int32_t>(parts.units.size()));
  put32(parts.declaredIndex >= 0 ? parts.declaredIndex : static_cast<int32_t>(parts.index.size()));
  for (auto& [letter, position] : parts.index) {
    put16(letter);
    put32(position);
  }
  for (uint16_t u : parts.units) put16(u);
  out.insert(out.end(), parts.digits.begin(), parts.digits.end());
  return out;
}

class PatternFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = ::testing::TempDir() + "lmhyph_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_";
  }
  void TearDown() override { std::remove((folder_ + "English.pattern").c_str()); }

  void write(const std::vector<uint8_t>& bytes) {
    std::ofstream out(folder_ + "English.pattern", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void load(LmHyphenator& h) {
    std::u16string folder = lm::fromUtf8(folder_);
    LmInitParams params = paramsFor(folder, 1);
    h.initHyphenator(params);
  }

  std::string folder_;
};

// "1c" (a break before every c) and ".ab1x" (a break after a word-initial "ab").
const std::vector<Pattern> kSmallSet = {{u" abx", "00010"}, {u"c", "10"}};

TEST_F(PatternFiles, PatternsApply) {
  write(bytesOf(partsOf(kSmallSet)));
  LmHyphenator h;
  load(h);
  ASSERT_TRUE(h.hasPatterns());
  EXPECT_EQ(marksOf(h, u"aacaacaa"), "AA-00-0AA");
}

TEST_F(PatternFiles, TwoRecordsOfTheSameLettersBothApply) {
  // "1c" and "c1": breaks before and after every c.
  write(bytesOf(partsOf({{u"c", "10"}, {u"c", "01"}})));
  LmHyphenator h;
  load(h);
  ASSERT_TRUE(h.hasPatterns());
  EXPECT_EQ(marksOf(h, u"aacaacaa"), "AA--0--AA");
}

TEST_F(PatternFiles, TheFilesEdgeMinimumsHoldForPatternPoints) {
  struct Case {
    const char* what;
    std::vector<uint8_t> trailer;
    const char* marks;
  };
  const Case cases[] = {
      {"no trailer: two letters each side", {}, "AA-00-0AA"},
      {"left 3, right 3", {'l', 'm', 'h', 'm', 3, 3}, "AAA00-AAA"},
      {"left 2, right 3 (English)", {'l', 'm', 'h', 'm', 2, 3}, "AA-00-AAA"},
      {"below two counts as two", {'l', 'm', 'h', 'm', 1, 1}, "AA-00-0AA"},
      {"out of range: ignored", {'l', 'm', 'h', 'm', 3, 20}, "AA-00-0AA"},
      {"another magic: ignored", {'l', 'm', 'h', 'x', 3, 3}, "AA-00-0AA"},
      {"short trailer: ignored", {'l', 'm', 'h', 'm', 3}, "AA-00-0AA"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = bytesOf(partsOf(kSmallSet));
    bytes.insert(bytes.end(), c.trailer.begin(), c.trailer.end());
    write(bytes);
    LmHyphenator h;
    load(h);
    ASSERT_TRUE(h.hasPatterns()) << c.what;
    EXPECT_EQ(marksOf(h, u"aacaacaa"), c.marks) << c.what;
    // A book's own soft hyphens keep the two letters of the plain rule.
    EXPECT_EQ(marksOf(h, u"aacaacaa", true, "0000-0-00"), "AA00-0-AA") << c.what;
  }
}

TEST_F(PatternFiles, PatternsAtTheStartOfAWordApply) {
  write(bytesOf(partsOf(kSmallSet)));
  LmHyphenator h;
  load(h);
  EXPECT_EQ(marksOf(h, u"abxyzw"), "AA-00AA");
  // Also at the start of a word after a hyphen inside it.
  EXPECT_EQ(marksOf(h, u"qqqq-abxyzw"), "AA0AAB" "A-00AA");
}

TEST_F(PatternFiles, MarksOfOtherPatternsAreNotRemembered) {
  write(bytesOf(partsOf(kSmallSet)));
  LmHyphenator h;
  load(h);
  EXPECT_EQ(marksOf(h, u"aacaacaa"), "AA-00-0AA");
  // The same word with no patterns, then with others.
  h.loadPatterns(0);
  EXPECT_EQ(marksOf(h, u"aacaacaa"), "AA00000AA");
  write(bytesOf(partsOf({{u"c", "01"}})));
  h.loadPatterns(1);
  EXPECT_EQ(marksOf(h, u"aacaacaa"), "AA0-00-AA");
}

TEST_F(PatternFiles, TheSameLanguageIsReadOnce) {
  write(bytesOf(partsOf(kSmallSet)));
  LmHyphenator h;
  load(h);
  std::remove((folder_ + "English.pattern").c_str());
  h.loadPatterns(1);
  EXPECT_TRUE(h.hasPatterns());
  h.loadPatterns(0);
  h.loadPatterns(1);
  EXPECT_FALSE(h.hasPatterns());
}

struct Damage {
  const char* what;
  void (*apply)(FileParts&);
};

const Damage kDamages[] = {
    {"bad magic", [](FileParts& p) { p.magic[3] = '1'; }},
    {"no units", [](FileParts& p) { p.declaredUnits = 0; }},
    {"too many units", [](FileParts& p) { p.declaredUnits = 0xFFFFFF; }},
    {"more units than the file holds", [](FileParts& p) { p.declaredUnits = 40; }},
    {"no index", [](FileParts& p) { p.declaredIndex = 0; }},
    {"index too large", [](FileParts& p) { p.declaredIndex = 0xFF; }},
    {"index letter beyond the table", [](FileParts& p) { p.index[1].first = 0x3000; }},
    {"index position beyond the records", [](FileParts& p) { p.index[1].second = 7; }},
    {"negative index position", [](FileParts& p) { p.index[0].second = -1; }},
    {"index inside a record", [](FileParts& p) { p.index[1].second = 2; }},
    {"index letter not the record's", [](FileParts& p) { p.index[1].first = u'd'; }},
    {"record running past the end", [](FileParts& p) { p.units[5] = 9; }},
    {"empty record", [](FileParts& p) { p.units[5] = 0; }},
    {"truncated digits", [](FileParts& p) { p.digits.resize(3); }},
};

TEST_F(PatternFiles, DamagedFilesLeaveNoPatterns) {
  for (const Damage& damage : kDamages) {
    FileParts parts = partsOf(kSmallSet);
    damage.apply(parts);
    write(bytesOf(parts));
    LmHyphenator h;
    load(h);
    EXPECT_FALSE(h.hasPatterns()) << damage.what;
    EXPECT_EQ(marksOf(h, u"aacaacaa"), "AA00000AA") << damage.what;
  }
}

TEST_F(PatternFiles, MissingFileOrFolderLeavesNoPatterns) {
  LmHyphenator h;
  load(h);  // nothing written
  EXPECT_FALSE(h.hasPatterns());
  LmHyphenator none;
  LmInitParams params{};
  params.hyphenationLanguage = 1;
  none.initHyphenator(params);
  EXPECT_FALSE(none.hasPatterns());
  EXPECT_EQ(none.language(), 0);
}

}  // namespace

namespace {

TEST(EngineHyphenation, OptionsChooseAndKeepThePatterns) {
  LmEngine* engine = nullptr;
  ASSERT_EQ(tlm_createLumcore(&engine), 0);
  LmInitParams params{};
  params.scale = 1.0;
  params.dictionaryFolder = kAssets.c_str();
  params.hyphenationLanguage = 1;
  ASSERT_EQ(tlm_initializeLumcore(engine, &params), 0);
  EXPECT_TRUE(engine->hyphenator().hasPatterns());
  EXPECT_EQ(engine->hyphenator().language(), 1);

  params.hyphenationLanguage = 255;  // keep
  tlm_updateOptionsParameters1(engine, &params);
  EXPECT_EQ(engine->hyphenator().language(), 1);
  params.hyphenationLanguage = 3;
  tlm_updateOptionsParameters1(engine, &params);
  EXPECT_EQ(engine->hyphenator().language(), 3);
  EXPECT_TRUE(engine->hyphenator().hasPatterns());
  tlm_freeLumcore(&engine);
}

}  // namespace
