// The RAR layers over the adapter of unarr and libarchive: real archives made
// by the RAR program (RAR 4 and 5, solid, encrypted, hostile) and stored
// archives written here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "container_fixtures.h"
#include "containers/LmFilesBypassRAR.h"
#include "containers/LmFilesRAR.h"
#include "support/rar_writer.h"

namespace {

namespace fs = std::filesystem;
using lmtest::narrow;
using lmtest::RarMember;
using lmtest::widen;

std::u16string rarFixture(const std::string& name) {
  return widen(lmtest::fixturePath("rar/" + name));
}

std::vector<std::string> memberNames(const lm::LmFiles& layer) {
  std::vector<std::string> names;
  for (const lm::LmFileZipEntry& entry : layer.members()) names.push_back(narrow(entry.name));
  return names;
}

// The member's bytes, or "<failed>".
std::string readWhole(lm::LmFiles& layer, int32_t index) {
  const int32_t size = layer.memberSize(index);
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!layer.readMember(index, 0, reinterpret_cast<uint8_t*>(bytes.data()), 0, size))
    return "<failed>";
  return bytes;
}

std::unique_ptr<lm::LmFilesBypassRAR> openArchive(const std::u16string& path,
                                                  int32_t codePage = 866) {
  auto layer = std::make_unique<lm::LmFilesBypassRAR>();
  layer->setNameCodePage(codePage);
  EXPECT_EQ(layer->open(path, nullptr, nullptr), 0);
  return layer;
}

class WrittenArchives : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("lm_rar_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::u16string write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
    return widen((folder_ / name).string());
  }

  fs::path folder_;
};

struct FixtureCase {
  const char* file;
  int32_t test;
  std::vector<std::string> members;
  // The member's first bytes, or "<failed>" when it must not extract.
  std::vector<std::string> starts;
};

TEST(RarFixtures, ListAndExtractAsTheArchivesHold) {
  const std::string txt = "test text document\r\n";
  const std::vector<FixtureCase> cases = {
      {"rar.rar", 11, {"\\test.txt", "\\testdir\\test.txt"}, {txt, txt}},
      {"rar_windows.rar", 11, {"\\testdir\\test.txt", "\\test.txt", "\\testshortcut.lnk"},
       {"test text file", "test text file", "L"}},
      {"rar_subblock.rar", 11, {"\\test.txt"}, {txt}},
      {"rar_noeof.rar", 11, {"\\test.txt"}, {txt}},
      {"rar_compress_normal.rar", 11,
       {"\\LibarchiveAddingTest.html", "\\testdir\\test.txt", "\\testdir\\LibarchiveAddingTest.html"},
       {"<!DOCTYPE HTML", txt, "<!DOCTYPE HTML"}},
      {"rar_filter.rar", 11, {"\\bsdcat.exe"}, {"MZ"}},
      {"rar4_encrypted.rar", 11, {"\\a.txt", "\\b.txt", "\\c.txt", "\\d.txt"},
       {"This is from a.txt", "<failed>", "This is from c.txt", "<failed>"}},
      {"rar5_encrypted.rar", 11, {"\\a.txt", "\\b.txt", "\\c.txt", "\\d.txt"},
       {"This is from a.txt", "<failed>", "This is from c.txt", "<failed>"}},
      {"rar4_solid_encrypted.rar", 11, {"\\a.txt", "\\b.txt", "\\c.txt", "\\d.txt"},
       {"<failed>", "<failed>", "<failed>", "<failed>"}},
      {"rar5_solid_encrypted.rar", 11, {"\\a.txt"}, {"<failed>"}},
      {"rar_encryption_partially.rar", 11, {"\\foo.txt", "\\bar.txt"},
       {"<failed>", "data of bar.txt"}},
      {"rar_encryption_header.rar", 12, {}, {}},
      {"rar5_stored.rar", 11, {"\\helloworld.txt"}, {"hello libarchive test suite!"}},
      // Links are not members: only the file is listed.
      {"rar5_symlink.rar", 11, {"\\file.txt"}, {"1234\n"}},
      // Hostile archives: refused, unusable, or members that fail to extract.
      {"rar_overflow.rar", 0, {}, {}},
      {"rar_ppmd_use_after_free.rar", 0, {}, {}},
      {"rar_invalid1.rar", 11, {"\\test"}, {"<failed>"}},
      {"rar3_lowdist_reset.rar", 11, {"\\lowdist-reset.bin"}, {"<failed>"}},
      {"rar5_dirdata.rar", 12, {}, {}},
      {"rar5_loop_bug.rar", 11, {"\\a"}, {"<failed>"}},
      {"rar5_bad_tables.rar", 12, {}, {}},
      {"rar5_distance_overflow.rar", 12, {}, {}},
      {"rar5_truncated_huff.rar", 12, {}, {}},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::u16string path = rarFixture(c.file);
    EXPECT_EQ(lm::testRar(path, 866), c.test);
    auto layer = openArchive(path);
    EXPECT_EQ(memberNames(*layer), c.members);
    EXPECT_EQ(layer->getSize(), c.members.empty() ? 0 : 1);
    for (size_t i = 0; i < c.members.size() && i < c.starts.size(); ++i) {
      const std::string bytes = readWhole(*layer, static_cast<int32_t>(i));
      if (c.starts[i] == "<failed>") {
        EXPECT_EQ(bytes, "<failed>") << c.members[i];
        // A member that failed is not served from the cache afterwards.
        EXPECT_EQ(readWhole(*layer, static_cast<int32_t>(i)), "<failed>");
      } else {
        EXPECT_EQ(bytes.substr(0, c.starts[i].size()), c.starts[i]) << c.members[i];
      }
    }
  }
}

