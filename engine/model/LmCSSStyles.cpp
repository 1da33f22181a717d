#include "model/LmCSSStyles.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/base/LmLog.h"
#include "model/LmStyleStack.h"

namespace lm {

namespace {

// What ignoring the book's layout takes from a rule: all margins and the
// alignment of paraStyle, all paddings and the indent of boxStyle.
constexpr uint64_t kBookLayoutParaBits = 0x0000FFFFFFFFFFFFull | kParaAlign.mask();
constexpr uint64_t kBookLayoutBoxBits = 0x00FFFFFFFFFFFFFFull;

constexpr int kMaxImportNesting = 256;

std::u16string elementClassKey(uint32_t elementHash, std::u16string_view className) {
  std::u16string key;
  key.reserve(className.size() + 2);
  key.push_back(static_cast<char16_t>(elementHash >> 16));
  key.push_back(static_cast<char16_t>(elementHash & 0xFFFF));
  key.append(className);
  return key;
}

bool anyMask(const LmCSSResult& r) { return (r.charMask | r.paraMask | r.boxMask) != 0; }

// A bound met is logged once, however often it is met again.
void logBoundOnce(bool& logged, std::u16string_view text) {
  if (!logged) logText(text, kLogError);
  logged = true;
}

}  // namespace

// ---- one sheet ----------------------------------------------------------------

LmSetCSS::LmSetCSS(const LmSetCSS& other)
    : name(other.name),
      byElement(other.byElement),
      byClass(other.byClass),
      byElementClass(other.byElementClass),
      imports(other.imports),
      shared(other.shared),
      index_(other.index_ ? std::make_unique<Index>(*other.index_) : nullptr) {}

LmSetCSS& LmSetCSS::operator=(const LmSetCSS& other) {
  if (this != &other) *this = LmSetCSS(other);
  return *this;
}

void LmSetCSS::storeRule(LmCSSRuleKind kind, uint32_t elementHash,
                         std::u16string_view elementName, std::u16string_view className,
                         const LmCSSResult& words) {
  ownRules();
  if (!index_) index_ = std::make_unique<Index>();
  std::vector<LmOneCSS>* list = nullptr;
  int32_t* found = nullptr;
  int32_t next = 0;
  switch (kind) {
    case LmCSSRuleKind::Element: {
      list = &byElement;
      next = static_cast<int32_t>(list->size());
      found = &index_->element.try_emplace(elementHash, next).first->second;
      break;
    }
    case LmCSSRuleKind::Class: {
      list = &byClass;
      next = static_cast<int32_t>(list->size());
      found = &index_->classByName.try_emplace(std::u16string(className), next).first->second;
      break;
    }
    case LmCSSRuleKind::ElementClass: {
      list = &byElementClass;
      next = static_cast<int32_t>(list->size());
      found = &index_->elementClassByName.try_emplace(elementClassKey(elementHash, className), next)
                   .first->second;
      break;
    }
  }
  if (*found != next) {
    mergeRule((*list)[*found].words, words, false);
    return;
  }
  LmOneCSS rule;
  rule.words = words;
  rule.words.widthPercent = 0;
  if (kind != LmCSSRuleKind::Class) {
    rule.elementHash = elementHash;
    rule.elementName = elementName;
  }
  if (kind != LmCSSRuleKind::Element) {
    rule.classHash = hashClassName(className);
    rule.className = className;
    if (kind == LmCSSRuleKind::Class)
      index_->classByHash.try_emplace(rule.classHash, next);
    else
      index_->elementClassByHash.try_emplace({elementHash, rule.classHash}, next);
  }
  list->push_back(std::move(rule));
}

const LmOneCSS* LmSetCSS::elementRule(uint32_t elementHash) const {
  if (shared) return shared->elementRule(elementHash);
  if (!index_) return nullptr;
  auto it = index_->element.find(elementHash);
  return it == index_->element.end() ? nullptr : &byElement[it->second];
}

const LmOneCSS* LmSetCSS::classRule(uint64_t classHash) const {
  if (shared) return shared->classRule(classHash);
  if (!index_) return nullptr;
  auto it = index_->classByHash.find(classHash);
  return it == index_->classByHash.end() ? nullptr : &byClass[it->second];
}

const LmOneCSS* LmSetCSS::elementClassRule(uint32_t elementHash, uint64_t classHash) const {
  if (shared) return shared->elementClassRule(elementHash, classHash);
  if (!index_) return nullptr;
  auto it = index_->elementClassByHash.find({elementHash, classHash});
  return it == index_->elementClassByHash.end() ? nullptr : &byElementClass[it->second];
}

std::shared_ptr<const LmSetCSS> LmSetCSS::shareRules() {
  ownRules();
  auto block = std::make_shared<LmSetCSS>();
  block->byElement = std::exchange(byElement, {});
  block->byClass = std::exchange(byClass, {});
  block->byElementClass = std::exchange(byElementClass, {});
  block->index_ = std::move(index_);
  shared = block;
  return block;
}

void LmSetCSS::ownRules() {
  if (!shared) return;
  const std::shared_ptr<const LmSetCSS> block = std::move(shared);
  shared.reset();
  byElement = block->byElement;
  byClass = block->byClass;
  byElementClass = block->byElementClass;
  if (block->index_) index_ = std::make_unique<Index>(*block->index_);
}

// ---- the set of sheets --------------------------------------------------------

LmCSSStyles::~LmCSSStyles() = default;

void LmCSSStyles::storeRule(int32_t sheet, LmCSSRuleKind kind, uint32_t elementHash,
                            std::u16string_view elementName, std::u16string_view className,
                            const LmCSSResult& words) {
  if (sheet < 0 || static_cast<size_t>(sheet) >= sheets.size()) return;
  sheets[sheet].storeRule(kind, elementHash, elementName, className, words);
}

// Element rules first, then the rules of each class, then the element.class
// rules of each class: later ones win bit by bit, and with several classes
// the later class wins.
bool LmCSSStyles::matchSheet(const LmSetCSS& sheet, uint32_t elementHash,
                             const uint64_t* classes, int32_t count,
                             LmCSSResult& result) const {
  bool matched = false;
  if (const LmOneCSS* rule = sheet.elementRule(elementHash)) {
    mergeRule(result, rule->words, false);
    matched = true;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (const LmOneCSS* rule = sheet.classRule(classes[i])) {
      mergeRule(result, rule->words, false);
      matched = true;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    if (const LmOneCSS* rule = sheet.elementClassRule(elementHash, classes[i])) {
      mergeRule(result, rule->words, false);
      matched = true;
    }
  }
  return matched;
}

bool LmCSSStyles::cascade(uint32_t elementHash, const uint64_t* classes, int32_t count,
                          LmCSSResult& result) const {
  result = LmCSSResult{};
  bool matched = false;
  if (!sheets.empty()) matched |= matchSheet(sheets[0], elementHash, classes, count, result);
  for (int32_t index : sheetsInUse) {
    if (index >= 0 && static_cast<size_t>(index) < sheets.size())
      matched |= matchSheet(sheets[index], elementHash, classes, count, result);
  }
  return matched;
}

bool LmCSSStyles::getStyle(uint32_t elementHash, uint64_t classHash, uint64_t& charStyle,
                           uint64_t& paraStyle, uint64_t& boxStyle, float& fontSize) {
  const int32_t count = classHash != 0 ? 1 : 0;
  if (!cascade(elementHash, &classHash, count, cascadeScratch)) return false;
  LmStyleWords words{charStyle, paraStyle, boxStyle};
  applyRuleToWords(cascadeScratch, words, fontSize, 100.0f);
  charStyle = words.charStyle;
  paraStyle = words.paraStyle;
  boxStyle = words.boxStyle;
  return true;
}

// A sheet used again moves to the end of the list instead of being added
// again: later sheets win bit by bit and both places hold the same sheet, so
// only its last place counts. The sheet may have taken more rules since, so
// cached answers go whatever the list becomes.
void LmCSSStyles::useSheet(int32_t index) {
  styleCache.clear();
  classesCache.clear();
  // Nothing was used since, so the walk would leave the list as it is.
  if (index == lastUsed_) return;
  lastUsed_ = index;
  // Every mark is taken off again on the way back, so the path stays clear
  // between calls and only grows with the sheets.
  if (onPath_.size() < sheets.size()) onPath_.resize(sheets.size(), 0);
  useSheetFrom(index, 0);
}

// Imports first, then the sheet itself. A sheet already on the import path
// is an import cycle and is not followed again; imports that fan out, or
// links repeated without end, are followed only within the list's budget.
void LmCSSStyles::useSheetFrom(int32_t index, int depth) {
  if (index < 0 || static_cast<size_t>(index) >= sheets.size() || onPath_[index]) return;
  if (inUseStepsLeft_ <= 0) {
    logSheetsDropped();
    return;
  }
  onPath_[index] = 1;
  if (depth < kMaxImportNesting) {
    const std::vector<int32_t>& imports = sheets[index].imports;
    for (size_t i = 0; i < imports.size() && inUseStepsLeft_ > 0; ++i)
      useSheetFrom(imports[i], depth + 1);
  }
  onPath_[index] = 0;
  putLast(index);
}

// A step searches the list and shifts what follows the sheet: it is charged
// the list's length.
void LmCSSStyles::putLast(int32_t index) {
  inUseStepsLeft_ -= static_cast<int32_t>(sheetsInUse.size()) + 1;
  auto at = std::find(sheetsInUse.begin(), sheetsInUse.end(), index);
  if (at != sheetsInUse.end()) {
    std::rotate(at, at + 1, sheetsInUse.end());
  } else if (sheetsInUse.size() < kMaxSheetsInUse) {
    sheetsInUse.push_back(index);
  } else {
    logSheetsDropped();
  }
}

void LmCSSStyles::logSheetsDropped() {
  logBoundOnce(inUseCapLogged_, u"css: too many sheets in use, further ones dropped");
}

void LmCSSStyles::clearSheetsInUse() {
  styleCache.clear();
  classesCache.clear();
  sheetsInUse.clear();
  inUseCapLogged_ = false;
  inUseStepsLeft_ = kMaxInUseSteps;
  lastUsed_ = -1;
}

int32_t LmCSSStyles::storeWorkSet() {
  if (sheetsInUse.empty()) return -1;
  if (!workSets.empty() && workSets.back() == sheetsInUse)
    return static_cast<int32_t>(workSets.size() - 1);
  workSets.push_back(sheetsInUse);
  return static_cast<int32_t>(workSets.size() - 1);
}

void LmCSSStyles::stripBookLayout(LmCSSResult& words) const {
  words.paraValue &= ~kBookLayoutParaBits;
  words.paraMask &= ~kBookLayoutParaBits;
  words.boxValue &= ~kBookLayoutBoxBits;
  words.boxMask &= ~kBookLayoutBoxBits;
}

void LmCSSStyles::stripBookLayout(LmSetCSS& sheet) const {
  sheet.forEachRule([this](LmCSSResult& words) { stripBookLayout(words); });
}

// Sheets 1 and up by name, the first of a name winning; the index follows
// sheets appended since the last lookup.
int32_t LmCSSStyles::findSheet(std::u16string_view name) {
  if (sheets.size() < indexedSheets_) {
    sheetIndex_.clear();
    indexedSheets_ = 0;
  }
  for (size_t i = std::max<size_t>(indexedSheets_, 1); i < sheets.size(); ++i)
    sheetIndex_.try_emplace(sheets[i].name, static_cast<int32_t>(i));
  indexedSheets_ = sheets.size();
  auto it = sheetIndex_.find(std::u16string(name));
  return it == sheetIndex_.end() ? -1 : it->second;
}

void LmCSSStyles::attachSheet(int32_t index, int32_t importer) {
  if (importer >= 1 && static_cast<size_t>(importer) < sheets.size()) {
    std::vector<int32_t>& imports = sheets[importer].imports;
    if (imports.empty() || imports.back() != index) imports.push_back(index);
  } else
    useSheet(index);
}

bool LmCSSStyles::addInlineCSS(const uint8_t* text, int32_t length, int32_t pageOfText,
                               std::u16string_view documentName) {
  if (!enabled) return false;
  if (blockBytes_ >= maxBlockBytes) {
    logBoundOnce(blockCapLogged_, u"css: too many style block bytes, further blocks skipped");
    return true;
  }
  std::u16string name(documentName);
  name += u".local.css";
  int32_t index = findSheet(name);
  // Books made by tools repeat one style block in every document: a new
  // sheet whose block is the last one's shares its rules.
  const bool fresh = index < 0;
  if (fresh) {
    index = static_cast<int32_t>(sheets.size());
    sheets.push_back(LmSetCSS{});
    sheets.back().name = name;
  }
  if (fresh && sameAsLastBlock(text, length, pageOfText)) {
    sheets[index].shared = lastBlock_.rules;
  } else {
    blockBytes_ += std::max(length, 0);
    parseCSS(index, text, length, kStateSheet, pageOfText, &name, index);
    if (ignoreBookLayout) stripBookLayout(sheets[index]);
    if (fresh) rememberBlock(index, text, length, pageOfText);
  }
  if (sheets[index].hasContent()) useSheet(index);
  return true;
}

bool LmCSSStyles::sameAsLastBlock(const uint8_t* text, int32_t length, int32_t pageOfText) const {
  return lastBlock_.rules && length >= 0 && pageOfText == lastBlock_.codePage &&
         acceptFlags == lastBlock_.acceptFlags &&
         ignoreBookLayout == lastBlock_.ignoreBookLayout &&
         std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)) ==
             lastBlock_.text;
}

