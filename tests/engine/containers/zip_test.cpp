// The ZIP reader: directory scan and kinds, member names, the main member's
// inflate with restarts, member reads, damaged and hostile archives, and the
// chain's archive rounds.
#include <gtest/gtest.h>

#include <cstring>

#include "containers/LmArchiveChain.h"
#include "containers/LmFilesEPUB.h"
#include "engine/formats/package_support.h"
#include "zip_fixtures.h"

namespace {

using lmtest::containerFixture;
using lmtest::crcOf;
using lmtest::manifestOf;
using lmtest::MemoryArchive;
using lmtest::narrow;
using lmtest::openZipFixture;
using lmtest::readBytes;
using lmtest::streamOf;

int32_t kindOf(const std::string& archive, const std::u16string& extension) {
  return openZipFixture(archive, u"", extension).kind;
}

TEST(ZipScan, AnswersTheKindOfTheArchive) {
  struct Case {
    const char* archive;
    std::u16string extension;
    int32_t kind;
  };
  const Case cases[] = {
      {"plain.zip", u".zip", lm::kZipPlain},
      {"prefix10.zip", u".zip", lm::kZipPlain},   // "PK" behind a 10-byte prefix
      {"prefix16.zip", u".zip", lm::kZipNone},    // at byte 16: too late
      {"dironly.zip", u".zip", lm::kZipUnreadable},  // a folder entry is no member
      {"truncated.zip", u".zip", lm::kZipNone},   // end record lost
      {"nobook.zip", u"", lm::kZipPlain},
      {"book.epub", u".epub", lm::kZipEPUB},
      {"epub-as.zip", u".zip", lm::kZipPlain},    // the extension does not allow it
      {"epub-as.zip", u"", lm::kZipEPUB},
      {"book.epub", u".docx", lm::kZipPlain},
      {"small.docx", u".docx", lm::kZipDOCX},
      {"book.fb3", u".fb3", lm::kZipFB3},
      {"book.odt", u".odt", lm::kZipODT},
      {"odt-then-docx.zip", u"", lm::kZipDOCX},   // the later member decides
      {"docx-then-odt.zip", u"", lm::kZipODT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kindOf(c.archive, c.extension), c.kind) << c.archive << " " << narrow(c.extension);
}

TEST(ZipScan, ListsWhatZipfileListsWithTheSameBytes) {
  struct Case {
    const char* archive;
    int32_t codePage;
  };
  const Case cases[] = {
      {"plain.zip", 1252},      {"prefix10.zip", 1252}, {"long.zip", 1252},
      {"descriptor.zip", 1252}, {"utf8names.zip", 866}, {"cp866names.zip", 866},
      {"zip64.zip", 1252},      {"names.zip", 1252},    {"small.docx", 1252},
      {"book.epub", 1252},      {"full.docx", 1252},    {"nested.zip", 1252},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    auto manifest = manifestOf(c.archive);
    auto fixture = openZipFixture(c.archive, u"", u"", c.codePage);
    ASSERT_EQ(fixture.zip->members().size(), manifest.size());
    for (size_t i = 0; i < manifest.size(); ++i) {
      const lm::LmFileZipEntry& entry = fixture.zip->members()[i];
      EXPECT_EQ(entry.name, manifest[i].name) << narrow(entry.name);
      EXPECT_EQ(entry.uncompressedSize, manifest[i].size);
      EXPECT_EQ(fixture.zip->findMember(manifest[i].name), static_cast<int32_t>(i));
      EXPECT_EQ(fixture.zip->memberSize(static_cast<int32_t>(i)), manifest[i].size);
      std::vector<uint8_t> bytes(manifest[i].size);
      ASSERT_TRUE(fixture.zip->readMember(static_cast<int32_t>(i), 0, bytes.data(), 0, manifest[i].size));
      EXPECT_EQ(crcOf(bytes.data(), bytes.size()), manifest[i].crc) << narrow(entry.name);
    }
  }
}

// A central header whose sizes are left to a zip64 extra field that gives
// them as empty: the member is skipped, as one with empty sizes is (found by
// fuzzing: it was listed with no bytes).
TEST(ZipScan, AMemberEmptiedByItsZip64SizesIsSkipped) {
  std::string bytes = lmtest::zipBytes({{"a.txt", "abc"}, {"z.txt", "xyz"}}, false);
  const size_t second = bytes.find("PK\x01\x02", bytes.find("PK\x01\x02") + 4);
  ASSERT_NE(second, std::string::npos);
  lmtest::putLE32(bytes, second + 20, 0xFFFFFFFF);  // compressed size
  lmtest::putLE32(bytes, second + 24, 0xFFFFFFFF);  // uncompressed size
  bytes[second + 30] = 20;                          // extra field length
  const size_t nameLength = static_cast<uint8_t>(bytes[second + 28]);
  std::string extra("\x01\x00\x10\x00", 4);
  extra += std::string(16, '\0');  // both sizes 0
  bytes.insert(second + 46 + nameLength, extra);
  const size_t end = bytes.find("PK\x05\x06");
  ASSERT_NE(end, std::string::npos);
  lmtest::putLE32(bytes, end + 12, lmtest::getLE32(bytes, end + 12) + 20);  // directory size

  MemoryArchive archive(bytes);
  std::vector<lm::LmFileZipEntry> members;
  EXPECT_EQ(archive.scan(members), lm::kZipPlain);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].name, u"\\a.txt");
}

