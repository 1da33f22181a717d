// Generated documents: the markup of the DOCX, EPUB, FB3 and ODT openers part
// by part against golden streams made from zipfile's reading of the package,
// parts added and removed, and the per-layer dump of a package chain.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/resource.h>

#include <filesystem>
#include <numeric>

#include "containers/LmArchiveChain.h"
#include "containers/LmFilesZIPRecord.h"
#include "zip_fixtures.h"

namespace {

using lmtest::containerFixture;
using lmtest::narrow;
using lmtest::readBytes;
using lmtest::streamOf;

// bottom -> ZIP -> generated document, as the open request builds it.
std::unique_ptr<lm::LmFilesZIPRecord> openPackage(const std::string& archive,
                                                  const std::u16string& extension) {
  lm::LmFiles* bottom = lmtest::openDiskFile(containerFixture(archive)).release();
  lm::LmArchiveStep step = lm::addArchiveLayer(bottom, u"", extension, 1252);
  EXPECT_GT(step.kind, lm::kZipPlain) << archive;
  EXPECT_EQ(step.openAnswer, 0);
  return std::unique_ptr<lm::LmFilesZIPRecord>(static_cast<lm::LmFilesZIPRecord*>(step.top));
}

int32_t sumOfParts(const lm::LmFilesZIPRecord& document) {
  int32_t sum = 0;
  for (int32_t i = 0; i < document.recordCount(); ++i) sum += document.recordAt(i)->partLength;
  return sum;
}

struct Part {
  std::u16string name;
  int32_t role;
};

std::vector<Part> partsOf(const lm::LmFilesZIPRecord& document) {
  std::vector<Part> parts;
  for (int32_t i = 0; i < document.recordCount(); ++i) {
    const lm::LmOneZIPRecord* record = document.recordAt(i);
    size_t at = record->prefix.find("idref=\"") + 7;
    parts.push_back({record->name, std::stoi(record->prefix.substr(at))});
  }
  return parts;
}

TEST(GeneratedDocument, OpenersJoinTheirPartsInOrder) {
  struct Case {
    const char* archive;
    std::u16string extension, kind;
    std::vector<Part> parts;
  };
  const Case cases[] = {
      {"small.docx", u".docx", u"docx",
       {{u"\\word\\_rels\\document.xml.rels", 1}, {u"\\word\\styles.xml", 8},
        {u"\\word\\document.xml", 0}}},
      {"full.docx", u".docx", u"docx",
       {{u"\\word\\_rels\\document.xml.rels", 1}, {u"\\styles.xml", 8}, {u"\\word\\styles.xml", 8},
        {u"\\word\\document.xml", 0}, {u"\\word\\footnotes.xml", 7}, {u"\\word\\endnotes.xml", 6}}},
      {"book.epub", u".epub", u"epub", {{u"\\META-INF\\container.xml", 1}}},
      {"book.fb3", u".fb3", u"fb3",
       {{u"\\_rels\\.rels", 2}, {u"\\[Content_Types].xml", 2}, {u"\\fb3\\_rels\\body.xml.rels", 1},
        {u"\\fb3\\description.xml", 2}, {u"\\fb3\\body.xml", 0}}},
      {"book.odt", u".odt", u"odt", {{u"\\styles.xml", 8}, {u"\\content.xml", 0}}},
      {"content-only.odt", u".odt", u"odt", {{u"\\content.xml", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    auto document = openPackage(c.archive, c.extension);
    EXPECT_EQ(document->typeName(), c.kind);
    EXPECT_EQ(document->name(), u"");
    std::vector<Part> parts = partsOf(*document);
    ASSERT_EQ(parts.size(), c.parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i].name, c.parts[i].name) << i;
      EXPECT_EQ(parts[i].role, c.parts[i].role) << i;
    }
    std::string golden = readBytes(containerFixture(std::string(c.archive) + "." +
                                                    narrow(c.kind) + ".stream"));
    EXPECT_EQ(document->getSize(), sumOfParts(*document));
    EXPECT_EQ(document->getSize(), static_cast<int32_t>(golden.size()));
    EXPECT_EQ(streamOf(*document), golden);
    for (int32_t p = 0; p < document->getSize(); p += 37)
      ASSERT_EQ(static_cast<char>(document->getByte(p)), golden[p]) << p;
    document->loadWhole();
    EXPECT_EQ(streamOf(*document), golden);
  }
}

TEST(GeneratedDocument, NumfilesIsTheMembersIndexInTheDirectory) {
  auto document = openPackage("small.docx", u".docx");
  lm::LmFiles* zip = document->parent();
  int32_t rels = zip->findMember(u"\\word\\_rels\\document.xml.rels");
  ASSERT_GE(rels, 0);
  std::string head = "<lmr:extfile numfiles=\"" + std::to_string(rels) +
                     "\" idref=\"1\" id=\"\\word\\_rels\\document.xml.rels\">\r\n";
  EXPECT_EQ(streamOf(*document).substr(0, head.size()), head);
  const lm::LmOneZIPRecord* first = document->recordAt(0);
  EXPECT_EQ(first->memberIndex, rels);
  EXPECT_EQ(first->prefixLength, static_cast<int32_t>(head.size()));
  EXPECT_EQ(first->suffix, "\r\n</lmr:extfile>\r\n");
  EXPECT_EQ(first->suffixLength, 18);
  EXPECT_EQ(first->partLength, first->prefixLength + first->memberSize + first->suffixLength);
  // Lookups are the parent's.
  EXPECT_EQ(document->findMember(u"media/image1.png"), zip->findMember(u"media/image1.png"));
  EXPECT_EQ(document->memberEntry(rels), zip->memberEntry(rels));
  EXPECT_EQ(document->memberSize(rels), first->memberSize);
  EXPECT_EQ(document->members().size(), zip->members().size());
}

TEST(GeneratedDocument, PartsAddedWhileParsingExtendTheStream) {
  auto document = openPackage("book.epub", u".epub");
  int32_t oldSize = document->getSize();
  EXPECT_EQ(document->getByte(oldSize - 1), '\n');  // windows filled up to the old end
  EXPECT_EQ(document->addMember(u"\\OEBPS\\content.opf", 2), 1);
  EXPECT_EQ(document->addMember(u"\\OEBPS\\text\\ch1.xhtml", 3), 2);
  EXPECT_EQ(document->addMember(u"\\OEBPS\\text\\q\"<x>&y.xhtml", 3), 3);
  EXPECT_EQ(document->addMember(u"\\OEBPS\\images\\a.png", lm::LmFilesZIPRecord::kPictureReference),
            4);
  EXPECT_EQ(document->addMember(u"\\OEBPS\\missing.xhtml", 3), 4);  // nothing added
  EXPECT_EQ(document->getSize(), sumOfParts(*document));
  std::string golden = readBytes(containerFixture("book.epub.epub-added.stream"));
  EXPECT_EQ(streamOf(*document), golden);
  EXPECT_EQ(static_cast<char>(document->getByte(oldSize + 3)), golden[oldSize + 3]);

  const lm::LmOneZIPRecord* odd = document->recordAt(3);
  EXPECT_NE(odd->prefix.find("id=\"\\OEBPS\\text\\q&quot;&lt;x&gt;&amp;y.xhtml\">"), std::string::npos)
      << odd->prefix;
  const lm::LmOneZIPRecord* picture = document->recordAt(4);
  EXPECT_EQ(picture->memberSize, 0);
  EXPECT_EQ(picture->suffixLength, 0);
  EXPECT_EQ(picture->partLength, picture->prefixLength);
  EXPECT_EQ(picture->prefix.substr(picture->prefix.size() - 5), "\"/>\r\n");
  EXPECT_NE(picture->prefix.find("src=\"\\OEBPS\\images\\a.png\""), std::string::npos);
  EXPECT_EQ(document->recordAt(5), nullptr);
  EXPECT_EQ(document->recordAt(-1), nullptr);
}

// Every offset where isWrapperAt answers true, and every offset where the
// stream shows a wrapper tag (the fixture's members hold none of their own).
void expectWrappersWhereTheStreamHasThem(lm::LmFilesZIPRecord& document) {
  const std::string stream = streamOf(document);
  ASSERT_EQ(static_cast<int32_t>(stream.size()), document.getSize());
  for (int32_t at = -1; at <= document.getSize(); ++at) {
    const bool tag = at >= 0 && (stream.compare(size_t(at), 12, "<lmr:extfile") == 0 ||
                                 stream.compare(size_t(at), 14, "</lmr:extfile>") == 0);
    EXPECT_EQ(document.isWrapperAt(at), tag) << at;
  }
  // Reads that start inside one part and end in the next.
  for (int32_t part = 1; part < document.recordCount(); ++part) {
    int32_t start = 0;
    for (int32_t k = 0; k < part; ++k) start += document.recordAt(k)->partLength;
    uint8_t bytes[40];
    const int32_t got = document.readRaw(start - 20, bytes, 40);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size_t(std::max(got, 0))),
              stream.substr(size_t(start - 20), 40))
        << part;
  }
}

