// Comic books and single pictures opened through the exported functions: a
// fixed page a picture, in natural page order, each page bitmap showing its
// picture.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "page_host.h"
#include "support/pictures.h"
#include "support/rar_writer.h"
#include "support/zip_writer.h"

namespace {

constexpr uint32_t kRed = 0xFFE00000u, kGreen = 0xFF00C000u, kBlue = 0xFF0000E0u;

std::string pngOf(uint32_t argb) {
  const lmtest::Bytes bytes = lmtest::encodePng(lmtest::TestImage(60, 80, argb), false);
  return std::string(bytes.begin(), bytes.end());
}

class ComicOpen : public lmtest::PageHost {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // The colour at the middle of each page, turning pages (kind 1) from the first.
  std::vector<uint32_t> pageColours() {
    LmPageCount count{};
    EXPECT_EQ(tlm_getPageCount(engine_, &count), 0);
    std::vector<uint32_t> colours;
    const LmPageBitmap* bitmap = show(profile());
    for (int32_t i = 0; i < count.pageCount && bitmap; ++i) {
      if (i > 0) {
        EXPECT_EQ(tlm_gotoPosition(engine_, 1, 0), 0) << i;
        bitmap = repaint();
      }
      colours.push_back(0xFF000000u | pixel(*bitmap, kWidth / 2, kHeight / 2));
    }
    return colours;
  }
};

TEST_F(ComicOpen, ComicArchivesShowTheirPagesInNaturalOrder) {
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"10.png", pngOf(kBlue)}, {"info.xml", "<ComicInfo/>"}, {"2.png", pngOf(kGreen)},
      {"1.png", pngOf(kRed)}};
  ASSERT_TRUE(openFile(write("book.cbz", lmtest::makeStoredZip(pages))));
  EXPECT_EQ(engine_->book()->formatName, u"COMICS");
  EXPECT_EQ(engine_->book()->coverName, u"\\1.png");
  EXPECT_EQ(pageColours(), (std::vector<uint32_t>{kRed, kGreen, kBlue}));

  // A solid RAR archive with a folder entry and metadata beside the pictures.
  tlm_closeBook(engine_);
  std::vector<lmtest::RarMember> members = {{"pages", "", true}, {"ComicInfo.xml", "<ComicInfo/>"}};
  for (const auto& [name, bytes] : pages)
    if (name != "info.xml") members.push_back({"pages\\" + name, bytes});
  ASSERT_TRUE(openFile(write("book.cbr", lmtest::makeRar4(members, true))));
  EXPECT_EQ(engine_->book()->formatName, u"COMICS");
  EXPECT_EQ(pageColours(), (std::vector<uint32_t>{kRed, kGreen, kBlue}));
}

// A member whose header the RAR 5 reader refuses is left out; the pages
// around it are shown.
TEST_F(ComicOpen, RarPagesBesideARefusedMember) {
  const std::vector<lmtest::RarMember> members = {{"1.png", pngOf(kRed)},
                                                  {"", pngOf(kBlue)},
                                                  {std::string(60000, 'x') + ".png", pngOf(kBlue)},
                                                  {"2.png", pngOf(kGreen)}};
  ASSERT_TRUE(openFile(write("book.cbr", lmtest::makeRar5(members))));
  EXPECT_EQ(engine_->book()->formatName, u"COMICS");
  EXPECT_EQ(pageColours(), (std::vector<uint32_t>{kRed, kGreen}));
}

TEST_F(ComicOpen, AcbfWithItsPicturesInside) {
  const std::string acbf =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ACBF><meta-data><book-info>"
      "<coverpage><image href=\"#b.png\"/></coverpage></book-info></meta-data><body>"
      "<page><image href=\"#a.png\"/><text-layer><text-area><p>Words</p></text-area></text-layer></page>"
      "</body><data><binary id=\"a.png\" content-type=\"image/png\">" +
      lmtest::encodeBase64(pngOf(kGreen)) +
      "</binary><binary id=\"b.png\" content-type=\"image/png\">" +
      lmtest::encodeBase64(pngOf(kBlue)) +
      "</binary></data></ACBF>\n";
  ASSERT_TRUE(openFile(write("book.acbf", acbf)));
  EXPECT_EQ(pageColours(), (std::vector<uint32_t>{kBlue, kGreen}));
  EXPECT_EQ(engine_->book()->coverName, u"a.png");
}

TEST_F(ComicOpen, SinglePictureFiles) {
  ASSERT_TRUE(openFile(write("picture.png", pngOf(kRed))));
  EXPECT_EQ(engine_->book()->formatName, u"IMAGE");
  EXPECT_EQ(pageColours(), std::vector<uint32_t>{kRed});

  // A picture inside a ZIP archive, named by its member.
  tlm_closeBook(engine_);
  const std::string zip = write("pictures.zip", lmtest::makeStoredZip({{"a.txt", "text"},
                                                                        {"img/b.png", pngOf(kGreen)}}));
  ASSERT_TRUE(openFile(zip + "\x01\\img\\b.png"));
  EXPECT_EQ(engine_->book()->formatName, u"IMAGE");
  EXPECT_EQ(pageColours(), std::vector<uint32_t>{kGreen});

  // A PNG named as a JPEG is no picture: it is read as text.
  tlm_closeBook(engine_);
  openFile(write("wrong.jpg", pngOf(kRed)));
  EXPECT_TRUE(engine_->book() == nullptr || engine_->book()->formatName == u"TEXT");
}

}  // namespace