void LmCSSStyles::rememberBlock(int32_t sheet, const uint8_t* text, int32_t length,
                                int32_t pageOfText) {
  // Books that repeat a block repeat a small one.
  constexpr int32_t kMaxSharedBlock = 64 << 10;
  if (length < 0 || length > kMaxSharedBlock ||
      std::memchr(text, '@', static_cast<size_t>(length)))
    return;
  lastBlock_.text.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
  lastBlock_.codePage = pageOfText;
  lastBlock_.acceptFlags = acceptFlags;
  lastBlock_.ignoreBookLayout = ignoreBookLayout;
  lastBlock_.rules = sheets[sheet].shareRules();
}

const std::u16string& LmCSSStyles::sheetPath(std::u16string_view href,
                                             std::u16string_view baseName) {
  // The path depends on the base name only up to its last separator (on all
  // of it when it has none).
  const size_t separator = baseName.find_last_of(u"\\/");
  const std::u16string_view folder =
      separator == std::u16string_view::npos ? baseName : baseName.substr(0, separator + 1);
  ResolvedSheet& last = lastSheetPath_;
  if (last.path.empty() || href != last.href || folder != last.folder) {
    std::u16string path = resolveSheetPath(href, baseName);
    last.href = href;
    last.folder = folder;
    last.path = std::move(path);
  }
  return last.path;
}