TEST(GeneratedDocument, WrapperTagsAndReadsFollowThePartsAddedAndRemoved) {
  auto document = openPackage("book.epub", u".epub");
  for (const char16_t* name : {u"\\OEBPS\\content.opf", u"\\OEBPS\\text\\ch1.xhtml",
                               u"\\OEBPS\\text\\a b.xhtml", u"\\OEBPS\\text\\ch1.xhtml"})
    ASSERT_GE(document->addMember(name, 3), 0);
  ASSERT_GE(document->addMember(u"\\OEBPS\\images\\a.png", lm::LmFilesZIPRecord::kPictureReference), 0);
  ASSERT_EQ(document->recordCount(), 6);
  expectWrappersWhereTheStreamHasThem(*document);
  document->removeMember(2);
  expectWrappersWhereTheStreamHasThem(*document);
  document->removeMember(0);
  expectWrappersWhereTheStreamHasThem(*document);
}

TEST(GeneratedDocument, WritesTheStoredNameNotTheNameAsked) {
  auto document = openPackage("small.docx", u".docx");
  // The ZIP layer is named \word\document.xml, so this resolves from \word.
  int32_t part = document->addMember(u"document.xml", 0);
  ASSERT_EQ(part, 3);
  EXPECT_EQ(document->recordAt(part)->name, u"\\word\\document.xml");
  EXPECT_NE(document->recordAt(part)->prefix.find("id=\"\\word\\document.xml\""), std::string::npos);
}

