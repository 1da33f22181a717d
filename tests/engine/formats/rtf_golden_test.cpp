// RTF fixtures written by pandoc, by LibreOffice and by hand (code pages
// 1251 and 932): golden model dumps, the text they must give, and outside
// checks against pandoc's and unrtf's plain text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/LmCharTable.h"
#include "formats/LmFormatRTF.h"
#include "golden_support.h"

namespace {

using RtfBook = lmtest::DiskBook<lm::LmFormatRTF>;

std::string modelDump(lm::LmFormat& model) {
  const std::filesystem::path dir = lmtest::makeTempFolder();
  if (dir.empty()) return "cannot make a folder";
  const std::u16string prefix = lm::fromUtf8((dir / "book").string());
  const int32_t result = model.dumpDebug(prefix.c_str());
  const std::u16string dump = lmtest::readUtf16File(dir / "book_tlmdeb.f");
  std::filesystem::remove_all(dir);
  return result == 0 ? lmtest::readableDumpText(dump, u"RTF", u"") : "dump failed";
}

TEST(RtfGolden, FixturesMatchTheirGoldenDumps) {
  for (const char* name : {"rtf_pandoc", "rtf_writer", "rtf_cp1251", "rtf_cp932"}) {
    RtfBook book(std::string(name) + ".rtf");
    ASSERT_TRUE(book.opened) << name;
    lmtest::expectGolden(name, modelDump(*book.book));

    lmtest::ExportedBook exported(std::string(name) + ".rtf");
    ASSERT_TRUE(exported.opened()) << name;
    lmtest::expectGolden(name, exported.readableDump(u"RTF", u""));
  }
}

TEST(RtfGolden, CodePagesGiveTheirText) {
  const RtfBook cyrillic("rtf_cp1251.rtf");
  EXPECT_EQ(lmtest::paragraphTexts(*cyrillic.book),
            (std::vector<std::u16string>{u"Война и мир. Глава первая.",
                                         u"Начало романа; второй абзац."}));
  const RtfBook japanese("rtf_cp932.rtf");
  EXPECT_EQ(lmtest::paragraphTexts(*japanese.book),
            (std::vector<std::u16string>{
                u"Latin text été, then Japanese: 日本語のテキスト and half-width ｱｲｳ.",
                u"日本 by Unicode escapes."}));
}

TEST(RtfGolden, WriterDocumentKeepsLinksBookmarksAndItsPicture) {
  const RtfBook book("rtf_writer.rtf");
  ASSERT_TRUE(book.opened);
  std::string text;
  for (const auto& paragraph : lmtest::paragraphTexts(*book.book)) text += lmtest::visible(paragraph) + "|";
  EXPECT_NE(text.find("See \\u0001http://harbour.example.org/\\u0004the harbour office or the "
                      "\\u0001#tides\\u0004tide table."),
            std::string::npos)
      << text;
  bool bookmark = false;
  for (const auto& link : book->links) bookmark |= link->name == u"tides";
  EXPECT_TRUE(bookmark);
  // The shape picture and not its twin for old readers.
  ASSERT_EQ(book->images.size(), 1u);
  EXPECT_EQ(book->images[0]->encoding, 4);
  // Table cells are paragraphs of their own.
  for (const char* cell : {"|Ship|", "|Arrives|", "|Albatross|", "|Monday|"})
    EXPECT_NE(text.find(cell), std::string::npos) << cell;
}

// ---- outside checks -------------------------------------------------------------------

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// Words of letters and digits, lower-cased; with asciiOnly, words holding
// anything else are left out (unrtf prints '?' for every such character).
std::vector<std::u16string> wordsOf(std::u16string_view text, bool asciiOnly) {
  std::vector<std::u16string> words;
  std::u16string word;
  bool ascii = true;
  auto flush = [&] {
    if (!word.empty() && (ascii || !asciiOnly)) words.push_back(word);
    word.clear();
    ascii = true;
  };
  for (char16_t u : text) {
    if (lm::isLetterOrDigit(u)) {
      word += lm::toLowerChar(u);
      ascii &= u < 0x80;
    } else {
      flush();
    }
  }
  flush();
  return words;
}

// What a reader sees of the model: hidden names (link targets, pictures)
// left out.
std::u16string shownText(const lm::LmFormat& model) {
  std::u16string out;
  for (const auto& text : lmtest::paragraphTexts(model)) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (lm::isHiddenOpen(text[i])) {
        while (i < text.size() && !lm::isHiddenClose(text[i])) ++i;
        continue;
      }
      out += text[i];
    }
    out += u'\n';
  }
  return out;
}

TEST(RtfOutside, TextEqualsPandocsPlainText) {
  if (!have("pandoc")) GTEST_SKIP() << "pandoc is not installed";
  const RtfBook book("rtf_pandoc.rtf");
  ASSERT_TRUE(book.opened);
  std::string theirs = run("pandoc -f rtf -t plain --wrap=none '" +
                           lmtest::fixturePath("formats/rtf_pandoc.rtf") + "'");
  // pandoc shows a picture without a description as "[image]".
  for (size_t at; (at = theirs.find("[image]")) != std::string::npos;) theirs.erase(at, 7);
  const auto expected = wordsOf(lm::fromUtf8(theirs), false);
  ASSERT_GT(expected.size(), 40u);
  EXPECT_EQ(wordsOf(shownText(*book.book), false), expected);
}

TEST(RtfOutside, TextEqualsUnrtfsPlainText) {
  if (!have("unrtf")) GTEST_SKIP() << "unrtf is not installed";
  const RtfBook book("rtf_writer.rtf");
  ASSERT_TRUE(book.opened);
  // unrtf writes the pictures it meets into the current folder: give it one
  // of its own.
  const std::string folder = lmtest::makeTempFolder();
  ASSERT_FALSE(folder.empty());
  std::string theirs = run("cd " + folder + " && unrtf --text '" +
                           lmtest::fixturePath("formats/rtf_writer.rtf") + "'");
  std::filesystem::remove_all(folder);
  // unrtf's own header ends in a line of dashes; it names the pictures it
  // would write out.
  theirs.erase(0, theirs.find("-----------------\n") + 18);
  std::string kept;
  for (size_t start = 0, end; start < theirs.size(); start = end + 1) {
    end = theirs.find('\n', start);
    if (end == std::string::npos) end = theirs.size();
    const std::string line = theirs.substr(start, end - start);
    if (line.rfind("###", 0) != 0 && line.find(".png") == std::string::npos) kept += line + "\n";
  }
  const auto expected = wordsOf(lm::fromUtf8(kept), true);
  ASSERT_GT(expected.size(), 40u);
  EXPECT_EQ(wordsOf(shownText(*book.book), true), expected);
}

}  // namespace
