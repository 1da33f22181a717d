// Fuzz bytes as a book file, for targets that open books by name through
// the exported functions as a host does.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace lmfuzz {

// Writes the bytes to this process's file for the target, named with the
// extension the engine is to see; answers its path, or an empty one when
// the file could not be written.
inline std::string writeBookFile(const char* target, const char* extension, const uint8_t* data,
                                 size_t size) {
  const std::string path =
      "/tmp/lumora_" + std::string(target) + "_" + std::to_string(getpid()) + extension;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return {};
  const bool written = std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) return {};
  return path;
}

}  // namespace lmfuzz