TEST(GeneratedDocument, RemovingPartsKeepsTheSizeTheSumOfTheParts) {
  auto document = openPackage("book.fb3", u".fb3");
  ASSERT_EQ(document->recordCount(), 5);
  std::string before = streamOf(*document);
  const int32_t bodyLength = document->recordAt(4)->partLength;
  EXPECT_EQ(document->removeMember(5), 0);
  EXPECT_EQ(document->removeMember(-2), 0);
  EXPECT_EQ(document->removeMember(-1), bodyLength);  // the body, last
  EXPECT_EQ(document->recordCount(), 4);
  EXPECT_EQ(document->getSize(), sumOfParts(*document));
  EXPECT_EQ(streamOf(*document), before.substr(0, document->getSize()));
  EXPECT_EQ(document->getByte(document->getSize() + 5), 0);  // nothing stale past the end

  // A middle part: the bytes behind it move up.
  int32_t second = document->recordAt(1)->partLength;
  std::string expected = before.substr(0, document->recordAt(0)->partLength) +
                         before.substr(document->recordAt(0)->partLength + second,
                                       document->getSize() - document->recordAt(0)->partLength - second);
  EXPECT_EQ(document->removeMember(1), second);
  EXPECT_EQ(streamOf(*document), expected);
  while (document->recordCount() > 0) document->removeMember(-1);
  EXPECT_EQ(document->getSize(), 0);
  EXPECT_EQ(document->removeMember(-1), 0);
  EXPECT_EQ(document->addMember(u"\\nothing", 2), -1);
}

TEST(GeneratedDocument, PartsAddedAfterAWholeLoadAreRead) {
  auto document = openPackage("book.odt", u".odt");
  document->loadWhole();
  int32_t oldSize = document->getSize();
  ASSERT_GE(document->addMember(u"\\mimetype", 2), 0);
  std::string stream = streamOf(*document);
  ASSERT_EQ(static_cast<int32_t>(stream.size()), document->getSize());
  EXPECT_NE(stream.find("application/vnd.oasis.opendocument.text", oldSize), std::string::npos);
}

