/*
 * Presents one member of a RAR archive as a stream. Opening takes over the parent's member list
 * and picks a member; reads then become member reads that the parent carries out.
 */
#include "containers/LmFilesRAR.h"

#include <algorithm>

#include "containers/LmMemberPath.h"

namespace lm {

int32_t LmFilesRAR::open(const std::u16string& name, LmFiles* parent,
                         const std::vector<LmFileZipEntry>* members) {
  LmFiles::open(name, parent, members);
  kindName_ = u"rar";
  size_ = 0;
  memberIndex_ = -1;
  if (parent) members_ = parent->members();
  const int32_t count = static_cast<int32_t>(members_.size());
  if (!name.empty())
    for (int32_t i = 0; i < count && memberIndex_ < 0; ++i)
      if (members_[i].name == name) memberIndex_ = i;
  // Also reached when a name was given but matched nothing, so a wrong name still opens a member
  // if there is one.
  for (int32_t i = 0; i < count && memberIndex_ < 0; ++i)
    if (isBookFileName(members_[i].name)) memberIndex_ = i;
  if (memberIndex_ < 0 && count > 0) memberIndex_ = 0;
  if (memberIndex_ < 0) return -1;
  name_ = members_[memberIndex_].name;
  size_ = members_[memberIndex_].uncompressedSize;
  return 0;
}

bool LmFilesRAR::readMember(int32_t index, int32_t position, uint8_t* destination,
                            int32_t offset, int32_t count) {
  return parent() && parent()->readMember(index, position, destination, offset, count);
}

int32_t LmFilesRAR::readRaw(int32_t position, uint8_t* destination, int32_t count) {
  if (position < 0 || count < 0 || memberIndex_ < 0) return -1;
  // At or past the end this is 0 or less and the read answers 0. With size 50 and position 40, a
  // request for 100 becomes 10.
  const int32_t length = std::min(count, size_ - position);
  if (length <= 0) return 0;
  return readMember(memberIndex_, position, destination, 0, length) ? length : -1;
}

}  // namespace lm
