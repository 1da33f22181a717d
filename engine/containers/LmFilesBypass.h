// Base of the bottom layers that present the book file itself. Beside the
// archive-style lookup it finds files that the book names on disk: only
// absolute paths inside the book's own folder tree, only regular files, never
// through "..". Found files stay members until the chain is destroyed.
#pragma once

#include <optional>

#include "containers/LmFiles.h"

namespace lm {

class LmFilesBypass : public LmFiles {
 public:
  int32_t findMember(const std::u16string& name) override;
  bool readMember(int32_t index, int32_t position, uint8_t* destination, int32_t offset,
                  int32_t count) override;

 private:
  // Index of a new member for the file the name gives, or -1.
  // `given` is the name as the book gave it.
  int32_t addDiskMember(const std::u16string& memberName, const std::u16string& given);
  // The '/' path of a member name when it may be read from disk.
  std::optional<std::u16string> diskPathInBookTree(const std::u16string& memberName) const;
  // The '/' path of a relative name the book gave, resolved to `resolved`.
  std::optional<std::u16string> diskPathOfRelativeName(const std::u16string& given,
                                                       const std::u16string& resolved) const;
};

}  // namespace lm
