#include "core/layout/LmHyphenator.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>

#include "containers/LmFileHandle.h"
#include "core/base/LmCharTable.h"
#include "core/base/LmStrings.h"

namespace lm {

namespace {

constexpr int32_t kHeaderSize = 12;
constexpr int32_t kIndexEntrySize = 6;
constexpr int32_t kMaxUnits = 0xFFFFFF;
constexpr int32_t kMaxIndexEntries = 0xFF;
constexpr char16_t kBoundary = u' ';
// Without word-edge minimums from the file, two letters stay on each side.
constexpr int32_t kDefaultEdgeMin = 2;
constexpr int32_t kMaxEdgeMin = 9;
constexpr char kEdgeMinMagic[4] = {'l', 'm', 'h', 'm'};
constexpr int32_t kEdgeMinSize = 6;  // magic, left, right

const char16_t* patternFileName(int32_t language) {
  switch (language) {
    case 1: return u"English.pattern";
    case 2: return u"Russian.pattern";
    case 3: return u"Russian-English.pattern";
    default: return nullptr;
  }
}

int32_t readInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

uint16_t readUint16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Reads exactly `count` bytes or fails.
bool readExactly(LmFileHandle& file, uint8_t* buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    int32_t got = file.read(buffer, done, count - done);
    if (got <= 0) return false;
    done += got;
  }
  return true;
}

bool isIdeograph(const char16_t* chars, int32_t count, int32_t i) {
  return i >= 0 && i < count && isCjk(chars[i]);
}

// FNV-1a over the units.
uint32_t hashOf(const char16_t* chars, int32_t count) {
  uint32_t hash = 2166136261u;
  for (int32_t i = 0; i < count; ++i) hash = (hash ^ chars[i]) * 16777619u;
  return hash;
}

}  // namespace

LmHyphenator::LmHyphenator() : index_(kIndexSize, -1) {}

LmHyphenator::~LmHyphenator() { freePatterns(); }

void LmHyphenator::initHyphenator(const LmInitParams& params) {
  folder_.clear();
  if (params.dictionaryFolder) folder_ = params.dictionaryFolder;
  // Hosts name the folder with or without its closing separator.
  std::error_code error;
  if (!folder_.empty() && folder_.back() != u'/' &&
      std::filesystem::is_directory(toUtf8(folder_), error))
    folder_ += u'/';
  language_ = 0;
  loadPatterns(params.hyphenationLanguage);
}

void LmHyphenator::freePatterns() {
  std::fill(index_.begin(), index_.end(), -1);
  leftMin_ = rightMin_ = kDefaultEdgeMin;
  for (auto* table : {&firstChild_, &digitsAt_}) {
    table->clear();
    table->shrink_to_fit();
  }
  letters_.clear();
  letters_.shrink_to_fit();
  digits_.clear();
  digits_.shrink_to_fit();
  remembered_.clear();
  remembered_.shrink_to_fit();
}

void LmHyphenator::loadPatterns(int32_t language) {
  // 255 means "keep the current patterns" wherever it comes from.
  if (folder_.empty() || language == language_ || language == 255) return;
  freePatterns();
  language_ = language;
  const char16_t* name = patternFileName(language);
  if (!name) return;
  if (!readPatternFile(folder_ + name)) freePatterns();
}

// Every length and position of the file is checked before it is used: a
// file that fails a check leaves no patterns.
bool LmHyphenator::readPatternFile(const std::u16string& path) {
  LmFileHandle file;
  if (file.open(path, false) != 0) return false;
  uint8_t header[kHeaderSize];
  if (!readExactly(file, header, kHeaderSize) || std::memcmp(header, "lmh0", 4) != 0)
    return false;
  const int32_t n = readInt32(header + 4);
  const int32_t k = readInt32(header + 8);
  if (n <= 0 || n >= kMaxUnits || k <= 0 || k >= kMaxIndexEntries) return false;
  const int64_t needed = kHeaderSize + int64_t{kIndexEntrySize} * k + int64_t{3} * n;
  if (file.size() < needed) return false;

  std::vector<uint8_t> entries(static_cast<size_t>(kIndexEntrySize) * k);
  if (!readExactly(file, entries.data(), static_cast<int32_t>(entries.size()))) return false;
  // The units are read as bytes and put in the host's order in place.
  std::vector<uint16_t> units(static_cast<size_t>(n));
  auto* unitBytes = reinterpret_cast<uint8_t*>(units.data());
  if (!readExactly(file, unitBytes, n * 2)) return false;
  for (int32_t i = 0; i < n; ++i) units[i] = readUint16(unitBytes + static_cast<size_t>(i) * 2);
  std::vector<uint8_t> digits(static_cast<size_t>(n));
  if (!readExactly(file, digits.data(), n)) return false;

  std::vector<bool> recordStarts;
  if (!recordsAreSound(units, recordStarts)) return false;
  readEdgeMinimums(file, needed);

  std::vector<int32_t> firstRecords(kIndexSize, -1);
  for (int32_t e = 0; e < k; ++e) {
    const uint8_t* entry = &entries[static_cast<size_t>(e) * kIndexEntrySize];
    const uint16_t letter = readUint16(entry);
    const int32_t position = readInt32(entry + 2);
    // An entry must name a record that begins with its letter.
    if (letter >= kIndexSize || position < 0 || position >= n || !recordStarts[position] ||
        units[position + 1] != letter)
      return false;
    firstRecords[letter] = position;
  }
  buildTrie(units, std::move(digits), firstRecords);
  return true;
}

