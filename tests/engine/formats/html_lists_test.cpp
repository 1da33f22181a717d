// Ordered lists: the numbers of their items are part of the text, in the kind
// the markup or the book's sheet gives; bullets stay for unordered lists.
#include <gtest/gtest.h>

#include "html_support.h"
#include "model/LmStyleWords.h"

namespace {

using lmtest::openHtml;

std::string styledBody(const std::string& inner) {
  return "<html><head><style>ol.roman {list-style-type: upper-roman} li.none "
         "{list-style: none inside}</style></head><body>" +
         inner + "</body></html>";
}

TEST(HtmlLists, OrderedItemsAreNumbered) {
  struct Case {
    const char* markup;
    const char* text;
  };
  const Case cases[] = {
      {"<ol><li>a</li><li>b</li></ol>", "[1. a][2. b]"},
      {"<ol start=\"4\"><li>a<li>b</ol>", "[4. a][5. b]"},
      {"<ol type=\"a\"><li>a<li>b</ol>", "[a. a][b. b]"},
      {"<ol type=\"A\" start=\"27\"><li>a</ol>", "[AA. a]"},
      {"<ol type=\"i\" start=\"3\"><li>a<li>b</ol>", "[iii. a][iv. b]"},
      {"<ol type=\"I\" start=\"1994\"><li>a</ol>", "[MCMXCIV. a]"},
      {"<ol><li>a<li value=\"10\">b<li>c</ol>", "[1. a][10. b][11. c]"},
      {"<ol class=\"roman\"><li>a<li>b</ol>", "[I. a][II. b]"},
      {"<ol><li class=\"none\">a<li>b</ol>", "[a][2. b]"},
      {"<ul><li>a</li></ul>", "[a]"},
      {"<ol><li>a<ol type=\"a\"><li>b</ol><li>c</ol>", "[1. a][a. b][2. c]"},
      {"<ol><li>a<ul><li>b</ul><li>c</ol>", "[1. a][b][2. c]"},
      {"</ol><li>stray", "[stray]"},
      {"<ol><li><p>First note.</p><p>More.</p></li><li><p>Second.</p></li></ol>",
       "[1. First note.][More.][2. Second.]"},
      // A line break goes on with the same item.
      {"<ol><li>first line<br/>second line</li><li>next item</li></ol>",
       "[1. first line][second line][2. next item]"},
      {"<ol><li>a<br>b<br><i>c</i><li>d</ol>", "[1. a][b][c][2. d]"},
      // An item beginning with a quotation keeps its number beside the text.
      {"<ol><li><blockquote>Quoted.</blockquote></li><li>b</li></ol>", "[1. Quoted.][2. b]"},
      {"<ol><li>a<blockquote>Quoted.</blockquote></li></ol>", "[1. a][Quoted.]"},
      // Blocks opened before the item's first words stay beside its number,
      // however many; the first block after words starts a paragraph.
      {"<ol><li><p><div><p>Deep.</p></div></p><p>After.</p></li></ol>", "[1. Deep.][After.]"},
      {"<ol><li><p><b></b><p>Text<p>Next<p><p>Last</ol>", "[1. Text][Next][Last]"},
      {"<ol><li><p><p>a<li><p><p>b</ol>", "[1. a][2. b]"},
  };
  for (const Case& c : cases) {
    auto o = openHtml(styledBody(c.markup));
    EXPECT_EQ(o.text(), c.text) << c.markup;
  }
}

TEST(HtmlLists, NumberedListsDrawNoBullet) {
  auto o = openHtml(styledBody("<ol><li>a<ul><li>b</ul></ol><ul><li>c</ul>"));
  ASSERT_EQ(o->getParagraphCount(), 3);
  EXPECT_TRUE(o.paragraph(0).style.paraStyle & lm::kParaListNoBullet);
  EXPECT_FALSE(o.paragraph(1).style.paraStyle & lm::kParaListNoBullet);
  EXPECT_FALSE(o.paragraph(2).style.paraStyle & lm::kParaListNoBullet);
}

// The lines after a line break in an item get no bullet of their own; the
// next item does, whether the one before was closed or not.
TEST(HtmlLists, LineBreakInAnItemDrawsNoBullet) {
  auto o = openHtml(styledBody("<ul><li>first<br/>second</li><li>third<br>fourth<ul><li>inner</li></ul>"
                         "fifth<li>sixth</ul>"));
  ASSERT_EQ(o.text(), "[first][second][third][fourth][inner][fifth][sixth]");
  const bool bulleted[] = {true, false, true, false, true, false, true};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(!(o.paragraph(i).style.paraStyle & lm::kParaListNoBullet), bulleted[i]) << i;
}

TEST(HtmlLists, DeepNestingStaysBounded) {
  std::string markup;
  for (int i = 0; i < 200; ++i) markup += "<ol>";
  markup += "<li>deep";
  for (int i = 0; i < 200; ++i) markup += "</ol>";
  markup += "<ol start=\"7\"><li>x</ol>";
  auto o = openHtml(styledBody(markup));
  EXPECT_EQ(o.text(), "[1. deep][7. x]");
}

}  // namespace
