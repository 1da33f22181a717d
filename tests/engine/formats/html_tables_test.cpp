// The table builder: cells, spans and placeholders, widths, flattening,
// the anchor paragraph in each table mode, and hostile spans.
#include <gtest/gtest.h>

#include "html_support.h"
#include "model/LmStyleWords.h"

namespace {

using lmtest::openHtml;
using lmtest::OpenOptions;

// The page prefix is 12 bytes, so inner markup starts at source offset 12. Tests that compare
// offsets must search the string returned here, not the inner part.
std::string page(const std::string& inner) { return "<html><body>" + inner + "</body></html>"; }

// Each row as its cells' first positions, placeholders shown as -1 or -2.
std::string shape(const lm::LmOneTable& table) {
  std::string out;
  for (const auto& row : table.rows) {
    out += "[";
    for (size_t i = 0; i < row.cells.size(); ++i) {
      const int32_t first = row.cells[i].firstPosition;
      // Positions of zero or more are real cells and print as "c"; negative ones print as they
      // are, so a cell covering two columns reads "c -1". The exact position is left out on
      // purpose, as it shifts with the text before it.
      out += (i ? " " : "") + (first >= 0 ? std::string("c") : std::to_string(first));
    }
    out += "]";
  }
  return out;
}

TEST(HtmlTables, ColumnSpanAddsACoveredCell) {
  auto o = openHtml(page("<table><tr><td colspan=2>A</td></tr><tr><td>B</td><td>C</td></tr></table>"));
  ASSERT_EQ(o->tables.size(), 1u);
  const lm::LmOneTable& t = o->tables[0];
  // A takes column 0 and its span fills column 1 with a -1 placeholder, so both rows have two
  // entries.
  EXPECT_EQ(shape(t), "[c -1][c c]");
  EXPECT_EQ(t.rowCount, 2);
  EXPECT_EQ(t.flag, 0);
  EXPECT_EQ(t.rows[0].cells[0].span, 2);
  // Cell paragraphs carry the table id and the in-table bit.
  EXPECT_EQ(o.paragraph(0).tableId, t.id);
  EXPECT_TRUE(o.paragraph(0).style.charStyle & lm::kCharTable);
}

TEST(HtmlTables, RowSpansPutTheirEndMarkerFirst) {
  auto o = openHtml(page("<table>"
                         "<tr><td rowspan=3 colspan=2>A</td><td>B</td></tr>"
                         "<tr><td>C</td></tr>"
                         "<tr></tr>"
                         "<tr><td>D</td><td>E</td><td>F</td></tr></table>"));
  ASSERT_EQ(o->tables.size(), 1u);
  // Row 0 is A, its covered column, then B. Row 1 lies under A, so it opens with -2 and -1 and C
  // falls into the third column. Row 2 has no cells of its own, and its third column is padded
  // with -1. The span of 3 ends there, so the last row holds three real cells.
  EXPECT_EQ(shape(o->tables[0]), "[c -1 c][-2 -1 c][-2 -1 -1][c c c]");
}

TEST(HtmlTables, AnEmptyRowStartsWithAnEmptyCell) {
  auto o = openHtml(page("<table><tr><td>a</td><td>b</td></tr><tr></tr></table>"));
  // The row has no cells, yet it is filled to the table's two columns: -2 first, then -1.
  EXPECT_EQ(shape(o->tables[0]), "[c c][-2 -1]");
}

TEST(HtmlTables, WidthsAndColumnOrder) {
  auto o = openHtml(page("<table><tr><td>a long cell text</td><td>b</td><td>middle text</td></tr>"
                         "<tr><td>x</td><td>y</td></tr></table>"));
  const lm::LmOneTable& t = o->tables[0];
  EXPECT_EQ(shape(t), "[c c c][c c -1]");
  // "a long cell text" has 16 units, and the short "x" below it gets the same length, since
  // lengths belong to the column.
  EXPECT_EQ(t.rows[1].cells[0].length, 16);  // the longest text of the column
  EXPECT_EQ(t.rows[0].cells[1].length, 7);   // at least 7
  // Even a placeholder carries its column's length: "middle text" is 11 units.
  EXPECT_EQ(t.rows[1].cells[2].length, 11);
  // Columns run from narrowest to widest: lengths 16, 7 and 11 give column 1, then 2, then 0.
  EXPECT_EQ(t.cellOrder, (std::vector<int32_t>{1, 2, 0}));
}

TEST(HtmlTables, SingleColumnTablesReadAsParagraphs) {
  auto o = openHtml(page("<table><tr><td>A</td></tr><tr><td>B</td></tr></table>after"));
  // No anchor paragraph stands between B and "after", unlike the two-column tables below.
  EXPECT_EQ(o.text(), "[A][B][after]");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(o.paragraph(i).tableId, -1);
    EXPECT_FALSE(o.paragraph(i).style.charStyle & lm::kCharTable);
  }
}

