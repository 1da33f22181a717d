/*
 * Puts the RAR member layer over a bottom layer and, where the archive tests as a comic, a comic
 * layer over that; each new layer takes over the one below.
 */
#include "containers/LmComicChain.h"

#include <memory>

#include "containers/LmFilesCBZ.h"
#include "containers/LmFilesRAR.h"
#include "containers/LmZipDirectory.h"

namespace lm {

LmArchiveStep addRarLayer(LmFiles* bottom, const std::u16string& member,
                          const std::u16string& extension) {
  LmArchiveStep step;
  auto rar = std::make_unique<LmFilesRAR>();
  step.openAnswer = rar->open(member, bottom, nullptr);
  step.top = rar.release();
  // Stands as the answer when no comic layer follows, since addComicLayer leaves the step
  // untouched then.
  step.kind = kZipPlain;
  addComicLayer(step, member, extension, u".cbr", u".cbz");
  return step;
}

bool addComicLayer(LmArchiveStep& step, const std::u16string& member,
                   const std::u16string& extension, const char16_t* firstComicExtension,
                   const char16_t* secondComicExtension) {
  // A null second extension means a single test.
  if (isComicArchive(step.top, extension, firstComicExtension) != kComicArchive &&
      (!secondComicExtension ||
       isComicArchive(step.top, extension, secondComicExtension) != kComicArchive))
    return false;
  auto comic = std::make_unique<LmFilesCBZ>();
  step.openAnswer = comic->open(member, step.top, nullptr);
  step.top = comic.release();
  step.kind = kComicArchive;
  return true;
}

}  // namespace lm