TEST(ZipScan, AZip64EndRecordEndsTheDirectoryQuietly) {
  lmtest::LogRecorder log;
  auto fixture = openZipFixture("zip64.zip");
  ASSERT_EQ(fixture.members.size(), 1u);
  EXPECT_EQ(fixture.members[0].uncompressedSize, manifestOf("zip64.zip")[0].size);
  EXPECT_TRUE(lmtest::LogRecorder::lines().empty());
}

TEST(ZipScan, DecodesNamesByFlagAndCodePage) {
  auto utf8 = openZipFixture("utf8names.zip", u"", u"", 1251);
  EXPECT_EQ(utf8.members[0].name, u"\\\u043a\u043d\u0438\u0433\u0430.fb2");
  EXPECT_EQ(utf8.members[0].flags & 0x800, 0x800);
  auto dos = openZipFixture("cp866names.zip", u"", u"", 866);
  EXPECT_EQ(dos.members[0].name, u"\\\u0433\u043b\u0430\u0432\u0430.txt");
  EXPECT_EQ(dos.members[0].flags & 0x800, 0);
  auto windows = openZipFixture("cp866names.zip", u"", u"", 1251);
  EXPECT_NE(windows.members[0].name, dos.members[0].name);

  auto names = openZipFixture("names.zip");
  EXPECT_EQ(names.members[0].name, u"\\rooted.txt");
  EXPECT_EQ(names.members[1].name, u"\\a\\b.txt");
  EXPECT_EQ(names.members[2].name, u"\\" + std::u16string(254, u'L'));
}

// The end record is found behind a comment of any length the format
// allows, up to 65535 bytes, and no further from the end.
TEST(ZipScan, FindsTheEndRecordBehindTheLongestComment) {
  const std::string good = readBytes(containerFixture("plain.zip"));
  const size_t end = lmtest::endRecordOf(good);
  ASSERT_EQ(end + 22, good.size());
  std::vector<lm::LmFileZipEntry> listed;
  MemoryArchive(good).scan(listed);
  struct Case {
    uint32_t comment;
    size_t trailing;  // bytes past the comment
    int32_t kind;
  };
  const Case cases[] = {{0, 0, lm::kZipPlain},      {65528, 0, lm::kZipPlain},
                        {65529, 0, lm::kZipPlain},  {65535, 0, lm::kZipPlain},
                        {65535, 1, lm::kZipNone}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment + c.trailing);
    std::string bytes = good + std::string(c.comment + c.trailing, 'c');
    lmtest::putLE16(bytes, end + 20, c.comment);
    MemoryArchive archive(bytes);
    std::vector<lm::LmFileZipEntry> members;
    EXPECT_EQ(archive.scan(members), c.kind);
    EXPECT_EQ(members.size(), c.kind == lm::kZipPlain ? listed.size() : 0u);
  }
}

TEST(ZipLayer, ChoosesTheMainMember) {
  auto chosen = openZipFixture("plain.zip");
  EXPECT_EQ(chosen.zip->typeName(), u"zip");
  EXPECT_EQ(chosen.zip->mainMemberIndex(), 1);  // book.fb2 after cover.jpg
  EXPECT_EQ(chosen.zip->name(), u"\\book.fb2");
  EXPECT_EQ(chosen.zip->getSize(), chosen.members[1].uncompressedSize);

  auto first = openZipFixture("nobook.zip");
  EXPECT_EQ(first.zip->mainMemberIndex(), 0);
  EXPECT_EQ(first.zip->name(), u"\\a.dat");

  auto named = openZipFixture("plain.zip", u"\\notes\\a.txt");
  EXPECT_EQ(named.zip->mainMemberIndex(), 2);
  std::string notes;
  for (int i = 0; i < 50; ++i) notes += "a note\n";
  EXPECT_EQ(streamOf(*named.zip), notes);
  EXPECT_EQ(named.zip->findMember(u"../book.fb2"), 1);  // resolved from \notes

  auto missing = openZipFixture("plain.zip", u"\\none.fb2");
  EXPECT_EQ(missing.zip->mainMemberIndex(), -1);
  EXPECT_EQ(missing.zip->getSize(), 0);
  EXPECT_EQ(missing.zip->name(), u"\\none.fb2");

  auto epub = openZipFixture("book.epub", u"\\META-INF\\container.xml", u".epub");
  EXPECT_EQ(epub.zip->name(), u"");  // names resolve from the package root
  EXPECT_EQ(epub.zip->findMember(u"/OEBPS/content.opf"), 2);
  EXPECT_NE(streamOf(*epub.zip).find("full-path=\"OEBPS/content.opf\""), std::string::npos);
}

