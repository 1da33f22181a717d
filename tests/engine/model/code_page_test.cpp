/*
 * Checks how the model finds the code page of an opened file and when it keeps a lookup table for
 * double-byte pages. Detection reads the file layer given to open and tries only the steps
 * switched on by the four flags: the UTF-16 marks, the UTF-8 mark, the UTF-8 scan and the
 * detector. It returns -1 if none of them decides.
 */
#include <gtest/gtest.h>

#include "memory_files.h"
#include "model_fixture.h"

namespace {

using namespace lm;
using lmtest::MemoryFiles;
using lmtest::TestFormat;

// Russian text in Windows-1251, long enough for the detector.
std::string russian1251() {
  const std::u16string text =
      u"Привет, это проверка определения кодировки текста книги. Мы читаем главу за главой, "
      u"и каждая страница рассказывает новую историю о жизни людей в большом городе. ";
  std::string bytes;
  // The letters U+0410 to U+044F lie in one run at C0 to FF in Windows-1251: U+041F becomes 0F +
  // C0 = CF. Everything else is cast to one byte, so the text must otherwise stay ASCII; U+0451,
  // for one, lies outside the run.
  for (int repeat = 0; repeat < 20; ++repeat)
    for (char16_t u : text)
      bytes.push_back(u >= 0x410 && u <= 0x44F ? static_cast<char>(u - 0x410 + 0xC0) : static_cast<char>(u));
  return bytes;
}

TEST(CodePage, Detection) {
  const std::string utf8Letter = "\xC3\xA9";
  struct Case {
    const char* name;
    std::string bytes;
    bool utf16Bom, utf8Bom, utf8Scan, detector;
    int32_t expected;
  } cases[] = {
      {"UTF-16LE mark", std::string("\xFF\xFE" "a\0", 4), true, true, true, false, 1200},
      {"UTF-16BE mark", std::string("\xFE\xFF\0a", 4), true, true, true, false, 1201},
      {"UTF-16 mark not asked for", std::string("\xFF\xFE" "a\0", 4), false, false, false, false, -1},
      {"UTF-8 mark", "\xEF\xBB\xBF" "abc", true, true, false, false, 65001},
      {"plain ASCII", std::string(5000, 'a'), true, true, true, false, -1},
      {"UTF-8 past 16 KB", std::string(20000, 'a') + utf8Letter + "bc", false, false, true, false, 65001},
      // The scan looks where the text first leaves ASCII, wherever that is.
      {"UTF-8 only at the start", utf8Letter + std::string(20000, 'a'), false, false, true, false, 65001},
      {"UTF-8 only past 100 KB", std::string(100000, 'a') + utf8Letter, false, false, true, false, 65001},
      {"invalid UTF-8 past 100 KB", std::string(100000, 'a') + "\xC3(", false, false, true, false, -1},
      {"invalid UTF-8", std::string(100, 'a') + "\xC3(" + utf8Letter, false, false, true, false, -1},
      {"Windows-1251 through the detector", russian1251(), true, true, true, true, 1251},
      {"empty", "", true, true, true, true, -1},
  };
  for (const auto& c : cases) {
    MemoryFiles files(c.bytes);
    TestFormat m;
    m.open(&files);
    EXPECT_EQ(m.detectCodePage(c.utf16Bom, c.utf8Bom, c.utf8Scan, c.detector), c.expected) << c.name;
  }
}

// The same bytes give 65001 until the format is named RTF; then the detector's Unicode answer is
// refused.
TEST(CodePage, RtfNeverDetectsUnicode) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "Très bien, déjà vu. Ça marche à merveille. ";
  MemoryFiles files(text);
  TestFormat m;
  m.open(&files);
  EXPECT_EQ(m.detectCodePage(false, false, false, true), 65001);
  m.formatName = u"RTF";
  EXPECT_EQ(m.detectCodePage(false, false, false, true), -1);
}

TEST(CodePage, DoubleByteTableIsBuiltOnlyWhenAsked) {
  TestFormat m;
  m.setCodePage(1251, true);
  EXPECT_EQ(m.codePage, 1251);
  EXPECT_EQ(m.dbcsTable, nullptr);
  m.setCodePageNoTable(936);
  EXPECT_EQ(m.dbcsTable, nullptr);
  // The page number is already 936, yet the table still has to be built, because the call before
  // left it out.
  m.setCodePage(936, true);
  ASSERT_NE(m.dbcsTable, nullptr);
  const uint32_t* table = m.dbcsTable.get();
  m.setCodePage(936, true);  // unchanged: the table stays
  EXPECT_EQ(m.dbcsTable.get(), table);
  // A single byte is its own index. For a pair the second byte is multiplied by 256 and the first
  // added, and the value carries 0x10000 on top of the character to say that both bytes were used.
  EXPECT_EQ(table['A'], static_cast<uint32_t>('A'));
  // 0xB0 0xA1 is U+554A in GBK; both bytes used.
  EXPECT_EQ(table[0xA1 * 256 + 0xB0], 0x1554Au);
  // Changing to a page that is not double-byte drops the table.
  m.setCodePage(65001, false);
  EXPECT_EQ(m.dbcsTable, nullptr);
}

}  // namespace
