/*
 * Checks how a book's table is turned into an HTML page and shown in a panel over the reader. The
 * first two tests call the conversion and page functions directly on strings. The others open a
 * real book, find the viewer panel in the window and bring it up in two ways: by a long press on a
 * table in the page, or by running the show command after placing markup in the binding. What the
 * viewer holds is then read back from its text document.
 */
#include <gtest/gtest.h>

#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "PanelRun.h"
#include "app/Commands.h"
#include "dialogs/FormShowTable.h"
#include "support/ReaderTestSupport.h"

namespace {

// Element names are swapped for their HTML counterparts and the text between them is kept. The
// image also loses the prefix of its href attribute.
TEST(TablePage, FictionBookElementsBecomeHtml) {
  EXPECT_EQ(lm::convertTableMarkup(QStringLiteral(
                "<table><tr><td><emphasis>a</emphasis><strong>b</strong><strikethrough>c</strikethrough>"
                "<underline>d</underline><image l:href=\"#p.png\"/></td></tr></table>")),
            QStringLiteral("<table><tr><td><i>a</i><b>b</b><strike>c</strike><u>d</u><img href=\"#p.png\"/>"
                           "</td></tr></table>"));
  const QString html = QStringLiteral("<table><tr><th>A</th></tr></table>");
  EXPECT_EQ(lm::convertTableMarkup(html), html) << "HTML tables pass unchanged";
}

TEST(TablePage, FixedSheetAroundTheTable) {
  const QString page = lm::tablePage(QStringLiteral("<table/>"), QStringLiteral("DejaVu Serif"));
  // The parts are compared as exact text, so the declaration, the line ends and the spacing of the
  // style sheet are all fixed by this test.
  EXPECT_TRUE(page.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"Unicode\" ?><html><head>\r\n")));
  EXPECT_TRUE(page.contains(QStringLiteral("BODY {background: #CFD8DC; color: #000; font-family: 'DejaVu Serif';}\r\n")));
  EXPECT_TRUE(page.contains(QStringLiteral("TD, TH {border: 1px solid #888; padding: 1em;}\r\n")));
  EXPECT_TRUE(page.endsWith(QStringLiteral("<body oncontextmenu=\"return false\">\r\n<table/>\r\n</body></html>")));
  // A font name cannot end the family or the sheet.
  const QString hostile = lm::tablePage(QString(), QStringLiteral("X';} BODY {background: url(x)"));
  // Quotes, semicolons and braces are dropped from the font name, so what remains stays inside the
  // quoted family.
  EXPECT_TRUE(hostile.contains(QStringLiteral("font-family: 'X BODY background: url(x)';}")));
}

// Looks only at the direct children of the root frame, so a table nested in another is not found
// by itself. Returns null when there is none.
QTextTable* firstTable(QTextDocument* document) {
  for (QTextFrame* frame : document->rootFrame()->childFrames())
    if (auto* table = qobject_cast<QTextTable*>(frame)) return table;
  return nullptr;
}

class TableViewer : public lmtest::PanelTest {
 protected:
  // The book is opened before the panel is looked up. A failed assertion in SetUp also keeps the
  // test body from running, so the tests can use viewer without checking it.
  void SetUp() override {
    openBook(lmtest::fixture(QStringLiteral("formats/fb2_full.fb2")));
    viewer = panel<lm::TFormShowTable>("FormShowTable");
    ASSERT_NE(viewer, nullptr);
  }
  lm::TFormShowTable* viewer = nullptr;
};

TEST_F(TableViewer, ALongTapOnATableShowsItAndEscCloses) {
  // A point on a table is recognised by position -100 together with the cell flag, and it needs a
  // table number of 0 or more to be shown.
  const auto at = findOnPages([](const LmTapInfo& info) {
    return info.position == -100 && info.tableCell && info.target >= 0;
  });
  ASSERT_TRUE(at.has_value()) << "the book's table is on a page";
  // The press goes through the window, so this covers the way from the touch to the open panel.
  longPress(*at);
  ASSERT_TRUE(viewer->isVisible());
  EXPECT_EQ(run->form().activeDialog(), viewer);
  EXPECT_EQ(viewer->geometry(), lm::TMainActivity_LMVIEW::placeCentred(run->form().rect(), 1.0f));
  QTextTable* table = firstTable(viewer->webBrowser1()->document());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->columns(), 2);
  EXPECT_EQ(table->rows(), 4);
  const QString text = viewer->webBrowser1()->toPlainText();
  for (const char* cell : {"Planets", "Mars", "Venus", "two"}) EXPECT_TRUE(text.contains(QLatin1String(cell))) << cell;
  screenshot(QStringLiteral("lmview_table_viewer.png"));
  type(Qt::Key_Escape);
  EXPECT_FALSE(viewer->isVisible());
  EXPECT_EQ(run->form().activeDialog(), nullptr);
}

TEST_F(TableViewer, NoScriptRunsAndNothingIsLoaded) {
  // The markup is put straight into the binding, so the command shows it without a tap on a page.
  binding().tableSource = QStringLiteral(
      "<table><tr><td>kept<script>document.write('ran')</script>"
      "<img src=\"http://example.invalid/x.png\" onerror=\"alert(1)\"/>"
      "<a href=\"http://example.invalid/\">link</a></td></tr></table>");
  lm::runCommand(lm::cmShowTable);
  ASSERT_TRUE(viewer->isVisible());
  const QString text = viewer->webBrowser1()->toPlainText();
  EXPECT_TRUE(text.contains(QStringLiteral("kept")));
  // The word is also in the script's source, so this fails both if the script ran and if its code
  // were shown as text.
  EXPECT_FALSE(text.contains(QStringLiteral("ran")));
  EXPECT_FALSE(viewer->webBrowser1()->openLinks());
  // The image is asked for directly, and a null answer shows that the viewer supplies nothing for
  // an outside address.
  EXPECT_TRUE(viewer->webBrowser1()->loadResource(QTextDocument::ImageResource,
                                                 QUrl(QStringLiteral("http://example.invalid/x.png")))
                  .isNull());
  EXPECT_EQ(viewer->webBrowser1()->contextMenuPolicy(), Qt::NoContextMenu);
  viewer->closePanel();
}

}  // namespace