bool LmCSSStyles::addCSSFile(std::u16string_view href, std::u16string_view baseName,
                             int32_t /*ignored*/, int32_t importer) {
  if (!enabled) return false;
  const std::u16string path = sheetPath(href, baseName);
  int32_t index = findSheet(path);
  if (index >= 0) {
    if (sheets[index].hasContent()) attachSheet(index, importer);
    return true;
  }
  if (externalSheets_ >= kMaxExternalSheets || externalBytes_ >= kMaxExternalBytes) {
    logBoundOnce(externalCapLogged_,
                 u"css: too many external style sheets, further ones skipped");
    return true;
  }
  index = static_cast<int32_t>(sheets.size());
  sheets.push_back(LmSetCSS{});
  sheets.back().name = path;
  if (owner == nullptr) return false;
  std::vector<uint8_t> bytes;
  ++externalSheets_;
  if (readOwnerMember(path, bytes)) {
    externalBytes_ += static_cast<int64_t>(bytes.size());
    parseCSS(index, bytes.data(), static_cast<int32_t>(bytes.size()), kStateSheet, codePage,
             &path, index);
    if (sheets[index].hasContent()) {
      if (ignoreBookLayout) stripBookLayout(sheets[index]);
      attachSheet(index, importer);
    }
  }
  return true;
}

