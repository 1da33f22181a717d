// Style sheets of one book: the rules of every sheet by element, by class
// and by element.class, the sheets in use for the document being parsed,
// and the cascade (with its cache) that answers the style words of an
// element.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/LmSeededHash.h"
#include "model/LmCSSProperty.h"
#include "model/LmClassList.h"
#include "model/LmStyleWords.h"

namespace lm {

class LmDumpFile;
class LmFormat;
class LmStyleStack;

// One rule: its key, its words (the width of a stored rule is always 0) and
// the names as written, which only the debug dump shows.
struct LmOneCSS {
  uint32_t elementHash = 0;  // 0 for class rules
  uint64_t classHash = 0;    // 0 for element rules
  LmCSSResult words;
  std::u16string elementName;
  std::u16string className;
};

enum class LmCSSRuleKind : uint8_t { Element, Class, ElementClass };

// One sheet. Within a list a key occurs once: element rules are keyed by
// the element hash, class rules by the class name (exact case), and
// element.class rules by both; a rule stored again under its key merges.
struct LmSetCSS {
  LmSetCSS() = default;
  LmSetCSS(const LmSetCSS& other);
  LmSetCSS& operator=(const LmSetCSS& other);
  LmSetCSS(LmSetCSS&&) noexcept = default;
  LmSetCSS& operator=(LmSetCSS&&) noexcept = default;

  std::u16string name;
  std::vector<LmOneCSS> byElement;
  std::vector<LmOneCSS> byClass;
  std::vector<LmOneCSS> byElementClass;
  std::vector<int32_t> imports;  // sheets imported by this one, in order

  // A sheet made from a style block whose text an earlier document's block
  // had shares that block's rules instead of parsing them again; its own
  // lists stay empty until it changes.
  std::shared_ptr<const LmSetCSS> shared;

  // The sheet whose lists hold this sheet's rules.
  const LmSetCSS& rules() const { return shared ? *shared : *this; }
  bool hasContent() const {
    const LmSetCSS& r = rules();
    return !imports.empty() || !r.byElement.empty() || !r.byClass.empty() ||
           !r.byElementClass.empty();
  }
  // Moves the rules into a block that this sheet then shares, and answers it.
  std::shared_ptr<const LmSetCSS> shareRules();

  void storeRule(LmCSSRuleKind kind, uint32_t elementHash, std::u16string_view elementName,
                 std::u16string_view className, const LmCSSResult& words);
  // The first rule of each list for the key, or null.
  const LmOneCSS* elementRule(uint32_t elementHash) const;
  const LmOneCSS* classRule(uint64_t classHash) const;
  const LmOneCSS* elementClassRule(uint32_t elementHash, uint64_t classHash) const;
  // Applies fn to the words of every rule (stripping the book's layout).
  template <typename Fn>
  void forEachRule(Fn fn) {
    ownRules();
    for (auto* list : {&byElement, &byClass, &byElementClass})
      for (LmOneCSS& rule : *list) fn(rule.words);
  }

 private:
  // Indexes of the lists: storing looks up by name, matching by hash. The
  // hashes are the book's to choose, so their tables mix them with a seed.
  struct Index {
    std::unordered_map<uint64_t, int32_t, SeededHash> element;
    std::unordered_map<std::u16string, int32_t, SeededStringHash> classByName;
    std::unordered_map<uint64_t, int32_t, SeededHash> classByHash;
    std::unordered_map<std::u16string, int32_t, SeededStringHash> elementClassByName;
    std::unordered_map<std::pair<uint32_t, uint64_t>, int32_t, SeededHash> elementClassByHash;
  };
  // Made with the first rule stored: a book makes a sheet for each of its
  // documents, and most of them share their rules or have none.
  std::unique_ptr<Index> index_;

