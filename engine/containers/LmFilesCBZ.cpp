/*
 * Recognises archives of page pictures and builds one document from them. isComicArchive judges
 * the member list by extension alone; open then walks the parent's members once, adding XML
 * members as it meets them and gathering pictures, which are sorted and added after the walk, so
 * metadata precedes the pages.
 */
#include "containers/LmFilesCBZ.h"

#include <algorithm>
#include <vector>

#include "core/base/LmBookPath.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

// The member's extension, lower-case with its dot; empty without a '.'.
bool isPicture(const std::u16string& name) {
  const std::u16string extension = extensionOf(name);
  return extension == u".jpeg" || extension == u".jpg" || extension == u".png";
}

bool isMetadata(const std::u16string& name) { return extensionOf(name) == u".xml"; }

struct LmCBZFiles {
  std::u16string name;
  std::u16string sortKey;
};

}  // namespace

int32_t isComicArchive(LmFiles* layer, const std::u16string& extension,
                       const std::u16string& comicExtension) {
  if (!layer) return 0;
  const std::u16string kind = layer->typeName();
  // A ".cbz" over a ZIP layer is not strict, but a ".cbr" over a "rar" layer is.
  const bool strict =
      extension == u".rar" || kind == u"rar" || (kind == u"zip" && extension == u".zip");
  if (extension != comicExtension && !strict) return 0;
  int32_t pictures = 0;
  for (const LmFileZipEntry& member : layer->members()) {
    if (isPicture(member.name)) {
      ++pictures;
      // One picture settles the loose case; the strict case must see every member, as a single
      // foreign one rules the archive out.
      if (!strict) break;
    } else if (strict && !isMetadata(member.name)) {
      return 0;
    }
  }
  return pictures > 0 ? kComicArchive : 0;
}

int32_t LmFilesCBZ::open(const std::u16string& name, LmFiles* parent,
                         const std::vector<LmFileZipEntry>* members) {
  openDocument(parent, members, name, u"cbz", {});
  if (!parent) return 0;
  // Member names no longer resolve against a main member of the archive.
  parent->setName(std::u16string());
  std::vector<LmCBZFiles> pages;
  for (const LmFileZipEntry& member : parent->members()) {
    if (isMetadata(member.name)) addMember(member.name, 2);
    if (isPicture(member.name)) {
      // The key leaves out the extension, so "p2.png" and "p2.jpg" compare equal and the stable
      // sort keeps their archive order.
      const std::u16string stem = member.name.substr(0, member.name.rfind(u'.'));
      pages.push_back(LmCBZFiles{member.name, naturalSortKey(stem, 6)});
    }
  }
  std::stable_sort(pages.begin(), pages.end(), [](const LmCBZFiles& a, const LmCBZFiles& b) {
    return a.sortKey < b.sortKey;
  });
  for (const LmCBZFiles& page : pages) addMember(page.name, kPictureReference);
  return 0;
}

}  // namespace lm
