// The table builder: table markup (HTML, FictionBook and the DOCX table
// elements) into the model's table records. Only the outermost table is
// built; a table inside a cell only counts its depth, so its cells become
// paragraphs of the enclosing cell.
#include <algorithm>

#include "core/base/LmLog.h"
#include "core/base/LmStrings.h"
#include "formats/LmFormatBaseHTML.h"

namespace lm {

namespace {

constexpr uint32_t kTable = hashTagName(u"table");
constexpr uint32_t kTbl = hashTagName(u"tbl");
constexpr uint32_t kTr = hashTagName(u"tr");
constexpr uint32_t kTd = hashTagName(u"td");
constexpr uint32_t kTh = hashTagName(u"th");
constexpr uint32_t kTc = hashTagName(u"tc");
constexpr uint32_t kGridSpan = hashTagName(u"gridSpan");

constexpr uint32_t kTitleAttr = hashAttributeName(u"title");
constexpr uint32_t kColspanAttr = hashAttributeName(u"colspan");
constexpr uint32_t kRowspanAttr = hashAttributeName(u"rowspan");
constexpr uint32_t kValAttr = hashAttributeName(u"val");
constexpr uint32_t kAlignAttr = hashAttributeName(u"align");

constexpr int32_t kCovered = -1;  // covered by the cell to its left (or padding)
constexpr int32_t kRowSpanEnd = -2;

int32_t spanValue(const std::u16string* text, int32_t cap) {
  if (!text) return 1;
  const int64_t n = wstringToInt(*text, 10);
  return static_cast<int32_t>(std::clamp<int64_t>(n, 1, cap));
}

// A cell while the spans are laid out.
struct Slot {
  int32_t first;
  int32_t last;
  int32_t columns;
  int32_t rows;
};

Slot placeholder(int32_t kind) { return Slot{kind, kind, 1, 1}; }

}  // namespace

bool LmFormatBaseHTML::parseTableTag(LmXMLTag& t) {
  const uint32_t name = t.nameHash;
  const bool isTable = name == kTable || name == kTbl;
  const bool isCell = name == kTd || name == kTh || name == kTc;
  if (!isTable && !isCell && name != kTr && name != kGridSpan) return false;

  if (tableMode() == 4) {
    newParagraph();
    return true;
  }
  const bool open = !t.closing && !t.selfClosing;

  if (isTable) {
    if (tableNestDepth == 0) newParagraph();
    if (open) {
      if (tableNestDepth == 0) startTable(t);
      ++tableNestDepth;
    } else if (t.closing && tableNestDepth > 0) {
      if (tableNestDepth == 1) finishTable();
      --tableNestDepth;
    }
    return true;
  }
  if (tableNestDepth != 1) return true;

  if (name == kGridSpan) {
    if (t.selfClosing) readCellSpans(t, true);
    return true;
  }
  if (isCell) {
    if (!t.closing) readCellSpans(t, false);
    if (open) {
      if (name != kTc) setCellAlignment(t, name == kTh);
    } else if (t.closing) {
      clearParaBits(kParaAlign.mask());
      newParagraph();
      endCell();
      startCell();
    } else {
      endCell();
      newParagraph();
      startCell();
    }
    return true;
  }
  // tr
  if (t.closing) {
    if (!tooManyCells_) {
      tableUnderConstruction.rows.push_back(currentRow);
      rowSpans_.push_back(currentRowSpans_);
    }
    currentRow.cells.clear();
    currentRowSpans_.clear();
    currentRow.startPosition = store.runningPosition;
    ++tableUnderConstruction.rowsEnded;
    newParagraph();
  }
  return true;
}

void LmFormatBaseHTML::startTable(LmXMLTag& t) {
  LmOneTable& table = tableUnderConstruction;
  if (const std::u16string* caption = t.findAttribute(kTitleAttr))
    table.caption = *caption;
  else
    table.caption = tableMode() == 1 ? u"*" : u"Table";
  table.firstParagraph = store.getParagraphCount();
  table.startPosition = store.runningPosition;
  table.rows.clear();
  table.rowsEnded = 0;
  table.id = runStart;
  rowSpans_.clear();
  currentRow.cells.clear();
  currentRowSpans_.clear();
  currentRow.startPosition = store.runningPosition;
  recordedCells_ = 0;
  tooManyCells_ = false;
  startCell();
  setCharBits(kCharTable);
}

void LmFormatBaseHTML::setCellAlignment(LmXMLTag& t, bool header) {
  // The cell's own alignment replaces the one it inherits (ORed into it,
  // right and left would make centred).
  uint64_t align = header ? kAlignCenter : ~0ull;
  if (const std::u16string* value = t.findAttribute(kAlignAttr)) {
    const std::u16string a = toLowerCopy(*value);
    if (a == u"center")
      align = kAlignCenter;
    else if (a == u"left")
      align = kAlignLeft;
    else if (a == u"right")
      align = kAlignRight;
  }
  if (align == ~0ull) return;
  clearParaBits(kParaAlign.mask());
  setParaBits(kParaAlign.value(align));
}

void LmFormatBaseHTML::startCell() {
  currentCell = LmOneTableCell{};
  currentCell.firstPosition = store.runningPosition;
  currentCell.span = 1;
  cellRowSpan_ = 1;
}

void LmFormatBaseHTML::readCellSpans(LmXMLTag& t, bool gridSpan) {
  if (gridSpan) {
    if (const std::u16string* v = t.findAttribute(kValAttr))
      currentCell.span = spanValue(v, kMaxColumnSpan);
    return;
  }
  if (const std::u16string* v = t.findAttribute(kColspanAttr))
    currentCell.span = spanValue(v, kMaxColumnSpan);
  if (const std::u16string* v = t.findAttribute(kRowspanAttr))
    cellRowSpan_ = spanValue(v, kMaxRowSpan);
}

void LmFormatBaseHTML::endCell() {
  currentCell.lastPosition = store.runningPosition;
  if (tooManyCells_) return;
  recordedCells_ += currentCell.span;
  if (recordedCells_ > kMaxTableCells) {
    // Free what was kept at once: a huge table costs only its paragraphs.
    tooManyCells_ = true;
    std::vector<LmOneTableRow>().swap(tableUnderConstruction.rows);
    std::vector<std::vector<int32_t>>().swap(rowSpans_);
    currentRow.cells.clear();
    currentRowSpans_.clear();
    return;
  }
  currentRow.cells.push_back(currentCell);
  currentRowSpans_.push_back(cellRowSpan_);
}

// ---- finishing ----------------------------------------------------------------------

void LmFormatBaseHTML::finishTable() {
  // A cell left open ends with the table.
  newParagraph();
  LmOneTable& table = tableUnderConstruction;
  table.sourceEnd = sourceOffset;
  table.flag = 1;
  for (const LmOneTableRow& row : table.rows)
    if (row.cells.size() >= 2) table.flag = 0;
  table.rowCount = tooManyCells_ ? table.rowsEnded : static_cast<int32_t>(table.rows.size());

  if (tooManyCells_ || (table.flag == 0 && !layOutCells())) {
    logText(u"table with too many cells read as paragraphs", kLogError);
    table.flag = 1;
  }
  clearCharBits(kCharTable);
  if (table.flag != 0) {
    // Read as paragraphs: no row mark names the cells, so none are kept.
    table.cellOrder.clear();
    table.rows.clear();
    flattenTable();
  } else {
    writeTableAnchor();
  }
  addTable(std::move(table));
  resetTable();
  newParagraph();
}

bool LmFormatBaseHTML::layOutCells() {
  LmOneTable& table = tableUnderConstruction;
  const size_t rowCount = table.rows.size();

  // Column spans: n - 1 covered cells after a cell of n columns.
  std::vector<std::vector<Slot>> grid(rowCount);
  int64_t total = 0;
  for (size_t r = 0; r < rowCount; ++r) {
    const auto& cells = table.rows[r].cells;
    for (size_t j = 0; j < cells.size(); ++j) {
      const int32_t rows = j < rowSpans_[r].size() ? rowSpans_[r][j] : 1;
      total += cells[j].span;
      if (total > kMaxTableCells) return false;
      grid[r].push_back(Slot{cells[j].firstPosition, cells[j].lastPosition, cells[j].span, rows});
      for (int32_t k = 1; k < cells[j].span; ++k) grid[r].push_back(placeholder(kCovered));
    }
  }

  // Row spans. A spanning cell at index j puts a block of placeholders for
  // its columns at index j of each row below it (the end marker first), as
  // long as that row has a real cell there or ends just there. The cells
  // of one source row reach a row below in ascending j, so each such batch
  // is merged in one pass.
  struct Span {
    size_t index;
    int32_t columns;
    int32_t rows;
    bool stopped;
  };
  for (size_t r = 0; r < rowCount; ++r) {
    std::vector<Span> spans;
    for (size_t j = 0; j < grid[r].size(); ++j)
      if (grid[r][j].rows > 1) spans.push_back(Span{j, grid[r][j].columns, grid[r][j].rows, false});
    for (size_t k = 1; !spans.empty() && r + k < rowCount; ++k) {
      const std::vector<Slot>& old = grid[r + k];
      std::vector<Slot> merged;
      merged.reserve(old.size());
      size_t next = 0;  // next cell of the old row
      bool any = false;
      for (Span& span : spans) {
        if (span.stopped || static_cast<size_t>(span.rows) <= k) continue;
        any = true;
        while (merged.size() < span.index && next < old.size()) merged.push_back(old[next++]);
        const bool endsHere = merged.size() == span.index && next == old.size();
        const bool realCell =
            merged.size() == span.index && next < old.size() && old[next].first != kCovered;
        if (!endsHere && !realCell) {
          span.stopped = true;
          continue;
        }
        total += span.columns;
        if (total > kMaxTableCells) return false;
        merged.push_back(placeholder(kRowSpanEnd));
        for (int32_t c = 1; c < span.columns; ++c) merged.push_back(placeholder(kCovered));
      }
      if (!any) break;
      while (next < old.size()) merged.push_back(old[next++]);
      grid[r + k] = std::move(merged);
    }
  }

  // Pad every row to the longest.
  size_t columns = 0;
  for (const auto& row : grid) columns = std::max(columns, row.size());
  if (static_cast<int64_t>(columns) * static_cast<int64_t>(rowCount) > kMaxTableCells) return false;
  for (auto& row : grid) {
    // A row without cells has nothing on the left to cover: its first cell
    // is an empty one.
    if (row.empty() && columns > 0) row.push_back(placeholder(kRowSpanEnd));
    row.resize(columns, placeholder(kCovered));
  }

  // Column widths: the longest real cell text, at least 7.
  std::vector<int32_t> widths(columns, 7);
  for (const auto& row : grid)
    for (size_t c = 0; c < columns; ++c)
      if (row[c].first >= 0) widths[c] = std::max(widths[c], row[c].last - row[c].first);

  for (size_t r = 0; r < rowCount; ++r) {
    LmOneTableRow& row = table.rows[r];
    row.cells.clear();
    row.cells.reserve(columns);
    for (size_t c = 0; c < columns; ++c) {
      LmOneTableCell cell;
      cell.firstPosition = grid[r][c].first;
      cell.lastPosition = grid[r][c].last;
      cell.span = grid[r][c].columns;
      cell.length = widths[c];
      row.cells.push_back(std::move(cell));
    }
    row.cellCount = static_cast<int32_t>(columns);
    row.number = static_cast<int32_t>(r);
  }
  table.cellOrder.resize(columns);
  for (size_t c = 0; c < columns; ++c) table.cellOrder[c] = static_cast<int32_t>(c);
  std::stable_sort(table.cellOrder.begin(), table.cellOrder.end(),
                   [&](int32_t a, int32_t b) { return widths[a] < widths[b]; });
  return true;
}

void LmFormatBaseHTML::afterParse() {
  if (tableUnderConstruction.id != -1) {
    flattenTable();
    resetTable();
    tableNestDepth = 0;
  }
  LmAXML::afterParse();
}

void LmFormatBaseHTML::flattenTable() {
  // A table of one column reads as plain paragraphs.
  const int32_t count = store.getParagraphCount();
  for (int32_t n = std::max(tableUnderConstruction.firstParagraph, 0); n < count; ++n) {
    LmOneParagraph* p = store.getParagraph(n);
    p->style.charStyle &= ~kCharTable;
    p->tableId = -1;
  }
}

void LmFormatBaseHTML::writeTableAnchor() {
  const LmOneTable& table = tableUnderConstruction;
  const int32_t mode = tableMode();
  const std::u16string id = int64ToWide(table.id);
  saveSkipDepth();
  clearParaBits(kParaAlign.mask());
  setParaBits(kParaAlign.value(mode == 1 ? kAlignLeft : kAlignRight));
  if (mode != 2) {
    for (size_t i = 0; i < table.rows.size(); ++i) {
      std::u16string mark(1, kMarkRowOpen);
      mark += id + u":" + int64ToWide(static_cast<int64_t>(i));
      mark.push_back(kMarkRowClose);
      insertString(mark, false);
    }
  }
  insertSymbol(kMarkLineBreak, false);
  if (mode != 1) {
    std::u16string link(1, kMarkLinkOpen);
    link += u"table:" + id;
    link.push_back(kMarkLinkClose);
    insertString(link, false);
    setCharStyle(static_cast<int32_t>(kCharLink));
    insertString(table.caption, false);
    clearCharStyle(static_cast<int32_t>(kCharLink));
  } else if (!table.caption.empty() && table.caption != u"*") {
    insertString(table.caption, false);
  }
  restoreSkipDepth();
}

void LmFormatBaseHTML::resetTable() {
  LmOneTable& table = tableUnderConstruction;
  table.id = -1;
  table.rows.clear();
  table.rowsEnded = 0;
  table.cellOrder.clear();
  table.flag = 1;
  table.caption = u"Table";
  table.firstParagraph = -1;
  rowSpans_.clear();
  currentRow.cells.clear();
  currentRowSpans_.clear();
  recordedCells_ = 0;
  tooManyCells_ = false;
}

}  // namespace lm
