// The main part of a DOCX package whose writer did not name it
// word/document.xml: the package relationships name it as the office
// document, and the content types say it is a Word document's main part.
// Both files are read as untrusted text, and a target counts only as a
// member of the package itself.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "containers/LmFilesDOCX.h"
#include "core/base/LmLog.h"
#include "core/base/LmStrings.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

// Package relationships and content types are a few hundred bytes; a
// larger one is not read.
constexpr int32_t kMaxPackageFile = 1 << 20;

struct Element {
  std::u16string name;  // local name, without a prefix
  std::map<std::u16string, std::u16string> attributes;
};

std::u16string decodeEntities(std::u16string_view value) {
  static constexpr std::pair<std::u16string_view, char16_t> kEntities[] = {
      {u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&apos;", u'\''}};
  std::u16string out;
  for (size_t i = 0; i < value.size(); ++i) {
    bool replaced = false;
    for (const auto& [entity, unit] : kEntities)
      if (value.substr(i, entity.size()) == entity) {
        out += unit;
        i += entity.size() - 1;
        replaced = true;
        break;
      }
    if (!replaced) out += value[i];
  }
  return out;
}

bool isSpace(char16_t unit) { return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n'; }

// The start tags of a small XML text with their attributes; end tags,
// comments and declarations are passed over.
std::vector<Element> startTags(const std::u16string& text) {
  std::vector<Element> elements;
  size_t at = 0;
  while ((at = text.find(u'<', at)) != std::u16string::npos) {
    ++at;
    if (at >= text.size() || text[at] == u'/' || text[at] == u'!' || text[at] == u'?') continue;
    Element element;
    size_t end = at;
    while (end < text.size() && !isSpace(text[end]) && text[end] != u'/' && text[end] != u'>') ++end;
    element.name = text.substr(at, end - at);
    if (size_t colon = element.name.rfind(u':'); colon != std::u16string::npos)
      element.name.erase(0, colon + 1);
    at = end;
    // Attributes up to the tag's end.
    while (at < text.size() && text[at] != u'>') {
      while (at < text.size() && (isSpace(text[at]) || text[at] == u'/')) ++at;
      const size_t nameStart = at;
      while (at < text.size() && text[at] != u'=' && text[at] != u'>' && !isSpace(text[at])) ++at;
      std::u16string name = text.substr(nameStart, at - nameStart);
      while (at < text.size() && isSpace(text[at])) ++at;
      if (at >= text.size() || text[at] != u'=') continue;
      ++at;
      while (at < text.size() && isSpace(text[at])) ++at;
      if (at >= text.size() || (text[at] != u'"' && text[at] != u'\'')) continue;
      const size_t close = text.find(text[at], at + 1);
      if (close == std::u16string::npos) return elements;
      if (size_t colon = name.rfind(u':'); colon != std::u16string::npos) name.erase(0, colon + 1);
      element.attributes[name] =
          decodeEntities(std::u16string_view(text).substr(at + 1, close - at - 1));
      at = close + 1;
    }
    elements.push_back(std::move(element));
  }
  return elements;
}

// A member's text (UTF-8), empty when it is missing, too large or unreadable.
std::u16string memberText(LmFiles& package, const std::u16string& name) {
  const int32_t index = package.findMember(name);
  const int32_t size = index >= 0 ? package.memberSize(index) : 0;
  if (size <= 0) return {};
  if (size > kMaxPackageFile) {
    logText(u"docx: package file too large to read: " + name, kLogError);
    return {};
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!package.readMember(index, 0, reinterpret_cast<uint8_t*>(bytes.data()), 0, size)) return {};
  return fromUtf8(bytes);
}

const std::u16string* attribute(const Element& element, const char16_t* name) {
  auto found = element.attributes.find(name);
  return found != element.attributes.end() ? &found->second : nullptr;
}

bool endsWith(const std::u16string& text, std::u16string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The office-document target of the package relationships, as a rooted
// member name; empty when there is none inside the package.
std::u16string officeDocumentTarget(const std::u16string& relationships) {
  for (const Element& element : startTags(relationships)) {
    if (element.name != u"Relationship") continue;
    const std::u16string* type = attribute(element, u"Type");
    const std::u16string* target = attribute(element, u"Target");
    const std::u16string* mode = attribute(element, u"TargetMode");
    if (!type || !target || !endsWith(*type, u"/officeDocument")) continue;
    if (mode && toLowerCopy(*mode) == u"external") continue;
    // Relative to the package root; nothing that leaves the package.
    std::u16string name;
    toBackslashPath(*target, name);
    // Leading separators all stand for the root; one cut, as a hostile
    // target may hold a great many.
    const size_t first = name.find_first_not_of(u'\\');
    name.replace(0, first == std::u16string::npos ? name.size() : first, u"\\");
    bool inside = name.find(u':') == std::u16string::npos;
    for (size_t at = 0; inside && at < name.size();) {
      const size_t next = std::min(name.find(u'\\', at + 1), name.size());
      const std::u16string_view piece = std::u16string_view(name).substr(at + 1, next - at - 1);
      inside = piece != u".." && piece != u"." && !(piece.empty() && next < name.size());
      at = next;
    }
    if (inside && name.size() > 1) return name;
  }
  return {};
}

bool isWordMainType(const std::u16string& type) {
  const std::u16string lowered = toLowerCopy(type);
  return lowered.find(u"word") != std::u16string::npos && endsWith(lowered, u"main+xml");
}

// True when the content types give the part a Word main document's type.
bool isWordMainPart(const std::u16string& contentTypes, const std::u16string& part) {
  const std::u16string partName = toLowerCopy(part);
  const size_t dot = partName.rfind(u'.');
  const std::u16string extension = dot == std::u16string::npos ? u"" : partName.substr(dot + 1);
  const std::u16string* byDefault = nullptr;
  for (const Element& element : startTags(contentTypes)) {
    const std::u16string* type = attribute(element, u"ContentType");
    if (!type) continue;
    if (element.name == u"Override") {
      const std::u16string* name = attribute(element, u"PartName");
      if (!name) continue;
      std::u16string overridden = toLowerCopy(*name);
      for (char16_t& unit : overridden)
        if (unit == u'/') unit = u'\\';
      if (overridden == partName) return isWordMainType(*type);
    } else if (element.name == u"Default") {
      const std::u16string* name = attribute(element, u"Extension");
      if (name && toLowerCopy(*name) == extension) byDefault = type;
    }
  }
  return byDefault && isWordMainType(*byDefault);
}

}  // namespace

std::u16string LmFilesDOCX::relatedMainPart(LmFiles& package) {
  const std::u16string target = officeDocumentTarget(memberText(package, u"\\_rels\\.rels"));
  if (target.empty()) return {};
  const int32_t index = package.findMember(target);
  const LmFileZipEntry* entry = index >= 0 ? package.memberEntry(index) : nullptr;
  if (!entry || !isWordMainPart(memberText(package, u"\\[Content_Types].xml"), entry->name))
    return {};
  return entry->name;
}

}  // namespace lm
