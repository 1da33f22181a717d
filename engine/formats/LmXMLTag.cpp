/*
 * Collects one markup tag at a time in buffers that the next tag reuses. The caller begins a tag,
 * hashes its name unit by unit, then for each attribute starts it, hashes its name, appends its
 * value and stores it, which copies the shared value buffer into the next slot of params. Only the
 * first usedCount slots belong to the current tag, so the lookups stop there and never see an
 * earlier tag's leftovers.
 */
#include "formats/LmXMLTag.h"

#include "core/base/LmCharTable.h"

namespace lm {

namespace {

constexpr uint32_t kClassHash = hashAttributeName(u"class");

}  // namespace

LmXMLTag::LmXMLTag() {
  for (int i = 0; i < 128; ++i) lower[i] = toLowerChar(static_cast<char16_t>(i));
  params.reserve(64);
}

void LmXMLTag::beginTag(int32_t offset) {
  nameHash = 0;
  classes.clear();
  closing = selfClosing = processing = 0;
  tagStart = offset;
  usedCount = 0;
  valueLength = 0;
  attributeHash = 0;
}

void LmXMLTag::restartName() {
  nameHash = 0;
  classes.clear();
}

void LmXMLTag::startAttribute() {
  attributeHash = 0;
  valueLength = 0;
}

void LmXMLTag::storeAttribute(int32_t end) {
  if (static_cast<size_t>(usedCount) == params.size()) {
    params.emplace_back();
    params.back().value.reserve(64);
  }
  LmXMLTagParam& p = params[static_cast<size_t>(usedCount)];
  p.nameHash = attributeHash;
  p.value.assign(value, static_cast<size_t>(valueLength));
  p.valueStart = valueStart;
  p.valueEnd = end;
  ++usedCount;
  if (attributeHash == kClassHash && classes.empty()) fillClassList(p.value);
}

void LmXMLTag::fillClassList(std::u16string_view text) {
  size_t pos = 0;
  // Each pass takes the piece up to the next blank, or up to the end for the last one. For "a b",
  // pos 0 finds the blank at 1, pos 2 finds none and takes "b" up to 3, and pos 4 ends the loop.
  while (pos <= text.size() && classes.count < LmClassList::kCapacity) {
    size_t blank = text.find(u' ', pos);
    if (blank == std::u16string_view::npos) blank = text.size();
    const uint64_t h = hashClassName(text.substr(pos, blank - pos));
    if (h != 0) classes.add(h);
    pos = blank + 1;
  }
}

const LmXMLTagParam* LmXMLTag::findParam(uint32_t hash) const {
  for (int32_t i = 0; i < usedCount; ++i) {
    const LmXMLTagParam& p = params[static_cast<size_t>(i)];
    if (p.nameHash == hash && !p.value.empty()) return &p;
  }
  return nullptr;
}

const std::u16string* LmXMLTag::findAttribute(uint32_t hash) const {
  const LmXMLTagParam* p = findParam(hash);
  return p ? &p->value : nullptr;
}

int32_t LmXMLTag::attributeValueStart(uint32_t hash) const {
  const LmXMLTagParam* p = findParam(hash);
  return p ? p->valueStart : -1;
}

int32_t LmXMLTag::attributeValueEnd(uint32_t hash) const {
  const LmXMLTagParam* p = findParam(hash);
  return p ? p->valueEnd : -1;
}

}  // namespace lm
