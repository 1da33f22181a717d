// The markup tokenizer: text, white space, references, tags, attributes,
// comments, CDATA, chunk boundaries, raw skipping and bad input.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/memory_files.h"
#include "formats/LmAXML.h"
#include "model/LmCodePages.h"
#include "markup_support.h"

namespace {

using lm::hashTagName;
using lmtest::MemoryFiles;
using lmtest::visible;

const std::map<uint32_t, std::string>& knownNames() {
  static const std::map<uint32_t, std::string> names = [] {
    std::map<uint32_t, std::string> m;
    for (const char* n : {"p", "br", "td", "a", "img", "b", "input", "id", "src", "href", "name",
                          "align", "class", "title", "x", "!doctype", "html", "script", "binary",
                          "style", "size", "type", "xml"})
      m[hashTagName(lm::fromAscii(n))] = n;
    return m;
  }();
  return names;
}

std::string nameOf(uint32_t hash) {
  auto it = knownNames().find(hash);
  return it != knownNames().end() ? it->second : "#" + std::to_string(hash);
}

// A tokenizer that records every completed tag and gives no element a
// meaning of its own.
class Recorder : public lm::LmAXML {
 public:
  void run(std::string bytes, int32_t codePage = lm::kCodePageUtf8, int32_t state = 0) {
    layer_ = std::make_unique<MemoryFiles>(std::move(bytes));
    openFormat(nullptr, layer_.get(), &settings);
    store.openSinglePartition();
    styleStack.charStyle() |= baseCharBits;
    setCodePageNoTable(codePage);
    tokenizerState = state;
    parseRange(0, -1);
  }

  bool handleTag(lm::LmXMLTag& t) override {
    std::string s = t.processing ? "?" : "";
    s += t.closing ? "/" : "";
    s += nameOf(t.nameHash);
    for (int32_t i = 0; i < t.attributeCount(); ++i) {
      const lm::LmXMLTagParam& p = t.attribute(i);
      s += " " + nameOf(p.nameHash) + "=" + lm::toUtf8(p.value) + "@" +
           std::to_string(p.valueStart) + "-" + std::to_string(p.valueEnd);
    }
    if (t.selfClosing) s += "/";
    tags.push_back(s);
    if (t.nameHash == hashTagName(u"p") || t.nameHash == hashTagName(u"br")) newParagraph();
    return false;
  }

  std::string text() const { return visible(lmtest::paragraphTexts(*this)); }
  std::string tagList() const {
    std::string out;
    for (const auto& t : tags) out += "<" + t + ">";
    return out;
  }

  std::vector<std::string> tags;
  lm::LmStyleSettings settings;
  uint64_t baseCharBits = 0;