TEST(RarFixtures, NamesBeyondTheBasicPlaneAndInTheChosenCodePage) {
  auto rar5 = openArchive(rarFixture("rar5_unicode.rar"));
  ASSERT_EQ(rar5->members().size(), 1u);
  EXPECT_EQ(rar5->members()[0].name, u"\\\U0001F44B\U0001F30E.txt");
  EXPECT_EQ(readWhole(*rar5, 0), "Hello, world!");

  // The third name is stored without the Unicode flag, in UTF-8 bytes.
  auto rar4 = openArchive(rarFixture("rar_unicode.rar"), 65001);
  ASSERT_EQ(rar4->members().size(), 3u);
  EXPECT_EQ(rar4->members()[0].name,
            u"\\表だよ\\新しいフォルダ\\新規テキスト ドキュメント.txt");
  EXPECT_EQ(rar4->members()[2].name, u"\\abcdefghijklmnopqrsテスト.txt");
  EXPECT_EQ(readWhole(*rar4, 1), "kanji");
}

TEST(RarFixtures, SolidArchiveIsDecodedOnceForConsecutiveMembers) {
  auto layer = openArchive(rarFixture("rar5_solid.rar"));
  ASSERT_TRUE(layer->isSolid());
  ASSERT_EQ(layer->members().size(), 7u);
  std::vector<std::string> first;
  for (int32_t i = 0; i < 7; ++i) first.push_back(readWhole(*layer, i));
  EXPECT_EQ(layer->extractionCount(), 1);
  // Backwards, from the cache, the same bytes.
  for (int32_t i = 6; i >= 0; --i) EXPECT_EQ(readWhole(*layer, i), first[i]);
  EXPECT_EQ(layer->extractionCount(), 1);
  EXPECT_EQ(first[3].size(), 4096u);

  auto plain = openArchive(rarFixture("rar5_multiple_files.rar"));
  ASSERT_FALSE(plain->isSolid());
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(readWhole(*plain, i).size(), 4096u);
  EXPECT_EQ(readWhole(*plain, 3).size(), 4096u);
  EXPECT_EQ(plain->extractionCount(), 4);  // one per member, the last served again from memory
}

