// The container layer base: read windows, run reads, sequential readers,
// member lookup, path keys, descriptions and the per-layer dump.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "container_fixtures.h"
#include "containers/LmMemberPath.h"
#include "containers/LmStopwatch.h"

namespace {

using lmtest::PatternLayer;

// A layer keeps two windows of 32768 bytes. The first two reads fill both; touching byte 0 makes
// the first window the latest used, so 65536 replaces the second. Byte 100 is then still cached,
// while 40000 has to be read again.
TEST(ReadWindows, RefillTheWindowNotUsedLast) {
  PatternLayer layer(200000);
  EXPECT_EQ(layer.getByteAt(32767), PatternLayer::patternByte(32767));
  EXPECT_EQ(layer.getByteAt(32768), PatternLayer::patternByte(32768));
  EXPECT_EQ(layer.reads, 2);
  EXPECT_EQ(layer.getByteAt(0), PatternLayer::patternByte(0));
  EXPECT_EQ(layer.reads, 2);  // both windows filled, 0 still cached
  EXPECT_EQ(layer.getByteAt(65536), PatternLayer::patternByte(65536));
  EXPECT_EQ(layer.reads, 3);
  // A window starts at a multiple of its size, whichever byte was asked for.
  EXPECT_EQ(layer.starts.back(), 65536);
  EXPECT_EQ(layer.getByteAt(100), PatternLayer::patternByte(100));
  EXPECT_EQ(layer.reads, 3);  // the window of 32768..65535 was the one replaced
  EXPECT_EQ(layer.getByteAt(40000), PatternLayer::patternByte(40000));
  EXPECT_EQ(layer.reads, 4);
}

TEST(ReadWindows, GetByteIsSignedAndZeroWhereNothingCanBeRead) {
  PatternLayer layer(300);
  // Looks for the first byte with its top bit set. It is at 19, where 19 * 7 = 133 reads as -123
  // when signed.
  int32_t high = 0;
  while (PatternLayer::patternByte(high) < 0x80) ++high;
  EXPECT_EQ(layer.getByte(high), static_cast<int8_t>(PatternLayer::patternByte(high)));
  EXPECT_LT(layer.getByte(high), 0);
  EXPECT_EQ(layer.getByte(-1), 0);
  EXPECT_EQ(layer.getByte(INT32_MIN), 0);
  EXPECT_EQ(layer.getByte(5000), 0);
  // Negative positions are answered without a raw read, so readRaw never sees one.
  for (int32_t start : layer.starts) EXPECT_GE(start, 0);
}

TEST(ReadWindows, EmptyLayerCopiesNothing) {
  PatternLayer layer(0);
  uint8_t buffer[4] = {9, 9, 9, 9};
  EXPECT_EQ(layer.getBuffer(0, buffer, 4), 0);
  // The caller's buffer keeps its old bytes when nothing is copied.
  EXPECT_EQ(buffer[0], 9);
  EXPECT_EQ(layer.getByte(0), 0);
}

TEST(RunReads, CrossWindowBordersAndStopAtTheSize) {
  PatternLayer layer(100000);
  std::vector<uint8_t> buffer(70000);
  // Eight bytes come from the first window and twelve from the second.
  EXPECT_EQ(layer.getBuffer(32760, buffer.data(), 20), 20);
  for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(buffer[i], PatternLayer::patternByte(32760 + i));
  EXPECT_EQ(layer.getBuffer(10, buffer.data(), 70000), 70000);  // three windows' worth
  for (int32_t i = 0; i < 70000; i += 997)
    EXPECT_EQ(buffer[i], PatternLayer::patternByte(10 + i)) << i;
  // Only five bytes remain before the size. A start at the size, a negative start and a negative
  // count all answer 0.
  EXPECT_EQ(layer.getBuffer(99995, buffer.data(), 20), 5);
  EXPECT_EQ(layer.getBuffer(100000, buffer.data(), 20), 0);
  EXPECT_EQ(layer.getBuffer(-3, buffer.data(), 20), 0);
  EXPECT_EQ(layer.getBuffer(0, buffer.data(), -1), 0);
}

// A layer that reads anywhere at the same cost (a disk file) and whose
// read answers -1 when it reaches a byte that cannot be read, as a disk
// read that meets an error does.
class DirectLayer : public PatternLayer {
 public:
  DirectLayer(int32_t size, int32_t unreadable) : PatternLayer(size), unreadable_(unreadable) {
    // Lets getBuffer pass a long run to readRaw in one call instead of going through the windows.
    directRuns_ = true;
  }
  int32_t readRaw(int32_t position, uint8_t* destination, int32_t count) override {
    // Fails the whole read if its range covers the unreadable byte. INT32_MAX can never be below
    // position + count, so it stands for a layer without errors.
    if (position <= unreadable_ && unreadable_ < position + count) {
      ++reads;
      return -1;
    }
    return PatternLayer::readRaw(position, destination, count);
  }

