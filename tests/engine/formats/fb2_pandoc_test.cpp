// An outside check of the FictionBook 2 parser: the text of the model's
// bodies, reduced to words, equals pandoc's plain-text output of the same
// book. Skipped when pandoc is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/base/LmCharTable.h"
#include "formats/LmFormatFB2.h"
#include "golden_support.h"

namespace {

bool havePandoc() { return std::system("command -v pandoc >/dev/null 2>&1") == 0; }

std::string runPandoc(const std::string& path) {
  const std::string command = "pandoc -f fb2 -t plain --wrap=none '" + path + "' 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// Maximal runs of letters and digits, lower-cased.
void appendWords(std::u16string_view text, std::vector<std::u16string>& words) {
  std::u16string word;
  for (char16_t u : text) {
    if (lm::isLetterOrDigit(u)) {
      word += lm::toLowerChar(u);
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
}

// What a reader sees of a paragraph: no style codes, no hidden names.
std::u16string shownText(std::u16string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (lm::isHiddenOpen(u)) {
      while (i < text.size() && !lm::isHiddenClose(text[i])) ++i;
      out += u' ';
      continue;
    }
    out += (u < 32 || lm::isInBandCode(u)) ? u' ' : u;
  }
  return out;
}

TEST(Fb2Pandoc, BodyTextEqualsPandocsPlainText) {
  if (!havePandoc()) GTEST_SKIP() << "pandoc is not installed";
  for (const char* name : {"fb2_prose.fb2", "fb2_notes.fb2"}) {
    const std::string path = lmtest::fixturePath(std::string("formats/") + name);
    std::ifstream in(path, std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // pandoc prints the bodies only: the head of the book (cover, title,
    // annotation) is left out of the comparison.
    const int32_t firstBody = static_cast<int32_t>(source.find("<body"));

    const lmtest::DiskBook<lm::LmFormatFB2> book(name);
    ASSERT_TRUE(book.opened) << name;
    std::vector<std::u16string> ours, theirs;
    for (int32_t i = 0; i < book->getParagraphCount(); ++i) {
      const lm::LmOneParagraph& p = *book->store.getParagraph(i);
      if (p.sourceStart >= firstBody) appendWords(shownText(p.text), ours);
    }
    appendWords(lm::fromUtf8(runPandoc(path)), theirs);

    ASSERT_GT(theirs.size(), 20u) << name;
    size_t same = 0;
    while (same < ours.size() && same < theirs.size() && ours[same] == theirs[same]) ++same;
    EXPECT_TRUE(same == ours.size() && same == theirs.size())
        << name << ": the word lists part at word " << same << " (ours "
        << (same < ours.size() ? lm::toUtf8(ours[same]) : "<end>") << ", pandoc's "
        << (same < theirs.size() ? lm::toUtf8(theirs[same]) : "<end>") << ")";
  }
}

}  // namespace