TEST(ZipLayer, InflatesTheMainMemberAndRestartsForBackwardReads) {
  auto fixture = openZipFixture("long.zip");
  auto manifest = manifestOf("long.zip");
  ASSERT_EQ(fixture.zip->getSize(), manifest[0].size);
  ASSERT_GT(manifest[0].size, 300000);
  std::string whole = streamOf(*fixture.zip);
  EXPECT_EQ(crcOf(whole.data(), whole.size()), manifest[0].crc);

  uint8_t later[500], earlier[500];
  EXPECT_EQ(fixture.zip->readRaw(200000, later, 500), 500);
  EXPECT_EQ(fixture.zip->readRaw(100000, earlier, 500), 500);  // before the output: restart
  EXPECT_EQ(std::string(reinterpret_cast<char*>(later), 500), whole.substr(200000, 500));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(earlier), 500), whole.substr(100000, 500));
  for (int32_t p : {300000, 5, 250001, 123456, manifest[0].size - 1})
    EXPECT_EQ(static_cast<char>(fixture.zip->getByte(p)), whole[p]) << p;
  EXPECT_EQ(fixture.zip->readRaw(manifest[0].size, later, 10), 0);

  fixture.zip->loadWhole();
  std::string copy(whole.size(), '\0');
  EXPECT_EQ(fixture.zip->getBuffer(0, reinterpret_cast<uint8_t*>(copy.data()), fixture.zip->getSize()),
            fixture.zip->getSize());
  EXPECT_EQ(copy, whole);
  EXPECT_EQ(fixture.zip->damagedAt(), -1);
}

TEST(ZipLayer, ReadsAStoredMainMemberWithinItsSize) {
  auto fixture = openZipFixture("plain.zip", u"\\cover.jpg");
  std::string bytes = streamOf(*fixture.zip);
  ASSERT_EQ(bytes.size(), 3000u);
  EXPECT_EQ(crcOf(bytes.data(), bytes.size()), manifestOf("plain.zip")[0].crc);
  uint8_t buffer[64];
  EXPECT_EQ(fixture.zip->readRaw(2990, buffer, 64), 10);  // not into the next header
  EXPECT_EQ(fixture.zip->readRaw(3000, buffer, 64), 0);
}

TEST(ZipLayer, MemberReadsStayInsideTheMember) {
  auto fixture = openZipFixture("plain.zip");
  uint8_t buffer[4000];
  EXPECT_FALSE(fixture.zip->readMember(-1, 0, buffer, 0, 1));
  EXPECT_FALSE(fixture.zip->readMember(3, 0, buffer, 0, 1));
  EXPECT_FALSE(fixture.zip->readMember(0, 2990, buffer, 0, 20));  // stored, past its end
  EXPECT_FALSE(fixture.zip->readMember(2, 0, buffer, 0, 351));    // deflated, past its end
  EXPECT_FALSE(fixture.zip->readMember(0, -1, buffer, 0, 1));
  EXPECT_TRUE(fixture.zip->readMember(2, 343, buffer, 10, 7));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 10), 7), "a note\n");
  EXPECT_TRUE(fixture.zip->readMember(0, 2990, buffer, 0, 10));
  // The main member by index comes through the layer's own stream.
  std::vector<uint8_t> book(fixture.zip->getSize());
  EXPECT_TRUE(fixture.zip->readMember(1, 0, book.data(), 0, fixture.zip->getSize()));
  EXPECT_EQ(crcOf(book.data(), book.size()), manifestOf("plain.zip")[1].crc);
}

