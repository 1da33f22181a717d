/*
 * Checks the path helpers, result codes, image naming and defaults that the reader keeps beside
 * its engine. Each EngineBinding here has neither an engine nor a book behind it, so the tests pin
 * the bookkeeping that has to hold without them. Every test builds its own binding, and no state
 * passes from one to the next.
 */
#include <gtest/gtest.h>

#include "app/Book.h"

namespace {

using lm::EngineBinding;

TEST(BindingPaths, OuterFileAndItsName) {
  const QString nested = QStringLiteral("/books/set.zip\u0001inner\\book.fb2");
  EXPECT_EQ(lm::outerFilePath(nested), QStringLiteral("/books/set.zip"));
  EXPECT_EQ(lm::fileNameOf(lm::outerFilePath(nested)), QStringLiteral("set.zip"));
  // Both kinds of slash count as separators and the last one wins, whichever kind it is.
  EXPECT_EQ(lm::fileNameOf(QStringLiteral("C:\\dir/odd\\name.epub")), QStringLiteral("name.epub"));
  EXPECT_EQ(lm::fileNameOf(QStringLiteral("/a/b.txt")), QStringLiteral("b.txt"));
  EXPECT_EQ(lm::fileNameOf(QStringLiteral("plain")), QStringLiteral("plain"));
  EXPECT_EQ(lm::outerFilePath(QString()), QString());
}

TEST(BindingPaths, TrimsBlanksAndControlCharactersOnly) {
  EXPECT_EQ(lm::trimControlAndBlanks(QStringLiteral("  /a b/c.fb2\r\n\t")), QStringLiteral("/a b/c.fb2"));
  EXPECT_EQ(lm::trimControlAndBlanks(QStringLiteral("\u0001\u0020")), QString());
  // A no-break space is neither a blank nor a control character to this function, so it stays at
  // both ends.
  EXPECT_EQ(lm::trimControlAndBlanks(QStringLiteral("\u00a0x\u00a0")), QStringLiteral("\u00a0x\u00a0"));
}

TEST(BindingMessages, ResultCodes) {
  EngineBinding binding;  // no engine, no window
  struct Case {
    int event, result, code;
  } cases[] = {
      {2, 0, lm::kEngineJobStarted}, {10, 1, lm::kEngineOpenFailed}, {10, 2, lm::kEngineOpenFailed},
      {10, 0, lm::kEngineBookOpened}, {12, 0, lm::kEngineDumpDone},  {12, 1, lm::kEngineDumpFailed},
      {13, 0, lm::kEngineFindDone},  {13, 2, lm::kEngineFindFailed}, {14, 0, lm::kEngineNothing},
      {3, 0, lm::kEngineNothing},    {1, 0, lm::kEngineNothing},
  };
  // For events 10, 12 and 13 a zero result means success and the nonzero ones here mean failure:
  // 13 with 2 gives kEngineFindFailed.
  for (const Case& c : cases)
    EXPECT_EQ(binding.onEngineMessage(c.event, 0, c.result), c.code) << c.event << "/" << c.result;
}

TEST(BindingMessages, FailedOpenClearsTheBook) {
  EngineBinding binding;
  binding.bookOpen = true;
  binding.title = QStringLiteral("old");
  binding.pageStart = 50;
  binding.onEngineMessage(10, 0, 1);
  EXPECT_FALSE(binding.bookOpen);
  EXPECT_TRUE(binding.title.isEmpty());
  EXPECT_EQ(binding.pageStart, -1);
}

TEST(BindingImages, NameForFilesAndNoRecordWithoutABook) {
  EngineBinding binding;
  binding.fetchImage(QStringLiteral("pics\\a:b.png"), true);
  // Backslash and colon each turn into an underscore, so the name can be used for one file without
  // making a folder.
  EXPECT_EQ(binding.imageName, QStringLiteral("pics_a_b.png"));
  EXPECT_EQ(binding.imageSource, nullptr);
  binding.showTableSource(0);
  EXPECT_TRUE(binding.tableSource.isEmpty());
  EXPECT_EQ(binding.selectedText(), QString());
  EXPECT_FALSE(binding.startSearch(QStringLiteral("x"))) << "no engine";
}

TEST(BindingDefaults, OpenRequestRecord) {
  const EngineBinding binding;
  EXPECT_EQ(binding.openParams.requestedCodePage, -1);
  EXPECT_EQ(binding.openParams.defaultCodePage, 1251);
  EXPECT_EQ(binding.openParams.memberNameCodePage, 866);
  EXPECT_EQ(binding.pageCount.pageCount, 1);
  EXPECT_EQ(binding.lastSurfaceWidth, -1);
}

}  // namespace
