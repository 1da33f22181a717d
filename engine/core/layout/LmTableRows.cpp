// Table rows in the page layout: a row is one line holding a row mark; its
// cells get their widths, are laid out each into its own page layout and
// give the row its height, once per layout generation. Cells spanning down
// from the previous row on the page may move height into the next row.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/layout/LmLayout.h"
#include "model/LmFormat.h"

namespace lm {

namespace {

constexpr int32_t kEmptyRow = 2;
constexpr int32_t kCoveredLeft = -1;   // merged into the cell on its left
constexpr int32_t kCoveredAbove = -2;  // continues a cell spanning down

// A number after any spaces, as std::from_chars reads an int32_t: an
// optional '-', then digits up to the first other unit; false without a
// digit or out of range.
bool leadingNumber(std::u16string_view text, int32_t& out) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  const bool negative = i < text.size() && text[i] == u'-';
  if (negative) ++i;
  const size_t first = i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > int64_t{INT32_MAX} + 1) return false;
  }
  if (i == first) return false;
  value = negative ? -value : value;
  if (value > INT32_MAX) return false;
  out = static_cast<int32_t>(value);
  return true;
}

// "id:row" of a row reference; false without a ':' or a number.
bool parseRowReference(std::u16string_view name, int32_t& table, int32_t& row) {
  const size_t colon = name.find(u':');
  if (colon == std::u16string_view::npos) return false;
  return leadingNumber(name.substr(0, colon), table) &&
         leadingNumber(name.substr(colon + 1), row);
}

}  // namespace

void LmLayout::initCellLayouts(LmOneTableRow& row) {
  row.cellLayouts.clear();
  row.cellLayouts.reserve(row.cells.size());
  for (const LmOneTableCell& cell : row.cells) {
    auto layout = std::make_shared<LmPageLayout>();
    initPageLayout(*layout, cell.firstPosition >= 0 ? LmPageLayout::kTableCell
                                                    : LmPageLayout::kPageColumn);
    row.cellLayouts.push_back(std::move(layout));
  }
}

int32_t LmLayout::tableRowHeight(int32_t position, int32_t width) {
  // A row mark inside a cell (a nested table, or a cell range that reaches
  // its own row) is not laid out again from within the cell.
  if (!s_.book || cellDepth_ > 0) return kEmptyRow;
  int32_t id = 0;
  int32_t number = 0;
  if (!parseRowReference(s_.book->embeddedName(position, 2), id, number)) return kEmptyRow;
  LmOneTable* table = s_.book->getTableById(id);
  if (!table || number < 0 || number >= static_cast<int32_t>(table->rows.size())) return kEmptyRow;
  LmOneTableRow& row = table->rows[static_cast<size_t>(number)];
  if (row.layoutGeneration == generation_) return row.height;

  const int32_t count = static_cast<int32_t>(row.cells.size());
  row.cellCount = count;
  if (static_cast<int32_t>(row.cellLayouts.size()) != count) initCellLayouts(row);
  row.height = kEmptyRow;

  // Widths in the table's cell order; wide rows keep short cells narrow.
  std::vector<int32_t> order;
  for (int32_t index : table->cellOrder)
    if (index >= 0 && index < count) order.push_back(index);
  if (order.empty())
    for (int32_t i = 0; i < count; ++i) order.push_back(i);
  bool wide = false;
  for (int32_t index : order) wide = wide || row.cells[static_cast<size_t>(index)].length > 100;
  for (LmOneTableCell& cell : row.cells) cell.width = 0;
  int32_t remaining = width;
  const int32_t entries = static_cast<int32_t>(order.size());
  for (int32_t s = 0; s < entries; ++s) {
    LmOneTableCell& cell = row.cells[static_cast<size_t>(order[static_cast<size_t>(s)])];
    int32_t given = remaining / std::max(count - s, 1);
    if (wide && s != entries - 1)
      given = std::min<int64_t>(given, int64_t{cell.length} * font_->baseHyphenWidth);
    given = std::max(given, 0);
    cell.width = given;
    remaining -= given;
  }
  int32_t x = 0;
  for (LmOneTableCell& cell : row.cells) {
    cell.x = x;
    x += cell.width;
  }
  for (int32_t i = 0; i < count; ++i) {
    LmOneTableCell& cell = row.cells[static_cast<size_t>(i)];
    if (cell.firstPosition != kCoveredLeft) continue;
    for (int32_t left = i - 1; left >= 0; --left) {
      LmOneTableCell& owner = row.cells[static_cast<size_t>(left)];
      if (owner.firstPosition == kCoveredLeft) continue;
      owner.width += cell.width;
      break;
    }
    cell.width = 0;
    cell.x = -1000;
  }

  const int32_t space = font_->naturalSpaceWidth;
  const int32_t cellHeight = std::max(metrics_.textHeight - 2, 2);
  for (int32_t i = 0; i < count; ++i) {
    LmOneTableCell& cell = row.cells[static_cast<size_t>(i)];
    if (cell.firstPosition == kCoveredLeft) continue;
    LmPageLayout& layout = *row.cellLayouts[static_cast<size_t>(i)];
    if (cell.firstPosition < 0) {
      cell.height = kEmptyRow;
      layout.lineIndex = 0;
      layout.current().clearChars();
      layout.y = layout.topOffset = 0;
      continue;
    }
    const int32_t end = std::max(cell.lastPosition, cell.firstPosition);
    cell.fitted = formatParagraphLines(std::max(cell.width - 2 * space, 1), cellHeight, layout,
                                       cell.firstPosition, end)
                      ? 1
                      : 0;
    layout.topOffset = number == 0 ? static_cast<int32_t>(font_->baseLineHeight * 0.6) : 0;
    // The height the cell's text uses, not the height it was offered.
    cell.height = layout.y + layout.topOffset;
    row.height = std::max(row.height, cell.height);
  }
  row.layoutGeneration = generation_;
  return row.height;
}