TEST(HtmlTables, AnchorParagraphByTableMode) {
  const std::string table = "<table><tr><td>A</td><td>B</td></tr></table>";
  // The anchors are written as visible() prints them, with literal backslashes. {id} stands for
  // the table's id, which is known only after the parse.
  const struct {
    int mode;
    const char* anchor;
    uint64_t align;
  } cases[] = {
      {0, "\\u000E{id}:0\\u000F\\u000A\\u0001table:{id}\\u0004Table", lm::kAlignRight},
      {1, "\\u000E{id}:0\\u000F\\u000A", lm::kAlignLeft},
      {2, "\\u000A\\u0001table:{id}\\u0004Table", lm::kAlignRight},
  };
  for (const auto& c : cases) {
    OpenOptions options;
    options.tableMode = c.mode;
    auto o = openHtml(page(table), options);
    // Two cell paragraphs and the anchor, which comes last at index 2.
    ASSERT_EQ(o->getParagraphCount(), 3) << c.mode;
    std::string expected = c.anchor;
    const std::string id = std::to_string(o->tables[0].id);
    // Mode 0 names the id twice, hence the loop. It ends because the digits put in never form
    // "{id}" again; 4 is the length of that mark. Here the id is 12, so mode 1 expects "12:0"
    // between its marks.
    for (size_t at; (at = expected.find("{id}")) != std::string::npos;) expected.replace(at, 4, id);
    EXPECT_EQ(lmtest::visible(lmtest::withoutCodes(o.paragraph(2).text)), expected) << c.mode;
    EXPECT_EQ(lm::kParaAlign.get(o.paragraph(2).style.paraStyle), c.align) << c.mode;
  }
  OpenOptions withTitle;
  withTitle.tableMode = 1;
  auto titled = openHtml(page("<table title=\"Prices\"><tr><td>A</td><td>B</td></tr></table>"),
                         withTitle);
  EXPECT_NE(titled.text().find("Prices"), std::string::npos);

  OpenOptions flat;
  // Mode 4 keeps the cells' text but records no table and writes no anchor.
  flat.tableMode = 4;
  auto plain = openHtml(page(table), flat);
  EXPECT_EQ(plain.text(), "[A][B]");
  EXPECT_TRUE(plain->tables.empty());
}

TEST(HtmlTables, NestedTablesBecomeCellText) {
  auto o = openHtml(page("<table><tr><td>A<table><tr><td>x</td><td>y</td></tr></table></td>"
                         "<td>B</td></tr></table>"));
  // Only the outer table is recorded, and its row still has two cells: x and y add neither cells
  // nor columns to it.
  ASSERT_EQ(o->tables.size(), 1u);
  EXPECT_EQ(shape(o->tables[0]), "[c c]");
  // The depth must be back at zero, or a later table would be taken for a nested one.
  EXPECT_EQ(o->tableNestDepth, 0);
}

TEST(HtmlTables, TableIdsAreTheirTagOffsets) {
  const std::string source = page("<table><tr><td>A</td><td>B</td></tr></table>"
                                  "<table><tr><td><img src=x></td><td>C</td></tr></table>");
  auto o = openHtml(source);
  ASSERT_EQ(o->tables.size(), 2u);
  // An id is the offset of the tag's "<". The first table starts at 12 and is 44 bytes long, so
  // the second has id 56.
  EXPECT_EQ(o->tables[0].id, static_cast<int32_t>(source.find("<table>")));
  EXPECT_EQ(o->tables[1].id, static_cast<int32_t>(source.rfind("<table>")));
  // "</table>" is 8 bytes, so adding 7 gives its closing ">": the end is inclusive, 55 for this
  // table.
  EXPECT_EQ(o->tables[0].sourceEnd, static_cast<int32_t>(source.find("</table>") + 7));
}

