// Text members inflated ahead on threads: every read gives what the archive
// gives without them, damaged and odd members included, a generated
// document over them reads the same stream, and the packed bytes held stay
// within the archive's size.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>
#include <vector>

#include "containers/LmFilesZIPRecord.h"
#include "core/base/LmStrings.h"
#include "zip_fixtures.h"

namespace {

constexpr int32_t kChapters = 40;

// The archive of the first tests: a main member, chapters, a stored
// member, a member whose data breaks, one whose data ends short of its
// size, and a picture.
std::string mixedArchive() {
  std::vector<lmtest::ZipMember> members = {{"main.xml", lmtest::chapterText(-1, 10)}};
  for (int32_t chapter = 0; chapter < kChapters; ++chapter)
    members.push_back({"ch" + std::to_string(chapter) + ".xhtml",
                       lmtest::chapterText(chapter, 60 + 3 * chapter)});
  members.push_back({"stored.xhtml", lmtest::chapterText(200, 80), false});
  // A stored block of a good beginning, then a block of no known kind.
  const std::string good = lmtest::chapterText(201, 50);
  std::string broken(5, '\0');
  lmtest::putLE16(broken, 1, static_cast<uint32_t>(good.size()));
  lmtest::putLE16(broken, 3, static_cast<uint32_t>(~good.size()));
  members.push_back({"broken.xhtml", good + lmtest::chapterText(202, 50), true, broken + good + "\xff"});
  const std::string whole = lmtest::chapterText(203, 80);
  members.push_back({"short.css", whole, true, lmtest::deflated(whole.substr(0, whole.size() / 2))});
  members.push_back({"cover.jpg", lmtest::chapterText(204, 80)});
  return lmtest::zipOf(members);
}

// ZIP layers over one archive in memory, without and with members inflated
// ahead; the layers are owned by the caller.
struct Archives {
  explicit Archives(const std::string& bytes) : memory(bytes) { memory.scan(members); }
  lm::LmFilesZIP* open(bool ahead) {
    auto* zip = new lm::LmFilesZIP;
    zip->open(u"\\main.xml", memory.bottom(), &members);
    if (ahead) zip->prefetchTextMembers();
    return zip;
  }
  lmtest::MemoryArchive memory;
  std::vector<lm::LmFileZipEntry> members;
};

// What a read of the member answers: its bytes, or a mark that it failed.
std::string readOf(lm::LmFiles& zip, int32_t index, int32_t position, int32_t count) {
  std::string bytes(static_cast<size_t>(count), '\0');
  if (!zip.readMember(index, position, reinterpret_cast<uint8_t*>(bytes.data()), 0, count))
    return "(failed)";
  return bytes;
}

TEST(MemberPrefetch, ServesMembersAsTheArchiveReadsThem) {
  Archives archives(mixedArchive());
  std::unique_ptr<lm::LmFilesZIP> plain(archives.open(false));
  std::unique_ptr<lm::LmFilesZIP> ahead(archives.open(true));
  const auto indexOf = [&](const std::u16string& name) { return ahead->findMember(name); };
  // Deflated text members but the main one; damaged ones too, which are
  // then not served.
  EXPECT_TRUE(ahead->prefetches(indexOf(u"\\ch0.xhtml")));
  EXPECT_TRUE(ahead->prefetches(indexOf(u"\\broken.xhtml")));
  EXPECT_TRUE(ahead->prefetches(indexOf(u"\\short.css")));
  EXPECT_FALSE(ahead->prefetches(indexOf(u"\\main.xml")));
  EXPECT_FALSE(ahead->prefetches(indexOf(u"\\stored.xhtml")));
  EXPECT_FALSE(ahead->prefetches(indexOf(u"\\cover.jpg")));

  // Backwards, so that the last members are asked for while the threads
  // may still be at the first.
  for (int32_t index = static_cast<int32_t>(archives.members.size()) - 1; index >= 0; --index) {
    const int32_t size = ahead->memberSize(index);
    SCOPED_TRACE(lmtest::narrow(archives.members[static_cast<size_t>(index)].name));
    EXPECT_EQ(readOf(*ahead, index, 0, size), readOf(*plain, index, 0, size));
    EXPECT_EQ(readOf(*ahead, index, size / 3, size / 3), readOf(*plain, index, size / 3, size / 3));
    EXPECT_EQ(readOf(*ahead, index, size - 1, 1), readOf(*plain, index, size - 1, 1));
    EXPECT_EQ(readOf(*ahead, index, size, 1), "(failed)");
  }
}

TEST(MemberPrefetch, ADocumentOverThemReadsTheSameStream) {
  Archives archives(mixedArchive());
  std::vector<std::u16string> parts = {u"\\main.xml"};
  // Not in the archive's order, a member twice, and the damaged member
  // last: the stream ends where it begins.
  for (int32_t chapter = kChapters - 1; chapter >= 0; --chapter)
    parts.push_back(u"\\ch" + lmtest::widen(std::to_string(chapter)) + u".xhtml");
  for (const char16_t* name : {u"\\stored.xhtml", u"\\ch7.xhtml", u"\\broken.xhtml"})
    parts.push_back(name);
  std::string streams[2];
  int32_t size = 0;
  for (bool ahead : {false, true}) {
    lm::LmFilesZIPRecord document;
    document.open(u"", archives.open(ahead), nullptr);
    for (const std::u16string& part : parts) document.addMember(part, 0);
    ASSERT_EQ(document.recordCount(), static_cast<int32_t>(parts.size()));
    document.loadWhole();
    streams[ahead] = lmtest::streamOf(document);
    size = document.getSize();
  }
  EXPECT_NE(streams[0].find(lmtest::chapterText(200, 80)), std::string::npos);
  EXPECT_LT(streams[0].size(), static_cast<size_t>(size));
  EXPECT_EQ(streams[1], streams[0]);
}

// The main member read whole, into a document loaded whole, gives what the
// layer's own stream gives: all of a good one; at a damaged one the
// document's stream ends.
TEST(MemberPrefetch, AWholeLoadReadsTheMainMemberAsItsStream) {
  const std::string good = lmtest::chapterText(-1, 400);
  std::string broken(5, '\0');
  lmtest::putLE16(broken, 1, static_cast<uint32_t>(good.size()));
  lmtest::putLE16(broken, 3, static_cast<uint32_t>(~good.size()));
  const std::string damaged = broken + good + "\xff";
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "good main member" : "damaged main member");
    const std::string text = whole ? good : good + lmtest::chapterText(-2, 400);
    Archives archives(lmtest::zipOf({{"main.xml", text, true, whole ? std::string() : damaged},
                                     {"ch0.xhtml", lmtest::chapterText(0, 60)}}));
    std::string streams[2];
    for (bool loaded : {false, true}) {
      lm::LmFilesZIPRecord document;
      document.open(u"", archives.open(false), nullptr);
      document.addMember(u"\\main.xml", 0);
      document.addMember(u"\\ch0.xhtml", 0);
      if (loaded) document.loadWhole();
      streams[loaded] = lmtest::streamOf(document);
    }
    EXPECT_EQ(streams[0].find(lmtest::chapterText(0, 60)) != std::string::npos, whole);
    EXPECT_EQ(streams[0].find(text) != std::string::npos, whole);
    EXPECT_EQ(streams[1], streams[0]);
  }
}

