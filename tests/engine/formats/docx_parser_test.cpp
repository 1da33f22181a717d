// The DOCX parser over packages made by pandoc and Python, their flat OPC
// twin and a Word 2003 XML document (tests/tools/make_package_fixtures.py).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "formats/LmFormatDOCX.h"
#include "formats/LmFormatDispatch.h"
#include "model/LmCSSHtml.h"
#include "package_support.h"

namespace {

using DocxBook = lmtest::PackageBook<lm::LmFormatDOCX>;

using lmtest::paragraphWith;

std::u16string textOf(const lm::LmFormat& book, std::u16string_view words) {
  const lm::LmOneParagraph* p = paragraphWith(book, words);
  return p ? lmtest::withoutCodes(p->text) : u"<none>";
}

// The first link of that name decides when several carry it. -2 means that no link has the name,
// which the notes test uses to show that nothing refers to a given note.
int32_t linkStart(const lm::LmFormat& book, std::u16string_view name) {
  for (const auto& link : book.links)
    if (link->name == name) return link->start;
  return -2;
}

// The model built directly and the one read through the exported functions must both match the
// same golden file, so a difference between the two routes fails even when each looks plausible
// alone.
TEST(DocxGolden, FixturesMatchTheirGoldenDumps) {
  for (const char* name : {"docx_runs.docx", "pandoc.docx", "pandoc_flat.xml", "word2003.xml"}) {
    const DocxBook book(name);
    ASSERT_TRUE(book.opened) << name;
    // The name is cut at its first dot: "docx_runs.docx" gives "docx_runs" and "pandoc_flat.xml"
    // gives "pandoc_flat". Two fixtures that differ only after the first dot would share one
    // golden.
    const std::string golden = std::string(name).substr(0, std::string(name).find('.'));
    lmtest::expectGolden(golden, lmtest::readableDump(*book.book));

    lmtest::ExportedBook exported(name);
    ASSERT_TRUE(exported.opened()) << name;
    lmtest::expectGolden(golden, exported.readableDump(u"DOCX", book->styleSheets()->dumpCSSText()));
  }
}

TEST(DocxParser, DetectsThePackageAndBothFlatForms) {
  // The kinds sniffFlatDOCX tells apart: 0 is no flat form, which includes the zipped package, 1
  // is flat OPC and 2 is Word 2003 XML. All three must still end in the same parser class.
  struct Case {
    const char* fixture;
    int32_t flatKind;
  } cases[] = {{"docx_runs.docx", 0}, {"pandoc_flat.xml", 1}, {"word2003.xml", 2}};
  for (const Case& c : cases) {
    LmOpenParams params{};
    params.requestedCodePage = -1;
    lm::LmChain chain = lm::buildContainerChain(
        lm::fromUtf8(lmtest::fixturePath(std::string("formats/") + c.fixture)), params, false);
    ASSERT_EQ(chain.outcome, lm::LmChain::kBuilt) << c.fixture;
    EXPECT_EQ(lm::sniffFlatDOCX(chain.top.get()), c.flatKind) << c.fixture;
    EXPECT_NE(dynamic_cast<lm::LmFormatDOCX*>(lm::createParser(chain.top.get(), chain.extension).get()),
              nullptr)
        << c.fixture;
  }
  // An FB2 or HTML file is no flat DOCX.
  LmOpenParams params{};
  lm::LmChain chain = lm::buildContainerChain(
      lm::fromUtf8(lmtest::fixturePath("formats/fb2_full.fb2")), params, false);
  EXPECT_EQ(lm::sniffFlatDOCX(chain.top.get()), 0);
}

TEST(DocxParser, OnlyTextOfTElementsShows) {
  const DocxBook book("docx_runs.docx");
  ASSERT_TRUE(book.opened);
  // A run's tab is one blank; the tab stops of the paragraph add none.
  EXPECT_EQ(textOf(*book.book, u"Ledger"), u"Ledger page");
  // One paragraph made of several runs: the joined text shows that run borders add no blanks and
  // lose none.
  EXPECT_EQ(textOf(*book.book, u"Bold"), u"Bold underlined struck up plain-text.");
  const std::u16string links = textOf(*book.book, u"Back to top");
  EXPECT_EQ(links.find(u"HYPERLINK"), std::u16string::npos);
  EXPECT_EQ(links.find(u"deleted"), std::u16string::npos);
  // Null is the wanted answer here: these words stand in the package but must reach no paragraph.
  EXPECT_EQ(paragraphWith(*book.book, u"fallback text"), nullptr);
  EXPECT_EQ(paragraphWith(*book.book, u"heading 1"), nullptr);
  EXPECT_EQ(textOf(*book.book, u"Line two"), u"Line two");
}

TEST(DocxParser, RunPropertiesToggleAndEndWithTheRun) {
  const DocxBook book("docx_runs.docx");
  const std::u16string_view text = paragraphWith(*book.book, u"Bold")->text;
  // Finds the style in force at a word by walking back to the nearest style code before it. The
  // loop stops with `code` one past that code unit, and subtracting the base leaves the style bits
  // alone.
  auto styleBefore = [&](std::u16string_view word) {
    const size_t at = text.find(word);
    size_t code = at;
    while (code > 0 && !lm::isStyleCode(text[code - 1])) --code;
    return code > 0 ? static_cast<uint64_t>(text[code - 1] - lm::kStyleCodeBase)
                    : book->store.getParagraph(0)->style.charStyle & 0x3FF;
  };
  const lm::LmOneParagraph* p = paragraphWith(*book.book, u"Bold");
  // The style a paragraph opens with is held in the paragraph itself, not in a code in its text,
  // so the first run is checked there. Equality under the mask also demands that the other low
  // flags, italic among them, are clear.
  EXPECT_EQ(p->style.charStyle & 0x7F, lm::kCharBold);  // i val="0" is off
  EXPECT_EQ(styleBefore(u"underlined"), lm::kCharUnderline);  // a new run, b false
  EXPECT_EQ(styleBefore(u"struck"), lm::kCharBold | lm::kCharLineThrough);  // u without val
  EXPECT_EQ(styleBefore(u"up"), lm::kCharSuperscript);
  // The blank belongs to the searched text, so the superscript has to end before the blank and not
  // merely before the word.
  EXPECT_EQ(styleBefore(u" plain"), 0u);
}

TEST(DocxParser, ListLevelsLinksBookmarksAndNotes) {
  const DocxBook book("docx_runs.docx");
  // Levels count from 1, and 0 means no nesting. The item nested too deep must fall back to 0; it
  // is not clamped to the deepest level allowed.
  EXPECT_EQ(lm::kParaNestLevel.get(paragraphWith(*book.book, u"First level")->style.paraStyle), 1u);
  EXPECT_EQ(lm::kParaNestLevel.get(paragraphWith(*book.book, u"Third level")->style.paraStyle), 3u);
  EXPECT_EQ(lm::kParaNestLevel.get(paragraphWith(*book.book, u"Too deep")->style.paraStyle), 0u);

  const std::u16string links = textOf(*book.book, u"Back to top");
  EXPECT_NE(links.find(u"\x01top\x04"), std::u16string::npos);
  EXPECT_NE(links.find(u"\x01http://example.org/ledger\x04"), std::u16string::npos);
  // The literal is split because a hex escape takes every hex digit after it: "\x01f" would be
  // read as one character. The same goes for the "e" of "endnotes1", while "top" and "http" begin
  // with no hex digit and need no split.
  EXPECT_NE(links.find(u"\x01" u"footnotes2\x04{2}"), std::u16string::npos);
  EXPECT_NE(links.find(u"\x01" u"endnotes1\x04{\u2022}"), std::u16string::npos);
  // A link to a bookmark resolves to the first symbol of the paragraph that holds the bookmark.
  EXPECT_EQ(linkStart(*book.book, u"top"), paragraphWith(*book.book, u"Ledger")->firstSymbol);

  // Separator notes add nothing; a note's body begins with its number or a
  // bullet and starts a page of its own part. A footnote's link reads the
  // footnotes' relationships.
  const lm::LmOneParagraph* footnote = paragraphWith(*book.book, u"A footnote with");
  ASSERT_NE(footnote, nullptr);
  EXPECT_EQ(lmtest::withoutCodes(footnote->text),
            u"A footnote with \x01http://example.org/footnote\x04its own link.");
  // The number stands before the note's first paragraph, as a paragraph.
  const lm::LmOneParagraph* number = book->store.getParagraph(book->store.findParagraphNum(footnote->firstSymbol) - 1);
  EXPECT_EQ(lmtest::withoutCodes(number->text), u"2");
  // The link lands on the number, not on the text after it, so the page break must sit on the
  // number's paragraph too. Otherwise the reader would jump to the end of the page before.
  EXPECT_EQ(linkStart(*book.book, u"footnotes2"), number->firstSymbol);
  EXPECT_TRUE(number->style.paraStyle & lm::kParaPageBreakBefore);
  const lm::LmOneParagraph* endnote = paragraphWith(*book.book, u"An endnote.");
  ASSERT_NE(endnote, nullptr);
  const lm::LmOneParagraph* bullet = book->store.getParagraph(book->store.findParagraphNum(endnote->firstSymbol) - 1);
  EXPECT_EQ(lmtest::withoutCodes(bullet->text), u"\u2022");
  EXPECT_EQ(linkStart(*book.book, u"endnotes1"), bullet->firstSymbol);
  // -2 is linkStart's answer for a name without a link.
  EXPECT_EQ(linkStart(*book.book, u"footnotes0"), -2);
  EXPECT_TRUE(book->hasNotes());
}

TEST(DocxParser, PicturesByRelativeAndAbsoluteTargets) {
  DocxBook book("docx_runs.docx");
  // Searching for the picture mark finds the first paragraph with a picture. Both pictures stand
  // in that one, with nothing between them.
  const std::u16string pictures = textOf(*book.book, u"\x02");
  EXPECT_EQ(pictures, u"\x02\\media\\seal.png\x03\x02\\word\\media\\stamp.png\x03");
  for (std::u16string name : {u"\\media\\seal.png", u"\\word\\media\\stamp.png"}) {
    lm::LmOneImage* image = book->getImage(name);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->encoding, lm::kImageMember) << lm::toUtf8(name);
  }
  EXPECT_EQ(book->tables.size(), 1u);
}

