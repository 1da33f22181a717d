/*
 * Reads the book straight from a disk file through one handle, opened in open and held until
 * destruction.
 */
#include "containers/LmFilesBypassNative.h"

#include "core/base/LmLog.h"

namespace lm {

LmFilesBypassNative::~LmFilesBypassNative() { file_.close(); }

int32_t LmFilesBypassNative::open(const std::u16string& name, LmFiles* parent,
                                  const std::vector<LmFileZipEntry>* members) {
  LmFiles::open(name, parent, members);
  kindName_ = u"bypass";
  if (file_.open(name, false) != 0) {
    size_ = 0;
    return -1;
  }
  size_ = file_.size();
  directRuns_ = true;  // a read is a pread wherever it is
  return 0;
}

int32_t LmFilesBypassNative::readRaw(int32_t position, uint8_t* destination, int32_t count) {
  if (position < 0 || count < 0) return -1;
  int32_t delivered = -1;
  // When the seek does not land on the position, delivered keeps its -1 and nothing is read.
  if (file_.seek(position) == position) delivered = file_.read(destination, 0, count);
  // Only the first failure of a layer is logged, so repeated reads of a bad file do not flood the
  // log.
  if (delivered < 0 && !errorLogged_) {
    errorLogged_ = true;
    logNumber(u"book file read error at", position, kLogError);
  }
  return delivered;
}

}  // namespace lm