// After the digits a file may give the dictionary's LEFTHYPHENMIN and
// RIGHTHYPHENMIN: "lmhm", then one byte each. Files without them, or with
// values out of range, keep two letters on each side.
void LmHyphenator::readEdgeMinimums(LmFileHandle& file, int64_t dataEnd) {
  if (file.size() < dataEnd + kEdgeMinSize) return;
  uint8_t trailer[kEdgeMinSize];
  if (!readExactly(file, trailer, kEdgeMinSize) ||
      std::memcmp(trailer, kEdgeMinMagic, sizeof kEdgeMinMagic) != 0)
    return;
  const auto valid = [](int32_t v) { return v >= 1 && v <= kMaxEdgeMin; };
  if (valid(trailer[4]) && valid(trailer[5])) {
    leftMin_ = std::max<int32_t>(trailer[4], kDefaultEdgeMin);
    rightMin_ = std::max<int32_t>(trailer[5], kDefaultEdgeMin);
  }
}

// The records must tile the array exactly: each a length of at least 1
// followed by that many letters, none running past the end.
bool LmHyphenator::recordsAreSound(const std::vector<uint16_t>& units,
                                   std::vector<bool>& starts) const {
  const int32_t n = static_cast<int32_t>(units.size());
  starts.assign(units.size(), false);
  int32_t p = 0;
  while (p < n) {
    const int32_t length = units[p];
    if (length == 0 || int64_t{p} + length + 1 > n) return false;
    starts[p] = true;
    p += length + 1;
  }
  return p == n;
}