TEST(HtmlTables, CellAlignmentReplacesTheInheritedOne) {
  auto o = openHtml(page("<div align=right><table><tr><th>H</th><td align=left>L</td>"
                         "<th align=right>R</th></tr></table></div>"));
  ASSERT_GE(o->getParagraphCount(), 3);
  // A th without align is centred, even inside a right-aligned div; an align attribute on the cell
  // wins over both.
  EXPECT_EQ(lm::kParaAlign.get(o.paragraph(0).style.paraStyle), lm::kAlignCenter);
  EXPECT_EQ(lm::kParaAlign.get(o.paragraph(1).style.paraStyle), lm::kAlignLeft);
  EXPECT_EQ(lm::kParaAlign.get(o.paragraph(2).style.paraStyle), lm::kAlignRight);
}

TEST(HtmlTables, HostileSpansAreBounded) {
  // Spans far beyond any real table are capped; a table that would still
  // need too many cells is read as plain paragraphs.
  auto capped = openHtml(page("<table><tr><td colspan=100000000>A</td><td>B</td></tr></table>"));
  ASSERT_EQ(capped->tables.size(), 1u);
  // The span is cut to 1000 columns: A, 999 placeholders and B make 1001 entries.
  EXPECT_EQ(capped->tables[0].rows[0].cells.size(), 1001u);

  std::string rows;
  // Each row needs 1001 cells even with its span within the cap, so 300 rows ask for 300300.
  for (int i = 0; i < 300; ++i) rows += "<tr><td colspan=1000>x</td><td>y</td></tr>";
  auto flat = openHtml(page("<table>" + rows + "</table>"));
  ASSERT_EQ(flat->tables.size(), 1u);
  EXPECT_EQ(flat->tables[0].flag, 1);
  EXPECT_EQ(flat.paragraph(0).tableId, -1);

  auto deep = openHtml(page("<table><tr><td rowspan=-5 colspan=0>A</td><td rowspan=x>B</td></tr>"
                            "<tr><td>C</td></tr></table>"));
  // Zero, negative and non-numeric spans all count as 1. Had A or B reached into the second row,
  // it would open with -2 or end differently; instead C is a real cell and only the missing second
  // one is padded.
  EXPECT_EQ(shape(deep->tables[0]), "[c c][c -1]");
}

// A table of more cells than allowed keeps none of them: it reads as
// paragraphs, and its cells cost nothing beyond those paragraphs.
TEST(HtmlTables, AHugeTableKeepsNoCells) {
  const int side = 400;  // 160000 cells, above the limit
  std::string rows;
  for (int r = 0; r < side; ++r) {
    rows += "<tr>";
    for (int c = 0; c < side; ++c) rows += "<td>x</td>";
    rows += "</tr>";
  }
  auto o = openHtml(page("<table>" + rows + "</table><p>after</p>"));
  ASSERT_EQ(o->tables.size(), 1u);
  const lm::LmOneTable& t = o->tables[0];
  EXPECT_EQ(t.flag, 1);
  EXPECT_TRUE(t.rows.empty());
  // Rows are still counted after their cells are given up.
  EXPECT_EQ(t.rowCount, side);
  // 160000 cell paragraphs and "after": a flattened table gets no anchor paragraph.
  EXPECT_EQ(o->getParagraphCount(), side * side + 1);
  // A cell costs its paragraph, by the model's own count.
  EXPECT_LE(o->modelBytes, int64_t{side} * side * int64_t{sizeof(lm::LmOneParagraph)} + 4096);
  EXPECT_EQ(o.paragraph(0).tableId, -1);
  EXPECT_FALSE(o.paragraph(side * side - 1).style.charStyle & lm::kCharTable);
  // The next table starts afresh.
  auto two = openHtml(page("<table>" + rows + "</table><table><tr><td>a</td><td>b</td></tr></table>"));
  ASSERT_EQ(two->tables.size(), 2u);
  EXPECT_EQ(two->tables[1].flag, 0);
  EXPECT_EQ(shape(two->tables[1]), "[c c]");
}

TEST(HtmlTables, UnfinishedTablesAreNotAdded) {
  auto o = openHtml(page("<table><tr><td>A</td><td>B"));
  // The page ends with no closing table tag, so the table is never completed and no anchor follows
  // A and B.
  EXPECT_TRUE(o->tables.empty());
  // Its paragraphs name no table.
  ASSERT_EQ(o.text(), "[A][B]");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(o.paragraph(i).tableId, -1);
    EXPECT_FALSE(o.paragraph(i).style.charStyle & lm::kCharTable);
  }
}

}  // namespace
