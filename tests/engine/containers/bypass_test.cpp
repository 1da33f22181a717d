// The file handle and the bottom layers: a book file on disk with the files
// it names beside it, and the in-memory source.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "container_fixtures.h"
#include "containers/LmFileHandle.h"
#include "containers/LmFilesBypassDecrypt.h"
#include "containers/LmFilesBypassNative.h"

namespace {

namespace fs = std::filesystem;
using lmtest::widen;

// Checks the lowest file layers against real files and against a source in memory. The BookFolder
// fixture builds a fresh tree for each test, with writeFile creating the parent folders, and opens
// a.html as the book. Its tests then look up members by name, read their bytes and try names that
// must be refused, and some open further layers or a bare LmFileHandle on files in the same tree.
// The two Decrypt tests need no disk and feed a text through LmTestDecryptSource.
void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A book folder with a picture, a sheet, a FIFO and a file outside it.
class BookFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart; remove_all clears a tree
    // left behind by an earlier process with the same id.
    root = fs::temp_directory_path() / ("lm_bypass_" + std::to_string(getpid()));
    fs::remove_all(root);
    books = root / "books";
    writeFile(books / "a.html", "<html><img src=\"img/p.png\"></html>");
    writeFile(books / "img" / "p.png", std::string("\x89PNG picture bytes", 18));
    writeFile(books / "img" / "p q.png", "spaced");
    writeFile(books / "css" / "deep" / "s.css", "p { }");
    writeFile(root / "secret.txt", "not for books");
    // Opening a FIFO for reading normally waits for a writer, so code that opened it before
    // checking its type could hang the test.
    ASSERT_EQ(mkfifo((books / "fifo").c_str(), 0600), 0);
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can rely on an open
    // book.
    ASSERT_EQ(book.open(widen((books / "a.html").string()), nullptr, nullptr), 0);
  }
  // Runs while book still has its file open, which POSIX allows: the name goes at once, the data
  // when the last handle closes.
  void TearDown() override { fs::remove_all(root); }

  std::u16string under(const fs::path& path) { return widen(path.string()); }
  // The member name of a disk file: its absolute path in the '\' form.
  std::u16string memberName(const fs::path& path) {
    std::u16string name = widen(path.string());
    for (char16_t& c : name)
      if (c == u'/') c = u'\\';
    return name;
  }

  fs::path root, books;
  // GoogleTest makes a new fixture object for each test, so the member list starts afresh and the
  // exact counts below hold.
  lm::LmFilesBypassNative book;
};

TEST_F(BookFolder, FindsAFileTheBookNamesAndKeepsIt) {
  int32_t index = book.findMember(u"img/p.png");
  ASSERT_GE(index, 0);
  const lm::LmFileZipEntry* entry = book.memberEntry(index);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->name, memberName(books / "img" / "p.png"));
  EXPECT_EQ(entry->uncompressedSize, 18);
  EXPECT_EQ(entry->compressedSize, 18);
  EXPECT_EQ(book.memberSize(index), 18);
  uint8_t bytes[18];
  // The arguments are member, offset in the member, buffer, offset in the buffer and length.
  ASSERT_TRUE(book.readMember(index, 0, bytes, 0, 18));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 18), std::string("\x89PNG picture bytes", 18));
  uint8_t tail[8] = {};
  // Reads 6 bytes from offset 10 into tail[2] to tail[7], which exactly fills the array.
  EXPECT_TRUE(book.readMember(index, 10, tail, 2, 6));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tail + 2), 6), "re byt");
  // 10 + 9 = 19 is one more than the 18 bytes of the file; the read fails as a whole instead of
  // giving a short count.
  EXPECT_FALSE(book.readMember(index, 10, tail, 0, 9));  // past the file's end

  // Separates lookup from reading: the known name still gives its old index once the file is gone,
  // but the bytes can no longer be read.
  fs::remove(books / "img" / "p.png");
  EXPECT_EQ(book.findMember(u"img/p.png"), index);  // found again without the disk
  EXPECT_EQ(book.members().size(), 1u);
  EXPECT_FALSE(book.readMember(index, 0, bytes, 0, 18));
}

