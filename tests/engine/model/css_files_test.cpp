// External sheets and @import: read through the book's container, found
// again by name, attached to their importer, and never followed in a circle.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "containers/LmFiles.h"
#include "core/base/LmLog.h"
#include "css_test_support.h"
#include "model/LmFormat.h"
#include "support/recording_host.h"

namespace lm {
namespace {

using lmtest::styleElement;
using Strings = std::vector<std::string>;

// A container whose members are given texts.
class FakeFiles : public LmFiles {
 public:
  void add(const std::u16string& name, std::string bytes, int32_t declaredSize = -1) {
    names_[name] = static_cast<int32_t>(bytes_.size());
    declared_.push_back(declaredSize < 0 ? static_cast<int32_t>(bytes.size()) : declaredSize);
    bytes_.push_back(std::move(bytes));
  }
  int32_t findMember(const std::u16string& name) override {
    ++lookups;
    auto it = names_.find(name);
    return it == names_.end() ? -1 : it->second;
  }
  int32_t memberSize(int32_t index) override {
    return index >= 0 && static_cast<size_t>(index) < declared_.size() ? declared_[index] : 0;
  }
  bool readMember(int32_t index, int32_t position, uint8_t* destination, int32_t offset,
                  int32_t count) override {
    const std::string& b = bytes_[index];
    if (position != 0 || static_cast<size_t>(count) != b.size()) return false;
    std::memcpy(destination + offset, b.data(), b.size());
    return true;
  }
  int32_t readRaw(int32_t, uint8_t*, int32_t) override { return -1; }

  int lookups = 0;

 private:
  std::map<std::u16string, int32_t> names_;
  std::vector<std::string> bytes_;
  std::vector<int32_t> declared_;
};

class TestFormat : public LmFormat {
 public:
  explicit TestFormat(LmFiles* files) { openFormat(nullptr, files, nullptr); }
  void parseRange(int32_t, int32_t) override {}
  void addSymbol(char16_t, bool) override {}
};

class CssFiles : public ::testing::Test {
 protected:
  CssFiles() : format_(&files_) {
    sheets_.owner = &format_;
  }

  bool link(const std::u16string& href, const std::u16string& document = u"\\OEBPS\\text\\ch1.xhtml") {
    return sheets_.addCSSFile(href, document, 65001, 0);
  }

  std::vector<std::u16string> sheetNames() const {
    std::vector<std::u16string> out;
    for (const LmSetCSS& s : sheets_.sheets) out.push_back(s.name);
    return out;
  }

