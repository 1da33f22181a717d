// The Word binary parser over LibreOffice-made Word 97 documents: golden
// dumps of the models (parser alone and through the exported functions),
// the text against antiword's, and the behaviours a reader sees: headings,
// alignment, notes, hyperlinks (also to bookmarks and through nested
// fields), pictures, blanks and hyphens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "containers/LmFilesBypassNative.h"
#include "engine/containers/zip_fixtures.h"
#include "engine/model/memory_files.h"
#include "containers/LmFilesDOC.h"
#include "core/base/LmStrings.h"
#include "formats/LmFormatDOC.h"
#include "golden_support.h"
#include "markup_support.h"

namespace {

// A paragraph's text as shown: no style codes, no hidden names of marks.
std::u16string shown(std::u16string_view text) {
  std::u16string out;
  char16_t closing = 0;
  for (char16_t u : text) {
    if (closing) {
      if (u == closing) closing = 0;
      continue;
    }
    if (u == 1) closing = 4;
    if (u == 2) closing = 3;
    if (closing || lm::isInBandCode(u)) continue;
    out += u;
  }
  return out;
}

// The charStyle in force at the n-th shown character of a paragraph.
uint64_t charStyleAt(const lm::LmOneParagraph& paragraph, size_t shownIndex) {
  uint64_t style = paragraph.style.charStyle;
  const std::u16string_view text = paragraph.text;
  size_t seen = 0;
  for (char16_t u : text) {
    if (lm::isStyleCode(u)) {
      style = (style & ~uint64_t(0x3FF)) | (u & 0x3FF);
      continue;
    }
    if (lm::isInBandCode(u)) continue;
    if (seen++ == shownIndex) return style;
  }
  return ~uint64_t(0);
}

struct DocBook {
  std::unique_ptr<lm::LmFilesDOC> files;
  lm::LmStyleSettings settings;
  lm::LmFormatDOC book;
  bool opened = false;

  // With `textRuns` off the parser takes every character its own way.
  explicit DocBook(const std::string& name, bool textRuns = true) {
    auto disk = std::make_unique<lm::LmFilesBypassNative>();
    if (disk->open(lm::fromUtf8(lmtest::fixturePath("doc/" + name)), nullptr, nullptr) != 0) return;
    open(disk.release(), textRuns);
  }
  // A document written by the test.
  explicit DocBook(lm::LmFiles* bytes, bool textRuns = true) { open(bytes, textRuns); }

