// Comic archives: which ZIP and RAR archives are comics, and the generated
// document of their pages in natural order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "container_fixtures.h"
#include "containers/LmComicChain.h"
#include "containers/LmFilesBypassRAR.h"
#include "containers/LmFilesCBZ.h"
#include "containers/LmZipDirectory.h"
#include "support/rar_writer.h"
#include "support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using lmtest::narrow;
using lmtest::widen;
using Names = std::vector<std::string>;

// Tests here write an archive into a folder of their own, let openRound stack the layers over it,
// and inspect the top one. The fixture owns the chain through step_.top alone: openRound deletes
// the previous chain before building the next, and TearDown deletes the last.
class ComicArchives : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs at the same time from sharing, and deleting,
    // one folder.
    folder_ = fs::temp_directory_path() / ("lm_comic_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // The layers go before the folder, since the bottom one was opened on a file inside it.
    delete step_.top;
    fs::remove_all(folder_);
  }

  std::string write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a layer opens the path.
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
    return (folder_ / name).string();
  }

  // Builds the chain round as the open request does for the file.
  const lm::LmArchiveStep& openRound(const std::string& name, const std::string& bytes) {
    // The table test reuses names such as book.zip, so the old chain must be gone before write
    // replaces the file under it.
    delete step_.top;
    const std::string path = write(name, bytes);
    // The extension keeps its dot, ".cbz" for "book.cbz". A name without a dot would make substr
    // throw.
    const std::u16string extension = widen(name.substr(name.rfind('.')));
    // The bytes choose the branch, not the name: a RAR archive called book.cbz still gets the RAR
    // layer, and a ZIP called book.cbr the ZIP one.
    if (lm::testRar(widen(path), 866) == lm::kRarUsable) {
      auto* bottom = new lm::LmFilesBypassRAR;
      bottom->open(widen(path), nullptr, nullptr);
      step_ = lm::addRarLayer(bottom, u"", extension);
    } else {
      step_ = lm::addArchiveLayer(lmtest::openDiskFile(path).release(), u"", extension, 1252);
    }
    return step_;
  }

  // The parts of the comic's generated document: role and member name.
  Names parts() {
    Names names;
    // The cast is unchecked, so a caller must first assert that the step's kind is kComicArchive.
    auto* comic = static_cast<lm::LmFilesZIPRecord*>(step_.top);
    for (int32_t i = 0; i < comic->recordCount(); ++i)
      names.push_back(narrow(comic->recordAt(i)->name) +
                      (comic->recordAt(i)->memberSize == 0 ? "" : " +content"));
    return names;
  }

  // The contents repeat the member's name, so a wrong member shows in the bytes read back.
  static std::vector<std::pair<std::string, std::string>> zipOf(const Names& names) {
    std::vector<std::pair<std::string, std::string>> members;
    for (const std::string& name : names) members.emplace_back(name, "bytes of " + name);
    return members;
  }
  static std::vector<lmtest::RarMember> rarOf(const Names& names) {
    std::vector<lmtest::RarMember> members;
    // A trailing slash marks a folder entry: "pages/" becomes the member "pages" with no bytes and
    // the folder flag set. Names must not be empty, because back() is called on them.
    for (const std::string& name : names)
      members.push_back(name.back() == '/' ? lmtest::RarMember{name.substr(0, name.size() - 1), "", true}
                                           : lmtest::RarMember{name, "bytes of " + name});
    return members;
  }

  fs::path folder_;
  lm::LmArchiveStep step_;
};