// 19 KB that expand to 20 MB, and 177 KB to 241 MB: read through the member
// layer's windows, each extracted once into a buffer of the member's size.
TEST(RarFixtures, LargeExpansionsReadThroughTheMemberLayer) {
  for (auto [file, size] : {std::pair{"rar_multi_lzss_blocks.rar", 20131111},
                            std::pair{"rar_ppmd_lzss_conversion.rar", 241647978}}) {
    SCOPED_TRACE(file);
    auto bottom = openArchive(rarFixture(file));
    lm::LmFilesBypassRAR* archive = bottom.get();
    lm::LmFilesRAR member;
    ASSERT_EQ(member.open(u"", bottom.release(), nullptr), 0);
    EXPECT_EQ(member.getSize(), size);
    uint8_t head[15] = {};
    EXPECT_EQ(member.getBuffer(0, head, 14), 14);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head)), "<!DOCTYPE HTML");
    uint8_t tail[8] = {};
    EXPECT_EQ(member.getBuffer(size - 8, tail, 8), 8);
    EXPECT_EQ(member.getByte(size), 0);
    EXPECT_EQ(archive->extractionCount(), 1);
  }
}

TEST_F(WrittenArchives, FoldersAreSkippedAndNamesGetBackslashes) {
  const std::u16string path = write("a.rar", lmtest::makeRar5({{"pages", "", true},
                                                               {"pages/01.jpg", "one"},
                                                               {"/rooted.txt", "two"}}));
  EXPECT_EQ(lm::testRar(path, 866), 11);
  auto layer = openArchive(path);
  EXPECT_EQ(memberNames(*layer), (std::vector<std::string>{"\\pages\\01.jpg", "\\rooted.txt"}));
  EXPECT_EQ(layer->members()[1].dataOffset, 1);
  EXPECT_EQ(readWhole(*layer, 0), "one");

  // Only folders: opens, but nothing is usable.
  EXPECT_EQ(lm::testRar(write("d.rar", lmtest::makeRar5({{"dir", "", true}})), 866), 12);
  // Not a RAR archive at all.
  EXPECT_EQ(lm::testRar(write("z.cbz", std::string("PK\x03\x04", 4) + std::string(60, '\0')), 866), 0);
  EXPECT_EQ(lm::testRar(widen((folder_ / "missing.rar").string()), 866), 0);
}

// A member whose header the library refuses (an empty name, a name beyond
// its limit) is passed over with a log line; the members around it stay.
TEST_F(WrittenArchives, MembersWithRefusedHeadersAreSkipped) {
  const std::vector<RarMember> members = {{"01.png", "one"},
                                          {"", "nameless"},
                                          {"02.png", "two"},
                                          {std::string(60000, 'n') + ".png", "long"},
                                          {"", "nameless too"},
                                          {"03.png", "three"}};
  const std::u16string path = write("bad.rar", lmtest::makeRar5(members));
  EXPECT_EQ(lm::testRar(path, 866), 11);
  lmtest::LogRecorder log;
  auto layer = openArchive(path);
  EXPECT_EQ(memberNames(*layer), (std::vector<std::string>{"\\01.png", "\\02.png", "\\03.png"}));
  EXPECT_EQ(readWhole(*layer, 0), "one");
  EXPECT_EQ(readWhole(*layer, 1), "two");
  EXPECT_EQ(readWhole(*layer, 2), "three");
  EXPECT_EQ(readWhole(*layer, 1), "two");
  EXPECT_TRUE(log.contains(u"rar member skipped"));
  // Only the first member, or none, usable.
  EXPECT_EQ(lm::testRar(write("first.rar", lmtest::makeRar5({{"", "x"}, {"a.png", "a"}})), 866), 11);
  EXPECT_EQ(lm::testRar(write("none.rar", lmtest::makeRar5({{"", "x"}})), 866), 12);
}

TEST_F(WrittenArchives, NamesWithoutTheUnicodeFlagUseTheCodePage) {
  const std::string cp866Name("\xAA\xAD\xA8\xA3\xA0.fb2", 9);  // "книга.fb2"
  const std::u16string path = write("n.rar", lmtest::makeRar4({{cp866Name, "<FictionBook/>"}}));
  EXPECT_EQ(openArchive(path, 866)->members()[0].name, u"\\книга.fb2");
  EXPECT_NE(openArchive(path, 1251)->members()[0].name, u"\\книга.fb2");
}