// Every entry points at the same 256 KB of packed data but claims only its
// first bytes: the packed bytes held are those of the entries that fit in
// the archive's size, not 20 MB.
TEST(MemberPrefetch, EntriesSharingTheirDataHoldNoMoreThanTheArchive) {
  std::string data(256 << 10, '\0');
  uint32_t seed = 12345;
  for (char& c : data) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
  const std::string packed = lmtest::deflated(data);
  const std::string locals =
      lmtest::zipOf({{"main.xml", data}}).substr(0, 30 + 8 + packed.size());
  constexpr int32_t kEntries = 80;
  constexpr int32_t kClaimed = 3500;
  std::string directory = lmtest::centralHeader("main.xml", data, 8, packed.size(), data.size(), 0);
  for (int32_t i = 1; i < kEntries; ++i)
    directory += lmtest::centralHeader("p" + std::to_string(i) + ".xhtml", data, 8, packed.size(),
                                       kClaimed, 0);
  Archives archives(lmtest::closeArchive(locals, directory, kEntries));
  // The scan keeps only the first of the entries sharing their data; the
  // prefetch still guards itself against a list that holds them all.
  ASSERT_EQ(archives.members.size(), 1u);
  for (int32_t i = 1; i < kEntries; ++i) {
    lm::LmFileZipEntry shared = archives.members[0];
    shared.name = u"\\p" + lm::int64ToWide(i) + u".xhtml";
    shared.uncompressedSize = kClaimed;
    archives.members.push_back(shared);
  }
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  std::unique_ptr<lm::LmFilesZIP> ahead(archives.open(true));
  getrusage(RUSAGE_SELF, &after);
  std::unique_ptr<lm::LmFilesZIP> plain(archives.open(false));
  for (int32_t index = 1; index < kEntries; ++index)
    EXPECT_EQ(readOf(*ahead, index, 0, kClaimed), readOf(*plain, index, 0, kClaimed));
  EXPECT_EQ(readOf(*ahead, 1, 0, kClaimed), data.substr(0, kClaimed));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 8 * 1024);
#endif
}

// A book closed at once: its threads stop after the member each inflates.
TEST(MemberPrefetch, ClosesWhileItsThreadsInflate) {
  Archives archives(mixedArchive());
  for (int round = 0; round < 20; ++round) {
    std::unique_ptr<lm::LmFilesZIP> ahead(archives.open(true));
    ASSERT_TRUE(ahead->prefetches(ahead->findMember(u"\\ch1.xhtml")));
    if (round % 2) {
      EXPECT_NE(readOf(*ahead, ahead->findMember(u"\\ch1.xhtml"), 0, 10), "(failed)");
    }
  }
}

}  // namespace