TEST(GeneratedDocument, PicturesAreNotReadAndUnreadableMembersEndTheStream) {
  auto fixture = lmtest::openZipFixture("damaged.zip", u"\\first.txt");
  lm::LmFilesZIPRecord document;
  document.open(u"", fixture.zip.release(), nullptr);
  EXPECT_EQ(document.addMember(u"\\broken.txt", lm::LmFilesZIPRecord::kPictureReference), 0);
  EXPECT_EQ(streamOf(document).size(), static_cast<size_t>(document.getSize()));
  lmtest::LogRecorder log;
  EXPECT_EQ(document.addMember(u"\\broken.txt", 0), 1);
  EXPECT_EQ(document.addMember(u"\\last.txt", 0), 2);
  std::string stream = streamOf(document);
  size_t brokenStart = document.recordAt(0)->partLength + document.recordAt(1)->prefixLength;
  EXPECT_EQ(stream.size(), brokenStart);  // ends where the unreadable member begins
  // Its good beginning reads; a piece reaching the damage does not.
  uint8_t bytes[16];
  int32_t brokenEnd = static_cast<int32_t>(brokenStart) + document.recordAt(1)->memberSize;
  EXPECT_EQ(document.readRaw(static_cast<int32_t>(brokenStart), bytes, 7), 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 7), "000000 ");
  EXPECT_EQ(document.readRaw(brokenEnd - 8, bytes, 16), 0);
}

// ---- the whole copy of a large document, its members inflated on threads ----

// From this size the whole copy is made on threads.
constexpr int32_t kThreadedWholeCopy = 256 << 10;

// A document over the archive held in memory: ZIP layer, then the
// generated document, with a part for each name.
struct MemoryDocument {
  MemoryDocument(const std::string& bytes, const std::vector<std::string>& parts,
                 const std::u16string& mainMember = u"")
      : archive(bytes) {
    archive.scan(members);
    auto* zip = new lm::LmFilesZIP;
    zip->open(mainMember, archive.bottom(), &members);
    document.open(u"", zip, nullptr);
    for (const std::string& part : parts) document.addMember(lmtest::widen("\\" + part), 0);
  }
  // The stream as readRaw gives it, part by part: no whole copy yet.
  std::string streamRead() {
    std::string bytes(static_cast<size_t>(document.getSize()), '\0');
    int32_t got = document.readRaw(0, reinterpret_cast<uint8_t*>(bytes.data()), document.getSize());
    bytes.resize(static_cast<size_t>(std::max(got, 0)));
    return bytes;
  }
  // What getBuffer answers once the archive's bytes are gone: the whole copy,
  // if one was kept.
  std::string streamWithoutArchive() {
    archive.source = lm::LmTestDecryptSource(u"");
    return streamOf(document);
  }
  lmtest::MemoryArchive archive;
  std::vector<lm::LmFileZipEntry> members;
  lm::LmFilesZIPRecord document;
};

TEST(WholeCopy, OfManyDeflateMembersIsTheStreamReadPartByPart) {
  std::vector<lmtest::ZipMember> members = {{"main.xml", lmtest::chapterText(-1, 10)}};
  std::vector<std::string> parts;
  for (int32_t chapter = 0; chapter < 80; ++chapter) {
    const std::string name = "ch" + std::to_string(chapter) + ".xhtml";
    members.push_back({name, lmtest::chapterText(chapter, 90 + chapter)});
    parts.push_back(name);
  }
  members[30].deflate = false;                   // stored
  members.push_back({"empty.xhtml", ""});        // of zero length: listed as no member
  parts.insert(parts.begin() + 50, "empty.xhtml");
  parts.insert(parts.begin() + 20, "main.xml");  // the ZIP layer's own stream
  parts.push_back("ch3.xhtml");                  // a member twice
  MemoryDocument memory(lmtest::zipOf(members), parts, u"\\main.xml");
  lm::LmFilesZIPRecord& document = memory.document;
  ASSERT_EQ(document.recordCount(), 82);
  // A picture's part has no member bytes.
  EXPECT_EQ(document.addMember(u"\\ch5.xhtml", lm::LmFilesZIPRecord::kPictureReference), 82);
  ASSERT_GE(document.getSize(), kThreadedWholeCopy);
  const std::string stream = memory.streamRead();
  ASSERT_EQ(static_cast<int32_t>(stream.size()), document.getSize());
  lmtest::LogRecorder log;
  document.loadWhole();
  EXPECT_FALSE(log.contains(u"whole copy"));
  EXPECT_EQ(memory.streamWithoutArchive(), stream);
}

