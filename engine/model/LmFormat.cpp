// Construction, destruction and the base behaviour of the virtual
// operations of the document model.
#include "model/LmFormat.h"

namespace lm {

LmFormat::LmFormat() {
  images.reserve(16);
  currentText.reserve(512);
  layoutWindow = std::make_unique<LmTextWindow>();
  pagingWindow = std::make_unique<LmTextWindow>();
  for (auto& m : minMargins) m = 0xFFFF;
}

LmFormat::~LmFormat() { clearModel(); }

// The indexes hold places in these lists, and each indexed count tells how far its list has been
// entered. List, index and count must be emptied together, or lookups would answer stale places
// and pass over new records.
void LmFormat::clearModel() {
  store.clear();
  images.clear();
  imageIndex_.clear();
  imagesIndexed_ = 0;
  tables.clear();
  tableIndex_.clear();
  tablesIndexed_ = 0;
  links.clear();
  linkIndex_.clear();
  linksIndexed_ = 0;
  contents.clear();
  searchResults.clear();
  modelBytes = 0;
  modelCut = 0;
}

int32_t LmFormat::openFormat(LmOpenParams* /*params*/, LmFiles* files,
                             const LmStyleSettings* settings) {
  files_ = files;
  settings_ = settings;
  // Null settings still give usable styles: the struct's own initial values, with 0x88 in bits
  // 48-55 of the box style.
  const LmDefaultStyles defaults = settings ? settings->defaults : LmDefaultStyles{};
  styleStack.reset(defaults.bodyParaStyle, defaults.bodyBoxStyle);
  store.runningPosition = 0;
  resetMinMargins();
  return 0;
}

void LmFormat::loadPartition(int32_t /*index*/) {}

int32_t LmFormat::getFixedPageCount() { return 0; }

int32_t LmFormat::getFixedPageStart(int32_t /*page*/) { return 0; }

void LmFormat::afterParse() {
  hasNotesFlag = 0;
  for (const auto& link : links)
    if (link->kind == 1) hasNotesFlag = 1;
}

void LmFormat::dumpFormatDebug(LmDumpFile& /*file*/) {}

int32_t LmFormat::updateContentPosition(LmOneContent* /*entry*/) { return -1; }

const LmSourceItem* LmFormat::getItem(int32_t /*n*/) { return nullptr; }

// Goes through the virtual setCodePage, so a parser that overrides that one also gets these calls.
void LmFormat::setCodePageNoTable(int32_t page) { setCodePage(page, false); }

// Borrows the paragraph's text without copying it, so the pointer must not be used after the
// paragraph is freed or its text changes. Null clears both fields.
void LmFormat::setCurrentParagraph(LmOneParagraph* paragraph) {
  decodedText = paragraph ? paragraph->text.data() : nullptr;
  decodedLength = paragraph ? paragraph->length : 0;
}

}  // namespace lm