TEST_F(ComicArchives, WhichArchivesAreComics) {
  struct Case {
    const char* file;
    bool rar;
    Names members;
    bool comic;
  };
  const Case cases[] = {
      {"book.cbz", false, {"001.jpg", "002.jpg", "readme.txt"}, true},
      {"book.zip", false, {"001.jpg", "002.jpg", "readme.txt"}, false},
      {"book.zip", false, {"001.jpg", "002.PNG"}, true},
      {"book.cbr", false, {"a.jpeg", "notes.txt"}, true},  // a ZIP named .cbr
      {"book.cbz", false, {"readme.txt", "cover.gif"}, false},
      // Metadata beside the pictures keeps an archive a comic.
      {"book.zip", false, {"ComicInfo.xml", "01.jpg"}, true},
      {"book.zip", false, {"ComicInfo.xml"}, false},
      // Through the RAR layer every member must be a picture or metadata;
      // folder entries are not members.
      {"book.cbr", true, {"pages/", "pages/01.jpg", "ComicInfo.xml"}, true},
      {"book.rar", true, {"01.jpg", "02.jpg"}, true},
      {"book.cbr", true, {"01.jpg", "notes.txt"}, false},
      {"book.cbz", true, {"01.png"}, true},  // a RAR archive named .cbz
  };
  for (const Case& c : cases) {
    // Several cases share a file name, so the trace adds the archive type and the member list to
    // tell them apart.
    SCOPED_TRACE(std::string(c.file) + (c.rar ? " (rar)" : " (zip)") + " " +
                 ::testing::PrintToString(c.members));
    const std::string bytes =
        c.rar ? lmtest::makeRar5(rarOf(c.members)) : lmtest::makeStoredZip(zipOf(c.members));
    const lm::LmArchiveStep& step = openRound(c.file, bytes);
    // A RAR archive that is no comic also answers kZipPlain; only the type name on the next line
    // separates it from a ZIP.
    EXPECT_EQ(step.kind, c.comic ? lm::kComicArchive : lm::kZipPlain);
    EXPECT_EQ(step.top->typeName(), c.comic ? u"cbz" : (c.rar ? u"rar" : u"zip"));
    if (c.comic) {
      EXPECT_EQ(step.openAnswer, 0);
      EXPECT_GT(step.top->getSize(), 0);
    }
  }
}

TEST_F(ComicArchives, MetadataFirstThenPagesInNaturalOrder) {
  // The order is chosen to fail a plain text sort, which would put p10 before p2 and ch10 before
  // ch2.
  const Names members = {"p10.jpg", "info.xml", "p2.jpg", "ch10/01.png", "p1.jpg",
                         "ch2/01.png", "Page.PNG", "thumbs.gif", "extra.XML"};
  openRound("book.cbz", lmtest::makeStoredZip(zipOf(members)));
  ASSERT_EQ(step_.kind, lm::kComicArchive);
  // Metadata keeps its archive order, info before extra, and carries content, while pages are
  // listed by name only. The capital P sorts ahead of the lower-case c, and thumbs.gif is left
  // out.
  EXPECT_EQ(parts(), (Names{"\\info.xml +content", "\\extra.XML +content", "\\Page.PNG",
                            "\\ch2\\01.png", "\\ch10\\01.png", "\\p1.jpg", "\\p2.jpg",
                            "\\p10.jpg"}));
  // The archive's layer is unnamed: member names resolve from its root.
  EXPECT_EQ(step_.top->parent()->name(), u"");
  EXPECT_EQ(step_.top->pathKey(), widen((folder_ / "book.cbz").string()));
  const std::string stream = lmtest::streamOf(*step_.top);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(stream.rfind("<lmr:extfile numfiles=\"1\" idref=\"2\" id=\"\\info.xml\">\r\nbytes of info.xml", 0), 0u)
      << stream.substr(0, 80);
  EXPECT_NE(stream.find("idref=\"4\" src=\"\\p10.jpg\"/>"), std::string::npos);

  // The same from a RAR archive.
  openRound("book.cbr", lmtest::makeRar4(rarOf({"p10.jpg", "p2.jpg", "p1.jpg"})));
  ASSERT_EQ(step_.kind, lm::kComicArchive);
  EXPECT_EQ(parts(), (Names{"\\p1.jpg", "\\p2.jpg", "\\p10.jpg"}));
  EXPECT_EQ(step_.top->parent()->typeName(), u"rar");
  // The pages are read from the archive through the comic layer.
  const int32_t page = step_.top->findMember(u"\\p2.jpg");
  ASSERT_GE(page, 0);
  // The page's record in the document has size 0, but the member itself must report its real
  // length, 15 bytes for "bytes of p2.jpg".
  std::string bytes(static_cast<size_t>(step_.top->memberSize(page)), '\0');
  EXPECT_TRUE(step_.top->readMember(page, 0, reinterpret_cast<uint8_t*>(bytes.data()), 0,
                                    static_cast<int32_t>(bytes.size())));
  EXPECT_EQ(bytes, "bytes of p2.jpg");
}

}  // namespace