  // A sheet about to change takes its own copy of the rules it shares.
  void ownRules();
};

// The sheet indices in use, in the order the cascade visits them.
using LmOneWorkSet = std::vector<int32_t>;

struct LmOneMapKey {
  uint32_t elementHash = 0;
  uint64_t classHash = 0;
  friend auto operator<=>(const LmOneMapKey&, const LmOneMapKey&) = default;
};

// A cascade result kept in the cache.
struct LmOneCSSPair {
  LmCSSResult words;
};

// Cache key of an element with two or more classes.
struct LmOneClassesKey {
  uint32_t elementHash = 0;
  std::vector<uint64_t> classHashes;
  friend auto operator<=>(const LmOneClassesKey&, const LmOneClassesKey&) = default;
};

class LmCSSStyles {
 public:
  // Style-sheet text states that callers pass to parseCSS.
  static constexpr int32_t kStateSheet = 0;
  static constexpr int32_t kStateDeclarations = 100;
  // Bounds against hostile books: nested @import loads, the sheets in use
  // at once, the work of putting sheets in use between two clears (in list
  // entries searched), and the size of one external sheet.
  static constexpr int32_t kMaxImportDepth = 32;
  static constexpr size_t kMaxSheetsInUse = 4096;
  static constexpr int32_t kMaxInUseSteps = 1 << 24;
  static constexpr int32_t kMaxSheetBytes = 16 << 20;
  // All external sheets of one book together: how many are read and how
  // many bytes (imports that fan out would otherwise grow without end).
  static constexpr int32_t kMaxExternalSheets = 1024;
  static constexpr int64_t kMaxExternalBytes = 64ll << 20;
  // All style blocks of one book together: the bytes read, past which
  // further blocks are skipped (maxBlockBytes). A block's rules are kept for
  // the whole book, and a block too large to be shared is read again in
  // every document that repeats it.
  static constexpr int64_t kMaxBlockBytes = 64ll << 20;

  LmCSSStyles() = default;
  LmCSSStyles(const LmCSSStyles&) = delete;
  LmCSSStyles& operator=(const LmCSSStyles&) = delete;
  virtual ~LmCSSStyles();

  // Fills sheet 0 from the default texts and takes the parser's settings.
  virtual void initCSS(LmFormat* owner, int32_t codePage, int32_t formatType,
                       uint32_t acceptFlags) = 0;
  // Reads a style sheet (state 0) or a style attribute (state 100) of
  // `length` bytes in `codePage` (-1: up to the terminating NUL) into sheet
  // `sheet` (-1: store no rules). Answers the rule words of the last block,
  // or null when the text ends in a lone backslash. `baseName` resolves
  // @import names (null: @import ignored); `importer` receives them.
  virtual const LmCSSResult* parseCSS(int32_t sheet, const uint8_t* text, int32_t length,
                                      int32_t initialState, int32_t codePage,
                                      const std::u16string* baseName, int32_t importer) = 0;

  // A style block of the document, `length` bytes in `codePage`.
  bool addInlineCSS(const uint8_t* text, int32_t length, int32_t codePage,
                    std::u16string_view documentName);
  // An external sheet: `href` relative to `baseName`; `importer` 0 for a
  // sheet the document links, else the index of the importing sheet.
  bool addCSSFile(std::u16string_view href, std::u16string_view baseName, int32_t ignored,
                  int32_t importer);
  // A UTF-16 style attribute of `length` bytes, applied to the stack top.
  bool applyStyleAttribute(const char16_t* text, int32_t length, LmStyleStack& stack);
  // The cascade for an element and its classes, applied to the stack top.
  bool applyElementStyles(uint32_t elementHash, const LmClassList* classes, LmStyleStack& stack);
  bool applyElementStyle(uint32_t elementHash, uint64_t classHash, LmStyleStack& stack);
  // The cascade, without the cache, applied to the caller's words.
  bool getStyle(uint32_t elementHash, uint64_t classHash, uint64_t& charStyle,
                uint64_t& paraStyle, uint64_t& boxStyle, float& fontSize);
  bool applyStyleToStack(const LmCSSResult& result, LmStyleStack& stack);

  void useSheet(int32_t index);
  void clearSheetsInUse();
  int32_t storeWorkSet();

  // The debug dump: every sheet with its imports and rules, then the work
  // sets, as UTF-16 text; dumpCSS writes it to the debug file.
  std::u16string dumpCSSText() const;
  void dumpCSS(LmDumpFile& file) const;