TEST_F(BookFolder, LooksOnlyInsideTheBooksTreeForRegularFiles) {
  EXPECT_GE(book.findMember(u"css/deep/s.css"), 0);
  EXPECT_GE(book.findMember(under(books / "css" / "deep" / "s.css")), 0);  // absolute, inside
  EXPECT_GE(book.findMember(u"img/p%20q.png"), 0);                          // percent-decoded
  // The absolute names with '..' begin with the book folder's path but lead out of it, so
  // comparing the bare prefix would not be enough to refuse them.
  const std::u16string refused[] = {
      under(root / "secret.txt"),
      under(books) + u"/../secret.txt",
      under(books) + u"/img/../../secret.txt",
      u"\\img\\p.png",  // an archive-style name is never a disk path
      u"/etc/passwd",
      u"file:///etc/passwd",
      u"fifo",  // would block an open
      u"img",   // a folder
      u"missing.png",
      u"../../../../../../../../etc/passwd",
  };
  for (const std::u16string& name : refused) EXPECT_EQ(book.findMember(name), -1) << lmtest::narrow(name);
  // Three lookups succeeded for two files, and the refused names added no member.
  EXPECT_EQ(book.members().size(), 2u);  // s.css found once under both names
}

// Unpacked books and saved web pages keep sheets and pictures in a folder
// beside the chapters': a relative name may climb with '..'.
TEST_F(BookFolder, ARelativeNameMayClimbToASiblingFolder) {
  writeFile(root / "shared" / "style.css", "p { }");
  const int32_t index = book.findMember(u"../shared/style.css");
  ASSERT_GE(index, 0);
  uint8_t bytes[5];
  ASSERT_TRUE(book.readMember(index, 0, bytes, 0, 5));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), "p { }");
  // The same file is refused under its absolute name in the test above: the form of the name
  // decides here, not just the place of the file.
  EXPECT_GE(book.findMember(u"../secret.txt"), 0);
  // Created before the loop, so that the name meets a real FIFO and is not refused merely as
  // missing.
  ASSERT_EQ(mkfifo((root / "shared" / "fifo").c_str(), 0600), 0);
  for (const char16_t* name : {u"../shared/fifo", u"../shared", u"../shared/missing.css",
                               u"../../../../../../../../../../etc/passwd"})
    EXPECT_EQ(book.findMember(name), -1) << lmtest::narrow(name);
}

// The book's own name resolves to a member as well. Offset 6 skips "<html>", so the next four
// bytes are "<img".
TEST_F(BookFolder, ReadsTheBookItselfThroughItsOwnStream) {
  int32_t index = book.findMember(u"a.html");
  ASSERT_GE(index, 0);
  uint8_t bytes[4];
  ASSERT_TRUE(book.readMember(index, 6, bytes, 0, 4));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "<img");
}

TEST_F(BookFolder, BottomLayerOpensFilesAndRefusesTheRest) {
  EXPECT_EQ(book.getSize(), 34);
  EXPECT_EQ(book.typeName(), u"bypass");
  EXPECT_EQ(book.getByteAt(1), 'h');
  uint8_t buffer[64];
  // Only 34 - 30 = 4 bytes remain, so a long request gives a short count. At the end the count is
  // 0, and a negative position gives -1, which keeps the end apart from an error.
  EXPECT_EQ(book.readRaw(30, buffer, 64), 4);
  EXPECT_EQ(book.readRaw(34, buffer, 64), 0);
  EXPECT_EQ(book.readRaw(-1, buffer, 4), -1);

  // An empty file opens successfully with size 0. The refused paths below have size 0 too, so the
  // result of open is what tells them apart.
  writeFile(books / "empty.txt", "");
  lm::LmFilesBypassNative empty;
  EXPECT_EQ(empty.open(under(books / "empty.txt"), nullptr, nullptr), 0);
  EXPECT_EQ(empty.getSize(), 0);

  for (const fs::path& path : {books / "missing.fb2", books / "fifo", books / "img"}) {
    lm::LmFilesBypassNative layer;
    EXPECT_EQ(layer.open(under(path), nullptr, nullptr), -1) << path;
    EXPECT_EQ(layer.getSize(), 0);
  }
}