// The trie holds, for each indexed letter, the records from its first one
// on while they begin with that letter: the records a scan from the index
// would reach. Two records of the same letters keep the larger digits.
void LmHyphenator::buildTrie(const std::vector<uint16_t>& units, std::vector<uint8_t> digits,
                             const std::vector<int32_t>& firstRecords) {
  // A pattern's digits stay where the file has them, parallel to its record.
  digits_ = std::move(digits);
  // Built as lists of siblings, the newest first, then laid out breadth
  // first with each node's children sorted.
  struct Node {
    int32_t newestChild = -1, nextSibling = -1, digitsAt = -1;
    char16_t letter = 0;
    bool childrenAscend = true;  // each child added after those of smaller letters
  };
  std::vector<Node> nodes(1);
  auto childFor = [&](int32_t parent, char16_t c) {  // found or added
    // Records come sorted, so a shared prefix runs through the newest
    // child and a letter after it is new; other orders are searched.
    const int32_t newest = nodes[parent].newestChild;
    if (newest >= 0 && nodes[newest].letter == c) return newest;
    const bool after = newest < 0 || nodes[newest].letter < c;
    if (!after || !nodes[parent].childrenAscend) {
      for (int32_t child = newest; child >= 0; child = nodes[child].nextSibling)
        if (nodes[child].letter == c) return child;
    }
    const int32_t child = static_cast<int32_t>(nodes.size());
    nodes.push_back(Node{-1, newest, -1, c, true});
    nodes[parent].newestChild = child;
    nodes[parent].childrenAscend = nodes[parent].childrenAscend && after;
    return child;
  };
  const int32_t n = static_cast<int32_t>(units.size());
  // Calls visit(p, length) for each record the trie holds.
  auto forEachRecord = [&](auto visit) {
    for (int32_t letter = 0; letter < kIndexSize; ++letter)
      for (int32_t p = firstRecords[letter]; p >= 0 && p < n && units[p + 1] == letter;
           p += units[p] + 1)
        visit(p, static_cast<int32_t>(units[p]));
  };
  // Every letter of a record may start a node; none are moved while growing.
  size_t letters = 1;
  forEachRecord([&](int32_t, int32_t length) { letters += static_cast<size_t>(length); });
  nodes.reserve(letters);
  forEachRecord([&](int32_t p, int32_t length) {
    int32_t node = 0;
    for (int32_t k = 1; k <= length; ++k) node = childFor(node, units[p + k]);
    int32_t& at = nodes[node].digitsAt;
    if (at < 0) {
      at = p;
    } else {
      for (int32_t k = 0; k <= length; ++k)
        digits_[at + k] = std::max(digits_[at + k], digits_[p + k]);
    }
  });
  const size_t count = nodes.size();
  std::vector<int32_t> order{0};  // old numbers in the new order
  order.reserve(count);
  std::vector<int32_t> children;
  firstChild_.assign(count + 1, 0);
  letters_.assign(count, 0);
  digitsAt_.assign(count, -1);
  for (size_t i = 0; i < order.size(); ++i) {
    const Node& node = nodes[order[i]];
    children.clear();
    for (int32_t child = node.newestChild; child >= 0; child = nodes[child].nextSibling)
      children.push_back(child);
    std::sort(children.begin(), children.end(),
              [&](int32_t a, int32_t b) { return nodes[a].letter < nodes[b].letter; });
    firstChild_[i] = static_cast<int32_t>(order.size());
    for (int32_t child : children) {
      letters_[order.size()] = nodes[child].letter;
      if (i == 0) index_[nodes[child].letter] = static_cast<int32_t>(order.size());
      order.push_back(child);
    }
    digitsAt_[i] = node.digitsAt;
  }
  firstChild_[count] = static_cast<int32_t>(count);
}

void LmHyphenator::markBreaks(const char16_t* chars, char* marks, int32_t count,
                              int32_t& flags) {
  flags |= kMarksComputed;
  if (recall(chars, marks, count)) return;
  markCharacters(chars, marks, count, false);
  protectEdges(chars, marks, count, false);
  if (hasPatterns()) applyPatterns(marks, count);
  finishMarks(chars, marks, count);
  remember(chars, marks, count);
}

// The marks a word gets depend on its characters and the patterns alone.
bool LmHyphenator::recall(const char16_t* chars, char* marks, int32_t count) const {
  if (remembered_.empty() || count <= 0 || count > kRememberedLength) return false;
  const RememberedWord& word = remembered_[hashOf(chars, count) % kRememberedWords];
  if (word.count != count || !std::equal(chars, chars + count, word.chars.begin())) return false;
  std::copy_n(word.marks.begin(), count + 1, marks);
  return true;
}

void LmHyphenator::remember(const char16_t* chars, const char* marks, int32_t count) {
  if (count <= 0 || count > kRememberedLength) return;
  if (remembered_.empty()) remembered_.resize(kRememberedWords);
  RememberedWord& word = remembered_[hashOf(chars, count) % kRememberedWords];
  word.count = count;
  std::copy_n(chars, count, word.chars.begin());
  std::copy_n(marks, count + 1, word.marks.begin());
}

void LmHyphenator::markBreaksPlain(const char16_t* chars, char* marks, int32_t count,
                                   int32_t& flags) {
  markCharacters(chars, marks, count, true);
  protectEdges(chars, marks, count, true);
  flags |= kMarksComputed;
}

// Step 1: the mark after each character, its work letter and index entry.
// The boundaries (before the word, after it, and every non-letter inside
// it) are spaces; a pattern that begins with a boundary applies at each.
void LmHyphenator::markCharacters(const char16_t* chars, char* marks, int32_t count,
                                  bool plain) {
  workLetters_.assign(static_cast<size_t>(count) + 2, kBoundary);
  workIndex_.assign(static_cast<size_t>(count) + 2, -1);
  marks[0] = 'A';
  for (int32_t i = 0; i < count; ++i) {
    const int32_t t = i + 1;
    const char16_t c = chars[i];
    if (c >= 0x3000) {
      workLetters_[t] = u'A';  // upper case: no pattern matches it
      if (isCjk(c)) {
        marks[t] = 'B';
        if (i > 0 && !isIdeograph(chars, count, i - 1)) marks[i] = 'B';
        if (i + 1 < count && isNoLineStart(chars[i + 1])) marks[t] = '8';
        if (i + 1 == count - 1 && !isLetterOrDigit(chars[i + 1])) marks[t] = '8';
      } else {
        marks[t] = '8';
      }
    } else if (isLetter(c)) {
      if (plain) {
        workLetters_[t] = c;
      } else {
        marks[t] = '0';
        const char16_t lower = toLowerChar(c);
        workLetters_[t] = lower;
        if (lower < kIndexSize) workIndex_[t] = index_[lower];
      }
    } else if (c == 3 || isBreakAfter(c)) {
      marks[t] = 'B';
    } else {
      marks[t] = plain ? '0' : '8';
    }
  }
  const int32_t startIndex = index_[kBoundary];
  if (!plain) {
    for (int32_t t = 0; t <= count; ++t)
      if (workLetters_[t] == kBoundary) workIndex_[t] = startIndex;
  }
}

