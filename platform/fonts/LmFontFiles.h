// Font files mapped once for every face opened on them. FreeType maps a
// file anew for each face it opens from a path, and a book takes a face for
// each size and style of its family: the pages each mapping touched were
// counted against the process again, though they hold the same file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace lm {

class MappedFontFile {
 public:
  MappedFontFile(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  ~MappedFontFile();
  MappedFontFile(const MappedFontFile&) = delete;
  MappedFontFile& operator=(const MappedFontFile&) = delete;

  const uint8_t* bytes() const { return bytes_; }
  size_t size() const { return size_; }

 private:
  const uint8_t* bytes_;
  size_t size_;
};

// Not locked: its owner serialises the calls.
class FontFiles {
 public:
  // The file's bytes, shared with the faces that hold them already; null
  // when the file cannot be mapped (FreeType may still open it itself).
  std::shared_ptr<const MappedFontFile> map(const std::string& path);

 private:
  std::map<std::string, std::weak_ptr<const MappedFontFile>> mapped_;
};

}  // namespace lm