// Runs of a window or more come straight from the file, small reads through
// the windows: both give the file's bytes, never past its end.
TEST_F(BookFolder, LongAndShortRunsGiveTheFilesBytes) {
  const int32_t window = lm::LmFiles::kWindowSize;
  // Three full windows and a partial one, so that runs can cross window borders and end inside the
  // last window.
  const std::string bytes = lmtest::noiseBytes(3 * window + 1234, 7);
  writeFile(books / "long.txt", bytes);
  lm::LmFilesBypassNative layer;
  ASSERT_EQ(layer.open(under(books / "long.txt"), nullptr, nullptr), 0);
  const int32_t size = layer.getSize();
  struct Run {
    int32_t position, length;
  };
  // Covers a run of exactly one window, a longer one, one across a border, runs that touch or pass
  // the end, starts at and beyond the end, a short run, and a request larger than the file.
  const Run runs[] = {
      {0, window},       {0, window + 4},        {window - 3, window},
      {100, 2 * window}, {size - window, window}, {size - 10, window},
      {size, window},    {size + 5, window},      {window + 7, 20},
      {0, size + window},
  };
  std::vector<uint8_t> out;
  for (const Run& run : runs) {
    SCOPED_TRACE(std::to_string(run.position) + "+" + std::to_string(run.length));
    // Cleared for each run, so bytes left by the previous one cannot hide a read that copied
    // nothing.
    out.assign(static_cast<size_t>(run.length), 0);
    const int32_t got = layer.getBuffer(run.position, out.data(), run.length);
    // What remains after the position, limited to 0..length: a start at size - 10 gives 10, and
    // one at size + 5 gives 0 instead of -5.
    const int32_t expected = std::clamp(size - run.position, 0, run.length);
    ASSERT_EQ(got, expected);
    // substr throws for a start beyond the string, which the run at size + 5 would cause; min
    // moves it to the end, where an empty string is correct.
    EXPECT_EQ(std::string(out.begin(), out.begin() + got),
              bytes.substr(static_cast<size_t>(std::min(run.position, size)),
                           static_cast<size_t>(got)));
    // The remainder brings positions at or past the end back into the file: size becomes 0 and
    // size + 5 becomes 5. Reading a byte right after a run also checks that the run left the
    // windows correct.
    const int32_t inside = run.position % size;
    EXPECT_EQ(layer.getByteAt(inside), static_cast<uint8_t>(bytes[static_cast<size_t>(inside)]));
  }
}