// Lines of words, about as compressible as a book's text.
std::string wordLines(int lines) {
  std::string out;
  uint32_t seed = 7;
  for (int line = 0; line < lines; ++line) {
    out += std::to_string(line);
    for (int w = 0; w < 10; ++w) {
      seed = seed * 1103515245u + 12345u;
      out += ' ';
      for (uint32_t i = 0; i < 3 + (seed >> 29); ++i)
        out += static_cast<char>('a' + ((seed >> (i * 4 % 28)) % 26));
    }
    out += '\n';
  }
  return out;
}

// Member reads by index go on from where the last read ended without
// inflating the member again; any other read starts it afresh.
TEST(ZipLayer, MemberReadsInAnyOrderGiveTheMembersBytes) {
  const std::string big = wordLines(3000), small = wordLines(40);
  MemoryArchive archive(
      lmtest::zipBytes({{"main.txt", "main"}, {"big.txt", big}, {"small.txt", small}}, true));
  std::vector<lm::LmFileZipEntry> members;
  ASSERT_EQ(archive.scan(members), lm::kZipPlain);
  lm::LmFilesZIP zip;
  ASSERT_EQ(zip.open(u"\\main.txt", archive.bottom(), &members), 0);
  ASSERT_GT(big.size(), 3u * lm::LmFilesZIP::kBufferSize);
  const int32_t size = static_cast<int32_t>(big.size());
  struct Read {
    int32_t member, position, count;
  };
  const Read reads[] = {
      {1, 0, 1000},        {1, 1000, 40000},  {1, 41000, 5},     // on and on
      {1, 10, 100},                                              // back
      {1, 60000, 9000},    {1, size - 7, 7},                     // forward past output
      {2, 0, 50},          {1, 100, 20},                         // another member between
      {0, 0, 4},           {1, 120, 16384},   {1, 0, size},      // the main member between
  };
  for (const Read& r : reads) {
    SCOPED_TRACE("member " + std::to_string(r.member) + " at " + std::to_string(r.position));
    std::string got(static_cast<size_t>(r.count) + 3, '#');
    uint8_t* destination = reinterpret_cast<uint8_t*>(got.data());
    ASSERT_TRUE(zip.readMember(r.member, r.position, destination, 3, r.count));
    const std::string source = r.member == 1 ? big : r.member == 2 ? small : std::string("main");
    EXPECT_EQ(got.substr(3), source.substr(static_cast<size_t>(r.position),
                                           static_cast<size_t>(r.count)));
    EXPECT_EQ(got.substr(0, 3), "###");
  }
}

// A member whose data ends before its declared size reads up to there; a
// read that reaches past it fails, and the member reads again afterwards.
TEST(ZipDamage, AMemberShorterThanDeclaredFailsPastItsData) {
  const std::string text = wordLines(2000);
  std::string bytes = lmtest::zipBytes({{"main.txt", "main"}, {"short.txt", text}}, true);
  const size_t header = lmtest::centralHeadersOf(bytes)[1];
  const int32_t declared = static_cast<int32_t>(text.size()) + 5000;
  lmtest::putLE32(bytes, header + 24, static_cast<uint32_t>(declared));
  MemoryArchive archive(bytes);
  std::vector<lm::LmFileZipEntry> members;
  ASSERT_EQ(archive.scan(members), lm::kZipPlain);
  lm::LmFilesZIP zip;
  ASSERT_EQ(zip.open(u"\\main.txt", archive.bottom(), &members), 0);
  const int32_t real = static_cast<int32_t>(text.size());
  std::vector<uint8_t> buffer(static_cast<size_t>(declared));
  EXPECT_FALSE(zip.readMember(1, 0, buffer.data(), 0, declared));
  EXPECT_FALSE(zip.readMember(1, real - 10, buffer.data(), 0, 20));
  EXPECT_FALSE(zip.readMember(1, real, buffer.data(), 0, 1));
  ASSERT_TRUE(zip.readMember(1, 0, buffer.data(), 0, real));
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + real), text);
  ASSERT_TRUE(zip.readMember(1, real - 100, buffer.data(), 0, 100));
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 100), text.substr(text.size() - 100));
}

// The decoded text of a damaged member holds numbered lines up to the damage.
void expectGoodLines(const std::string& text) {
  for (size_t line = 0, at = 0; at + 7 <= text.size(); ++line) {
    char number[8];
    std::snprintf(number, sizeof number, "%06zu ", line);
    ASSERT_EQ(text.compare(at, 7, number), 0) << "line " << line;
    size_t next = text.find('\n', at);
    if (next == std::string::npos) break;
    at = next + 1;
  }
}

