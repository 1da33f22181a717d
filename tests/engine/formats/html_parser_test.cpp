// The HTML parser: detection, the head's title, anchors, links, images and
// data URIs, headings as contents entries.
#include <gtest/gtest.h>

#include "html_support.h"
#include "model/LmStyleWords.h"

namespace {

using lmtest::MemoryFiles;
using lmtest::openHtml;
using lmtest::OpenOptions;

// A single marker is not enough: "html" must come with a head, body or meta tag, in either letter
// case. Both UTF-16 byte orders are recognised, and an empty file is refused.
TEST(HtmlParser, Detection) {
  const struct {
    std::string bytes;
    bool html;
  } cases[] = {
      {"<html><head><title>x</title></head></html>", true},
      {"<!DOCTYPE html><head><title>x</title></head>", true},  // " html" and a head
      {"<HTML><BODY>x</BODY></HTML>", true},
      {"<html>only</html>", false},
      {"<head><body>nothing</body>", false},
      {"plain text about <meta> tags", false},
      {"a page about html and <meta> tags", true},  // the test is that loose
      {lmtest::utf16Bytes(u"<html><body>x</body></html>", false, true), true},
      {lmtest::utf16Bytes(u"<html><body>x</body></html>", true, true), true},
      {"", false},
  };
  for (const auto& c : cases) {
    MemoryFiles files(c.bytes);
    EXPECT_EQ(lm::detectHTML(&files), c.html) << c.bytes;
  }
  // Only the first 1024 characters count.
  MemoryFiles late(std::string(2000, ' ') + "<html><head>");
  // The 2000 blanks push tags that would otherwise pass beyond the part that is examined.
  EXPECT_FALSE(lm::detectHTML(&late));
}

TEST(HtmlParser, HeadTitleIsTheBookTitleAndAContentsEntry) {
  auto o = openHtml("Before<html><head><title> The  Title </title></head>"
                    "<body><h1>Part</h1><p>x</p><h3>Chapter</h3></body></html>");
  EXPECT_EQ(o->title, u"The Title");  // blanks fold in the capture as in the text
  EXPECT_EQ(o->formatName, u"HTML");
  EXPECT_EQ(o->sourceView, 1);
  EXPECT_EQ(o->sourceEdit, 1);
  // The paragraph keeps the folded blank at the end of the title, while the captured title and its
  // contents entry are trimmed.
  EXPECT_EQ(o.text(), "[Before][The Title ][Part][x][Chapter]");
  EXPECT_TRUE(o.paragraph(1).style.charStyle & lm::kCharSetApart);
  ASSERT_EQ(o->contents.size(), 3u);
  EXPECT_EQ(o->contents[0].titleText, u"The Title");
  // The title's entry points to the start of the book, even though the text "Before" precedes the
  // title's own paragraph. Headings point to the first symbol of theirs.
  EXPECT_EQ(o->contents[0].position, 0);
  EXPECT_EQ(o->contents[1].titleText, u"Part");
  EXPECT_EQ(o->contents[1].position, o.paragraph(2).firstSymbol);
  EXPECT_EQ(o->contents[1].level, 0);
  // An h3 directly below an h1 is one level deeper, not two. It also starts no new page, unlike
  // the h1.
  EXPECT_EQ(o->contents[2].level, 1);
  EXPECT_TRUE(o.paragraph(2).style.paraStyle & lm::kParaPageBreakBefore);
  EXPECT_FALSE(o.paragraph(4).style.paraStyle & lm::kParaPageBreakBefore);
}

TEST(HtmlParser, AnchorsAndLinks) {
  auto o = openHtml("<html><body><p id=\"p1\">a <a name=\"n1\">b</a> "
                    "<a href=\"#p1\" id=\"l1\">link</a></p></body></html>");
  ASSERT_EQ(o->getParagraphCount(), 1);
  EXPECT_EQ(lmtest::visible(lmtest::withoutCodes(o.paragraph(0).text)),
            "a b \\u0001#p1\\u0004link");
  // The list holds the named places in document order, whether the name came from id or name. The
  // href adds no entry: its target is kept inside the text, between control units ahead of the
  // label.
  ASSERT_EQ(o->links.size(), 3u);
  EXPECT_EQ(o->links[0]->name, u"p1");
  EXPECT_EQ(o->links[0]->start, 0);
  EXPECT_EQ(o->links[1]->name, u"n1");
  EXPECT_EQ(o->links[2]->name, u"l1");
  // The link text has the link bit, the text after it not.
  const std::u16string_view t = o.paragraph(0).text;
  uint64_t style = 0;
  for (size_t i = 0; i < t.find(u'k'); ++i)
    if (lm::isStyleCode(t[i])) style = t[i];
  EXPECT_TRUE(style & lm::kCharLink);
}

TEST(HtmlParser, ImagesAndDataUris) {
  const std::string payload = "iVBORw0KGgo=";
  const std::string source = "<html><body><p><img src=\"pic.png\"/><img href=\"b.jpg\">"
                             "<img src=\"data:image/png;base64," + payload + "\">"
                             "<img src=\"data:image/svg+xml,%3Csvg%3E\"><img src=\"data:image/x\">"
                             "<img alt=\"none\"></p></body></html>";
  auto o = openHtml(source);
  // An embedded image is named after the offset of its URI in the source, which keeps the names
  // distinct. The first one begins at offset 63 and becomes "://$$$63.image".
  const size_t uri = source.find("data:image/png");
  const size_t svg = source.find("data:image/svg");
  const std::string name1 = "://$$$" + std::to_string(uri) + ".image";
  const std::string name2 = "://$$$" + std::to_string(svg) + ".image";
  EXPECT_EQ(lmtest::visible(lmtest::withoutCodes(o.paragraph(0).text)),
            "\\u0002pic.png\\u0003\\u0002b.jpg\\u0003\\u0002" + name1 + "\\u0003\\u0002" + name2 +
                "\\u0003\\u0002data:image/x\\u0003");
  // Only the two URIs with a comma and data become image entries. The one without a comma is kept
  // in the text as an ordinary name, and the element with neither src nor href leaves nothing.
  ASSERT_EQ(o->images.size(), 2u);
  const lm::LmOneImage& png = *o->images[0];
  EXPECT_EQ(lm::toUtf8(png.name), name1);
  EXPECT_EQ(png.encoding, lm::kImageBase64);
  EXPECT_EQ(png.kind, 1);
  // The entry records where the encoded data lies, from just after the comma up to the closing
  // quote, not the decoded bytes.
  EXPECT_EQ(source.substr(static_cast<size_t>(png.sourceStart),
                          static_cast<size_t>(png.sourceEnd - png.sourceStart)),
            payload);
  EXPECT_EQ(o->images[1]->encoding, 8);
}

TEST(HtmlParser, DataUriOffsetsInUtf16) {
  for (bool big : {false, true}) {
    const std::u16string source = u"<html><body><img src=\"data:image/gif;base64,R0lG\"></body></html>";
    OpenOptions options;
    options.codePage = big ? 1201 : 1200;
    auto o = openHtml(lmtest::utf16Bytes(source, big), options);
    ASSERT_EQ(o->images.size(), 1u);
    const size_t comma = source.find(u',');
    // Offsets count bytes, not characters. The comma is unit 43, so the data starts at 2 * 44 = 88
    // and ends before byte 96, in either byte order.
    EXPECT_EQ(o->images[0]->sourceStart, static_cast<int32_t>(2 * (comma + 1))) << big;
    EXPECT_EQ(o->images[0]->sourceEnd, static_cast<int32_t>(2 * source.find(u"\">"))) << big;
  }
}

// Text needs no enclosing html or body, and an element still open at the end of the input loses
// none of its words.
TEST(HtmlParser, TextBeforeTheFirstTagAndBadInput) {
  auto o = openHtml("Hello <b>world");
  EXPECT_EQ(o.text(), "[Hello world]");
  auto empty = openHtml("");
  EXPECT_EQ(empty->getParagraphCount(), 0);
}

TEST(HtmlParser, ManyUnclosedElements) {
  std::string source = "<html><body>";
  // A span continues the current paragraph and a div starts a new one. The 10000 divs therefore
  // give 10000 paragraphs after the first "y", with all 20000 elements still open at the end.
  for (int i = 0; i < 20000; ++i) source += (i % 2) ? "<div>x" : "<span>y";
  auto o = openHtml(source);
  EXPECT_EQ(o->getParagraphCount(), 10001);  // "y", then "xy" after each div
}

}  // namespace