 private:
  std::unique_ptr<MemoryFiles> layer_;
};

std::string textOf(const std::string& source) {
  Recorder r;
  r.run(source);
  return r.text();
}

std::string tagsOf(const std::string& source) {
  Recorder r;
  r.run(source);
  return r.tagList();
}

TEST(Tokenizer, WhiteSpaceFolds) {
  EXPECT_EQ(textOf("a  b"), "[a b]");
  EXPECT_EQ(textOf("  a\n\tb \r\n"), "[a b ]");
  EXPECT_EQ(textOf("<p>one</p>  <p> two</p>"), "[one][two]");
}

// Text inside a title is hidden and captured, as a document's head is.
class HiddenCapture : public Recorder {
 public:
  bool handleTag(lm::LmXMLTag& t) override {
    if (t.nameHash != hashTagName(u"title")) return Recorder::handleTag(t);
    skipDepth += t.closing ? -1 : 1;
    collectText = t.closing ? 0 : 1;
    if (t.closing) captured = lm::toUtf8(collectedText);
    collectedText.clear();
    return true;
  }
  std::string captured;
};

// Hidden text adds nothing to the book; a capture keeps line feeds and tabs
// as blanks, unfolded, and drops other controls, across chunk boundaries.
TEST(Tokenizer, HiddenTextIsCapturedUnfolded) {
  const std::string run(40000, 'x');
  const struct {
    std::string hidden, captured;
  } cases[] = {
      {"a\tb\n c\r\nd\x01" "e&amp;f \xC3\xA9", "a b  c de&f \xC3\xA9"},
      {"  <b>x</b>  ", "  x  "},
      {run + "\ny", run + " y"},
  };
  for (const auto& c : cases) {
    HiddenCapture r;
    r.run("<p>shown</p><title>" + c.hidden + "</title><p>after</p>");
    EXPECT_EQ(r.captured, c.captured);
    EXPECT_EQ(r.text(), "[shown][after]");
  }
}

TEST(Tokenizer, PreformattedWhiteSpaceKeepsItsWidth) {
  Recorder r;
  r.baseCharBits = lm::kCharPreformatted;
  r.run("a  b<p>   c");
  EXPECT_EQ(r.text(), "[a \u00A0b][\u00A0\u00A0\u00A0c]");

  Recorder lines;
  lines.preformatted = 1;
  lines.run("a\tb\nc\r\nd\x01" "e");
  EXPECT_EQ(lines.text(), "[a\u00A0b][c][d e]");
}

TEST(Tokenizer, CharacterReferencesInText) {
  const struct {
    const char* source;
    const char* text;
  } cases[] = {
      {"&amp;", "[&]"},
      {"x &amp y", "[x & y]"},
      {"&foo;", "[&foo;]"},
      {"&#65;&#x41;", "[AA]"},
      {"&#X41;", "[&#X41;]"},
      {"&#150;", "[\u2013]"},
      {"&#129;", "[\u0081]"},
      {"a&#10;b", "[a b]"},
      {"&#0;x", "[&#0x]"},
      {"&frac12;", "[\u00BD]"},
      {"& x", "[& x]"},
      {"&#;", "[&#;]"},
      {"AT&T.", "[AT&T.]"},
      {"AT&T", "[AT]"},  // a reference cut off by the end is dropped
      {"&apos;&nbsp;", "[\'\u00A0]"},
      {"&#x1F600;", "[\uF600]"},  // kept to 16 bits, one unit
  };
  for (const auto& c : cases) EXPECT_EQ(textOf(c.source), c.text) << c.source;
}

TEST(Tokenizer, LongEntityNamesStayText) {
  const std::string letters(100, 'q');
  EXPECT_EQ(textOf("&" + letters + "; z"), "[&" + letters + "; z]");
}

TEST(Tokenizer, InBandCodesNeverComeFromTheBook) {
  // U+E401 written directly and as references.
  EXPECT_EQ(textOf("a\xEE\x90\x81" "b&#xE401;c&#60421;d"), "[abcd]");
}

TEST(Tokenizer, ReferencesInAttributeValues) {
  EXPECT_EQ(tagsOf("<a id=\"&frac12;\" href='a&amp;b' name=\"&amp\">"),
            "<a id=&frac12;@7-15 href=a&b@23-30 name=&@38-42>");
  EXPECT_EQ(tagsOf("<a id=\"&#65;&#X41;&zz;\">"), "<a id=A&#X41;&zz;@7-22>");
  EXPECT_EQ(tagsOf("<a id=\"x&#9;y\">"), "<a id=x y@7-13>");
}

TEST(Tokenizer, TagsAndAttributes) {
  const struct {
    const char* source;
    const char* tags;
  } cases[] = {
      {"<p>", "<p>"},
      {"</p>", "</p>"},
      {"<br/>", "<br/>"},
      {"<br />", "<br/>"},
      {"<img src=\"x\"/>", "<img src=x@10-11/>"},
      {"<input disabled/>", "<input/>"},
      {"<a href=x>", "<a href=x@8-9>"},
      {"<a href=x;id=y>", "<a href=x@8-9 id=y@13-14>"},
      {"<A HREF='x' Class=\"c\">", "<a href=x@9-10 class=c@19-20>"},
      {"<td nowrap align=\"center\">", "<td>"},
      {"<td nowrap>", "<td>"},
      {"<l:p xlink:href=\"#n\">", "<p href=#n@17-19>"},
      {"<?xml version=\"1.0\"?>", "<?xml>"},  // version is not kept
      {"<!DOCTYPE html>", "<!doctype>"},
      {"<a unknown=\"v\" id=\"i\">", "<a id=i@19-20>"},
      {"</a/>", ""},
      {"<a href=\"x>", ""},
      // Blanks in a value are one blank each; other controls are left out.
      {"<a id=\"a\tb\nc\x01" "d\x7f" "e\" href='it\"s'>", "<a id=a b cd\x7f" "e@7-16 href=it\"s@24-28>"},
      {"<a id=\"x\xC3\xA9y\">", "<a id=x\xC3\xA9y@7-11>"},
  };
  for (const auto& c : cases) EXPECT_EQ(tagsOf(c.source), c.tags) << c.source;
  // A value read across a chunk boundary, and one beyond the capacity.
  EXPECT_EQ(tagsOf(std::string(32760, 't') + "<a id=\"" + std::string(20, 'v') + "\">"),
            "<a id=" + std::string(20, 'v') + "@32767-32787>");
  EXPECT_EQ(tagsOf("<a id=\"" + std::string(5000, 'v') + "\">"),
            "<a id=" + std::string(lm::LmXMLTag::kValueCapacity, 'v') + "@7-5007>");
}

TEST(Tokenizer, LessThanWithoutANameStaysText) {
  EXPECT_EQ(textOf("a <> b"), "[a <> b]");
  EXPECT_EQ(textOf("1 <3 and </3"), "[1 <3 and </3]");
  EXPECT_EQ(textOf("x </>y"), "[x <>y]");
}

TEST(Tokenizer, CommentsAndCData) {
  EXPECT_EQ(textOf("a<!-- x -- y -->b"), "[ab]");
  EXPECT_EQ(textOf("a<!-- <p> -->b<!--->c-->d"), "[abd]");
  EXPECT_EQ(textOf("a<![CDATA[ <p>x]]y ]]>b"), "[ab]");

  Recorder r;
  r.collectText = 1;
  r.run("<![CDATA[x]y]]>");
  EXPECT_EQ(lm::toUtf8(r.collectedText), "x]y ");  // the blank: the range's closing paragraph
}

TEST(Tokenizer, ChunkBoundariesDecodeCharactersWhole) {
  // A character of two, three or four UTF-8 bytes whose first byte lies
  // before the end of the first chunk (0x8000) and its last after it.
  const struct {
    int32_t at;
    const char* bytes;
    char16_t unit;
  } cases[] = {
      {0x7FFF, "\xD0\x96", 0x0416},       {0x7FFE, "\xE2\x82\xAC", 0x20AC},
      {0x7FFF, "\xE2\x82\xAC", 0x20AC},  {0x7FFD, "\xF0\x9F\x98\x80", u'?'},
      {0x7FFF, "\xF0\x9F\x98\x80", u'?'},
  };
  for (const auto& c : cases) {
    Recorder r;
    // A short last paragraph before the boundary, so no split gets in the way.
    r.run(std::string(static_cast<size_t>(c.at - 13), 'a') + "<p>" + std::string(10, 'a') +
          c.bytes + "b");
    ASSERT_EQ(r.getParagraphCount(), 2) << c.at;
    std::u16string expected(10, u'a');
    expected += c.unit;
    expected += u'b';
    EXPECT_EQ(r.store.getParagraph(1)->text, std::u16string_view(expected)) << c.at << " " << c.bytes;
  }
}

TEST(Tokenizer, LongParagraphsSplitAfterANonLetter) {
  Recorder r;
  r.run(std::string(20000, 'x') + " tail");
  ASSERT_EQ(r.getParagraphCount(), 2);
  EXPECT_EQ(r.store.getParagraph(0)->text.size(), 20001u);
  EXPECT_EQ(lm::toUtf8(r.store.getParagraph(1)->text), "tail");
}

TEST(Tokenizer, ByteOrderMarkIsNeverText) {
  EXPECT_EQ(textOf("\xEF\xBB\xBFHi"), "[Hi]");
  for (bool big : {false, true}) {
    Recorder r;
    r.run(lmtest::utf16Bytes(u"Hi", big, true), big ? 1201 : 1200);
    EXPECT_EQ(r.text(), "[Hi]");
  }
}

TEST(Tokenizer, RawSkipResumesOnAWholeCharacter) {
  // Raw skipping passes bytes over up to the next '<' and resumes on the
  // first byte of its unit, in either byte order.
  const std::u16string source = u"j\u3C00u\u013Cnk<p>Hello</p> and <b>more</b>";
  for (int cp : {1200, 1201}) {
    Recorder r;
    r.run(lmtest::utf16Bytes(source, cp == 1201), cp, lm::kStateRawSkip);
    EXPECT_EQ(r.text(), "[Hello][and more]") << cp;
  }
  Recorder r;
  r.run("skipped text<p>Hello", 65001, lm::kStateRawSkip);
  EXPECT_EQ(r.text(), "[Hello]");
}

TEST(Tokenizer, ABrokenTagEndsAtTheNextGreaterThanSign) {
  const std::string doctype =
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"http://www.w3.org/TR/xhtml11/DTD/"
      "xhtml11.dtd\">";
  EXPECT_EQ(textOf(doctype + "<p>Hello"), "[Hello]");
  EXPECT_EQ(textOf("a<b \"<p>x\">c"), "[ax\">c]");  // inside it a '<' starts nothing
  // One across the first chunk's end (0x8000).
  EXPECT_EQ(textOf("<!x \"" + std::string(0x8000, 'q') + "\">Hello"), "[Hello]");
  // In UTF-16 a unit whose other byte is '>' ends nothing.
  const std::u16string source = u"<!x \"j\u3E00u\u013Enk\">Hello";
  for (int cp : {1200, 1201}) {
    Recorder r;
    r.run(lmtest::utf16Bytes(source, cp == 1201), cp);
    EXPECT_EQ(r.text(), "[Hello]") << cp;
  }
}

TEST(Tokenizer, AttributeOffsetsInUtf16) {
  for (int cp : {1200, 1201}) {
    Recorder r;
    r.run(lmtest::utf16Bytes(u"<a href=\"xy\" name=z>", cp == 1201), cp);
    EXPECT_EQ(r.tagList(), "<a href=xy@18-22 name=z@36-38>") << cp;
  }
}

TEST(Tokenizer, StreamEndingInsideMarkupLeavesTheState) {
  for (const char* source : {"abc<p", "abc<p class=\"x", "abc&am", "abc<!-- x", "<![CDATA[x"}) {
    Recorder r;
    r.run(source);
    EXPECT_TRUE(r.tags.empty()) << source;
    EXPECT_NE(r.tokenizerState, lm::kStateText) << source;
  }
}

TEST(Tokenizer, StateCarriesAcrossRanges) {
  Recorder r;
  r.run("<p>one<a hr");
  // A later range continues the tag left open.
  MemoryFiles more("<p>one<a href=\"x\">two</a>");
  r.openFormat(nullptr, &more, &r.settings);
  r.parseRange(11, -1);
  EXPECT_EQ(r.tagList(), "<p><a href=x@15-16></a>");
}

TEST(Tokenizer, StopStateEndsTheRange) {
  class Stopper : public Recorder {
   public:
    bool handleTag(lm::LmXMLTag& t) override {
      Recorder::handleTag(t);
      if (t.nameHash == hashTagName(u"x")) tokenizerState = lm::kStateStop;
      return false;
    }
  } r;
  r.run("<p>a<x>" + std::string(70000, 'b') + "<p>c");
  EXPECT_EQ(r.tagList(), "<p><x>");
}

TEST(Tokenizer, Windows1252References) {
  EXPECT_EQ(lm::LmAXML::mapWindows1252(128), 0x20AC);
  EXPECT_EQ(lm::LmAXML::mapWindows1252(130), 0x201A);
  EXPECT_EQ(lm::LmAXML::mapWindows1252(159), 0x0178);
  for (uint32_t undefined : {129u, 141u, 143u, 144u, 157u})
    EXPECT_EQ(lm::LmAXML::mapWindows1252(undefined), undefined);
  EXPECT_EQ(lm::LmAXML::mapWindows1252(127), 127);
  EXPECT_EQ(lm::LmAXML::mapWindows1252(160), 160);
}

}  // namespace