TEST(ZipDamage, ADamagedMemberEndsWhereTheDamageIsAndTheOthersRead) {
  lmtest::LogRecorder log;
  auto manifest = manifestOf("damaged.zip");
  auto fixture = openZipFixture("damaged.zip", u"\\broken.txt");
  ASSERT_EQ(fixture.zip->members().size(), 3u);
  std::vector<uint8_t> bytes(manifest[1].size);
  int32_t got = fixture.zip->getBuffer(0, bytes.data(), manifest[1].size);
  EXPECT_LT(got, manifest[1].size);
  EXPECT_GT(got, 0);
  EXPECT_EQ(fixture.zip->damagedAt(), got);
  EXPECT_TRUE(log.contains(u"damaged"));
  expectGoodLines(std::string(bytes.begin(), bytes.begin() + got));
  EXPECT_EQ(fixture.zip->getByte(got), 0);
  EXPECT_EQ(fixture.zip->readRaw(got, bytes.data(), 10), -1);
  EXPECT_EQ(fixture.zip->readRaw(0, bytes.data(), 10), 10);  // the good part reads again
  EXPECT_FALSE(fixture.zip->readMember(1, 0, bytes.data(), 0, manifest[1].size));
  for (int32_t i : {0, 2}) {
    std::vector<uint8_t> good(manifest[i].size);
    EXPECT_TRUE(fixture.zip->readMember(i, 0, good.data(), 0, manifest[i].size));
    EXPECT_EQ(crcOf(good.data(), good.size()), manifest[i].crc);
  }
}

TEST(ZipDamage, DataCutShortReadsAsItsGoodPart) {
  lmtest::LogRecorder log;
  auto fixture = openZipFixture("cut.zip");
  int32_t size = fixture.zip->getSize();
  std::vector<uint8_t> bytes(size);
  int32_t got = fixture.zip->getBuffer(0, bytes.data(), size);
  EXPECT_GT(got, 0);
  EXPECT_LT(got, size);
  expectGoodLines(std::string(bytes.begin(), bytes.begin() + got));
  fixture.zip->loadWhole();  // cannot be completed: no whole copy
  EXPECT_EQ(fixture.zip->getBuffer(0, bytes.data(), size), got);
  EXPECT_TRUE(log.contains(u"whole copy"));
}

TEST(ZipDamage, ABrokenDirectoryKeepsTheMembersBeforeTheBreak) {
  lmtest::LogRecorder log;
  auto fixture = openZipFixture("brokendir.zip");
  EXPECT_EQ(fixture.kind, lm::kZipPlain);
  ASSERT_EQ(fixture.members.size(), 1u);
  EXPECT_EQ(fixture.members[0].name, u"\\one.txt");
  EXPECT_TRUE(log.contains(u"central directory broken"));
}

