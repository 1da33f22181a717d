// Helpers of the tests over Write and Word 2 files: opening bytes as a Word
// layer, reading fields of its properties, and patching little-endian
// numbers into a file to damage it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "container_fixtures.h"
#include "containers/LmFilesDOC.h"
#include "engine/model/memory_files.h"

namespace lmtest {

inline std::unique_ptr<lm::LmFilesDOC> openWordBytes(const std::string& bytes) {
  auto doc = std::make_unique<lm::LmFilesDOC>();
  if (doc->open(u"", new MemoryFiles(bytes), nullptr) != 0) return nullptr;
  return doc;
}

inline std::string wordFixture(const std::string& name) {
  return readBytes(fixturePath("doc/" + name));
}

// A bit field of the current run's property bits.
inline int32_t propertyField(const lm::LmFilesDOC& doc, int shift, int width) {
  return int32_t((doc.props.bits >> shift) & ((1u << width) - 1));
}

inline void put16(std::string& bytes, size_t at, uint32_t value) {
  bytes[at] = char(value & 0xFF);
  bytes[at + 1] = char((value >> 8) & 0xFF);
}

inline void put32(std::string& bytes, size_t at, uint32_t value) {
  put16(bytes, at, value & 0xFFFF);
  put16(bytes, at + 2, value >> 16);
}

inline uint32_t get32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | uint8_t(bytes[at + size_t(i)]);
  return value;
}

// A copy of the bytes with one number patched in.
inline std::string with16(std::string bytes, size_t at, uint32_t value) {
  put16(bytes, at, value);
  return bytes;
}

inline std::string with32(std::string bytes, size_t at, uint32_t value) {
  put32(bytes, at, value);
  return bytes;
}

}  // namespace lmtest
