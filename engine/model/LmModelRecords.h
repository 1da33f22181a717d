// The records of the document model: paragraphs, links and notes, images,
// tables, and the (always empty) partition record. Contents entries and
// search hits are boundary records (lumcore/lumcore.h).
#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

#include "lumcore/lumcore.h"
#include "model/LmStyleWords.h"

namespace lm {

struct LmPageLayout;  // one laid-out column or table cell (engine core)

// One paragraph. Its text holds the characters, the in-band codes and the
// object marks; text.size() == length always.
// The fields are ordered so that the record packs without holes: a book
// holds millions of them.
struct LmOneParagraph {
  int32_t sourceStart = -1;
  int32_t sourceEnd = -1;
  int32_t firstSymbol = 0;
  int32_t length = 0;
  LmStyleWords style;       // as it stood at the first symbol
  int32_t stackDepth = 0;   // style-stack depth at the first symbol
  int32_t tableId = -1;     // -1: not in a table
  int32_t cellState = 0;
  int16_t partition = 0;    // always 0: the store is one list
  uint8_t prepared = 0;     // display preparation has run
  std::pmr::u16string text;  // in the store's text pool once stored

  int32_t endSymbol() const { return firstSymbol + length; }
};

// A slice of the source parsed on first use. The store never forms one; the
// record exists for the partition list, which stays empty.
struct LmOnePartition {
  uint8_t loaded = 0;
  std::u16string name;
  int32_t item = 0;
  int32_t sourceStart = -1;
  int32_t firstSymbol = -1;
  int32_t firstParagraph = -1;
  int32_t length = 0;
  std::vector<LmOneParagraph*> paragraphs;
};

// A link target, an anchor or a note.
struct LmOneLink {
  std::u16string name;
  int32_t start = -1;
  int32_t end = -1;  // -1 while open
  int32_t kind = 0;  // 0 ordinary, 1 note
  int32_t extra = -1;
};

enum LmImageEncoding : int32_t {
  kImageNone = 0,
  kImageBase64 = 1,
  kImageMember = 2,  // a container member found by name
  kImageHex = 4,
  kImageRaw = 16,
};

struct LmOneImage {
  std::u16string name;
  int32_t sourceStart = -1;
  int32_t sourceEnd = -1;  // member size for container members
  int32_t encoding = kImageNone;
  uint8_t notLoaded = 1;
  uint8_t measured = 0;  // a measure of its bytes was tried (width -1: did not decode)
  int32_t width = -1;
  int32_t height = -1;
  std::vector<uint8_t> data;  // the loaded bytes
  int64_t lastUse = 0;        // tick of last use, written by the image cache
  int32_t kind = 0;           // set by the parsers' image records
};

struct LmOneTableCell {
  int32_t firstPosition = -2;  // -1: covered by a merged cell; other negatives: empty
  int32_t lastPosition = -2;
  int32_t length = 0;          // text length in characters
  std::u16string text;
  int32_t x = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t fitted = 0;
  int32_t span = 1;            // columns the cell covers (table builder)
};

struct LmOneTableRow {
  int32_t layoutGeneration = -1;
  int32_t cellCount = 0;
  int32_t height = 2;
  std::vector<LmOneTableCell> cells;
  // One layout per cell, made by the engine on first layout; shared so the
  // record stays copyable and the model needs no layout code.
  std::vector<std::shared_ptr<LmPageLayout>> cellLayouts;
  int32_t startPosition = -1;
  int32_t number = 0;
  int32_t flags = 0;
};

struct LmOneTable {
  int32_t id = -1;  // source start offset
  int32_t sourceEnd = -1;
  int32_t depth = 0;       // open table elements while it is built
  int32_t rowsEnded = 0;
  int32_t rowCount = 0;    // set when the table closes
  std::vector<LmOneTableRow> rows;
  std::u16string caption = u"Table";
  int32_t firstParagraph = -1;
  int32_t startPosition = -1;
  uint8_t flag = 1;
  std::vector<int32_t> cellOrder;  // order in which the cells of a row get width
};

}  // namespace lm