TEST_F(WrittenArchives, UsableSizeStopsBelowTheLimit) {
  for (auto [claimed, answer] : {std::pair{0x1FFFFFFEu, 11}, std::pair{0x1FFFFFFFu, 12}}) {
    RarMember member{"big.txt", "short"};
    member.claimedSize = claimed;
    EXPECT_EQ(lm::testRar(write("s.rar", lmtest::makeRar4({member})), 866), answer) << claimed;
  }
  // A member that claims more than it holds fails to extract, and its buffer
  // is only what the library wrote.
  RarMember liar{"big.txt", "short"};
  liar.claimedSize = 0x1FFFFFFE;
  auto layer = openArchive(write("l.rar", lmtest::makeRar4({liar})));
  uint8_t byte = 0;
  EXPECT_FALSE(layer->readMember(0, 0, &byte, 0, 1));
}

TEST_F(WrittenArchives, DamagedOrEncryptedMembersAreNeverServed) {
  RarMember damaged{"bad.txt", "damaged bytes"};
  damaged.badCrc = true;
  RarMember locked{"locked.txt", "ciphertext here"};
  locked.encrypted = true;
  // (libarchive checks no checksum of stored RAR 5 data, so RAR 4 only.)
  auto layer = openArchive(write("x.rar", lmtest::makeRar4({{"good.txt", "good"}, damaged, locked})));
  ASSERT_EQ(layer->members().size(), 3u);
  EXPECT_EQ(readWhole(*layer, 0), "good");
  EXPECT_EQ(readWhole(*layer, 1), "<failed>");
  const int32_t passes = layer->extractionCount();
  EXPECT_EQ(readWhole(*layer, 1), "<failed>");
  // Neither served nor decoded again: a hostile member costs one pass.
  EXPECT_EQ(layer->extractionCount(), passes);
  EXPECT_EQ(readWhole(*layer, 2), "<failed>");
}

// A member of an archive that is not solid is read from its own header,
// whichever members were read before: paging back through a comic costs one
// header a page, not the headers of every page before it.
TEST_F(WrittenArchives, MembersOfArchivesThatAreNotSolidAreReadAlone) {
  constexpr int kPages = 300;
  std::vector<RarMember> members;
  for (int i = 0; i < kPages; ++i) members.push_back({"p" + std::to_string(i) + ".png", "page " + std::to_string(i)});
  for (bool rar5 : {false, true}) {
    SCOPED_TRACE(rar5 ? "RAR 5" : "RAR 4");
    auto layer = openArchive(write("pages.rar", rar5 ? lmtest::makeRar5(members) : lmtest::makeRar4(members)));
    ASSERT_FALSE(layer->isSolid());
    ASSERT_EQ(layer->members().size(), static_cast<size_t>(kPages));
    for (int i = kPages - 1; i >= 0; --i) EXPECT_EQ(readWhole(*layer, i), members[static_cast<size_t>(i)].data);
    for (int i = 0; i < kPages; i += 7) EXPECT_EQ(readWhole(*layer, i), members[static_cast<size_t>(i)].data);
    EXPECT_EQ(layer->headersRead(), layer->extractionCount());
    EXPECT_EQ(layer->extractionCount(), kPages + (kPages + 6) / 7 - 1);  // page 0 read twice in a row
  }
}

// A layer opened again on another archive seeks that archive's headers,
// not those of the one it held before.
TEST_F(WrittenArchives, ReopenedLayerReadsTheNewArchivesMembers) {
  const std::vector<RarMember> first = {{"a.png", std::string(4000, 'a')}, {"b.png", "old b"}};
  const std::vector<RarMember> second = {{"c.png", "new c"}, {"d.png", "new d"}};
  for (bool rar5 : {false, true}) {
    SCOPED_TRACE(rar5 ? "RAR 5" : "RAR 4");
    auto layer = openArchive(write("first.rar", rar5 ? lmtest::makeRar5(first) : lmtest::makeRar4(first)));
    // Read first: the layer then holds the old member, of the same index
    // and size as the new one.
    ASSERT_EQ(readWhole(*layer, 1), "old b");
    ASSERT_EQ(layer->open(write("second.rar", rar5 ? lmtest::makeRar5(second) : lmtest::makeRar4(second)),
                          nullptr, nullptr),
              0);
    ASSERT_EQ(layer->members().size(), second.size());
    EXPECT_EQ(readWhole(*layer, 1), "new d");
  }
}

