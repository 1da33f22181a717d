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
#include "zip_fixtures.h"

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

// A copy of the bytes with one number patched in.
inline std::string with16(std::string bytes, size_t at, uint32_t value) {
  putLE16(bytes, at, value);
  return bytes;
}

inline std::string with32(std::string bytes, size_t at, uint32_t value) {
  putLE32(bytes, at, value);
  return bytes;
}

}  // namespace lmtest
