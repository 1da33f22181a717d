// Opening books that lie inside RAR archives, through the exported functions.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "book_host.h"
#include "core/base/LmStrings.h"
#include "support/rar_writer.h"
#include "support/zip_writer.h"

namespace {

using lmtest::RarMember;

class RarOpen : public lmtest::BookHost {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
};

TEST_F(RarOpen, ABookInsideARarArchive) {
  const std::string path = write("books.rar", lmtest::makeRar5({
      {"notes", "", true},
      {"notes/first.txt", "The first book.\n"},
      {"notes/second.txt", "The second book.\n"},
  }));
  ASSERT_TRUE(openFile(path));
  EXPECT_EQ(bookText(), u"The first book.");
  LmBookProperties* book = tlm_getBookProperties(engine_, false);
  ASSERT_NE(book, nullptr);
  const std::u16string member = lm::fromUtf8(path) + u'\x0001' + u"\\notes\\first.txt";
  EXPECT_EQ(std::u16string(tlm_getBookPropertiesSTDFullPath(book)), member);

  // A named member, then the full path given back opens the same book.
  tlm_closeBook(engine_);
  ASSERT_TRUE(openFile(path + "\x01\\notes\\second.txt"));
  EXPECT_EQ(bookText(), u"The second book.");
  tlm_closeBook(engine_);
  ASSERT_TRUE(openFile(lm::toUtf8(member)));
  EXPECT_EQ(bookText(), u"The first book.");
}

TEST_F(RarOpen, AZipInsideARar4Archive) {
  const std::string zip = lmtest::makeStoredZip({{"book.txt", "Zipped inside a rar.\n"}});
  ASSERT_TRUE(openFile(write("outer.rar", lmtest::makeRar4({{"inner.zip", zip}}))));
  EXPECT_EQ(bookText(), u"Zipped inside a rar.");
}

TEST_F(RarOpen, UnusableAndFalseArchives) {
  // Opens, but holds nothing usable: error (0).
  EXPECT_FALSE(openFile(write("folders.rar", lmtest::makeRar5({{"a", "", true}, {"b", "", true}}))));
  EXPECT_TRUE(lmtest::hasLogLine(u"open request error (0)!", 2));
  EXPECT_EQ(engine_->book(), nullptr);
  // Encrypted names.
  EXPECT_FALSE(openFile(lmtest::fixturePath("rar/rar_encryption_header.rar")));
  EXPECT_TRUE(lmtest::hasLogLine(u"open request error (0)!", 2));
  // Named .rar but no archive: read as the text it is.
  tlm_closeBook(engine_);
  ASSERT_TRUE(openFile(write("fake.rar", "Just text in a file named rar.\n")));
  EXPECT_EQ(bookText(), u"Just text in a file named rar.");
  // The only member cannot be extracted: the member layer is empty of text.
  tlm_closeBook(engine_);
  EXPECT_FALSE(openFile(lmtest::fixturePath("rar/rar_invalid1.rar")));
}

}  // namespace