TEST(DocxParser, FlatTwinReadsAsThePackage) {
  const DocxBook package("pandoc.docx");
  const DocxBook flat("pandoc_flat.xml");
  ASSERT_TRUE(package.opened && flat.opened);
  // The same paragraphs; only the source offsets that name table rows differ.
  ASSERT_EQ(flat->getParagraphCount(), package->getParagraphCount());
  for (int32_t i = 0; i < flat->getParagraphCount(); ++i)
    EXPECT_EQ(lmtest::shownText(flat->store.getParagraph(i)->text),
              lmtest::shownText(package->store.getParagraph(i)->text));
  // The flat form's picture is its base64 part.
  ASSERT_EQ(flat->images.size(), 1u);
  // The zipped form serves its pictures as archive members; here there is no archive to read from,
  // so the picture has to carry its own data.
  EXPECT_EQ(flat->images[0]->encoding, lm::kImageBase64);
  EXPECT_EQ(flat->images[0]->name, u"\\word\\media\\rId23.png");
}

TEST(DocxParser, Word2003PicturesAreTheirBinData) {
  DocxBook book("word2003.xml");
  ASSERT_TRUE(book.opened);
  EXPECT_EQ(lmtest::paragraphTexts(*book.book),
            (std::vector<std::u16string>{u"The mill turned all day.",
                                         u"\x02\\wordml:\\\\02000001.png\x03",
                                         u"The miller slept at night."}));
  ASSERT_EQ(book->images.size(), 1u);
  EXPECT_EQ(book->images[0]->encoding, lm::kImageBase64);
  // With the escapes resolved the name reads \wordml:\\02000001.png, the same text that stands
  // between the picture marks above.
  std::u16string name = u"\\wordml:\\\\02000001.png";
  // The lookup must return the very object the parser stored, not a second image of the same name.
  EXPECT_EQ(book->getImage(name), book->images[0].get());
}