  void open(lm::LmFiles* source, bool textRuns) {
    settings.tableMode = 1;
    book.textRuns = textRuns;
    files = std::make_unique<lm::LmFilesDOC>();
    if (files->open(u"", source, nullptr) != 0) return;
    LmOpenParams params{};
    params.requestedCodePage = -1;
    params.defaultCodePage = 1251;
    book.openFormat(&params, files.get(), &settings);
    book.finishParse();
    opened = true;
  }
  std::u16string text() const {
    std::u16string all;
    for (int32_t i = 0; i < book.getParagraphCount(); ++i)
      all += shown(book.store.getParagraph(i)->text) + u"\n";
    return all;
  }
  // The paragraph holding a text, or null.
  const lm::LmOneParagraph* paragraphWith(const std::u16string& needle) const {
    for (int32_t i = 0; i < book.getParagraphCount(); ++i) {
      const lm::LmOneParagraph* p = book.store.getParagraph(i);
      if (shown(p->text).find(needle) != std::u16string::npos) return p;
    }
    return nullptr;
  }
};

std::string readableDump(lm::LmFormatDOC& model) {
  const std::filesystem::path dir = lmtest::makeTempFolder();
  const std::u16string prefix = lm::fromUtf8((dir / "book").string());
  const int32_t result = model.dumpDebug(prefix.c_str());
  const std::u16string dump = lmtest::readUtf16File(dir / "book_tlmdeb.f");
  std::filesystem::remove_all(dir);
  if (result != 0) return "dump failed";
  return lmtest::readableDumpText(dump, model.formatName, model.styleSheets()->dumpCSSText());
}

TEST(DocParser, FixturesMatchTheirGoldenDumps) {
  for (const char* name : {"text", "notes", "picture", "fields", "floating"}) {
    DocBook book(std::string(name) + ".doc");
    ASSERT_TRUE(book.opened) << name;
    const std::string golden = std::string("doc_") + name;
    lmtest::expectGolden(golden, readableDump(book.book));

    lmtest::ExportedBook exported(std::string("../doc/") + name + ".doc");
    ASSERT_TRUE(exported.opened()) << name;
    lmtest::expectGolden(golden, exported.readableDump(u"DOC", book.book.styleSheets()->dumpCSSText()));
  }
}

// Words of a text: runs of letters and digits, the rest dropped.
std::vector<std::u16string> wordsOf(const std::u16string& text) {
  std::vector<std::u16string> words;
  std::u16string word;
  for (char16_t c : text) {
    if (lm::isLetterOrDigit(c)) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::string runCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// antiword marks notes "[1]" in the text and "[i]" before endnotes; those
// marks and the numbers our notes carry are left out on both sides.
TEST(DocParser, TextEqualsAntiwordsText) {
  if (runCommand("command -v antiword").empty()) GTEST_SKIP() << "antiword is not installed";
  for (const char* name : {"text", "notes"}) {
    const std::string path = lmtest::fixturePath(std::string("doc/") + name + ".doc");
    std::string theirs = runCommand("antiword -w 0 -m UTF-8.txt '" + path + "' 2>/dev/null");
    ASSERT_FALSE(theirs.empty()) << name;
    for (const char* mark : {"[1]", "[i]", "[?]"})
      for (size_t at; (at = theirs.find(mark)) != std::string::npos;) theirs.erase(at, 3);
    DocBook book(std::string(name) + ".doc");
    ASSERT_TRUE(book.opened);
    std::u16string ours = book.text();
    for (const char16_t* mark : {u"[1]", u"\n1 "})
      for (size_t at; (at = ours.find(mark)) != std::u16string::npos;) ours.erase(at, 3);
    EXPECT_EQ(wordsOf(ours), wordsOf(lm::fromUtf8(theirs))) << name;
  }
}

TEST(DocParser, Word2FixturesMatchTheirGoldenDumps) {
  for (const std::string name : {"word2", "word2-fastsaved"}) {
    DocBook book(name + ".doc");
    ASSERT_TRUE(book.opened) << name;
    const std::string golden = "doc_" + name;
    lmtest::expectGolden(golden, readableDump(book.book));
    lmtest::ExportedBook exported("../doc/" + name + ".doc");
    ASSERT_TRUE(exported.opened()) << name;
    lmtest::expectGolden(golden, exported.readableDump(u"DOC", book.book.styleSheets()->dumpCSSText()));
  }
}

// Write files: the model alone and through the exported functions, which
// take a Write file under its own extension, the Word one or none.
TEST(DocParser, WriteFixturesMatchTheirGoldenDumps) {
  for (const std::string name : {"write", "write-dos"}) {
    DocBook book(name + ".wri");
    ASSERT_TRUE(book.opened) << name;
    const std::string golden = "doc_" + name;
    lmtest::expectGolden(golden, readableDump(book.book));

    const std::filesystem::path dir = lmtest::makeTempFolder();
    for (const char* copy : {"book.wri", "book.doc", "book"}) {
      std::filesystem::copy_file(lmtest::fixturePath("doc/" + name + ".wri"), dir / copy);
      lmtest::ExportedBook exported((dir / copy).string());
      ASSERT_TRUE(exported.opened()) << name << " as " << copy;
      lmtest::expectGolden(golden,
                           exported.readableDump(u"DOC", book.book.styleSheets()->dumpCSSText()));
    }
    std::filesystem::remove_all(dir);
  }
}

TEST(DocParser, WriteTextInItsCodePage) {
  DocBook windows("write.wri");
  ASSERT_TRUE(windows.opened);
  EXPECT_NE(windows.text().find(u"Съешь же ещё этих мягких французских булок"), std::u16string::npos);
  EXPECT_NE(windows.text().find(u"A centred line."), std::u16string::npos);
  // Made for DOS: the same words in code page 866.
  DocBook dos("write-dos.wri");
  ASSERT_TRUE(dos.opened);
  EXPECT_NE(dos.text().find(u"Старый формат для DOS."), std::u16string::npos);
  EXPECT_NE(dos.text().find(u"Съешь же ещё этих мягких французских булок"), std::u16string::npos);
}

// LibreOffice reads Write and Word 2 files too (Word 2 only when told the
// filter). It takes the text's code page from the fonts, which name none
// here, so only the Latin words are compared.
TEST(DocParser, OldWordTextEqualsLibreOfficesText) {
  if (runCommand("command -v soffice").empty()) GTEST_SKIP() << "soffice is not installed";
  auto latin = [](const std::vector<std::u16string>& words) {
    std::vector<std::u16string> kept;
    for (const std::u16string& word : words)
      if (std::all_of(word.begin(), word.end(), [](char16_t c) { return c < 0x80; })) kept.push_back(word);
    return kept;
  };
  for (const std::string name : {"write.wri", "word2.doc"}) {
    const std::filesystem::path dir = lmtest::makeTempFolder();
    const std::string filter = name == "word2.doc" ? "--infilter='MS WinWord 5' " : "";
    runCommand("cd '" + dir.string() + "' && soffice --headless -env:UserInstallation=file://" +
               dir.string() + "/profile " + filter + "--convert-to txt:Text '" +
               lmtest::fixturePath("doc/" + name) + "' >/dev/null 2>&1");
    std::ifstream in(dir / (name.substr(0, name.find('.')) + ".txt"), std::ios::binary);
    const std::string theirs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);
    ASSERT_FALSE(theirs.empty()) << name;
    DocBook book(name);
    ASSERT_TRUE(book.opened) << name;
    const std::vector<std::u16string> ours = latin(wordsOf(book.text()));
    EXPECT_GE(ours.size(), 40u) << name;
    EXPECT_EQ(ours, latin(wordsOf(lm::fromUtf8(theirs)))) << name;
  }
}

TEST(DocParser, HeadingsAlignmentAndCharacters) {
  DocBook book("text.doc");
  ASSERT_TRUE(book.opened);
  ASSERT_EQ(book.book.contents.size(), 2u);
  EXPECT_EQ(std::u16string(book.book.contents[0].titleText), u"Chapter One");
  EXPECT_EQ(std::u16string(book.book.contents[1].titleText), u"Second Section");
  EXPECT_LT(book.book.contents[0].level, book.book.contents[1].level);

  const lm::LmOneParagraph* centred = book.paragraphWith(u"A centred line.");
  ASSERT_NE(centred, nullptr);
  EXPECT_EQ(lm::kParaAlign.get(centred->style.paraStyle), lm::kAlignCenter);
  const lm::LmOneParagraph* right = book.paragraphWith(u"A right line.");
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(lm::kParaAlign.get(right->style.paraStyle), lm::kAlignRight);

  // The non-breaking hyphen is kept.
  EXPECT_NE(book.paragraphWith(u"Non\u2011breaking hyphen and two"), nullptr);
  EXPECT_NE(book.paragraphWith(lm::fromUtf8("Съешь же ещё этих мягких французских булок.")),
            nullptr);
  // A 12-point run is 120 %.
  const lm::LmOneParagraph* twelve = book.paragraphWith(u"Twelve point text.");
  ASSERT_NE(twelve, nullptr);
  EXPECT_EQ(lm::kCharSize.get(twelve->style.charStyle), 120u);
  // Bold text carries its style code in the paragraph.
  const lm::LmOneParagraph* plain = book.paragraphWith(u"bold words");
  ASSERT_NE(plain, nullptr);
  EXPECT_NE(plain->text.find(char16_t(0xE400 | lm::kCharBold)), std::u16string::npos);
  // ... up to the run's end only.
  const size_t after = shown(plain->text).find(u"bold words") + 10;
  EXPECT_EQ(charStyleAt(*plain, after) & lm::kCharBold, 0u);
  EXPECT_EQ(charStyleAt(*plain, after - 1) & lm::kCharBold, lm::kCharBold);
  const size_t italic = shown(plain->text).find(u"italic words") + 12;
  EXPECT_EQ(charStyleAt(*plain, italic) & lm::kCharItalic, 0u);
  // The list paragraphs are nested one level.
  const lm::LmOneParagraph* item = book.paragraphWith(u"First numbered item");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(lm::kParaNestLevel.get(item->style.paraStyle), 1u);
}

// A Write file made here: paragraphs and runs, each [start, end) of the
// text with its 128-byte-page record.
struct WriteSpan {
  std::string text;
  std::string record;
};

// The 128-byte property pages of spans that follow each other from the
// text's start: as many spans on a page as its entries and records leave
// room for, each page starting where the one before ended.
std::string writePropertyPages(const std::vector<WriteSpan>& spans) {
  constexpr size_t kPage = 128;
  std::string pages;
  uint32_t limit = kPage;
  for (size_t next = 0; next < spans.size();) {
    std::string page(kPage, '\0');
    lmtest::putLE32(page, 0, limit);
    size_t free = kPage - 1;
    size_t count = 0;
    std::map<std::string, size_t> placed;  // equal records are stored once
    for (; next < spans.size(); ++next, ++count) {
      const std::string& record = spans[next].record;
      const bool known = placed.count(record) != 0;
      if (4 + 6 * (count + 1) + (known ? 0 : record.size() + 1) > free) break;
      if (!known) {
        free -= record.size() + 1;
        page[free] = char(record.size());
        page.replace(free + 1, record.size(), record);
        placed[record] = free;
      }
      limit += uint32_t(spans[next].text.size());
      lmtest::putLE32(page, 4 + 6 * count, limit);
      lmtest::putLE16(page, 8 + 6 * count, uint32_t(placed[record] - 4));
    }
    if (count == 0) {
      ADD_FAILURE() << "a record does not fit a page";
      break;
    }
    page[kPage - 1] = char(count);
    pages += page;
  }
  return pages;
}

std::string writeFile(const std::vector<WriteSpan>& paragraphs, const std::vector<WriteSpan>& runs) {
  constexpr size_t kPage = 128;
  std::string text;
  for (const WriteSpan& run : runs) text += run.text;
  std::string bytes(kPage, '\0');
  lmtest::putLE16(bytes, 0, 0xBE31);
  lmtest::putLE16(bytes, 4, 0xAB00);
  bytes += text;
  bytes.resize((bytes.size() + kPage - 1) / kPage * kPage, '\0');
  // The character pages follow the text; the header names the others.
  bytes += writePropertyPages(runs);
  const uint32_t pnPara = uint32_t(bytes.size() / kPage);
  bytes += writePropertyPages(paragraphs);
  const uint32_t pnFonts = uint32_t(bytes.size() / kPage);
  bytes += std::string(kPage, '\0');
  lmtest::putLE32(bytes, 0x0E, uint32_t(kPage + text.size()));
  lmtest::putLE16(bytes, 0x12, pnPara);
  lmtest::putLE16(bytes, 0x14, pnFonts);
  lmtest::putLE16(bytes, 0x60, uint32_t(bytes.size() / kPage));
  return bytes;
}

// A Write character record: bold 1, italic 2 / underline 1, strike 2 / position.
std::string writeCharacter(uint8_t face, uint8_t lines = 0, int8_t position = 0) {
  return std::string{char(0), char(face), char(24), char(lines), char(0), char(position)};
}

// Each run's formatting ends with the run: the first character after it
// shows only what the next run sets.
TEST(DocParser, RunFormattingEndsWithItsRun) {
  const std::string none = writeCharacter(0);
  const std::vector<WriteSpan> runs = {
      {"Italic", writeCharacter(2)},    {" plain ", none},
      {"Bold", writeCharacter(1)},      {" plain ", none},
      {"Up", writeCharacter(0, 0, 12)}, {" plain ", none},
      {"Under", writeCharacter(0, 1)},  {" plain ", none},
      {"Struck", writeCharacter(0, 2)}, {" plain ", none},
      {"Bold", writeCharacter(1)},      {"Italic", writeCharacter(2)},
      {" plain.", none},
  };
  std::string all;
  for (const WriteSpan& run : runs) all += run.text;
  DocBook book(new lmtest::MemoryFiles(writeFile({{all, ""}}, runs)));
  ASSERT_TRUE(book.opened);
  ASSERT_EQ(book.book.getParagraphCount(), 1);
  const lm::LmOneParagraph& paragraph = *book.book.store.getParagraph(0);
  ASSERT_EQ(shown(paragraph.text), lm::fromUtf8(all));

  constexpr uint64_t kRunBits = lm::kCharBold | lm::kCharItalic | lm::kCharSuperscript |
                                lm::kCharUnderline | lm::kCharLineThrough;
  size_t at = 0;
  for (const WriteSpan& run : runs) {
    const uint64_t style = charStyleAt(paragraph, at) & kRunBits;
    const uint64_t want = run.record == none                     ? 0
                          : run.text == "Italic"                 ? lm::kCharItalic
                          : run.text == "Bold"                   ? lm::kCharBold
                          : run.text == "Up"                     ? lm::kCharSuperscript
                          : run.text == "Under"                  ? lm::kCharUnderline
                                                                 : lm::kCharLineThrough;
    EXPECT_EQ(style, want) << "first character of \"" << run.text << "\" at " << at;
    at += run.text.size();
  }
}

// A heading takes its alignment from Word's justification alone: none (or
// justified) leaves the sheet's centring behind.
TEST(DocParser, HeadingAlignmentFollowsTheJustification) {
  struct Case {
    uint8_t writeAlignment;  // Write's 0 left, 1 centred, 2 right, 3 justified
    uint64_t expected;
  } cases[] = {{0, lm::kAlignLeft}, {1, lm::kAlignCenter}, {2, lm::kAlignRight},
               {3, lm::kAlignJustify}};
  for (const Case& c : cases) {
    const std::string heading = "Heading\r\n", body = "Body.\r\n";
    const std::string record{char(0), char(c.writeAlignment), char(0), char(1)};
    DocBook book(new lmtest::MemoryFiles(
        writeFile({{heading, record}, {body, ""}}, {{heading + body, writeCharacter(0)}})));
    ASSERT_TRUE(book.opened);
    ASSERT_EQ(book.book.contents.size(), 1u);
    const lm::LmOneParagraph* title = book.paragraphWith(u"Heading");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(lm::kParaAlign.get(title->style.paraStyle), c.expected) << int(c.writeAlignment);
  }
}

TEST(DocParser, NotesAndHyperlinks) {
  DocBook book("notes.doc");
  ASSERT_TRUE(book.opened);
  const lm::LmOneParagraph* main = book.paragraphWith(u"Main text with a footnote");
  ASSERT_NE(main, nullptr);
  EXPECT_NE(main->text.find(u"\u0001_@2@@@1@\u0004"), std::u16string::npos);
  EXPECT_NE(main->text.find(u"\u0001_@4@@@1@\u0004"), std::u16string::npos);
  EXPECT_NE(shown(main->text).find(u"footnote[1] and"), std::u16string::npos);
  int notes = 0;
  for (const auto& link : book.book.links)
    if (link->kind == 1) {
      ++notes;
      const std::u16string& name = link->name;
      EXPECT_TRUE(name == u"_@2@@@1@" || name == u"_@4@@@1@") << lm::toUtf8(name);
    }
  EXPECT_GE(notes, 2);
  EXPECT_TRUE(book.book.hasNotes());
  const lm::LmOneParagraph* note = book.paragraphWith(u"The footnote text.");
  ASSERT_NE(note, nullptr);
  // The number and a blank, then the note's own text (which begins with a blank).
  EXPECT_EQ(shown(note->text), u"1  The footnote text.");
  EXPECT_TRUE(note->style.paraStyle & lm::kParaPageBreakBefore);

  // The hyperlink's result is its link text; the instruction never shows.
  const lm::LmOneParagraph* visit = book.paragraphWith(u"Visit");
  ASSERT_NE(visit, nullptr);
  EXPECT_EQ(lmtest::withoutCodes(visit->text), u"Visit \u0001http://example.com/\u0004the example site now.");
  EXPECT_EQ(book.text().find(u"HYPERLINK"), std::u16string::npos);
  // A link to a bookmark resolves to the bookmark's paragraph.
  const lm::LmOneParagraph* target = book.paragraphWith(u"Target paragraph");
  ASSERT_NE(target, nullptr);
  // Also from inside a note, after the note links.
  int targets = 0;
  for (const auto& link : book.book.links) {
    if (link->kind != 0 || link->name != u"target") continue;
    ++targets;
    EXPECT_EQ(link->start, target->firstSymbol);
  }
  EXPECT_EQ(targets, 2);
  const lm::LmOneParagraph* endnote = book.paragraphWith(u"The endnote text, see the target.");
  ASSERT_NE(endnote, nullptr);
  EXPECT_NE(endnote->text.find(u"\u0001target\u0004"), std::u16string::npos);
}

TEST(DocParser, NestedFieldsShowTheirResults) {
  DocBook book("fields.doc");
  ASSERT_TRUE(book.opened);
  const std::u16string text = book.text();
  for (const char16_t* instruction : {u"HYPERLINK", u"PAGE", u"REF"})
    EXPECT_EQ(text.find(instruction), std::u16string::npos) << lm::toUtf8(instruction);
  const lm::LmOneParagraph* nested = book.paragraphWith(u"Nested");
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(lmtest::withoutCodes(nested->text),
            u"Nested \u0001http://nest.example/\u0004link 1 end done.");
  // The rest of the link's result stays link text after the inner field.
  const size_t end = nested->text.find(u" end");
  ASSERT_NE(end, std::u16string::npos);
  const size_t lastCode = nested->text.find_last_of(char16_t(0xE400 | lm::kCharLink), end);
  EXPECT_NE(lastCode, std::u16string::npos);
  EXPECT_NE(book.paragraphWith(u"See Marked here."), nullptr);
  // Hidden text shows none of its characters.
  EXPECT_NE(book.paragraphWith(u"Shown text."), nullptr);
  EXPECT_EQ(text.find(u"hidden"), std::u16string::npos);
  const lm::LmOneParagraph* marked = book.paragraphWith(u"Marked words.");
  ASSERT_NE(marked, nullptr);
  bool resolved = false;
  for (const auto& link : book.book.links)
    if (link->kind == 0 && link->name == u"mark") resolved = link->start == marked->firstSymbol;
  EXPECT_TRUE(resolved);
}

// An inline picture (kind 1, in the data stream) and a floating one (kind
// 8, through the drawing group), each served as the PNG it was made from.
TEST(DocParser, PicturesAreFoundAndRead) {
  for (const std::string fixture : {"picture", "floating"}) {
  SCOPED_TRACE(fixture);
  DocBook book(fixture + ".doc");
  ASSERT_TRUE(book.opened);
  const lm::LmOneParagraph* picture = nullptr;
  for (int32_t i = 0; i < book.book.getParagraphCount() && !picture; ++i)
    if (book.book.store.getParagraph(i)->text.find(u'\u0002') != std::u16string::npos)
      picture = book.book.store.getParagraph(i);
  ASSERT_NE(picture, nullptr);
  const size_t open = picture->text.find(u'\u0002'), close = picture->text.find(u'\u0003');
  ASSERT_LT(open, close);
  std::u16string name(std::u16string_view(picture->text).substr(open + 1, close - open - 1));
  EXPECT_EQ(name.substr(0, 2), fixture == "picture" ? u"1_" : u"8_");
  lm::LmOneImage* image = book.book.getImage(name);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->encoding, lm::kImageMember);
  EXPECT_EQ(book.book.getImage(name), image);  // looked up once
  const int32_t member = book.files->findMember(name);
  ASSERT_GE(member, 0);
  std::string bytes(size_t(book.files->memberSize(member)), '\0');
  ASSERT_TRUE(book.files->readMember(member, 0, reinterpret_cast<uint8_t*>(bytes.data()), 0,
                                     int32_t(bytes.size())));
  std::ifstream png(lmtest::fixturePath("doc/" + fixture + ".png"), std::ios::binary);
  EXPECT_EQ(bytes, std::string(std::istreambuf_iterator<char>(png), {}));
  std::u16string missing = u"1_0_99999_0";
  lm::LmOneImage* absent = book.book.getImage(missing);
  ASSERT_NE(absent, nullptr);
  EXPECT_EQ(absent->encoding, lm::kImageNone);
  }
}

// Text inside a run goes into the model a run at a time where the character
// path would append it unit by unit: both must build the same model.
void expectSameDocModel(const DocBook& runs, const DocBook& characters) {
  ASSERT_TRUE(runs.opened);
  ASSERT_TRUE(characters.opened);
  lmtest::expectSameParagraphs(runs.book, characters.book, [](int32_t offset) { return offset; });
  EXPECT_EQ(runs.book.modelBytes, characters.book.modelBytes);
  EXPECT_EQ(runs.book.sourceOffset, characters.book.sourceOffset);
  EXPECT_EQ(runs.book.contents.size(), characters.book.contents.size());
  EXPECT_EQ(runs.book.links.size(), characters.book.links.size());
}

// A Write document of random runs and paragraphs over pieces that take
// every turn of a run: words and blanks, letters of the code page, line
// and paragraph controls, soft hyphens, no-break spaces and hyphens, field
// and picture marks, and paragraphs past the split length. Paragraphs end
// at random places, not where the runs do.
std::string randomWriteDocument(uint32_t seed) {
  static const char* const kPieces[] = {
      "word", "Levin ", " ",    "   ",  "a",    "\r\n", "\t",   "\x0b", "\x0c", "\xad", "\xa0",
      "\x1e", "\x13",   "\x14", "\x15", "\x7f", "\x01", "\x08", "\x07", "-",    ";",    "\x98",
      "\xe9\xe8", "\xc0\xe1\xe2 ", "~!@#$%^&*()_+|",
  };
  const std::string kRunRecords[] = {
      writeCharacter(0),    writeCharacter(1),       writeCharacter(2),
      writeCharacter(0, 1), writeCharacter(0, 0, 12), std::string{char(0), char(0), char(32)},
  };
  const std::string kParagraphRecords[] = {
      {char(61), char(0)},
      {char(61), char(1)},
      {char(61), char(3)},
      {char(0), char(2), char(0), char(1)},
  };
  std::mt19937 random(seed);
  std::vector<WriteSpan> runs;
  std::string all;
  const int runCount = 1 + static_cast<int>(random() % 60);
  for (int r = 0; r < runCount; ++r) {
    const int pieces = 1 + static_cast<int>(random() % 40);
    const std::string text = lmtest::randomPieces(random, kPieces, pieces, 300);
    runs.push_back({text, kRunRecords[random() % std::size(kRunRecords)]});
    all += text;
  }
  std::vector<WriteSpan> paragraphs;
  for (size_t at = 0; at < all.size();) {
    const size_t length = std::min<size_t>(random() % 20 == 0 ? 20000 : 1 + random() % 400,
                                           all.size() - at);
    paragraphs.push_back(
        {all.substr(at, length), kParagraphRecords[random() % std::size(kParagraphRecords)]});
    at += length;
  }
  return writeFile(paragraphs, runs);
}

TEST(DocParser, TextRunsBuildTheModelOfTheCharacterPath) {
  for (const char* name : {"text.doc", "fields.doc", "floating.doc", "notes.doc", "picture.doc",
                           "word2.doc", "word2-fastsaved.doc", "write.wri", "write-dos.wri"}) {
    SCOPED_TRACE(name);
    expectSameDocModel(DocBook(name, true), DocBook(name, false));
  }
  for (uint32_t seed = 1; seed <= 80; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string bytes = randomWriteDocument(seed);
    expectSameDocModel(DocBook(new lmtest::MemoryFiles(bytes), true),
                       DocBook(new lmtest::MemoryFiles(bytes), false));
  }
}

TEST(DocParser, ConvertersClampAndTruncate) {
  lm::LmFormatDOC book;
  lm::LmStyleSettings settings;
  book.openFormat(nullptr, nullptr, &settings);
  auto para = [&] { return book.styleStack.paraStyle(); };
  book.setSpaceBefore(480);  // 2 em: 10 fifths
  EXPECT_EQ(lm::kParaMarginTop.get(para()), 10u);
  book.setSpaceAfter(100000);
  EXPECT_EQ(lm::kParaMarginBottom.get(para()), 254u);
  book.setSpaceAfter(10);  // below a fifth: the field is cleared
  EXPECT_EQ(lm::kParaMarginBottom.get(para()), 0u);
  book.setLeftIndent(720, 9360);  // 720/9360 of the width: 23.08 thirds of a percent
  EXPECT_EQ(lm::kParaMarginLeftPct.get(para()), 23u);
  book.setLeftIndent(720, 0);     // 3 em: 9 thirds
  EXPECT_EQ(lm::kParaMarginLeftEm.get(para()), 9u);
  book.setRightIndent(-500, 9360);
  EXPECT_EQ(lm::kParaMarginRightPct.get(para()), 0u);
  book.setFirstLineIndent(-360);  // hanging 1.5 em: 11 eighths after rounding toward zero
  const uint64_t box = book.styleStack.boxStyle();
  EXPECT_EQ(lm::kBoxIndent.get(box), 11u);
  EXPECT_TRUE(box & lm::kBoxIndentNegative);
  EXPECT_TRUE(box & lm::kBoxIndentEm);
  book.setFirstLineIndent(100000);
  EXPECT_EQ(lm::kBoxIndent.get(book.styleStack.boxStyle()), 63u);
  EXPECT_FALSE(book.styleStack.boxStyle() & lm::kBoxIndentNegative);
}

}  // namespace