  FakeFiles files_;
  TestFormat format_;
  lmtest::TestSheets sheets_;
};

TEST_F(CssFiles, LinkedSheetIsReadRelativeToTheDocumentAndPutInUse) {
  files_.add(u"\\OEBPS\\styles\\main.css", "p {font-weight:bold}");
  EXPECT_TRUE(link(u"../styles/main.css"));
  ASSERT_EQ(sheets_.sheets.size(), 2u);
  EXPECT_EQ(sheets_.sheets[1].name, u"\\OEBPS\\styles\\main.css");
  EXPECT_EQ(sheets_.sheetsInUse, LmOneWorkSet{1});
  EXPECT_EQ(styleElement(sheets_, u"p").words.charStyle, kCharSize100 | kCharBold);

  // Linked twice in a row: read once, in use once (a repeat styles as the
  // sheet once), the same words.
  const int before = files_.lookups;
  EXPECT_TRUE(link(u"../styles/main.css"));
  EXPECT_EQ(files_.lookups, before);
  EXPECT_EQ(sheets_.sheetsInUse, LmOneWorkSet{1});
  EXPECT_EQ(styleElement(sheets_, u"p").words.charStyle, kCharSize100 | kCharBold);
}

// A sheet imported again and again in a row, or a document linking its
// sheet on every part, keeps one place in use: each repeat used to walk
// every import again and clear the answers made so far.
TEST_F(CssFiles, RepeatedImportsAndLinksAreInUseOnce) {
  std::string many;
  for (int i = 0; i < 1000; ++i) many += "@import 'b.css';\n";
  files_.add(u"\\OEBPS\\a.css", many + "p {font-style:italic}");
  files_.add(u"\\OEBPS\\b.css", "p {font-weight:bold}");
  for (int part = 0; part < 3; ++part) EXPECT_TRUE(link(u"../a.css"));
  ASSERT_EQ(sheetNames(),
            (std::vector<std::u16string>{u"::test", u"\\OEBPS\\a.css", u"\\OEBPS\\b.css"}));
  EXPECT_EQ(sheets_.sheets[1].imports, std::vector<int32_t>{2});
  EXPECT_EQ(sheets_.sheetsInUse, (LmOneWorkSet{2, 1}));
  EXPECT_EQ(styleElement(sheets_, u"p").words.charStyle, kCharSize100 | kCharBold | kCharItalic);
}

// The same reference from documents of other folders, and from one of the
// first folder again, names the sheet beside each document.
TEST_F(CssFiles, OneReferenceResolvesAgainstEachDocumentsFolder) {
  files_.add(u"\\OEBPS\\text\\style.css", "p {font-weight:bold}");
  files_.add(u"\\OEBPS\\notes\\style.css", "p {font-style:italic}");
  files_.add(u"\\style.css", "p {text-align:right}");
  for (const char16_t* document :
       {u"\\OEBPS\\text\\ch1.xhtml", u"\\OEBPS\\text\\ch2.xhtml", u"\\OEBPS\\notes\\n1.xhtml",
        u"\\OEBPS/text/ch3.xhtml", u"\\top.xhtml", u"\\OEBPS\\notes\\n2.xhtml"})
    EXPECT_TRUE(link(u"style.css", document));
  EXPECT_EQ(sheetNames(), (std::vector<std::u16string>{u"::test", u"\\OEBPS\\text\\style.css",
                                                       u"\\OEBPS\\notes\\style.css",
                                                       u"\\style.css"}));
}

TEST_F(CssFiles, MissingEmptyOrOversizedSheetsStayEmpty) {
  files_.add(u"\\OEBPS\\empty.css", "");
  files_.add(u"\\OEBPS\\huge.css", "p {font-weight:bold}", LmCSSStyles::kMaxSheetBytes + 1);
  for (const char16_t* name : {u"missing.css", u"../empty.css", u"../huge.css"}) {
    EXPECT_TRUE(link(name));
    EXPECT_TRUE(link(name));  // found again by name, still empty
  }
  EXPECT_EQ(sheets_.sheets.size(), 4u);
  EXPECT_TRUE(sheets_.sheetsInUse.empty());

  lmtest::TestSheets ownerless;
  EXPECT_FALSE(ownerless.addCSSFile(u"a.css", u"\\x.html", 65001, 0));
  EXPECT_EQ(ownerless.sheets.size(), 2u);  // the sheet stays, empty
  ownerless.enabled = 0;
  EXPECT_FALSE(ownerless.addCSSFile(u"b.css", u"\\x.html", 65001, 0));
  EXPECT_FALSE(ownerless.addBlock("p {font-weight:bold}"));
  EXPECT_EQ(ownerless.sheets.size(), 2u);
}

TEST_F(CssFiles, ImportsAreUsedBeforeTheImportingSheet) {
  files_.add(u"\\OEBPS\\main.css",
             "@import 'base.css'; @import url(\"fonts.css\"); @import url( more.css ) ;"
             "p {text-align:right}");
  files_.add(u"\\OEBPS\\base.css", "p {text-align:left; font-weight:bold}");
  files_.add(u"\\OEBPS\\fonts.css", "p {font-style:italic}");
  files_.add(u"\\OEBPS\\more.css", "q {font-style:italic}");
  EXPECT_TRUE(link(u"../main.css"));
  EXPECT_EQ(sheetNames(), (std::vector<std::u16string>{u"::test", u"\\OEBPS\\main.css",
                                                       u"\\OEBPS\\base.css", u"\\OEBPS\\fonts.css",
                                                       u"\\OEBPS\\more.css"}));
  EXPECT_EQ(sheets_.sheets[1].imports, (std::vector<int32_t>{2, 3, 4}));
  EXPECT_EQ(sheets_.sheetsInUse, (LmOneWorkSet{2, 3, 4, 1}));
  lmtest::ElementStyle p = styleElement(sheets_, u"p");
  EXPECT_EQ(p.words.charStyle, kCharSize100 | kCharBold | kCharItalic);
  EXPECT_EQ(kParaAlign.get(p.words.paraStyle), kAlignRight);  // the importer wins
}

// Unquoted url() keeps its path as written, as the quoted forms do.
TEST_F(CssFiles, AnUnquotedImportKeepsItsFolders) {
  files_.add(u"\\OEBPS\\main.css",
             "@import url(css/sub.css); @import url(css/deeper/last.css) ; p {text-align:right}");
  files_.add(u"\\OEBPS\\css\\sub.css", "p {font-weight:bold}");
  files_.add(u"\\OEBPS\\css\\deeper\\last.css", "p {font-style:italic}");
  files_.add(u"\\OEBPS\\csssub.css", "p {text-align:left}");
  EXPECT_TRUE(link(u"../main.css"));
  EXPECT_EQ(sheetNames(), (std::vector<std::u16string>{u"::test", u"\\OEBPS\\main.css",
                                                       u"\\OEBPS\\css\\sub.css",
                                                       u"\\OEBPS\\css\\deeper\\last.css"}));
  EXPECT_EQ(styleElement(sheets_, u"p").words.charStyle,
            kCharSize100 | kCharBold | kCharItalic);
}

TEST_F(CssFiles, ImportCyclesEnd) {
  // a imports b after a rule; b imports a, which already holds that rule.
  files_.add(u"\\a.css", "p {font-weight:bold} @import 'b.css'; q {font-style:italic}");
  files_.add(u"\\b.css", "@import 'a.css'; @import 'b.css'; r {font-style:italic}");
  files_.add(u"\\self.css", "s {font-weight:bold} @import 'self.css';");
  auto done = std::async(std::launch::async, [this] {
    EXPECT_TRUE(link(u"a.css", u"\\book.html"));
    EXPECT_TRUE(link(u"self.css", u"\\book.html"));
  });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(sheets_.sheets[2].name, u"\\b.css");
  EXPECT_EQ(sheets_.sheets[2].imports, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(sheets_.sheetsInUse, (LmOneWorkSet{2, 1, 3}));
  EXPECT_EQ(styleElement(sheets_, u"r").words.charStyle, kCharSize100 | kCharItalic);
  EXPECT_EQ(styleElement(sheets_, u"s").words.charStyle, kCharSize100 | kCharBold);
}

TEST_F(CssFiles, DeepImportChainsAreCut) {
  for (int i = 0; i < 100; ++i) {
    std::u16string name = u"\\c" + int64ToWide(i) + u".css";
    files_.add(name, "@import 'c" + std::to_string(i + 1) + ".css'; p" + std::to_string(i) +
                         " {font-weight:bold}");
  }
  EXPECT_TRUE(link(u"c0.css", u"\\book.html"));
  EXPECT_LE(sheets_.sheets.size(), static_cast<size_t>(LmCSSStyles::kMaxImportDepth) + 3);
  EXPECT_TRUE(styleElement(sheets_, u"p0").matched);
}

TEST_F(CssFiles, ImportsThatFanOutStayBounded) {
  // Each sheet imports the next one twice: 2^30 import paths.
  for (int i = 0; i < 30; ++i) {
    const std::string next = "d" + std::to_string(i + 1) + ".css";
    files_.add(u"\\d" + int64ToWide(i) + u".css",
               "@import '" + next + "'; @import '" + next + "'; p {font-weight:bold}");
  }
  auto done = std::async(std::launch::async, [this] { link(u"d0.css", u"\\book.html"); });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_LE(sheets_.sheetsInUse.size(), LmCSSStyles::kMaxSheetsInUse);
  EXPECT_TRUE(styleElement(sheets_, u"p").matched);
}

// A sheet used again moves to the end of the list instead of taking a second
// place: only its last place decides a bit, so the cascade gives what the
// whole sequence of uses gives, and two sheets linked in turn thousands of
// times stay two places for every element to visit.
TEST_F(CssFiles, ASheetUsedAgainMovesToTheEnd) {
  files_.add(u"\\a.css", "p {text-align:left; font-weight:bold}");
  files_.add(u"\\b.css", "p {text-align:right; font-style:italic}");
  files_.add(u"\\m.css", "@import 'a.css'; p {text-align:center}");
  // Sheets a, b and m are 1, 2 and 3 from here on; 's' is the document's
  // style block, sheet 4.
  for (const char16_t* name : {u"a.css", u"b.css", u"m.css"}) link(name, u"\\x.html");
  struct Case {
    const char* uses;
    int rounds;  // how many times `uses` is repeated
    LmOneWorkSet inUse;
    uint64_t align;
  };
  const Case cases[] = {
      {"ab", 1, {1, 2}, kAlignRight},
      {"aba", 1, {2, 1}, kAlignLeft},
      {"ab", 2500, {1, 2}, kAlignRight},
      {"ma", 1, {3, 1}, kAlignLeft},        // a, imported by m, used again after m
      {"mba", 1, {3, 2, 1}, kAlignLeft},
      {"bmb", 1, {1, 3, 2}, kAlignRight},   // m's import moves with it
      {"amb", 1, {1, 3, 2}, kAlignRight},
      {"mbm", 1, {2, 1, 3}, kAlignCenter},  // m's import comes before m again
      {"sa", 2100, {4, 1}, kAlignLeft},     // a style block and a link in turn
  };
  for (const Case& c : cases) {
    sheets_.clearSheetsInUse();
    for (int round = 0; round < c.rounds; ++round) {
      for (const char* use = c.uses; *use; ++use) {
        if (*use == 's')
          sheets_.addBlock("p {text-indent:1em}", u"\\x.html");
        else
          link(std::u16string(1, static_cast<char16_t>(*use)) + u".css", u"\\x.html");
      }
    }
    EXPECT_EQ(sheets_.sheetsInUse, c.inUse) << c.uses << " x" << c.rounds;
    const lmtest::ElementStyle p = styleElement(sheets_, u"p");
    EXPECT_EQ(kParaAlign.get(p.words.paraStyle), c.align) << c.uses;
  }
  EXPECT_EQ(sheets_.sheets.size(), 5u);
}

// A sheet with many imports, used in turn with another, walks its imports
// again each time: the work of one document's uses is bounded, and past it
// further sheets are dropped with a log line.
TEST_F(CssFiles, UsesInTurnOfASheetWithManyImportsStayBounded) {
  std::string many;
  for (int i = 0; i < 500; ++i) many += "@import 'b.css'; @import 'c.css';\n";
  files_.add(u"\\many.css", many + "p {font-weight:bold}");
  files_.add(u"\\b.css", "q {font-weight:bold}");
  files_.add(u"\\c.css", "r {font-weight:bold}");
  files_.add(u"\\x.css", "p {font-style:italic}");
  files_.add(u"\\late.css", "s {font-style:italic}");
  lmtest::resetRecording();
  setLogCallback(lmtest::recordLog);
  for (int i = 0; i < 10000; ++i) {
    link(u"many.css", u"\\book.html");
    link(u"x.css", u"\\book.html");
  }
  link(u"late.css", u"\\book.html");
  setLogCallback(nullptr);
  EXPECT_TRUE(lmtest::hasLogLine(u"css: too many sheets in use, further ones dropped", kLogError));
  EXPECT_LE(sheets_.sheetsInUse.size(), 4u);
  EXPECT_FALSE(styleElement(sheets_, u"s").matched);
  EXPECT_EQ(styleElement(sheets_, u"p").words.charStyle, kCharSize100 | kCharBold | kCharItalic);
  EXPECT_TRUE(styleElement(sheets_, u"r").matched);
}

TEST_F(CssFiles, ManyStyleBlocksStayBounded) {
  for (int i = 0; i < 5000; ++i) sheets_.addBlock("p {font-weight:bold}");
  EXPECT_EQ(sheets_.sheets.size(), 2u);  // one sheet per document, reused
  EXPECT_EQ(sheets_.sheetsInUse.size(), 1u);
  EXPECT_EQ(styleElement(sheets_, u"p").words.charStyle, kCharSize100 | kCharBold);
  sheets_.clearSheetsInUse();
  // Two documents' sheets taken in turn keep one place each.
  for (int i = 0; i < 5000; ++i)
    sheets_.addBlock(i % 2 ? "p {font-style:italic}" : "p {font-weight:bold}",
                     i % 2 ? u"\\odd.html" : u"\\even.html");
  EXPECT_EQ(sheets_.sheetsInUse, (LmOneWorkSet{2, 3}));
  EXPECT_EQ(styleElement(sheets_, u"p").words.charStyle, kCharSize100 | kCharBold | kCharItalic);
  sheets_.clearSheetsInUse();
  for (int i = 0; i < 3000; ++i)
    sheets_.addBlock("q {font-style:italic}", u"\\doc" + int64ToWide(i) + u".html");
  EXPECT_EQ(sheets_.sheets.size(), 3004u);
  EXPECT_EQ(styleElement(sheets_, u"q").words.charStyle, kCharSize100 | kCharItalic);
}

// A style block too large to be shared, repeated in every document, was read
// again and kept each time: past a total of block bytes further blocks are
// skipped with a log line. A block shared with the last one reads nothing
// and counts nothing.
TEST_F(CssFiles, StyleBlocksAreBoundedInAll) {
  sheets_.maxBlockBytes = 1 << 20;
  std::string shared;
  for (int i = 0; i < 50; ++i) shared += "q.k" + std::to_string(i) + " {font-style:italic}\n";
  std::string big;
  for (int i = 0; big.size() < (100 << 10); ++i)
    big += "p.c" + std::to_string(i) + " {font-weight:bold}\n";
  lmtest::resetRecording();
  setLogCallback(lmtest::recordLog);
  for (int i = 0; i < 5000; ++i) {
    sheets_.clearSheetsInUse();
    sheets_.addBlock(shared, u"\\small" + int64ToWide(i) + u".html");
  }
  EXPECT_TRUE(styleElement(sheets_, u"q", u"k1").matched);
  EXPECT_TRUE(lmtest::logLines().empty());
  int used = 0;
  for (int i = 0; i < 50; ++i) {
    sheets_.clearSheetsInUse();
    EXPECT_TRUE(sheets_.addBlock(big, u"\\big" + int64ToWide(i) + u".html"));
    used += styleElement(sheets_, u"p", u"c1").matched ? 1 : 0;
  }
  setLogCallback(nullptr);
  EXPECT_EQ(used, static_cast<int>((sheets_.maxBlockBytes + big.size() - 1) / big.size()));
  EXPECT_TRUE(lmtest::hasLogLine(u"css: too many style block bytes, further blocks skipped",
                                 kLogError));
}

// Documents that repeat one style block each get a sheet of its rules, in
// use for that document alone; a later block of one document changes no
// other's sheet.
TEST_F(CssFiles, RepeatedStyleBlocksGiveEachDocumentItsOwnSheet) {
  const std::string block = "p {font-weight:bold} span.x {font-style:italic}";
  for (const char16_t* document : {u"\\a.html", u"\\b.html", u"\\c.html"}) {
    sheets_.clearSheetsInUse();
    EXPECT_TRUE(sheets_.addBlock(block, document));
    EXPECT_EQ(sheets_.sheetsInUse, LmOneWorkSet{static_cast<int32_t>(sheets_.sheets.size()) - 1});
    EXPECT_EQ(styleElement(sheets_, u"p").words.charStyle, kCharSize100 | kCharBold);
  }
  EXPECT_EQ(sheets_.ruleTexts(1), sheets_.ruleTexts(2));
  EXPECT_EQ(sheets_.ruleTexts(1), sheets_.ruleTexts(3));

  EXPECT_TRUE(sheets_.addBlock("p {font-style:italic}", u"\\c.html"));
  EXPECT_EQ(styleElement(sheets_, u"p").words.charStyle, kCharSize100 | kCharBold | kCharItalic);
  EXPECT_EQ(sheets_.ruleTexts(1), sheets_.ruleTexts(2));
  EXPECT_NE(sheets_.ruleTexts(1), sheets_.ruleTexts(3));
  sheets_.clearSheetsInUse();
  EXPECT_TRUE(sheets_.addBlock(block, u"\\d.html"));
  EXPECT_EQ(styleElement(sheets_, u"p").words.charStyle, kCharSize100 | kCharBold);

  // Ignoring the book's layout, set between two blocks, strips the later.
  sheets_.ignoreBookLayout = 1;
  const std::string indented = "p {margin-left:2em}";
  EXPECT_TRUE(sheets_.addBlock(indented, u"\\e.html"));
  sheets_.ignoreBookLayout = 0;
  EXPECT_TRUE(sheets_.addBlock(indented, u"\\f.html"));
  EXPECT_NE(sheets_.ruleTexts(5), sheets_.ruleTexts(6));
}

// The same block with an @import imports from each document's own folder.
TEST_F(CssFiles, ARepeatedBlockImportsFromEachDocumentsFolder) {
  files_.add(u"\\A\\s.css", "p {font-weight:bold}");
  files_.add(u"\\B\\s.css", "p {font-style:italic}");
  const std::string block = "@import 's.css'; q {font-weight:bold}";
  EXPECT_TRUE(sheets_.addBlock(block, u"\\A\\x.html"));
  EXPECT_EQ(styleElement(sheets_, u"p").words.charStyle, kCharSize100 | kCharBold);
  sheets_.clearSheetsInUse();
  EXPECT_TRUE(sheets_.addBlock(block, u"\\B\\y.html"));
  EXPECT_EQ(styleElement(sheets_, u"p").words.charStyle, kCharSize100 | kCharItalic);
}

TEST_F(CssFiles, IgnoringTheBookLayoutStripsExternalSheets) {
  files_.add(u"\\OEBPS\\main.css", "p {margin-left:2em; font-weight:bold}");
  sheets_.ignoreBookLayout = 1;
  EXPECT_TRUE(link(u"../main.css"));
  EXPECT_EQ(styleElement(sheets_, u"p").words, (LmStyleWords{kCharSize100 | kCharBold, 0, 0}));
}

TEST_F(CssFiles, WorkSetsRecordTheSheetsInUse) {
  files_.add(u"\\a.css", "p {font-weight:bold}");
  files_.add(u"\\b.css", "q {font-weight:bold}");
  EXPECT_EQ(sheets_.storeWorkSet(), -1);
  link(u"a.css", u"\\x.html");
  EXPECT_EQ(sheets_.storeWorkSet(), 0);
  EXPECT_EQ(sheets_.storeWorkSet(), 0);
  sheets_.clearSheetsInUse();
  link(u"a.css", u"\\x.html");
  link(u"b.css", u"\\x.html");
  EXPECT_EQ(sheets_.storeWorkSet(), 1);
  EXPECT_EQ(sheets_.workSets, (std::vector<LmOneWorkSet>{{1}, {1, 2}}));
}

}  // namespace
}  // namespace lm
