// Text members inflated ahead on threads: every read gives what the archive
// gives without them, damaged and odd members included, a generated
// document over them reads the same stream, and the packed bytes held stay
// within the archive's size.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "containers/LmFilesZIPRecord.h"
#include "containers/LmMemberPrefetch.h"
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

// Every member read whole, in its middle third, its last byte and past its
// end, ahead against plain. Backwards, so that the last members are asked
// for while the threads may still be at the first.
void expectSameReads(const Archives& archives, lm::LmFiles& ahead, lm::LmFiles& plain) {
  for (int32_t index = static_cast<int32_t>(archives.members.size()) - 1; index >= 0; --index) {
    const int32_t size = ahead.memberSize(index);
    SCOPED_TRACE(lmtest::narrow(archives.members[static_cast<size_t>(index)].name));
    EXPECT_EQ(readOf(ahead, index, 0, size), readOf(plain, index, 0, size));
    EXPECT_EQ(readOf(ahead, index, size / 3, size / 3), readOf(plain, index, size / 3, size / 3));
    EXPECT_EQ(readOf(ahead, index, size - 1, 1), readOf(plain, index, size - 1, 1));
    EXPECT_EQ(readOf(ahead, index, size, 1), "(failed)");
  }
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

  expectSameReads(archives, *ahead, *plain);
}

// Members over several blocks: chapters that fill a block and go on in
// the next, one larger than a quarter of a block and one larger than a
// block, each in a block of its own.
TEST(MemberPrefetch, MembersOverSeveralBlocksReadAsTheArchiveReadsThem) {
  std::vector<lmtest::ZipMember> members = {{"main.xml", lmtest::chapterText(-1, 10)}};
  for (int32_t chapter = 0; chapter < 9; ++chapter)  // about 280 KB each
    members.push_back({"ch" + std::to_string(chapter) + ".xhtml",
                       lmtest::chapterText(chapter, 7000)});
  members.push_back({"large.xhtml", lmtest::chapterText(100, 16000)});
  members.push_back({"huge.xhtml", lmtest::chapterText(101, 60000)});
  members.push_back({"last.xhtml", lmtest::chapterText(102, 7000)});
  ASSERT_GT(members[10].data.size(), size_t{512} << 10);
  ASSERT_GT(members[11].data.size(), size_t{2} << 20);
  Archives archives(lmtest::zipOf(members));
  std::unique_ptr<lm::LmFilesZIP> plain(archives.open(false));
  std::unique_ptr<lm::LmFilesZIP> ahead(archives.open(true));
  ASSERT_TRUE(ahead->prefetching());
  expectSameReads(archives, *ahead, *plain);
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
  const std::string data = lmtest::noiseBytes(256 << 10, 12345);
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

// An EPUB of chapters; with `stored` a stored member of that many bytes of
// noise lies between the package root and the chapters.
std::string chapterPackage(int32_t chapters, size_t stored = 0) {
  std::vector<lmtest::ZipMember> members = {
      {"META-INF/container.xml", lmtest::chapterText(-1, 10)}};
  if (stored > 0) members.push_back({"cover.jpg", lmtest::noiseBytes(stored, 99), false});
  for (int32_t chapter = 0; chapter < chapters; ++chapter)
    members.push_back({"ch" + std::to_string(chapter) + ".xhtml",
                       lmtest::chapterText(chapter, 60 + 3 * chapter)});
  return lmtest::zipOf(members);
}

// An archive written to a file of its own, read as a book on disk is: the
// bottom layer reads runs directly.
struct DiskArchive {
  explicit DiskArchive(const std::string& bytes)
      : path(std::filesystem::temp_directory_path() /
             ("lm_prefetch_" + std::to_string(getpid()) + ".epub")) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  ~DiskArchive() { std::filesystem::remove(path); }
  std::unique_ptr<lm::LmFiles> bottom() const { return lmtest::openDiskFile(path.string()); }
  int32_t scan(std::vector<lm::LmFileZipEntry>& members, lm::LmZipBody* body) const {
    return lm::scanZipDirectory(bottom().get(), members, u".epub", 1252, body);
  }
  std::filesystem::path path;
};

bool sameMembers(const std::vector<lm::LmFileZipEntry>& a,
                 const std::vector<lm::LmFileZipEntry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].dataOffset != b[i].dataOffset ||
        a[i].compressedSize != b[i].compressedSize ||
        a[i].uncompressedSize != b[i].uncompressedSize || a[i].method != b[i].method)
      return false;
  return true;
}

