/*
 * Finds files that a book names on disk and serves them as members beside those already listed.
 * findMember looks a name up in the index, then on disk, and repeats both with the URL-decoded
 * form; addDiskMember turns a disk hit into a member entry. Two path checks decide what may be
 * opened: one for paths under the book's folder, one for relative names. readMember later works
 * from the stored entry name alone, so a member index must come before a read.
 */
#include "containers/LmFilesBypass.h"

#include "containers/LmFileHandle.h"
#include "containers/LmMemberPath.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

std::u16string toDiskForm(std::u16string path) {
  for (char16_t& c : path)
    if (c == u'\\') c = u'/';
  return path;
}

// Compares each segment between slashes with "..", so "a/../b" answers true while "a/..b" does
// not.
bool climbsOut(const std::u16string& relative) {
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find(u'/', start);
    if (end == std::u16string::npos) end = relative.size();
    if (relative.compare(start, end - start, u"..") == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::u16string> LmFilesBypass::diskPathInBookTree(
    const std::u16string& memberName) const {
  std::u16string book = toDiskForm(name_);
  size_t slash = book.rfind(u'/');
  if (book.empty() || book[0] != u'/' || slash == std::u16string::npos) return std::nullopt;
  // The trailing slash stays in the prefix: for "/books/a.txt" the folder is "/books/", which
  // "/books2/x" does not match.
  std::u16string folder = book.substr(0, slash + 1);
  std::u16string path = toDiskForm(memberName);
  if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
    return std::nullopt;
  // A path such as "/books/../x" passes the prefix test and is refused only here.
  if (climbsOut(path.substr(folder.size()))) return std::nullopt;
  return path;
}

// A relative name the book gives, resolved against the book's own path,
// may climb out of its folder with '..': unpacked books and pages saved
// from the web keep chapters, sheets and pictures in sibling folders. The
// name as given is relative: no absolute path, no drive, no address.
std::optional<std::u16string> LmFilesBypass::diskPathOfRelativeName(
    const std::u16string& given, const std::u16string& resolved) const {
  size_t first = 0;
  while (first < given.size() && (given[first] == u' ' || given[first] == u'\t')) ++first;
  // A colon anywhere in the name refuses it, which covers both drive letters and address schemes.
  if (first == given.size() || given[first] == u'/' || given[first] == u'\\' ||
      given.find(u':') != std::u16string::npos)
    return std::nullopt;
  if (toDiskForm(name_).rfind(u'/', 0) != 0) return std::nullopt;
  std::u16string path = toDiskForm(resolved);
  if (path.empty() || path[0] != u'/' || climbsOut(path)) return std::nullopt;
  return path;
}

int32_t LmFilesBypass::addDiskMember(const std::u16string& memberName,
                                     const std::u16string& given) {
  std::optional<std::u16string> path = diskPathInBookTree(memberName);
  if (!path) path = diskPathOfRelativeName(given, memberName);
  if (!path) return -1;
  int32_t size = LmFileHandle::fileSize(*path);
  // An empty file is refused like a missing one.
  if (size <= 0) return -1;
  LmFileZipEntry entry;
  entry.name = memberName;
  entry.uncompressedSize = entry.compressedSize = size;
  addIndexedMember(entry);
  return static_cast<int32_t>(members_.size() - 1);
}

int32_t LmFilesBypass::findMember(const std::u16string& name) {
  buildNameIndex();
  std::u16string normalized = normalizeMemberPath(name_, name);
  int32_t index = lookupName(normalized);
  if (index < 0) index = addDiskMember(normalized, name);
  if (index >= 0) return index;
  // Decoding comes last, so a file whose real name holds "%20" is found under that name before the
  // decoded one is tried.
  bool failed = false;
  std::u16string decoded = urlDecode(normalized, failed);
  if (failed) return -1;
  index = lookupName(decoded);
  return index >= 0 ? index : addDiskMember(decoded, name);
}

bool LmFilesBypass::readMember(int32_t index, int32_t position, uint8_t* destination,
                               int32_t offset, int32_t count) {
  const LmFileZipEntry* entry = memberEntry(index);
  if (!entry || position < 0 || offset < 0 || count < 0) return false;
  // The book itself is read through the layer's own stream; other members are opened from disk
  // afresh for each read.
  if (toDiskForm(entry->name) == toDiskForm(name_))
    return getBuffer(position, destination + offset, count) == count;
  // Only names found on the disk by findMember are members.
  const std::u16string path = toDiskForm(entry->name);
  if (path.empty() || path[0] != u'/') return false;
  LmFileHandle file;
  if (file.open(path, false) != 0 || file.seek(position) != position) return false;
  return file.read(destination, offset, count) == count;
}

}  // namespace lm