TEST_F(BookFolder, FileHandleReadsWritesAndRefusesWhenClosed) {
  lm::LmFileHandle file;
  // The closed handle has to refuse before it touches the buffer, which is null here.
  EXPECT_EQ(file.read(nullptr, 0, 1), -1);
  EXPECT_EQ(file.seek(0), -1);
  EXPECT_EQ(file.size(), -1);
  std::u16string path = under(books / "out.bin");
  ASSERT_EQ(file.open(path, true), 0);
  const uint8_t data[] = {1, 2, 3, 4, 5, 6};
  // Starts at data[2], so the file holds 3, 4, 5, 6.
  EXPECT_EQ(file.write(data, 2, 4), 4);
  uint8_t back[8] = {};
  EXPECT_EQ(file.read(back, 0, 4), -1);  // written, not read
  file.close();
  EXPECT_EQ(file.write(data, 0, 1), -1);

  ASSERT_EQ(file.open(path, false), 0);
  EXPECT_EQ(file.size(), 4);
  EXPECT_EQ(file.write(data, 0, 1), -1);  // read only
  EXPECT_EQ(file.seek(1), 1);
  // From position 1 three bytes remain, 4, 5 and 6, and they land in back[1] to back[3].
  EXPECT_EQ(file.read(back, 1, 8), 3);
  EXPECT_EQ(back[1], 4);
  EXPECT_EQ(back[3], 6);
  EXPECT_EQ(file.read(back, 0, 8), 0);  // at the end
  EXPECT_EQ(file.seek(-5), -1);

  // Opened again without a close in between: the handle still had the file open for reading.
  ASSERT_EQ(file.open(path, true), 0);  // truncates
  file.close();
  EXPECT_EQ(fs::file_size(books / "out.bin"), 0u);

  EXPECT_EQ(lm::LmFileHandle::fileSize(under(books / "a.html")), 34);
  // fileSize gives 0 when it refuses a path, where size() on a closed handle gives -1.
  EXPECT_EQ(lm::LmFileHandle::fileSize(u"a.html"), 0);  // not absolute
  EXPECT_EQ(lm::LmFileHandle::fileSize(under(books / "fifo")), 0);
  EXPECT_EQ(lm::LmFileHandle::fileSize(under(books / "none")), 0);
}

TEST(DecryptSource, SeeksInsideItsTextAndReadsLowBytes) {
  // Six UTF-16 units, each served as one byte, its low half: U+0141 reads as 0x41 and U+20AC as
  // 0xAC.
  lm::LmTestDecryptSource source(u"ab\u0141d\u20ACf");
  EXPECT_EQ(source.open(u"any", true), -1);
  EXPECT_EQ(source.open(u"any", false), 0);
  EXPECT_EQ(source.size(), 6);
  EXPECT_EQ(source.extension(), u"epub");
  EXPECT_EQ(source.seek(3), 3);
  // A refused seek returns the unchanged position, not -1. Position 6 equals the size and is
  // already refused, so the last one accepted here is 5.
  EXPECT_EQ(source.seek(6), 3);  // beyond: stays
  EXPECT_EQ(source.seek(-1), 3);
  EXPECT_EQ(source.seek(4), 4);
  uint8_t bytes[12] = {};
  // From position 4 two units are left, so 10 requested bytes give 2, stored from bytes[1] on.
  EXPECT_EQ(source.read(bytes, 1, 10), 2);
  EXPECT_EQ(bytes[1], 0xAC);
  EXPECT_EQ(bytes[2], 'f');
  EXPECT_EQ(source.seek(2), 2);
  EXPECT_EQ(source.read(bytes, 0, 1), 1);
  EXPECT_EQ(bytes[0], 0x41);
}

TEST(DecryptLayer, ServesTheSourceAsTheBook) {
  // Declared before the layer and so destroyed after it; the layer is given a pointer to it.
  lm::LmTestDecryptSource source(u"PK\u0003\u0004rest");
  lm::LmFilesBypassDecrypt layer;
  EXPECT_EQ(layer.sourceExtension(), u"");
  layer.setSource(&source);
  EXPECT_EQ(layer.sourceExtension(), u"epub");
  // The path need not exist on disk, since the bytes come from the source.
  ASSERT_EQ(layer.open(u"/books/x.bin", nullptr, nullptr), 0);
  EXPECT_EQ(layer.typeName(), u"decrypt");
  EXPECT_EQ(layer.getSize(), 8);
  uint8_t bytes[16];
  EXPECT_EQ(layer.getBuffer(0, bytes, 16), 8);
  EXPECT_EQ(bytes[2], 3);
  EXPECT_EQ(bytes[7], 't');
  EXPECT_EQ(layer.readRaw(8, bytes, 4), 0);  // at the end, as a disk file

  // Without a source there is nothing to serve, so the same path fails to open and the size stays
  // 0.
  lm::LmFilesBypassDecrypt none;
  EXPECT_EQ(none.open(u"/books/x.bin", nullptr, nullptr), -1);
  EXPECT_EQ(none.getSize(), 0);
}

}  // namespace