// A document of the ZIP layer's own member alone, with nothing inflated
// ahead, keeps its whole copy.
TEST(WholeCopy, OfTheMainMemberAloneIsKept) {
  MemoryDocument memory(lmtest::zipOf({{"main.xml", lmtest::chapterText(-1, 8000)}}), {"main.xml"},
                        u"\\main.xml");
  const std::string stream = memory.streamRead();
  // Packed, more than the bottom layer's windows hold.
  ASSERT_GT(memory.members[0].compressedSize, 2 * lm::LmFiles::kWindowSize);
  memory.document.loadWhole();
  EXPECT_EQ(memory.streamWithoutArchive(), stream);
}

// A member with a good beginning whose data then breaks ends the copy where
// that member begins, as it ends the stream read part by part: no whole
// copy is kept.
TEST(WholeCopy, ADamagedMemberKeepsNoCopy) {
  std::vector<lmtest::ZipMember> members;
  std::vector<std::string> parts;
  for (int32_t chapter = 0; chapter < 60; ++chapter) {
    const std::string name = "ch" + std::to_string(chapter) + ".xhtml";
    members.push_back({name, lmtest::chapterText(chapter, 200)});
    parts.push_back(name);
  }
  const std::string good = lmtest::chapterText(100, 100);
  members[30].data = good + lmtest::chapterText(101, 100);
  // A stored block of the good beginning, then a block of no known kind.
  std::string packed(5, '\0');
  lmtest::putLE16(packed, 1, static_cast<uint32_t>(good.size()));
  lmtest::putLE16(packed, 3, static_cast<uint32_t>(~good.size()));
  members[30].packed = packed + good + "\xff";
  MemoryDocument memory(lmtest::zipOf(members), parts);
  lm::LmFilesZIPRecord& document = memory.document;
  ASSERT_GE(document.getSize(), kThreadedWholeCopy);
  int32_t damagedStart = document.recordAt(30)->prefixLength;
  for (int32_t part = 0; part < 30; ++part) damagedStart += document.recordAt(part)->partLength;
  EXPECT_EQ(static_cast<int32_t>(memory.streamRead().size()), damagedStart);
  lmtest::LogRecorder log;
  document.loadWhole();
  EXPECT_TRUE(log.contains(u"whole copy stopped at " + lmtest::widen(std::to_string(damagedStart))));
  EXPECT_LT(memory.streamWithoutArchive().size(), static_cast<size_t>(document.getSize()));
}

// Every entry points at the same 256 KB of packed data but claims only its
// first bytes: far more packed bytes than the archive holds, read in
// batches of bounded size.
// Entries that all point at one member's bytes: only the first is a part
// of the document, so a few kilobytes of directory make no more than the
// archive holds.
TEST(WholeCopy, EntriesSharingTheirDataMakeOnePart) {
  const std::string data = lmtest::noiseBytes(256 << 10, 12345);
  const std::string packed = lmtest::deflated(data);
  const std::string locals = lmtest::zipOf({{"a", data}}).substr(0, 30 + 1 + packed.size());
  constexpr int32_t kEntries = 80;
  constexpr int32_t kClaimed = 3500;
  std::string directory;
  std::vector<std::string> parts;
  for (int32_t i = 0; i < kEntries; ++i) {
    parts.push_back("p" + std::to_string(i) + ".xhtml");
    directory += lmtest::centralHeader(parts.back(), data, 8, packed.size(), kClaimed, 0);
  }
  lmtest::LogRecorder log;
  MemoryDocument memory(lmtest::closeArchive(locals, directory, kEntries), parts);
  lm::LmFilesZIPRecord& document = memory.document;
  EXPECT_EQ(document.recordCount(), 1);
  EXPECT_TRUE(log.contains(u"sharing another member's data"));
  document.loadWhole();
  EXPECT_NE(streamOf(document).find(data.substr(0, kClaimed)), std::string::npos);
}

