// Helpers of the container tests: fixture archives, their manifests, a
// recording log, a layer over a byte pattern that counts its reads.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "containers/LmFiles.h"
#include "containers/LmFilesBypassNative.h"
#include "core/base/LmLog.h"
#include "support/fixtures.h"

namespace lmtest {

inline std::u16string widen(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t c = static_cast<uint8_t>(utf8[i]);
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    c = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
      c = (c << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    i += extra + 1;
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// For failure messages: the ASCII units of a text, '?' for the others.
inline std::string narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

inline std::string containerFixture(const std::string& name) {
  return fixturePath("containers/" + name);
}

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Bytes that deflate cannot shrink, the same for the same seed.
inline std::string noiseBytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
  return bytes;
}

inline uint32_t crcOf(const void* data, size_t size) {
  return static_cast<uint32_t>(crc32(0, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

struct ManifestEntry {
  std::u16string name;
  int32_t size;
  uint32_t crc;
};

// The members zipfile lists for a fixture archive ("<archive>.members").
inline std::vector<ManifestEntry> manifestOf(const std::string& archive) {
  std::vector<ManifestEntry> entries;
  std::istringstream lines(readBytes(containerFixture(archive + ".members")));
  std::string line;
  while (std::getline(lines, line)) {
    size_t tab1 = line.find('\t');
    size_t tab2 = line.find('\t', tab1 + 1);
    entries.push_back({widen(line.substr(0, tab1)),
                       std::stoi(line.substr(tab1 + 1, tab2 - tab1 - 1)),
                       static_cast<uint32_t>(std::stoul(line.substr(tab2 + 1), nullptr, 16))});
  }
  return entries;
}

inline std::unique_ptr<lm::LmFiles> openDiskFile(const std::string& path) {
  auto layer = std::make_unique<lm::LmFilesBypassNative>();
  EXPECT_EQ(layer->open(widen(path), nullptr, nullptr), 0) << path;
  return layer;
}

// The whole decoded stream of a layer through getBuffer.
inline std::string streamOf(lm::LmFiles& layer) {
  std::string bytes(static_cast<size_t>(std::max(layer.getSize(), 0)), '\0');
  int32_t got = layer.getBuffer(0, reinterpret_cast<uint8_t*>(bytes.data()), layer.getSize());
  bytes.resize(static_cast<size_t>(std::max(got, 0)));
  return bytes;
}

// Log lines written while it lives.
class LogRecorder {
 public:
  LogRecorder() {
    lines().clear();
    lm::setLogCallback(&LogRecorder::record);
  }
  ~LogRecorder() { lm::setLogCallback(nullptr); }
  static std::vector<std::u16string>& lines() {
    static std::vector<std::u16string> recorded;
    return recorded;
  }
  bool contains(std::u16string_view text) const {
    return std::any_of(lines().begin(), lines().end(),
                       [&](const std::u16string& line) { return line.find(text) != line.npos; });
  }

 private:
  static void record(const LmWChar* text, int32_t) { lines().emplace_back(text); }
};

// A layer whose byte at p is patternByte(p); counts its reads.
class PatternLayer : public lm::LmFiles {
 public:
  explicit PatternLayer(int32_t size, std::u16string name = u"", std::u16string kind = u"test") {
    open(name, nullptr, nullptr);
    size_ = size;
    kindName_ = std::move(kind);
  }
  // Puts the layer over a parent (taking it over), keeping its own size.
  void setParent(lm::LmFiles* parent) {
    int32_t size = size_;
    open(name_, parent, nullptr);
    size_ = size;
  }
  void setMembers(const std::vector<lm::LmFileZipEntry>& members) { members_ = members; }
  static uint8_t patternByte(int32_t p) { return static_cast<uint8_t>(p * 7 + p / 251); }
  int32_t readRaw(int32_t position, uint8_t* destination, int32_t count) override {
    ++reads;
    starts.push_back(position);
    int32_t n = std::max(0, std::min(count, size_ - position));
    for (int32_t i = 0; i < n; ++i) destination[i] = patternByte(position + i);
    return n;
  }
  using lm::LmFiles::loadWholeCopy;
  int reads = 0;
  std::vector<int32_t> starts;
};

}  // namespace lmtest