TEST_F(WrittenArchives, SolidRar4ReadsEveryMemberInOnePass) {
  std::vector<RarMember> members;
  for (int i = 1; i <= 12; ++i) members.push_back({"p" + std::to_string(i) + ".png", "page " + std::to_string(i)});
  auto layer = openArchive(write("solid.rar", lmtest::makeRar4(members, true)));
  ASSERT_TRUE(layer->isSolid());
  for (int i = 0; i < 12; ++i) EXPECT_EQ(readWhole(*layer, i), members[i].data);
  EXPECT_EQ(layer->extractionCount(), 1);
}

TEST_F(WrittenArchives, MemberLayerChoosesItsMemberAndResolvesInsideTheArchive) {
  const std::u16string path = write("b.rar", lmtest::makeRar5({{"cover.jpg", "jpeg"},
                                                               {"book/index.html", "<html>"},
                                                               {"book/img/p.png", "png!"}}));
  struct Case {
    std::u16string asked;
    std::u16string chosen;
  };
  for (const Case& c : {Case{u"", u"\\book\\index.html"}, Case{u"\\cover.jpg", u"\\cover.jpg"},
                        Case{u"\\COVER.JPG", u"\\book\\index.html"}}) {
    lm::LmFilesRAR layer;
    ASSERT_EQ(layer.open(c.asked, openArchive(path).release(), nullptr), 0);
    EXPECT_EQ(layer.name(), c.chosen) << narrow(c.asked);
  }
  lm::LmFilesRAR book;
  ASSERT_EQ(book.open(u"", openArchive(path).release(), nullptr), 0);
  EXPECT_EQ(book.getSize(), 6);
  uint8_t bytes[16] = {};
  EXPECT_EQ(book.readRaw(0, bytes, 16), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes)), "<html>");
  EXPECT_EQ(book.readRaw(6, bytes, 16), 0);
  EXPECT_EQ(book.readRaw(-1, bytes, 16), -1);
  EXPECT_EQ(book.getByte(6), 0);
  EXPECT_EQ(book.getByte(-1), 0);
  // A relative reference of the book resolves against its own folder.
  const int32_t picture = book.findMember(u"img/p.png");
  ASSERT_EQ(picture, 2);
  EXPECT_EQ(readWhole(book, picture), "png!");
  EXPECT_EQ(book.findMember(u"../cover.jpg"), 0);
  EXPECT_EQ(book.findMember(u"../../cover.jpg"), -1);
  EXPECT_EQ(book.pathKey(), path + char16_t(1) + u"\\book\\index.html");
}

TEST_F(WrittenArchives, BottomLayerStreamAndDescription) {
  const std::string bytes = lmtest::makeRar5({{"a.txt", "abc"}});
  const std::u16string path = write("p.rar", bytes);
  auto layer = openArchive(path);
  uint8_t out[4] = {0, 0, 0, 0};
  EXPECT_EQ(layer->readRaw(0, out, 4), 1);
  EXPECT_EQ(out[0], 'r');
  EXPECT_EQ(layer->readRaw(1, out, 4), 0);
  EXPECT_EQ(layer->readRaw(0, out, 0), 0);
  EXPECT_EQ(layer->typeName(), u"bypassrar");
  const std::u16string text = layer->describe();
  EXPECT_NE(text.find(path + u" " + widen(std::to_string(bytes.size())) + u" bypassrar"),
            std::u16string::npos)
      << narrow(text);
  // Out-of-range member reads.
  EXPECT_FALSE(layer->readMember(1, 0, out, 0, 1));
  EXPECT_FALSE(layer->readMember(0, -1, out, 0, 1));
  EXPECT_FALSE(layer->readMember(0, 0, out, 0, 4));  // past the member's end
  EXPECT_TRUE(layer->readMember(0, 1, out, 1, 2));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), 2), "bc");
}

}  // namespace