int32_t LmLayout::rowSpanOverlap(LmPageLayout& layout, LmLine& line, bool apply) {
  if (!s_.book || line.empty()) return 0;
  if (line.tableId == -1) {
    int32_t id = 0;
    int32_t number = 0;
    if (!parseRowReference(s_.book->embeddedName(line.positions[0], 2), id, number)) return 0;
    line.tableId = id;
    line.tableRow = number;
  }
  LmOneTable* table = s_.book->getTableById(line.tableId);
  const int32_t number = line.tableRow;
  if (!table || number < 1 || number >= static_cast<int32_t>(table->rows.size())) return 0;
  if (layout.lineIndex < 1) return 0;
  LmLine& last = layout.line(layout.lineIndex - 1);
  if (last.tableId != line.tableId || last.tableRow != number - 1) return 0;

  LmOneTableRow& row = table->rows[static_cast<size_t>(number)];
  LmOneTableRow& previous = table->rows[static_cast<size_t>(number - 1)];
  const size_t columns = std::min(row.cells.size(), previous.cells.size());
  int32_t spanning = 0;
  int32_t own = 0;
  int32_t ended = 0;
  for (size_t i = 0; i < columns; ++i) {
    const LmOneTableCell& cell = row.cells[i];
    const LmOneTableCell& above = previous.cells[i];
    if (cell.firstPosition == kCoveredAbove) {
      if (above.firstPosition >= 0) spanning = std::max(spanning, above.height);
    } else {
      own = std::max(own, cell.height);
      ended = std::max(ended, above.height);
    }
  }
  const int32_t credit = std::min(spanning - ended, own);
  if (credit <= 0) return 0;
  if (!apply) return credit;
  for (size_t i = 0; i < columns; ++i) {
    if (row.cells[i].firstPosition != kCoveredAbove || previous.cells[i].firstPosition < 0) continue;
    previous.cells[i].height -= credit;
    row.cells[i].height += credit;
  }
  previous.height -= credit;
  --previous.layoutGeneration;
  --row.layoutGeneration;
  last.ascent -= credit;
  layout.y -= credit;
  layout.textY -= credit;
  return credit;
}

}  // namespace lm