// The scan of an EPUB on disk reads the bytes from its first member to its
// directory at one go, takes the members' headers from them and hands them
// to the prefetch, which then reads nothing: members and their bytes are
// those of an archive read the plain way.
TEST(MemberPrefetch, AnEPUBsBodyServesItsHeadersAndPackedParts) {
  const std::string bytes = chapterPackage(kChapters);
  DiskArchive disk(bytes);
  std::vector<lm::LmFileZipEntry> plain, withBody;
  lm::LmZipBody body;
  ASSERT_EQ(disk.scan(plain, nullptr), lm::kZipEPUB);
  ASSERT_EQ(disk.scan(withBody, &body), lm::kZipEPUB);
  EXPECT_TRUE(sameMembers(withBody, plain));
  ASSERT_NE(body.bytes, nullptr);
  EXPECT_EQ(body.start, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.bytes.get()), body.length),
            bytes.substr(0, body.length));
  EXPECT_EQ(bytes.substr(body.length, 4), std::string("PK\1\2", 4));  // the directory

  lm::LmFilesZIP reference, ahead;
  reference.open(u"\\META-INF\\container.xml", disk.bottom().release(), &plain);
  ahead.open(u"\\META-INF\\container.xml", disk.bottom().release(), &withBody);
  ahead.prefetchTextMembers(std::move(body));
  ASSERT_TRUE(ahead.prefetches(ahead.findMember(u"\\ch0.xhtml")));
  for (int32_t index = 0; index < static_cast<int32_t>(plain.size()); ++index) {
    const int32_t size = reference.memberSize(index);
    EXPECT_EQ(readOf(ahead, index, 0, size), readOf(reference, index, 0, size)) << index;
  }
}

// A layer that can read nothing: a prefetch over it serves members only
// from bytes it was given.
class UnreadableLayer : public lm::LmFiles {
 public:
  explicit UnreadableLayer(int32_t size) {
    open(u"", nullptr, nullptr);
    size_ = size;
    directRuns_ = true;
  }
  int32_t readRaw(int32_t, uint8_t*, int32_t) override { return -1; }
};

TEST(MemberPrefetch, ReadsNothingMoreWhenGivenTheBody) {
  const std::string bytes = chapterPackage(kChapters);
  DiskArchive disk(bytes);
  std::vector<lm::LmFileZipEntry> members;
  lm::LmZipBody body;
  ASSERT_EQ(disk.scan(members, &body), lm::kZipEPUB);
  lm::LmFilesZIP reference;
  reference.open(u"\\META-INF\\container.xml", disk.bottom().release(), &members);
  UnreadableLayer unreadable(static_cast<int32_t>(bytes.size()));
  const int32_t root = reference.findMember(u"\\META-INF\\container.xml");
  auto prefetch = lm::LmMemberPrefetch::start(unreadable, members, root, std::move(body));
  ASSERT_NE(prefetch, nullptr);
  int32_t served = 0;
  for (int32_t index = 0; index < static_cast<int32_t>(members.size()); ++index) {
    if (!prefetch->holds(index)) continue;
    const uint8_t* got = prefetch->bytes(index);
    ASSERT_NE(got, nullptr) << index;
    const int32_t size = reference.memberSize(index);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got), static_cast<size_t>(size)),
              readOf(reference, index, 0, size)) << index;
    ++served;
  }
  EXPECT_EQ(served, kChapters);
}

// The body is read only where it costs no more than the headers read
// through the windows: a package on a layer that reads runs directly,
// whose members lie close and whose bytes fit one huge page.
TEST(MemberPrefetch, NoBodyWhereItWouldCostMore) {
  std::vector<lm::LmFileZipEntry> members;
  lm::LmZipBody body;
  {
    SCOPED_TRACE("an archive that is no package");
    DiskArchive disk(lmtest::zipOf({{"a.xhtml", lmtest::chapterText(1, 400)}}));
    disk.scan(members, &body);
    EXPECT_EQ(body.bytes, nullptr);
  }
  {
    SCOPED_TRACE("a package in memory");
    lmtest::MemoryArchive memory(chapterPackage(4));
    std::unique_ptr<lm::LmFiles> layer(memory.bottom());
    EXPECT_EQ(lm::scanZipDirectory(layer.get(), members, u".epub", 1252, &body), lm::kZipEPUB);
    EXPECT_EQ(body.bytes, nullptr);
  }
  {
    SCOPED_TRACE("members far apart");
    DiskArchive disk(chapterPackage(2, 200 << 10));
    EXPECT_EQ(disk.scan(members, &body), lm::kZipEPUB);
    EXPECT_EQ(body.bytes, nullptr);
  }
  {
    SCOPED_TRACE("more than a huge page");
    std::vector<lm::LmFileZipEntry> many;
    std::vector<lmtest::ZipMember> parts = {{"META-INF/container.xml", "<container/>"}};
    for (int32_t i = 0; i < 100; ++i)
      parts.push_back({"p" + std::to_string(i) + ".bin",
                       lmtest::noiseBytes(30 << 10, static_cast<uint32_t>(i) + 7), false});
    DiskArchive large(lmtest::zipOf(parts));
    EXPECT_EQ(large.scan(many, &body), lm::kZipEPUB);
    EXPECT_EQ(body.bytes, nullptr);
  }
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
