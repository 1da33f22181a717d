// Document model: building a large book and looking paragraphs up by
// position. Prints one line per figure.
#include <chrono>
#include <cstdio>
#include <random>

#include "model/LmFormat.h"

namespace {

// The smallest concrete LmFormat: parseRange has nothing to read because build pushes the text in
// itself, unit by unit, through addSymbol.
class BenchFormat : public lm::LmFormat {
 public:
  void parseRange(int32_t, int32_t) override {}
  void addSymbol(char16_t unit, bool flag) override { appendSymbol(unit, flag); }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Builds a book of `count` paragraphs of 20 to 59 units.
void build(BenchFormat& m, int count, lm::LmStyleSettings& settings) {
  m.openFormat(nullptr, nullptr, &settings);
  m.store.openSinglePartition();
  // The fixed seed gives the same paragraph lengths in each run, so figures from two runs can be
  // compared.
  std::mt19937 random(1);
  for (int i = 0; i < count; ++i) {
    const int length = 20 + static_cast<int>(random() % 40);
    // Six letters, then a space: a paragraph of 20 units has its spaces at k = 6 and k = 13.
    for (int k = 0; k < length; ++k) m.addSymbol(k % 7 == 6 ? u' ' : u'a', true);
    m.newParagraph();
  }
  m.finishParse();
}

// Nanoseconds per lookup by position, over random positions.
double lookupNanoseconds(BenchFormat& m, int lookups) {
  std::mt19937 random(2);
  const uint32_t length = static_cast<uint32_t>(m.getSymbolCount());
  int64_t sum = 0;
  const auto start = std::chrono::steady_clock::now();
  // The draw of the random position is timed along with the lookup. The remainder needs a length
  // above zero, so the book must be built first.
  for (int i = 0; i < lookups; ++i) sum += m.store.findParagraphNum(static_cast<int32_t>(random() % length));
  // For example, 0.1 s over 2,000,000 lookups gives 50 ns.
  const double ns = secondsSince(start) * 1e9 / lookups;
  if (sum == 42) std::printf("#\n");  // keeps the loop
  return ns;
}

}  // namespace

int main() {
  lm::LmStyleSettings settings;
  constexpr int kLookups = 2000000;
  // Each book is ten times the one before, so the printed lookup times show how the cost grows
  // with size.
  for (int count : {1000, 10000, 100000, 1000000}) {
    BenchFormat m;
    const auto start = std::chrono::steady_clock::now();
    build(m, count, settings);
    const double buildSeconds = secondsSince(start);
    if (count == 1000000)
      std::printf("model build, %d paragraphs (%d symbols): %.3f s\n", m.getParagraphCount(),
                  m.getSymbolCount(), buildSeconds);
    std::printf("lookup by position, %d paragraphs: %.1f ns\n", m.getParagraphCount(),
                lookupNanoseconds(m, kLookups));
    if (count == 1000000) {
      const char16_t* text = nullptr;
      const uint64_t* styles = nullptr;
      lm::LmWindowSettings window;
      const auto windowStart = std::chrono::steady_clock::now();
      int32_t units = 0;
      // Steps by whole windows and passes the last position of each, which in the final step can
      // lie past the end of the text.
      for (int32_t pos = 0; pos < m.getSymbolCount(); pos += lm::kWindowSize)
        units += m.getLayoutWindow(pos + lm::kWindowSize - 1, text, styles, 1, window);
      std::printf("decode every text window (%d units): %.3f s\n", units, secondsSince(windowStart));
      const auto searchStart = std::chrono::steady_clock::now();
      // The paragraphs hold only the letter a and spaces, so no match can end the search early.
      m.findText(u"zz");
      std::printf("search of the whole book: %.3f s\n", secondsSince(searchStart));
    }
  }
  return 0;
}
