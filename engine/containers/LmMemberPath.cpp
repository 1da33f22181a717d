/*
 * Turns references between members into rooted member names, and recognises book files by
 * extension, by working on the text alone; no archive is consulted.
 */
#include "containers/LmMemberPath.h"

#include <array>
#include <string_view>

namespace lm {

namespace {

bool isTrimmed(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string trim(const std::u16string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isTrimmed(text[begin])) ++begin;
  while (end > begin && isTrimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

void slashesToBackslashes(std::u16string& text) {
  for (char16_t& c : text)
    if (c == u'/') c = u'\\';
}

bool isDrivePath(const std::u16string& path) {
  return path.size() >= 3 && path[1] == u':' && path[2] == u'\\';
}

}  // namespace

std::u16string normalizeMemberPath(const std::u16string& referringPath,
                                   const std::u16string& reference) {
  std::u16string ref = trim(reference);
  if (ref.empty() || ref[0] == u'\\') return ref;
  slashesToBackslashes(ref);
  // A colon marks a drive path or a reference with a scheme, neither of which belongs under the
  // folder.
  if (ref[0] == u'\\' || ref.find(u':') != std::u16string::npos) return ref;

  std::u16string folder = trim(referringPath);
  slashesToBackslashes(folder);
  if (folder.empty() || (folder[0] != u'\\' && !isDrivePath(folder))) return ref;
  // Drops the file name: "\OEBPS\text\ch1.xhtml" leaves "\OEBPS\text", and "\a.xhtml" leaves an
  // empty folder, from which ".." cannot climb.
  folder.erase(folder.rfind(u'\\') == std::u16string::npos ? folder.size() : folder.rfind(u'\\'));

  size_t start = 0;
  // The bound includes size() so that a final separator yields one empty piece, which is skipped;
  // start then becomes size() + 1 and ends the loop.
  while (start <= ref.size()) {
    size_t end = ref.find(u'\\', start);
    if (end == std::u16string::npos) end = ref.size();
    std::u16string_view piece(ref.data() + start, end - start);
    if (piece == u"..") {
      size_t cut = folder.rfind(u'\\');
      if (cut == std::u16string::npos) return ref;
      folder.erase(cut);
    } else if (!piece.empty() && piece != u".") {
      folder += u'\\';
      folder.append(piece);
    }
    start = end + 1;
  }
  return folder;
}

bool isBookFileName(const std::u16string& fileName) {
  static constexpr std::array<std::u16string_view, 17> kBookExtensions = {
      u"fb2", u"txt", u"htm", u"html", u"xhtml", u"doc", u"docx", u"epub", u"prc",
      u"pdb", u"azw", u"azw3", u"mobi", u"fb3", u"rtf", u"acbf", u"odt"};
  // Only the last extension counts: "a.fb2.zip" is tested as "zip" and fails, while a bare "epub"
  // passes.
  size_t dot = fileName.rfind(u'.');
  std::u16string extension = dot == std::u16string::npos ? fileName : fileName.substr(dot + 1);
  // Lowers ASCII letters only, which is enough as the known extensions are ASCII.
  for (char16_t& c : extension)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  for (std::u16string_view known : kBookExtensions)
    if (extension == known) return true;
  return false;
}

}  // namespace lm