// Hostile directory fields, each patched into a good archive in memory.
TEST(ZipHostile, ImpossibleMembersAreLeftOutWithALogLine) {
  const std::string good = readBytes(containerFixture("plain.zip"));
  const size_t book = lmtest::centralHeadersOf(good)[1];  // book.fb2, deflated
  const size_t cover = lmtest::centralHeadersOf(good)[0];  // cover.jpg, stored
  uint32_t coverLocalHeader = 0;
  std::memcpy(&coverLocalHeader, good.data() + cover + 42, 4);
  struct Case {
    const char* what;
    size_t header;
    size_t field;
    uint32_t value;
    bool bits16;
  };
  const Case cases[] = {
      {"gigabytes from a few bytes", book, 24, 0x7FFFFFF0, false},
      {"larger than any member", book, 24, 0x80000000, false},
      {"megabytes from a few bytes", book, 24, 0x06000000, false},
      {"compressed past the end", book, 20, 0x00100000, false},
      {"local header past the end", book, 42, 0x7FFFFFFF, false},
      {"local header at 4 GB", book, 42, 0xFFFFFFF0, false},
      {"no local header there", book, 42, 100, false},
      {"stored sizes differ", cover, 24, 2999, false},
      {"encrypted", book, 8, 1, true},
      {"other method", book, 10, 12, true},
      // The directory's later member pointing at an earlier one's bytes.
      {"sharing another member's data", book, 42, coverLocalHeader, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    if (c.bits16) lmtest::putLE16(bytes, c.header + c.field, c.value);
    else lmtest::putLE32(bytes, c.header + c.field, c.value);
    MemoryArchive archive(bytes);
    std::vector<lm::LmFileZipEntry> members;
    lmtest::LogRecorder log;
    EXPECT_EQ(archive.scan(members), lm::kZipPlain);
    ASSERT_EQ(members.size(), 2u);
    for (const auto& m : members) EXPECT_NE(m.name, c.header == book ? u"\\book.fb2" : u"\\cover.jpg");
    if (std::string(c.what) != "other method") {
      EXPECT_TRUE(log.contains(u"skipped"));
    }
  }
}

// An archive whose members are all refused is still an archive: the chain
// must not take its bytes for the book.
TEST(ZipHostile, AnArchiveWithNoReadableMemberIsUnreadable) {
  const std::string good = readBytes(containerFixture("plain.zip"));
  std::string bytes = good;
  for (size_t header : lmtest::centralHeadersOf(good)) lmtest::putLE16(bytes, header + 8, 1);
  MemoryArchive archive(bytes);
  std::vector<lm::LmFileZipEntry> members;
  lmtest::LogRecorder log;
  EXPECT_EQ(archive.scan(members), lm::kZipUnreadable);
  EXPECT_TRUE(members.empty());
  EXPECT_TRUE(log.contains(u"skipped (encrypted)"));
}

TEST(ZipHostile, DirectoryPositionsOutsideTheArchiveFindNothing) {
  const std::string good = readBytes(containerFixture("plain.zip"));
  const size_t end = lmtest::endRecordOf(good);
  for (uint32_t offset : {0xFFFFFFFFu, 0x7FFFFFFFu, static_cast<uint32_t>(end), 0u, 3u}) {
    std::string bytes = good;
    lmtest::putLE32(bytes, end + 16, offset);
    MemoryArchive archive(bytes);
    std::vector<lm::LmFileZipEntry> members;
    lmtest::LogRecorder log;
    EXPECT_EQ(archive.scan(members), lm::kZipNone) << offset;
    EXPECT_TRUE(members.empty());
  }
  // An end record at the very end of the file: its directory offset reads as 0.
  MemoryArchive cut(good.substr(0, end + 17));
  std::vector<lm::LmFileZipEntry> members;
  lmtest::LogRecorder log;
  EXPECT_EQ(cut.scan(members), lm::kZipNone);
}

TEST(ZipHostile, ShortAndEmptyStreamsAreNoArchives) {
  for (const std::string& bytes : {std::string(), std::string("PK"), std::string("PK\x05\x06", 4),
                                   std::string("PK\x03\x04 too short")}) {
    MemoryArchive archive(bytes);
    std::vector<lm::LmFileZipEntry> members;
    EXPECT_EQ(archive.scan(members), lm::kZipNone);
  }
}

// An archive of stored members whose directory lists them in the order given
// by `listed` (indices into the members, repeats allowed); the local headers
// follow the members' order.
struct StoredArchive {
  std::string bytes;
  std::vector<size_t> localHeaders;
  std::vector<size_t> centralHeaders;  // in the directory's order
};

StoredArchive storedArchive(const std::vector<lmtest::ZipMember>& members,
                            const std::vector<size_t>& listed, const std::string& junk = "") {
  StoredArchive archive;
  std::string locals;
  for (const lmtest::ZipMember& m : members) {
    archive.localHeaders.push_back(locals.size());
    locals += lmtest::memberHeader(m.name, m.data, 0, m.data.size(), m.data.size(), false) + m.data;
  }
  std::string directory;
  for (size_t i : listed) {
    archive.centralHeaders.push_back(locals.size() + directory.size());
    const lmtest::ZipMember& m = members[i];
    directory += lmtest::centralHeader(m.name, m.data, 0, m.data.size(), m.data.size(),
                                       archive.localHeaders[i]);
  }
  archive.bytes = lmtest::closeArchive(locals, directory + junk, listed.size());
  return archive;
}

// The archive as the single deflated member of another, scanned through the
// outer archive's ZIP layer as the chain scans a nested archive.
struct NestedScan {
  explicit NestedScan(const std::string& inner)
      : outer(lmtest::zipOf({{"inner.zip", inner}})), layer(new lm::LmFilesZIP), top(layer) {
    outer.scan(outerMembers);
    layer->open(u"", outer.bottom(), &outerMembers);
    kind = lm::scanZipDirectory(layer, members, u"", 1252);
  }
  // The archive's own layer, over the outer one.
  lm::LmFilesZIP& openInner() {
    auto* inner = new lm::LmFilesZIP;
    inner->open(u"", top.release(), &members);
    top.reset(inner);
    return *inner;
  }
  MemoryArchive outer;
  std::vector<lm::LmFileZipEntry> outerMembers;
  lm::LmFilesZIP* layer;  // the outer archive's, owned by the chain
  std::unique_ptr<lm::LmFiles> top;
  std::vector<lm::LmFileZipEntry> members;
  int32_t kind = 0;
};

// An archive inside a deflated member is read through an inflate that goes
// back to the member's start for every read behind it. The directory is
// read whole before the local headers, and those in the order of their
// offsets, so the inflate runs through the member a few times, however many
// entries there are and in whatever order the directory lists them.
TEST(ZipNested, TheScanOfAnArchiveInADeflatedMemberInflatesItAFewTimes) {
  struct Case {
    const char* what;
    int32_t members;
    size_t size;
    bool lastFirst;
  };
  const Case cases[] = {
      {"many tiny members", 20000, 1, false},
      {"members larger than the windows, listed last first", 60, 40000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<lmtest::ZipMember> members;
    std::vector<size_t> listed;
    for (int32_t i = 0; i < c.members; ++i) {
      std::string data(c.size, '\0');
      data[0] = static_cast<char>(i);
      members.push_back({"m" + std::to_string(i), data, false});
      listed.push_back(static_cast<size_t>(c.lastFirst ? c.members - 1 - i : i));
    }
    const StoredArchive inner = storedArchive(members, listed);
    NestedScan scan(inner.bytes);
    EXPECT_EQ(scan.kind, lm::kZipPlain);
    ASSERT_EQ(scan.members.size(), listed.size());
    for (size_t k = 0; k < listed.size(); ++k) {
      const lmtest::ZipMember& m = members[listed[k]];
      EXPECT_EQ(scan.members[k].name, lmtest::widen("\\" + m.name)) << k;
      EXPECT_EQ(scan.members[k].dataOffset,
                static_cast<int32_t>(inner.localHeaders[listed[k]] + 30 + m.name.size()))
          << k;
    }
    EXPECT_LE(scan.layer->inflatedBytes(), 3 * static_cast<int64_t>(inner.bytes.size()));
  }
}

// Members of an archive in a deflated member read last first, far apart:
// each read starts the outer inflate again from a state saved on the way
// before it, so it costs no more than the states' spacing.
TEST(ZipNested, ReadsBehindTheInflateStartFromASavedState) {
  constexpr int32_t kMembers = 12;
  std::vector<lmtest::ZipMember> members;
  for (int32_t i = 0; i < kMembers; ++i) {
    members.push_back({"pad" + std::to_string(i), std::string(1 << 20, '\0'), false});
    members.push_back({"m" + std::to_string(i), "member " + std::to_string(i), false});
  }
  const std::string inner = lmtest::zipOf(members);
  NestedScan scan(inner);
  ASSERT_EQ(scan.members.size(), members.size());
  lm::LmFilesZIP& archive = scan.openInner();
  const int64_t before = scan.layer->inflatedBytes();
  for (int32_t i = kMembers - 1; i >= 0; --i) {
    const std::string& data = members[2 * i + 1].data;
    std::string got(data.size(), '#');
    ASSERT_TRUE(archive.readMember(2 * i + 1, 0, reinterpret_cast<uint8_t*>(got.data()), 0,
                                   static_cast<int32_t>(got.size())));
    EXPECT_EQ(got, data);
  }
  EXPECT_LE(scan.layer->inflatedBytes() - before,
            kMembers * int64_t{lm::LmInflateCheckpoints::kSpacing + 2 * lm::LmFiles::kWindowSize});
  // Back and far ahead, from saved states: the archive's own bytes.
  for (size_t at : {inner.size() - 300, size_t{30}, size_t{5 << 20} + 7, size_t{11 << 20},
                    size_t{3 << 20} - 100}) {
    std::string got(300, '#');
    EXPECT_EQ(scan.layer->readRaw(static_cast<int32_t>(at), reinterpret_cast<uint8_t*>(got.data()),
                                  300),
              300);
    EXPECT_EQ(got, inner.substr(at, 300)) << at;
  }
}

// The local headers are read in another order than the directory's, but
// the members, their refusals and the log lines keep the directory's
// order: of two entries sharing their data the first listed is kept.
TEST(ZipNested, RefusalsFollowTheDirectorysOrder) {
  std::vector<lmtest::ZipMember> members;
  for (const char* name : {"a", "b", "c", "d"})
    members.push_back({name, std::string(100, name[0]), false});
  // d, c, b, a, then d again under another name, then a record of no directory.
  StoredArchive archive = storedArchive(members, {3, 2, 1, 0, 3}, "PK\x07\x08 not a header");
  const std::vector<size_t>& central = archive.centralHeaders;
  lmtest::putLE16(archive.bytes, central[1] + 8, 1);     // c encrypted
  lmtest::putLE32(archive.bytes, central[2] + 42, 150);  // b with no local header there
  archive.bytes.replace(central[4] + 46, 1, "e");        // d's data again, as e
  lmtest::LogRecorder log;
  NestedScan scan(archive.bytes);
  EXPECT_EQ(scan.kind, lm::kZipPlain);
  ASSERT_EQ(scan.members.size(), 2u);
  EXPECT_EQ(scan.members[0].name, u"\\d");
  EXPECT_EQ(scan.members[1].name, u"\\a");
  auto at = [](size_t position) { return lmtest::widen(" " + std::to_string(position)); };
  const std::vector<std::u16string> expected = {
      u"zip member skipped (encrypted) at" + at(central[1]),
      u"zip member skipped (no local header) at" + at(central[2]),
      u"zip member skipped (sharing another member's data) at" + at(central[4]),
      u"zip central directory broken at" + at(central[4] + 47),
  };
  EXPECT_EQ(lmtest::LogRecorder::lines(), expected);
}

TEST(ArchiveChain, AddsALayerPerArchiveLevel) {
  for (const char* archive : {"nested.zip", "nested-deflated.zip"}) {
    SCOPED_TRACE(archive);
    std::string path = containerFixture(archive);
    lm::LmFiles* top = lmtest::openDiskFile(path).release();
    lm::LmArchiveStep outer = lm::addArchiveLayer(top, u"", u".zip", 1252);
    EXPECT_EQ(outer.kind, lm::kZipPlain);
    EXPECT_EQ(outer.openAnswer, 0);
    EXPECT_EQ(outer.top->name(), u"\\inner.zip");
    lm::LmArchiveStep inner = lm::addArchiveLayer(outer.top, u"", u".zip", 1252);
    EXPECT_EQ(inner.kind, lm::kZipPlain);
    std::unique_ptr<lm::LmFiles> chain(inner.top);
    EXPECT_EQ(chain->name(), u"\\book.fb2");
    EXPECT_NE(streamOf(*chain).find("<FictionBook>"), std::string::npos);
    lm::LmArchiveStep last = lm::addArchiveLayer(chain.get(), u"", u".fb2", 1252);
    EXPECT_EQ(last.kind, lm::kZipNone);
    EXPECT_EQ(last.top, chain.get());
    EXPECT_EQ(chain->pathKey(), lmtest::widen(path) + u"\u0001\\inner.zip\u0001\\book.fb2");
    EXPECT_EQ(chain->chainDepth(), 3);
  }
}

TEST(ArchiveChain, PackagesEndTheChainWithTheirDocument) {
  lm::LmFiles* bottom = lmtest::openDiskFile(containerFixture("book.epub")).release();
  lm::LmArchiveStep step = lm::addArchiveLayer(bottom, u"", u".epub", 1252);
  std::unique_ptr<lm::LmFiles> chain(step.top);
  EXPECT_EQ(step.kind, lm::kZipEPUB);
  EXPECT_EQ(step.openAnswer, 0);
  EXPECT_EQ(chain->typeName(), u"epub");
  ASSERT_NE(chain->parent(), nullptr);
  EXPECT_EQ(chain->parent()->typeName(), u"zip");
  EXPECT_EQ(chain->parent()->name(), u"");
  EXPECT_EQ(chain->pathKey(), lmtest::widen(containerFixture("book.epub")));
  // times; the book; the nameless ZIP layer with container.xml; the document
  std::u16string described = chain->describe();
  std::u16string tail = u"\r\n" + lmtest::widen(containerFixture("book.epub")) + u" 1497 bypass" +
                        u"\r\n " + lmtest::widen(std::to_string(chain->parent()->getSize())) +
                        u" zip\r\n " + lmtest::widen(std::to_string(chain->getSize())) + u" epub";
  ASSERT_GE(described.size(), tail.size());
  EXPECT_EQ(described.substr(described.size() - tail.size()), tail) << narrow(described);
}

TEST(ArchiveChain, RefusesNestingDeeperThanTheLimit) {
  lmtest::LogRecorder log;
  lm::LmFiles* top = lmtest::openDiskFile(containerFixture("deep.zip")).release();
  int32_t archives = 0;
  lm::LmArchiveStep step;
  for (;;) {
    step = lm::addArchiveLayer(top, u"", u".zip", 1252);
    top = step.top;
    if (step.kind == lm::kZipNone) break;
    ++archives;
  }
  std::unique_ptr<lm::LmFiles> chain(top);
  EXPECT_TRUE(step.tooDeep);
  EXPECT_EQ(archives, lm::kMaxArchiveDepth);
  EXPECT_TRUE(log.contains(u"nested deeper"));
}

}  // namespace
