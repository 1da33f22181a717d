// The tag record of the markup tokenizer: the tag being read, its kept
// attributes and its class list, reused from tag to tag. Element and
// attribute names are known only by their 32-bit name hashes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/LmClassList.h"

namespace lm {

// One step of a name hash: the unit's low seven bits go through an ASCII
// lower-case table, its higher bits stay. 32-bit wrap-around.
constexpr uint32_t hashNameStep(uint32_t h, char16_t u, const char16_t* lower) {
  return h * 31u + lower[u & 0x7F] + (u & 0xFF80u);
}

constexpr char16_t asciiLower(char16_t u) {
  return (u >= u'A' && u <= u'Z') ? static_cast<char16_t>(u + 32) : u;
}

// The hash of an element or attribute name as the tokenizer computes it: a
// ':' restarts the hash, so a namespace prefix never matters. The constexpr
// form serves the parsers' name constants.
constexpr uint32_t hashTagName(std::u16string_view name) {
  uint32_t h = 0;
  for (char16_t u : name) {
    if (u == u':') {
      h = 0;
      continue;
    }
    h = h * 31u + asciiLower(static_cast<char16_t>(u & 0x7F)) + (u & 0xFF80u);
  }
  return h;
}
constexpr uint32_t hashAttributeName(std::u16string_view name) { return hashTagName(name); }

// The hashes of a parser's fixed list of names, made at compile time so that
// the per-attribute test compares numbers only.
template <std::size_t N>
constexpr std::array<uint32_t, N> hashTagNames(const std::u16string_view (&names)[N]) {
  std::array<uint32_t, N> hashes{};
  for (std::size_t i = 0; i < N; ++i) hashes[i] = hashTagName(names[i]);
  return hashes;
}

constexpr bool containsHash(std::span<const uint32_t> hashes, uint32_t nameHash) {
  for (uint32_t hash : hashes)
    if (hash == nameHash) return true;
  return false;
}

// One stored attribute. The value end is exclusive: the offset of the
// closing quote, or of the character that ended a bare value.
struct LmXMLTagParam {
  uint32_t nameHash = 0;
  std::u16string value;
  int32_t valueStart = -1;
  int32_t valueEnd = -1;
};

class LmXMLTag {
 public:
  static constexpr int32_t kValueCapacity = 4096;

  LmXMLTag();

  // A new tag at the '<' at offset.
  void beginTag(int32_t offset);
  // A ':' in the element name: what came before was a namespace prefix.
  void restartName();
  void hashName(char16_t u) { nameHash = hashNameStep(nameHash, u, lower); }

  void startAttribute();
  void hashAttribute(char16_t u) { attributeHash = hashNameStep(attributeHash, u, lower); }
  // Units beyond the capacity are dropped.
  void appendValue(char16_t u) {
    if (valueLength < kValueCapacity) value[valueLength++] = u;
  }
  void appendValue(std::u16string_view text) {
    for (char16_t u : text) appendValue(u);
  }
  // Stores the attribute being read with the value so far.
  void storeAttribute(int32_t end);

  // The first stored attribute with that hash and a non-empty value, or null.
  const std::u16string* findAttribute(uint32_t hash) const;
  int32_t attributeValueStart(uint32_t hash) const;
  int32_t attributeValueEnd(uint32_t hash) const;
  // Stored attributes of the current tag.
  int32_t attributeCount() const { return usedCount; }
  const LmXMLTagParam& attribute(int32_t i) const { return params[static_cast<size_t>(i)]; }

  uint32_t nameHash = 0;
  uint8_t closing = 0;      // began with "</"
  uint8_t selfClosing = 0;  // a '/' before the '>'
  uint8_t processing = 0;   // began with "<?"
  int32_t tagStart = -1;
  int32_t valueStart = -1;  // where the current attribute value begins
  uint32_t attributeHash = 0;
  char16_t value[kValueCapacity];
  int32_t valueLength = 0;
  int32_t usedCount = 0;
  // Never shrunk: entries past usedCount are reused by later tags.
  std::vector<LmXMLTagParam> params;
  LmClassList classes;
  char16_t lower[128];

 private:
  const LmXMLTagParam* findParam(uint32_t hash) const;
  void fillClassList(std::u16string_view text);
};

}  // namespace lm