bool LmCSSStyles::applyStyleAttribute(const char16_t* text, int32_t length,
                                      LmStyleStack& stack) {
  const LmCSSResult* result = parseCSS(-1, reinterpret_cast<const uint8_t*>(text), length,
                                       kStateDeclarations, 1200, nullptr, -1);
  if (result == nullptr || !anyMask(*result)) return false;
  LmCSSResult words = *result;
  if (ignoreBookLayout) stripBookLayout(words);
  return applyStyleToStack(words, stack);
}

// Rule words onto the stack top; a relative size counts from the level below.
bool LmCSSStyles::applyStyleToStack(const LmCSSResult& result, LmStyleStack& stack) {
  LmStyleLevel& top = stack.top();
  const float parentSize =
      stack.depth() > 0 ? std::as_const(stack).level(stack.depth() - 1).fontSize : 100.0f;
  LmStyleWords words{top.charStyle, top.paraStyle, top.boxStyle};
  applyRuleToWords(result, words, top.fontSize, parentSize);
  top.charStyle = words.charStyle;
  top.paraStyle = words.paraStyle;
  top.boxStyle = words.boxStyle;
  return true;
}

bool LmCSSStyles::applyElementStyle(uint32_t elementHash, uint64_t classHash,
                                    LmStyleStack& stack) {
  cacheKey = LmOneMapKey{elementHash, classHash};
  auto it = styleCache.find(cacheKey);
  if (it == styleCache.end()) {
    const int32_t count = classHash != 0 ? 1 : 0;
    const bool matched = cascade(elementHash, &classHash, count, cascadeScratch);
    it = styleCache.emplace(cacheKey, LmOneCSSPair{cascadeScratch}).first;
    if (!matched) return false;
  } else if (!anyMask(it->second.words)) {
    return false;
  }
  return applyStyleToStack(it->second.words, stack);
}

// Every class of the element counts: the element's rules once, then the
// rules of each class in list order (the later class winning).
bool LmCSSStyles::applyElementStyles(uint32_t elementHash, const LmClassList* classes,
                                     LmStyleStack& stack) {
  const int32_t count = classes ? std::min(classes->count, LmClassList::kCapacity) : 0;
  if (count <= 0) return applyElementStyle(elementHash, 0, stack);
  if (count == 1) return applyElementStyle(elementHash, classes->hashes[0], stack);
  LmOneClassesKey key{elementHash, std::vector<uint64_t>(classes->hashes, classes->hashes + count)};
  auto it = classesCache.find(key);
  if (it == classesCache.end()) {
    const bool matched = cascade(elementHash, classes->hashes, count, cascadeScratch);
    it = classesCache.emplace(std::move(key), LmOneCSSPair{cascadeScratch}).first;
    if (!matched) return false;
  } else if (!anyMask(it->second.words)) {
    return false;
  }
  return applyStyleToStack(it->second.words, stack);
}

}  // namespace lm
