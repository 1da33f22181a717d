// Member paths of the container chain.
#pragma once

#include <string>

namespace lm {

// Resolves a reference found inside one member against that member's folder,
// in the '\' form of member names: "\OEBPS\text\ch1.xhtml" with
// "../images/a.png" gives "\OEBPS\images\a.png". A reference that is already
// rooted, holds a ':' or climbs above the root is answered unresolved.
std::u16string normalizeMemberPath(const std::u16string& referringPath,
                                   const std::u16string& reference);

// True when the extension (the text after the last '.', or the whole name)
// is one of the book extensions, in any case.
bool isBookFileName(const std::u16string& fileName);

}  // namespace lm
