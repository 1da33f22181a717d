/*
 * Builds small book models in code, dumps each one to a file in a temporary directory and checks
 * the result. The dump is read back as 16-bit units, then compared either directly with a literal
 * or, made readable, with a stored golden file. The failure tests rely on the return code, 0 for
 * success and 1 for failure, and the last test checks which file gets written.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/LmStrings.h"
#include "memory_files.h"
#include "model_fixture.h"
#include "support/fixtures.h"

namespace {

using namespace lm;
using lmtest::MemoryFiles;
using lmtest::TestFormat;
namespace fs = std::filesystem;

class DebugDump : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array is needed, since mkdtemp replaces the X's in place with the unique suffix.
    char pattern[] = "/tmp/lmdumpXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A path without an ending: the dump itself appends "_tlmdeb.f", so "book" gives book_tlmdeb.f.
  std::u16string prefix(const std::string& name) const { return fromUtf8((dir_ / name).string()); }

  // The dump file's units, read back from UTF-16LE.
  static std::u16string readDump(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string units;
    // Low byte first: FF FE gives 0xFEFF. The uint8_t casts keep bytes from 0x80 up from being
    // sign-extended into the other half. An odd last byte is ignored.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      units.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                            (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    return units;
  }

  // Control units and codes written as \uXXXX, so the golden text is readable.
  static std::string visible(const std::u16string& units) {
    std::u16string out;
    for (char16_t u : units) {
      if (u < 32 || isInBandCode(u) || u == 0xFEFF || u == u'\\') {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\u%04X", u);
        out += fromAscii(buffer);
        if (u == 13) out += u'\n';
      } else {
        out += u;
      }
    }
    return toUtf8(out);
  }

  fs::path dir_;
};

TEST_F(DebugDump, SmallModelMatchesTheGoldenFile) {
  MemoryFiles files("<book/>");
  TestFormat m;
  m.open(&files);
  m.setCodePageNoTable(65001);
  m.title = u"A \"small\" book";
  m.authors = {u"First Author", u"Second"};
  m.coverName = u"cover.jpg";
  m.genres = {u"sf"};
  m.language = u"en";
  m.series = {u"Cycle"};
  m.lastPageCount = 12;
  m.lastPageTimeMs = 345;
  m.image(u"*").newParagraph();
  m.setParaBits(kParaPageBreakBefore);
  m.addLineBreak();
  m.sourceOffset = 10;
  m.text(u"Chapter ").on(kCharBold).text(u"one").newParagraph();
  m.addLink(u"#n1");
  m.setParaBits(kParaLineBreak);
  m.text(u"Text with a ").link(u"#n1").on(kCharLink).text(u"1").off(kCharLink).newParagraph();
  m.setParaBits(kParaPageBreakBefore);
  m.paragraph(u"Page");
  std::u16string cover = u"cover.jpg";
  m.getImage(cover);
  LmOneTable table;
  table.id = 40;
  table.sourceEnd = 90;
  m.addTable(table);
  table.id = 100;
  table.flag = 0;
  m.addTable(table);
  LmOneContent entry{};
  entry.titleText = u"Chapter one";
  entry.position = 3;
  entry.level = 1;
  entry.itemIndex = 2;
  m.addContent(entry);
  m.finishParse();

  // Must stay an ASSERT: a failed dump ends the test here, before the golden file can be
  // overwritten.
  ASSERT_EQ(m.dumpDebug(prefix("book").c_str()), 0);
  const std::string dump = visible(readDump(dir_ / "book_tlmdeb.f"));
  const std::string golden = lmtest::fixturePath("model/dump_small.golden");
  // With the variable set, the comparison below reads back what was just written. The temporary
  // stream closes at the end of this statement, before the file is reopened.
  if (std::getenv("LUMORA_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << dump;
  std::ifstream in(golden, std::ios::binary);
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(dump, expected.str());
}

TEST_F(DebugDump, EmptyRecordsAreLeftOut) {
  TestFormat m;
  m.paragraph(u"x");
  m.finishParse();
  ASSERT_EQ(m.dumpDebug(prefix("plain").c_str()), 0);
  const std::u16string dump = readDump(dir_ / "plain_tlmdeb.f");
  EXPECT_EQ(dump,
            u"\xFEFF\n\r\r\n\r\nTEST 1 symbols 1 paragraph cp:-1\r\n"
            u"\n\rCalculation page time: 0\n\rCalculation page count: 0"
            u"\n\r\n\r0/0/0/1 0x0000000000640000-0x0000000000000000-0x0088000000000000 0 -1 0 0\n\rx");
}

TEST_F(DebugDump, FailuresWriteNothing) {
  MemoryFiles files("x");
  files.failDump = true;
  TestFormat m;
  m.open(&files);
  m.paragraph(u"x");
  EXPECT_EQ(m.dumpDebug(prefix("failed").c_str()), 1);
  EXPECT_FALSE(fs::exists(dir_ / "failed_tlmdeb.f"));
  TestFormat other;
  other.paragraph(u"x");
  // A model without a file source can be dumped, as the test above shows, so here the missing
  // directory causes the failure.
  EXPECT_EQ(other.dumpDebug(prefix("missing/dir/book").c_str()), 1);
  EXPECT_EQ(other.dumpDebug(nullptr), 1);
}

// However long the prefix, the file's name ends in "_tlmdeb.f": a cut name
// could replace another file (the book itself).
TEST_F(DebugDump, LongPrefixesAreNeverCut) {
  // Each path component stays under the usual 255-byte limit, even the last with its suffix (200 +
  // 9 = 209), while the three together exceed 600 characters.
  const std::string longName(200, 'n');
  fs::create_directories(dir_ / longName / longName);
  const std::string stem = longName + "/" + longName + "/" + longName;
  {
    std::ofstream book(dir_ / stem);
    book << "the book";
  }
  TestFormat m;
  m.paragraph(u"x");
  ASSERT_EQ(m.dumpDebug(prefix(stem).c_str()), 0);
  EXPECT_TRUE(fs::exists(dir_ / (stem + "_tlmdeb.f")));
  std::ifstream book(dir_ / stem);
  std::string content;
  std::getline(book, content);
  EXPECT_EQ(content, "the book");
}

}  // namespace
