/*
 * Lists fonts through an empty pattern, which matches every font, and copies out each one's first
 * family name as UTF-16.
 */
#include "platform/fonts/LmFontFamilies.h"

#include <fontconfig/fontconfig.h>

#include "core/base/LmStrings.h"
#include "platform/fonts/LmFontconfig.h"

namespace lm {

std::vector<std::u16string> installedFontFamilies() {
  std::vector<std::u16string> families;
  // Holds the process-wide lock until return, so the cleanup below is covered too.
  FontconfigUse use;
  if (!use.ready()) return families;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* family = nullptr;
      // The string belongs to the set, hence the copy before FcFontSetDestroy.
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
        families.push_back(fromUtf8(reinterpret_cast<const char*>(family)));
    }
    FcFontSetDestroy(set);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  return families;
}

}  // namespace lm