// A package written here whose main part the package relationships name.
struct RelatedPackage {
  // Raw attribute text pasted into the Relationship element, so a test can add TargetMode or bend
  // the target without touching the rest.
  std::string relationship = "Target=\"word/document2.xml\"";
  std::string mainType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
  // Where the body is really written. It is independent of `relationship`, so the two can be made
  // to disagree, as in the case of a missing target.
  std::string mainPart = "word/document2.xml";
  std::string extension = ".docx";
  // Adds word/document.xml with other words, so the text that shows tells which part was read.
  bool fixedPartToo = false;

  // Writes the package and returns its path. The file name depends only on the extension, so
  // packages written to one folder with the same extension share a path and must be used one at a
  // time.
  std::string write(const std::string& dir) const {
    // The second paragraph's picture has only the id rPic, which can be resolved only through the
    // relationships of the main part itself.
    const std::string body =
        "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/"
        "wordprocessingml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/"
        "2006/relationships\"><w:body><w:p><w:r><w:t>The related main part.</w:t></w:r></w:p>"
        "<w:p><w:r><w:drawing><a:blip xmlns:a=\"a\" r:embed=\"rPic\"/></w:drawing></w:r></w:p>"
        "</w:body></w:document>";
    // "word/document2.xml" gives "word/_rels/document2.xml.rels". Without a slash, npos + 1 wraps
    // to 0, so the whole name is taken and the folder part stays empty.
    const size_t slash = mainPart.rfind('/');
    const std::string rels = (slash == std::string::npos ? "" : mainPart.substr(0, slash + 1)) +
                             "_rels/" + mainPart.substr(slash + 1) + ".rels";
    // The Override gives `mainType` to the main part alone; the extra word/document.xml has just
    // the default XML type.
    std::vector<std::pair<std::string, std::string>> members = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
         "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/" + mainPart + "\" ContentType=\"" + mainType + "\"/></Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
         "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
         "officeDocument/2006/relationships/officeDocument\" " + relationship + "/></Relationships>"},
        {mainPart, body},
        {rels,
         "<?xml version=\"1.0\"?><Relationships><Relationship Id=\"rPic\" Type=\"image\" "
         "Target=\"media/p.png\"/></Relationships>"},
    };
    if (fixedPartToo)
      members.push_back({"word/document.xml",
                         "<w:document><w:body><w:p><w:r><w:t>The fixed main part.</w:t></w:r></w:p>"
                         "</w:body></w:document>"});
    const std::string path = dir + "/book" + extension;
    lmtest::writeStoredZip(path, members);
    return path;
  }
};

