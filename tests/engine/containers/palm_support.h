// Helpers of the Palm and MOBI container tests: layers over fixture files or
// bytes, their streams, and the outside reader mobitool.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "container_fixtures.h"
#include "containers/LmFilesBypassNative.h"
#include "containers/LmFilesPDB.h"
#include "engine/model/memory_files.h"
#include "fuzz/palm_books.h"

namespace lmtest {

inline std::string palmFixture(const std::string& name) { return fixturePath("palm/" + name); }

// The result of open is dropped, so a missing file shows only in the layer opened above. The
// pointer is raw: tests pass it on to that layer's open and do not delete it.
inline lm::LmFiles* fileLayer(const std::string& path) {
  auto* bottom = new lm::LmFilesBypassNative();
  bottom->open(widen(path), nullptr, nullptr);
  return bottom;
}

// Returns the layer even when open fails, so that tests can also use a failed one; pass answer to
// learn the result.
template <typename Layer>
std::unique_ptr<Layer> openOver(lm::LmFiles* below, int32_t* answer = nullptr) {
  auto layer = std::make_unique<Layer>();
  const int32_t a = layer->open(u"book", below, nullptr);
  if (answer) *answer = a;
  return layer;
}

template <typename Layer>
std::unique_ptr<Layer> openLayerBytes(std::string bytes, int32_t* answer = nullptr) {
  return openOver<Layer>(new MemoryFiles(std::move(bytes)), answer);
}

// Failures come back as marker texts, which keeps them apart from a member that is really empty.
inline std::string memberOf(lm::LmFiles& layer, const std::u16string& name) {
  const int32_t index = layer.findMember(name);
  if (index < 0) return "<none>";
  std::string s(size_t(layer.memberSize(index)), '\0');
  if (!layer.readMember(index, 0, reinterpret_cast<uint8_t*>(s.data()), 0, int32_t(s.size())))
    return "<unreadable>";
  return s;
}

inline bool haveMobitool() { return std::system("mobitool -v >/dev/null 2>&1") == 0; }

// The rawml mobitool writes for a book (extra: "-7" for the old half of a
// joint file); empty when it fails.
inline std::string mobitoolRawml(const std::string& book, const std::string& extra = "") {
  namespace fs = std::filesystem;
  // Process id, book name and option together keep parallel test runs, and the two readings of a
  // joint book, out of each other's directory.
  const fs::path dir = fs::temp_directory_path() /
                       ("lumora-mobitool-" + std::to_string(::getpid()) + "-" +
                        fs::path(book).filename().string() + extra);
  fs::create_directories(dir);
  const std::string command = "mobitool " + extra + " -d -o '" + dir.string() + "' '" + book +
                              "' >/dev/null 2>&1";
  std::string rawml;
  // A failed command leaves rawml empty, and the directory is removed in either case. The files
  // must be read before that.
  if (std::system(command.c_str()) == 0)
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().extension() == ".rawml") rawml = readBytes(entry.path().string());
  fs::remove_all(dir);
  return rawml;
}

}  // namespace lmtest