// Step 2: no break within two characters of a boundary, and none between
// two characters that may not start a line.
void LmHyphenator::protectEdges(const char16_t* chars, char* marks, int32_t count, bool plain) {
  auto protect = [&](int32_t k) {
    if (k >= 0 && k <= count && marks[k] != 'B') marks[k] = 'A';
  };
  // The dictionary's minimums hold for its own hyphenation points; a book's
  // soft hyphens keep two letters on each side.
  const int32_t left = plain ? kDefaultEdgeMin : leftMin_;
  const int32_t right = plain ? kDefaultEdgeMin : rightMin_;
  if (count >= 1) marks[1] = 'A';
  for (int32_t k = 2; k < left; ++k) protect(k);
  for (int32_t t = 1; t <= count + 1; ++t) {
    if (workLetters_[t] == kBoundary) {
      for (int32_t k = 1; k < left; ++k) protect(t + k);
      for (int32_t k = 1; k <= right && t - k >= 1; ++k) protect(t - k);
    }
    if (!plain && t < count && isNoLineStart(chars[t]) && isNoLineStart(chars[t - 1]))
      marks[t] = 'A';
  }
}

// Step 3: the digit patterns. Work position i holds the letter between
// marks i - 1 and i; a pattern matching from i puts its digit k on mark
// i + k - 1. The patterns matching from i are the pattern nodes on the
// trie path of the letters from i on.
void LmHyphenator::applyPatterns(char* marks, int32_t count) {
  const int32_t last = count + 1;
  for (int32_t i = count; i >= 0; --i) {
    int32_t node = workIndex_[i];
    for (int32_t k = i; node >= 0;) {
      if (digitsAt_[node] >= 0) applyDigits(&digits_[digitsAt_[node]], k - i + 1, i, marks, count);
      if (++k > last) break;
      node = childOf(node, workLetters_[k]);
    }
  }
}

int32_t LmHyphenator::childOf(int32_t node, char16_t letter) const {
  int32_t first = firstChild_[node];
  const int32_t end = firstChild_[node + 1];
  // Most nodes have a few children: those are looked through, more halved.
  if (end - first > 8) {
    const auto child = std::lower_bound(letters_.begin() + first, letters_.begin() + end, letter);
    first = static_cast<int32_t>(child - letters_.begin());
  }
  for (; first < end && letters_[first] <= letter; ++first)
    if (letters_[first] == letter) return first;
  return -1;
}

void LmHyphenator::applyDigits(const uint8_t* digits, int32_t length, int32_t at, char* marks,
                               int32_t count) const {
  for (int32_t k = at == 0 ? 1 : 0; k <= length; ++k) {
    const int32_t m = at + k - 1;
    if (m > count) break;  // the digit after the end boundary has no mark
    if (digits[k] > static_cast<unsigned char>(marks[m])) marks[m] = static_cast<char>(digits[k]);
  }
}

// Step 4: the ideographic line-breaking rules, then odd digits become
// hyphenation points and even ones plain boundaries.
void LmHyphenator::finishMarks(const char16_t* chars, char* marks, int32_t count) {
  for (int32_t t = 0; t < count; ++t) {
    const char16_t c = chars[t];
    if (c < 0x3000) continue;
    if (t >= 1 && isNoLineStart(c)) marks[t] = '0';
    if (isNoLineEnd(c)) marks[t + 1] = '0';
  }
  for (int32_t k = 0; k <= count; ++k) {
    const char m = marks[k];
    if (m >= '0' && m <= '9') marks[k] = (m - '0') % 2 == 0 ? '0' : '-';
  }
}

}  // namespace lm