// Where word/document.xml is absent, the main part is the one the package
// relationships name, resolved inside the package only; its own
// relationships sit beside it.
TEST(DocxParser, MainPartNamedByThePackageRelationships) {
  const std::string dir = lmtest::makeTempFolder();
  // Builds the container chain without a parser and names its top layer: "docx" when the package
  // is taken for a document, "zip" when it stays a plain archive.
  auto layerOf = [&](const RelatedPackage& package) {
    LmOpenParams params{};
    params.requestedCodePage = -1;
    lm::LmChain chain = lm::buildContainerChain(lm::fromUtf8(package.write(dir)), params, false);
    return chain.top ? lm::toUtf8(chain.top->typeName()) : std::string("none");
  };
  {
    // The block ends the book's life before the next package is written to the same path.
    const DocxBook book(RelatedPackage{}.write(dir));
    ASSERT_TRUE(book.opened);
    EXPECT_EQ(lm::toUtf8(book.top->typeName()), "docx");
    EXPECT_NE(paragraphWith(*book.book, u"The related main part."), nullptr);
    EXPECT_EQ(textOf(*book.book, u"\x02"), u"\x02\\word\\media\\p.png\x03");
  }
  {
    RelatedPackage elsewhere;
    // Outside the word folder, the picture's relative target "media/p.png" must become
    // \text\media\p.png: it is resolved from the main part's folder, not from a fixed one.
    elsewhere.mainPart = "text/main.xml";
    elsewhere.relationship = "Target=\"/text/main.xml\"";
    const DocxBook book(elsewhere.write(dir));
    ASSERT_TRUE(book.opened);
    EXPECT_EQ(textOf(*book.book, u"\x02"), u"\x02\\text\\media\\p.png\x03");
  }
  {
    RelatedPackage both;
    both.fixedPartToo = true;
    const DocxBook book(both.write(dir));
    ASSERT_TRUE(book.opened);
    EXPECT_NE(paragraphWith(*book.book, u"The fixed main part."), nullptr);
    EXPECT_EQ(paragraphWith(*book.book, u"The related main part."), nullptr);
  }
  // Each row changes one thing, and an empty type or extension keeps the default.
  // "word/../../word/document2.xml" goes down one folder and up two, so it passes the root;
  // dropping the surplus ".." would wrongly reach a part that exists.
  struct Refused {
    const char* what;
    std::string relationship, mainType, extension;
  } refused[] = {
      {"climbs out", "Target=\"../word/document2.xml\"", "", ""},
      {"climbs out inside", "Target=\"word/../../word/document2.xml\"", "", ""},
      {"a drive", "Target=\"C:/word/document2.xml\"", "", ""},
      {"an address", "Target=\"http://example.com/word/document2.xml\"", "", ""},
      {"external", "Target=\"word/document2.xml\" TargetMode=\"External\"", "", ""},
      {"missing", "Target=\"word/document3.xml\"", "", ""},
      {"a spreadsheet",
       "Target=\"word/document2.xml\"",
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml", ""},
      {"another extension", "Target=\"word/document2.xml\"", "", ".zip"},
  };
  for (const Refused& r : refused) {
    RelatedPackage package;
    package.relationship = r.relationship;
    if (!r.mainType.empty()) package.mainType = r.mainType;
    if (!r.extension.empty()) package.extension = r.extension;
    EXPECT_EQ(layerOf(package), "zip") << r.what;
  }
  // The unchanged package goes through the same helper and is accepted, so each refusal above
  // comes from the one thing its row changed.
  EXPECT_EQ(layerOf(RelatedPackage{}), "docx");
  // Leading slashes, however many, stand for the root.
  RelatedPackage slashes;
  slashes.relationship = "Target=\"///word/document2.xml\"";
  EXPECT_EQ(layerOf(slashes), "docx");
  std::filesystem::remove_all(dir);
}

TEST(DocxParser, NamesHaveDistinctHashes) {
  std::map<uint32_t, std::u16string_view> seen;
  const auto names = lm::LmFormatDOCX::comparedNames();
  // The set drops repeats first; a name listed twice would otherwise be reported as clashing with
  // itself.
  for (std::u16string_view name : std::set<std::u16string_view>(names.begin(), names.end())) {
    // On a taken hash, emplace leaves the map as it was and returns the earlier entry, so the
    // message names both clashing names.
    auto [it, added] = seen.emplace(lm::hashTagName(name), name);
    EXPECT_TRUE(added) << lm::toUtf8(std::u16string(name)) << " and "
                       << lm::toUtf8(std::u16string(it->second));
  }
}

TEST(DocxPandoc, TextEqualsPandocsPlainText) {
  if (!lmtest::havePandoc()) GTEST_SKIP() << "pandoc is not installed";
  const DocxBook book("pandoc.docx");
  ASSERT_TRUE(book.opened);
  const auto ours = lmtest::modelWords(*book.book);
  // Standalone: pandoc takes the title and author paragraphs as its title
  // block. It shows the picture's description, which is no text of the
  // document.
  auto theirs = lmtest::pandocWords("docx", lmtest::fixturePath("formats/pandoc.docx"), true);
  // An empty or cut-short answer from pandoc stops the test here, before the lists are compared.
  ASSERT_GT(theirs.size(), 50u);
  // These are the words of the picture's description.
  lmtest::eraseWords(theirs, {u"a", u"harbour", u"light"});
  EXPECT_EQ(lmtest::firstDifference(ours, theirs), "");
}

}  // namespace