// A book inside a deflated member of another archive, its parts listed last
// first with unlisted members between them: the whole copy reads the parts
// in the order of their data, so the outer inflate runs through the book
// about once, not once for every part. A part listed twice is the same.
TEST(WholeCopy, OfABookInADeflatedMemberReadsItsPartsInTheArchivesOrder) {
  struct Case {
    const char* what;
    int32_t chapters, lines;
    bool deflate, threaded;
  };
  const Case cases[] = {
      {"large, stored parts", 30, 400, false, true},
      {"large, deflated parts inflated on threads", 30, 400, true, true},
      {"small", 40, 10, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<lmtest::ZipMember> members;
    std::vector<std::string> parts;
    for (int32_t chapter = 0; chapter < c.chapters; ++chapter) {
      members.push_back({"pad" + std::to_string(chapter), std::string(64 << 10, '\0'), false});
      const std::string name = "ch" + std::to_string(chapter) + ".xhtml";
      members.push_back({name, lmtest::chapterText(chapter, c.lines), c.deflate});
      parts.insert(parts.begin(), name);
    }
    parts.push_back("ch7.xhtml");
    const std::string book = lmtest::zipOf(members);
    lmtest::MemoryArchive outer(lmtest::zipOf({{"book.zip", book}}));
    std::vector<lm::LmFileZipEntry> outerMembers, bookMembers;
    outer.scan(outerMembers);
    auto* outerLayer = new lm::LmFilesZIP;
    outerLayer->open(u"", outer.bottom(), &outerMembers);
    ASSERT_EQ(lm::scanZipDirectory(outerLayer, bookMembers, u"", 1252), lm::kZipPlain);
    auto* bookLayer = new lm::LmFilesZIP;
    bookLayer->open(u"", outerLayer, &bookMembers);
    lm::LmFilesZIPRecord document;
    document.open(u"", bookLayer, nullptr);
    for (const std::string& part : parts) document.addMember(lmtest::widen("\\" + part), 0);
    ASSERT_EQ(document.recordCount(), c.chapters + 1);
    ASSERT_EQ(document.getSize() >= kThreadedWholeCopy, c.threaded);
    const std::string stream = MemoryDocument(book, parts).streamRead();
    ASSERT_EQ(static_cast<int32_t>(stream.size()), document.getSize());

    const int64_t before = outerLayer->inflatedBytes();
    lmtest::LogRecorder log;
    document.loadWhole();
    EXPECT_FALSE(log.contains(u"whole copy"));
    EXPECT_LE(outerLayer->inflatedBytes() - before, 2 * static_cast<int64_t>(book.size()));
    outer.source = lm::LmTestDecryptSource(u"");
    EXPECT_EQ(streamOf(document), stream);
  }
}

TEST(GeneratedDocument, DumpWritesEveryLayerAboveTheBottom) {
  auto document = openPackage("book.epub", u".epub");
  auto dir = std::filesystem::temp_directory_path() / ("lm_zipdump_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string prefix = (dir / "book").string();
  EXPECT_FALSE(document->dumpAllLayers(lmtest::widen(prefix)));
  EXPECT_EQ(readBytes(prefix + "_tlmdeb.l1"), streamOf(*document->parent()));
  EXPECT_NE(readBytes(prefix + "_tlmdeb.l1").find("<container>"), std::string::npos);
  EXPECT_EQ(readBytes(prefix + "_tlmdeb.l2"), readBytes(containerFixture("book.epub.epub.stream")));
  EXPECT_FALSE(std::filesystem::exists(prefix + "_tlmdeb.l0"));
  EXPECT_FALSE(std::filesystem::exists(prefix + "_tlmdeb.l3"));
  std::filesystem::remove_all(dir);
}

}  // namespace
