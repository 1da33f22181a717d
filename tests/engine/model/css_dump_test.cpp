// The style sheets' part of the debug dump, against a golden file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "css_test_support.h"
#include "model/LmDumpFile.h"
#include "support/fixtures.h"

namespace lm {
namespace {

// Binary mode keeps line ends as stored, which the byte comparisons below depend on. A file that
// cannot be opened reads as an empty string, so a missing golden file shows up as a failed
// comparison.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sheet 0, a book's style block that imports a missing sheet, a second
// document's block, and two work sets.
void buildFixture(lmtest::TestSheets& sheets) {
  sheets.readInto(0, readFile(lmtest::fixturePath("css/dump_defaults.css")));
  sheets.addBlock(readFile(lmtest::fixturePath("css/dump_book.css")), u"\\OEBPS\\ch1.xhtml");
  sheets.storeWorkSet();
  // Without this the second document's work set would still hold the first document's sheets.
  sheets.clearSheetsInUse();
  sheets.addBlock("q {font-style:italic}", u"\\OEBPS\\ch2.xhtml");
  // Puts the first document's sheet back in use after the second document's own block, so the
  // second work set also refers to an earlier sheet.
  sheets.useSheet(1);
  sheets.storeWorkSet();
}

TEST(CssDump, ParsedSheetsMatchTheGoldenFile) {
  lmtest::TestSheets sheets;
  buildFixture(sheets);
  const std::string dump = toUtf8(sheets.dumpCSSText());
  const std::string golden = lmtest::fixturePath("css/dump.golden");
  // The temporary stream is closed at the end of this statement, so the comparison below already
  // reads the new golden file.
  if (std::getenv("LUMORA_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << dump;
  EXPECT_EQ(dump, readFile(golden));
}

// Each pair is a value and its mask in hexadecimal, the character pair first: bold is bit 1,
// italic bit 2 and no hyphens 0x2000.
TEST(CssDump, RuleTextsAndEmptyDump) {
  lmtest::TestSheets sheets("b {font-weight:bold} .title {font-style:italic} p.first {hyphens:none}");
  EXPECT_EQ(sheets.ruleTexts(),
            (std::vector<std::string>{
                "b=0000000000000001.0000000000000001 0000000000000000.0000000000000000 "
                "0000000000000000.0000000000000000",
                ".title=0000000000000002.0000000000000002 0000000000000000.0000000000000000 "
                "0000000000000000.0000000000000000",
                "p.first=0000000000002000.0000000000002000 0000000000000000.0000000000000000 "
                "0000000000000000.0000000000000000"}));
  lmtest::TestSheets empty;
  EXPECT_EQ(empty.dumpCSSText(), u"\n\r\n\rCSS file 0 ::test\n\r");
}

TEST(CssDump, WritesUtf16LittleEndianWithoutTerminator) {
  lmtest::TestSheets sheets;
  buildFixture(sheets);
  const std::string path = ::testing::TempDir() + "css_dump_test.f";
  LmDumpFile file;
  ASSERT_TRUE(file.create(fromUtf8(path)));
  sheets.dumpCSS(file);
  // Closing comes first so that everything written is in the file when it is read back.
  ASSERT_TRUE(file.close());
  const std::string bytes = readFile(path);
  const std::u16string text = sheets.dumpCSSText();
  // Two bytes for each UTF-16 unit and nothing more leaves no room for a byte order mark or a
  // final zero.
  ASSERT_EQ(bytes.size(), text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    ASSERT_EQ(static_cast<uint8_t>(bytes[2 * i]), text[i] & 0xFF) << i;
    ASSERT_EQ(static_cast<uint8_t>(bytes[2 * i + 1]), text[i] >> 8) << i;
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace lm