 private:
  int32_t unreadable_;
};

TEST(RunReads, ComeInOneReadOrAsTheWindowsWouldGiveThem) {
  std::vector<uint8_t> buffer(70000);
  const auto expectPattern = [&](int32_t from, int32_t count) {
    for (int32_t i = 0; i < count; i += 331)
      ASSERT_EQ(buffer[i], PatternLayer::patternByte(from + i)) << i;
  };
  // A parser's block and its look-ahead past the window's border: one read.
  DirectLayer whole(100000, INT32_MAX);
  // 32772 is one whole window and four bytes of the next, which would take two raw reads through
  // the windows.
  EXPECT_EQ(whole.getBuffer(32768, buffer.data(), 32772), 32772);
  EXPECT_EQ(whole.reads, 1);
  expectPattern(32768, 32772);
  // An error at byte 50000: the run ends at the border of the window
  // before it, as reads through the windows end.
  DirectLayer broken(100000, 50000);
  // The single read covers byte 50000 and fails, so the run is read again by windows. The first
  // one yields bytes 10 to 32767, or 32758 bytes; the second contains the error and ends the run.
  EXPECT_EQ(broken.getBuffer(10, buffer.data(), 70000), 32768 - 10);
  expectPattern(10, 32768 - 10);
  // This start is inside the window that cannot be read, so there is nothing before it to give.
  EXPECT_EQ(broken.getBuffer(50000, buffer.data(), 40000), 0);
}

TEST(RunReads, ComeFromTheWholeCopyOnceLoaded) {
  PatternLayer layer(50000);
  layer.loadWholeCopy();
  // Loading the copy costs raw reads of its own, so the count is taken afterwards and must not
  // move again, even for reads past the end.
  int readsAfterLoad = layer.reads;
  std::vector<uint8_t> buffer(50000);
  EXPECT_EQ(layer.getBuffer(0, buffer.data(), 50000), 50000);
  EXPECT_EQ(buffer[40000], PatternLayer::patternByte(40000));
  EXPECT_EQ(layer.getBuffer(49990, buffer.data(), 100), 10);
  EXPECT_EQ(layer.getBuffer(60000, buffer.data(), 100), 0);
  EXPECT_EQ(layer.reads, readsAfterLoad);
}

TEST(SequentialReaders, ReadLittleAndBigEndianFromTheReadPosition) {
  PatternLayer layer(100);
  // Widening to uint32_t before the shifts keeps a high byte moved up by 24 bits from overflowing
  // a signed int.
  auto b = [](int32_t p) { return uint32_t{PatternLayer::patternByte(p)}; };
  // The checks below depend on their order: each read moves the position on by its width, from 10
  // through 1 + 2 + 2 + 4 + 4 bytes to 23.
  layer.setReadPosition(10);
  EXPECT_EQ(layer.readByte(), b(10));
  EXPECT_EQ(layer.readLE16(), b(11) | b(12) << 8);
  EXPECT_EQ(layer.readBE16(), b(13) << 8 | b(14));
  EXPECT_EQ(layer.readLE32(), b(15) | b(16) << 8 | b(17) << 16 | b(18) << 24);
  EXPECT_EQ(layer.readBE32(), b(19) << 24 | b(20) << 16 | b(21) << 8 | b(22));
  EXPECT_EQ(layer.readPosition(), 23);
}

TEST(MemberPath, Normalizes) {
  struct Case {
    std::u16string referring, reference, expected;
  };
  // In the first case the folder is \OEBPS\text; ".." drops text, and images\a.png is appended.
  // Climbing above the root leaves the reference relative, and one that already starts with a
  // backslash is only trimmed, so \x/y.png keeps its slash.
  const Case cases[] = {
      {u"\\OEBPS\\text\\ch1.xhtml", u"../images/a.png", u"\\OEBPS\\images\\a.png"},
      {u"\\OEBPS\\content.opf", u"../a.css", u"\\a.css"},
      {u"C:\\books\\story.html", u"img/p.png", u"C:\\books\\img\\p.png"},
      {u"/home/u/books/a.html", u"img/./p.png", u"\\home\\u\\books\\img\\p.png"},
      {u"\\a\\b.html", u"..\\..\\c.png", u"..\\..\\c.png"},
      {u"\\a\\b.html", u"  \\x/y.png \r\n", u"\\x/y.png"},
      {u"\\a\\b.html", u"http://host/p.png", u"http:\\\\host\\p.png"},
      {u"\\a\\b.html", u"/rooted/p.png", u"\\rooted\\p.png"},
      {u"relative.html", u"p.png", u"p.png"},
      {u"", u"p.png", u"p.png"},
      {u"\\a\\b.html", u" \t", u""},
      {u"\\a\\b.html", u"x//y/", u"\\a\\x\\y"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lm::normalizeMemberPath(c.referring, c.reference), c.expected)
        << lmtest::narrow(c.reference);
}

TEST(MemberPath, KnowsTheBookExtensions) {
  // The part after the last dot decides, whatever its case, and a bare "fb2" without a dot counts
  // as well.
  for (const char16_t* yes : {u"Book.FB2", u"a.azw3", u"fb2", u"x.y.epub", u"\\d\\n.Mobi", u"t.acbf"})
    EXPECT_TRUE(lm::isBookFileName(yes)) << lmtest::narrow(yes);
  for (const char16_t* no : {u"book.zip", u"README", u"a.jpg", u"b.fb2.bak", u"", u"c."})
    EXPECT_FALSE(lm::isBookFileName(no));
}

TEST(FindMember, ResolvesAgainstTheLayerAndPercentDecodes) {
  // The layer's own name supplies the folder for relative references, here \OEBPS.
  PatternLayer layer(10, u"\\OEBPS\\content.opf");
  std::vector<lm::LmFileZipEntry> members(4);
  members[0].name = u"\\OEBPS\\a b.html";
  members[1].name = u"\\OEBPS\\text\\ch1.xhtml";
  members[2].name = u"\\OEBPS\\\u20ac.css";
  members[3].name = u"\\OEBPS\\text\\ch1.xhtml";  // a later duplicate wins
  layer.setMembers(members);
  EXPECT_EQ(layer.findMember(u"a%20b.html"), 0);
  EXPECT_EQ(layer.findMember(u"\\OEBPS\\a%20b.html"), 0);
  EXPECT_EQ(layer.findMember(u"text/ch1.xhtml"), 3);
  // The three escapes are the UTF-8 bytes of one character, so they must be decoded together
  // before the lookup.
  EXPECT_EQ(layer.findMember(u"%E2%82%AC.css"), 2);
  EXPECT_EQ(layer.findMember(u"\\oebps\\a b.html"), -1);  // case counts
  // An escape cut short or with a digit that is not hexadecimal finds no member.
  EXPECT_EQ(layer.findMember(u"a%2"), -1);
  EXPECT_EQ(layer.findMember(u"a%zzb.html"), -1);
  EXPECT_EQ(layer.findMember(u"missing.html"), -1);
  EXPECT_EQ(layer.memberEntry(-1), nullptr);
  EXPECT_EQ(layer.memberEntry(4), nullptr);
  EXPECT_EQ(layer.memberSize(9), 0);
  uint8_t byte = 0;
  // The base layer can list members but has no way to read them.
  EXPECT_FALSE(layer.readMember(0, 0, &byte, 0, 1));
}

// bottom "/x.zip" (10 bytes, bypass) <- "\book.fb2" (zip) <- "" (epub)
struct Chain {
  // Builds from the bottom up. A layer takes over the parent it is given, so the unique_ptr to the
  // top one is enough to hold the chain.
  Chain() {
    auto* bottom = new PatternLayer(10, u"/x.zip", u"bypass");
    auto* middle = new PatternLayer(70000, u"\\book.fb2", u"zip");
    middle->setParent(bottom);
    top = std::make_unique<PatternLayer>(40000, u"", u"epub");
    top->setParent(middle);
  }
  std::unique_ptr<PatternLayer> top;
};

TEST(Chain, PathKeyRootTagAndDepth) {
  Chain chain;
  // Names are joined from the bottom with the character 1 between them. The unnamed top layer adds
  // neither a name nor a separator, so its key equals its parent's.
  EXPECT_EQ(chain.top->pathKey(), u"/x.zip\u0001\\book.fb2");
  EXPECT_EQ(chain.top->parent()->pathKey(), u"/x.zip\u0001\\book.fb2");
  EXPECT_EQ(chain.top->parent()->parent()->pathKey(), u"/x.zip");
  EXPECT_EQ(chain.top->rootTag(), u"1233333:1222");
  EXPECT_EQ(chain.top->chainDepth(), 3);
}

TEST(Chain, DescribeListsEveryLayerUnderTheStopwatchTimes) {
  Chain chain;
  // The calls with true start the two stopwatches, and those with false return the times that
  // describe must repeat.
  lm::timeContainerStage(true);
  lm::timeParseStage(true);
  int64_t container = lm::timeContainerStage(false);
  int64_t parse = lm::timeParseStage(false);
  EXPECT_GE(container, 0);
  EXPECT_GE(parse, 0);
  // The head gives the sum first, then the container time, then the parse time. The layers follow
  // from the bottom up, and the unnamed one leaves a line that begins with a space.
  std::string head = std::to_string(container + parse) + "/" + std::to_string(container) + "/" +
                     std::to_string(parse);
  EXPECT_EQ(chain.top->describe(), lmtest::widen(head) +
                                       u"\r\n/x.zip 10 bypass\r\n\\book.fb2 70000 zip\r\n 40000 epub");
}

TEST(Chain, DumpWritesOneFilePerLayerAboveTheBottom) {
  Chain chain;
  auto dir = std::filesystem::temp_directory_path() / ("lm_dump_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string prefix = (dir / "book").string();
  // The answer counts the bottom layer too, so it is 3 although only l1 and l2 are written.
  EXPECT_EQ(chain.top->dumpLayers(lmtest::widen(prefix), 7), 3);
  EXPECT_FALSE(std::filesystem::exists(prefix + "_tlmdeb.l0"));
  std::string first = lmtest::readBytes(prefix + "_tlmdeb.l1");
  std::string second = lmtest::readBytes(prefix + "_tlmdeb.l2");
  ASSERT_EQ(first.size(), 70000u);
  ASSERT_EQ(second.size(), 40000u);
  // The samples lie at both ends and on either side of the first window border, where a copy made
  // in pieces could slip.
  for (int32_t p : {0, 32767, 32768, 69999})
    EXPECT_EQ(static_cast<uint8_t>(first[p]), PatternLayer::patternByte(p));
  EXPECT_EQ(static_cast<uint8_t>(second[39999]), PatternLayer::patternByte(39999));
  // This call answers true for failure, so false here means the files were written.
  EXPECT_FALSE(chain.top->dumpAllLayers(lmtest::widen(prefix)));

  // A layer without bytes still gets its file, with length 0.
  PatternLayer empty(0, u"", u"zip");
  empty.setParent(new PatternLayer(5, u"/e", u"bypass"));
  EXPECT_EQ(empty.dumpLayers(lmtest::widen(prefix + "_empty"), 0), 2);
  EXPECT_TRUE(std::filesystem::exists(prefix + "_empty_tlmdeb.l1"));
  EXPECT_EQ(std::filesystem::file_size(prefix + "_empty_tlmdeb.l1"), 0u);
  std::filesystem::remove_all(dir);

  // A folder that does not exist gives -99 here and true from dumpAllLayers.
  EXPECT_EQ(chain.top->dumpLayers(u"/nonexistent-folder/x/book", 0), -99);
  EXPECT_TRUE(chain.top->dumpAllLayers(u"/nonexistent-folder/x/book"));
}

}  // namespace
