/*
 * Serves a book's bytes from a source object set before open, passing seeks and reads through to
 * it and taking the stream size from it.
 */
#include "containers/LmFilesBypassDecrypt.h"

namespace lm {

LmFilesBypassDecrypt::~LmFilesBypassDecrypt() {
  if (source_) source_->close();
}

std::u16string LmFilesBypassDecrypt::sourceExtension() const {
  return source_ ? source_->extension() : std::u16string();
}

int32_t LmFilesBypassDecrypt::open(const std::u16string& name, LmFiles* parent,
                                   const std::vector<LmFileZipEntry>* members) {
  LmFiles::open(name, parent, members);
  kindName_ = u"decrypt";
  // Without a source, or when it refuses to open, the layer stays with size 0 and answers -1.
  if (!source_ || source_->open(name, false) != 0) {
    size_ = 0;
    return -1;
  }
  size_ = source_->size();
  return 0;
}

int32_t LmFilesBypassDecrypt::readRaw(int32_t position, uint8_t* destination, int32_t count) {
  if (!source_ || position < 0 || count < 0) return -1;
  // At or past the end nothing is delivered, as from a disk file.
  if (position >= size_) return 0;
  // A seek that lands elsewhere is an error, since the bytes read would belong to another
  // position.
  if (source_->seek(position) != position) return -1;
  return source_->read(destination, 0, count);
}

}  // namespace lm
