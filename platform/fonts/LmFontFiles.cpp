/*
 * Maps whole font files read-only and shares each mapping by path. The map holds only weak
 * pointers, so a file is unmapped when its last holder lets go, and a later call maps it again.
 */
#include "platform/fonts/LmFontFiles.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace lm {

MappedFontFile::~MappedFontFile() {
  munmap(const_cast<uint8_t*>(bytes_), size_);
}

std::shared_ptr<const MappedFontFile> FontFiles::map(const std::string& path) {
  auto known = mapped_.find(path);
  if (known != mapped_.end()) {
    if (std::shared_ptr<const MappedFontFile> held = known->second.lock()) return held;
    // The last holder has gone, so the expired entry makes room for a new mapping.
    mapped_.erase(known);
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat about {};
  void* bytes = MAP_FAILED;
  // FreeType takes the size as a long.
  if (fstat(fd, &about) == 0 && S_ISREG(about.st_mode) && about.st_size > 0 &&
      about.st_size <= LONG_MAX)
    bytes = mmap(nullptr, static_cast<size_t>(about.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  // A mapping stays valid after its descriptor is closed.
  close(fd);
  if (bytes == MAP_FAILED) return nullptr;
  auto file = std::make_shared<const MappedFontFile>(static_cast<const uint8_t*>(bytes),
                                                     static_cast<size_t>(about.st_size));
  mapped_[path] = file;
  return file;
}

}  // namespace lm