  // Stores one rule of a block into sheet `sheet` (the sheet reader's step).
  void storeRule(int32_t sheet, LmCSSRuleKind kind, uint32_t elementHash,
                 std::u16string_view elementName, std::u16string_view className,
                 const LmCSSResult& words);

  uint8_t mobiFlag = 0;
  uint8_t ignoreBookLayout = 0;
  uint8_t enabled = 0;
  uint32_t acceptFlags = kAcceptAll;
  int64_t maxBlockBytes = kMaxBlockBytes;
  LmCSSResult cascadeScratch;
  LmOneMapKey cacheKey;
  // The caches are emptied for every document of a book: their entries
  // come from a pool that keeps its memory for the next document's.
  std::pmr::unsynchronized_pool_resource cachePool;
  std::pmr::map<LmOneMapKey, LmOneCSSPair> styleCache{&cachePool};
  std::pmr::map<LmOneClassesKey, LmOneCSSPair> classesCache{&cachePool};
  LmFormat* owner = nullptr;
  int32_t codePage = 65001;
  std::vector<LmSetCSS> sheets;
  LmOneWorkSet sheetsInUse;
  std::vector<LmOneWorkSet> workSets;

 protected:
  // The cascade for an element with its classes (none: classes empty).
  bool cascade(uint32_t elementHash, const uint64_t* classes, int32_t count,
               LmCSSResult& result) const;
  bool matchSheet(const LmSetCSS& sheet, uint32_t elementHash, const uint64_t* classes,
                  int32_t count, LmCSSResult& result) const;
  void stripBookLayout(LmCSSResult& words) const;
  void stripBookLayout(LmSetCSS& sheet) const;
  // The member path of an external sheet: `href` against the folder of
  // `baseName`.
  static std::u16string resolveSheetPath(std::u16string_view href, std::u16string_view baseName);
  // resolveSheetPath, answered again without resolving for the reference
  // resolved last from the same folder: every part of a book links its
  // sheet alike.
  const std::u16string& sheetPath(std::u16string_view href, std::u16string_view baseName);
  // Reads member `path` of the owner's container; false when none.
  bool readOwnerMember(const std::u16string& path, std::vector<uint8_t>& bytes) const;
  int32_t findSheet(std::u16string_view name);
  // True when a style block of these bytes would parse to the rules of the
  // last block kept for sharing; rememberBlock keeps a block's rules, read
  // into sheet `sheet`, when it is small and nothing in its text depends on
  // the document (no @-rule, which could import).
  bool sameAsLastBlock(const uint8_t* text, int32_t length, int32_t pageOfText) const;
  void rememberBlock(int32_t sheet, const uint8_t* text, int32_t length, int32_t pageOfText);

  // Depth of nested @import loads, kept by parseCSS.
  int32_t importDepth_ = 0;

 private:
  void useSheetFrom(int32_t index, int depth);
  void putLast(int32_t index);
  void logSheetsDropped();

  std::vector<uint8_t> onPath_;
  bool inUseCapLogged_ = false;
  int32_t inUseStepsLeft_ = kMaxInUseSteps;
  // The sheet last used: using it again at once would change nothing.
  int32_t lastUsed_ = -1;
  int32_t externalSheets_ = 0;
  int64_t externalBytes_ = 0;
  bool externalCapLogged_ = false;
  int64_t blockBytes_ = 0;
  bool blockCapLogged_ = false;
  std::unordered_map<std::u16string, int32_t, SeededStringHash> sheetIndex_;
  // The last style block kept for sharing, with what its parse depended on.
  struct SharedBlock {
    std::string text;
    int32_t codePage = 0;
    uint32_t acceptFlags = 0;
    uint8_t ignoreBookLayout = 0;
    std::shared_ptr<const LmSetCSS> rules;
  };
  SharedBlock lastBlock_;
  struct ResolvedSheet {
    std::u16string href;
    std::u16string folder;  // the base name up to its last separator
    std::u16string path;
  };
  ResolvedSheet lastSheetPath_;
  size_t indexedSheets_ = 0;
  void attachSheet(int32_t index, int32_t importer);
};

// The text of one rule as the debug dump shows it.
std::u16string cssRuleToText(const LmOneCSS& rule);

}  // namespace lm
