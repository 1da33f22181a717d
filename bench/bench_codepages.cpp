// Decoding speed of each code-page family over a 10 MB buffer of text-like
// bytes: whole-buffer decoding and the per-character decoder the model uses.
// One line per figure, in MB/s of source bytes (best of several runs).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "formats/LmDoubleByteCodePages.h"
#include "model/LmCodePages.h"

namespace {

constexpr size_t kSize = 10 * 1024 * 1024;
constexpr int kRuns = 5;

// Single-byte text: mostly Cyrillic letters with ASCII spaces and punctuation.
std::vector<uint8_t> singleByteText(std::mt19937& random) {
  std::vector<uint8_t> bytes(kSize);
  for (uint8_t& b : bytes) {
    const unsigned r = random() % 100;
    b = static_cast<uint8_t>(r < 15 ? ' ' : r < 20 ? 0x21 + random() % 0x5E : 0xC0 + random() % 64);
  }
  return bytes;
}

// UTF-8 text: Cyrillic words with spaces, as in a Russian book.
std::vector<uint8_t> utf8Text(std::mt19937& random) {
  std::u16string text;
  while (text.size() < kSize / 2) {
    const unsigned r = random() % 100;
    text.push_back(r < 15 ? u' ' : r < 20 ? static_cast<char16_t>(0x21 + random() % 0x5E)
                                          : static_cast<char16_t>(0x0430 + random() % 32));
  }
  std::string encoded;
  lm::utf8EncodeString(text, encoded);
  encoded.resize(kSize, ' ');
  return std::vector<uint8_t>(encoded.begin(), encoded.end());
}

// Double-byte text: valid 932 pairs with some ASCII.
std::vector<uint8_t> doubleByteText(std::mt19937& random) {
  std::vector<std::pair<uint8_t, uint8_t>> pairs;
  for (unsigned lead = 0x81; lead <= 0x9F; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (lm::cp932ToUnicode(lead, trail)) pairs.emplace_back(lead, trail);
    }
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(kSize + 2);
  while (bytes.size() < kSize) {
    if (random() % 10 == 0) {
      bytes.push_back(static_cast<uint8_t>(0x20 + random() % 0x5F));
    } else {
      const auto& pair = pairs[random() % pairs.size()];
      bytes.push_back(pair.first);
      bytes.push_back(pair.second);
    }
  }
  bytes.resize(kSize);
  return bytes;
}

template <typename Work>
double bestMegabytesPerSecond(Work work) {
  double best = 0;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    best = std::max(best, kSize / (1024.0 * 1024.0) / seconds.count());
  }
  return best;
}

void measure(const char* family, int32_t codePage, const std::vector<uint8_t>& bytes) {
  std::vector<char16_t> out(bytes.size() + 1);
  volatile uint32_t sink = 0;
  const double buffer = bestMegabytesPerSecond([&] {
    sink = sink + static_cast<uint32_t>(
                      lm::decodeBuffer(codePage, bytes.data(), bytes.size(), out.data(), out.size()));
  });
  std::printf("%-12s (%5d) decodeBuffer: %8.0f MB/s\n", family, codePage, buffer);
  const double perChar = bestMegabytesPerSecond([&] {
    uint32_t sum = 0;
    const uint8_t* p = bytes.data();
    const uint8_t* end = p + bytes.size();
    while (p < end) sum += lm::decodeChar(codePage, p, end);
    sink = sink + sum;
  });
  std::printf("%-12s (%5d) decodeChar:   %8.0f MB/s\n", family, codePage, perChar);
}

}  // namespace

int main() {
  std::mt19937 random(2024);
  measure("single-byte", 1251, singleByteText(random));
  measure("UTF-8", 65001, utf8Text(random));
  measure("double-byte", 932, doubleByteText(random));
  return 0;
}
