// The metadata scan through the exported functions: what a scan answers for
// books it reads, books it does not and files that fail, the cover with and
// without a request, and a scan beside an open book that is paged and
// searched on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "page_host.h"
#include "support/epub_writer.h"
#include "support/fixtures.h"
#include "support/pictures.h"
#include "support/rar_writer.h"
#include "support/zip_writer.h"

namespace {

using lmtest::PageHost;

class Scan : public PageHost {
 protected:
  LmBookProperties* scan(const std::string& path, bool wantCover) {
    path_ = lm::fromUtf8(path);
    request_ = LmOpenParams{};
    request_.requestedCodePage = -1;
    request_.defaultCodePage = 1251;
    request_.wantCover = wantCover ? 1 : 0;
    return tlm_scanMetaData(engine_, path_.c_str(), &request_);
  }
  std::string fixture(const std::string& name) { return lmtest::fixturePath("formats/" + name); }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  std::u16string path_;
  LmOpenParams request_{};
};

std::vector<std::u16string> listOf(const LmBookProperties* p,
                                   int32_t (*count)(const LmBookProperties*),
                                   const LmWChar* (*item)(const LmBookProperties*, int32_t)) {
  std::vector<std::u16string> out;
  for (int32_t i = 0; i < count(p); ++i) out.push_back(item(p, i) ? item(p, i) : u"<null>");
  return out;
}

bool isPng(const LmBookProperties* p) {
  return p->cover && p->coverSize > 8 && p->cover[0] == 0x89 && p->cover[1] == 'P' &&
         p->cover[2] == 'N' && p->cover[3] == 'G';
}

// The cover's bytes are exactly these.
bool coverIs(const LmBookProperties* p, const std::string& bytes) {
  return p->cover && p->coverSize == static_cast<int32_t>(bytes.size()) &&
         std::memcmp(bytes.data(), p->cover, bytes.size()) == 0;
}

std::string pngOf(uint32_t argb) {
  const lmtest::Bytes bytes = lmtest::encodePng(lmtest::TestImage(8, 8, argb), false);
  return std::string(bytes.begin(), bytes.end());
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Scan, FictionBookGivesItsDescriptionAndItsCoverWhenAsked) {
  LmBookProperties* p = scan(fixture("fb2_full.fb2"), false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(str(tlm_getBookPropertiesSTDTitle(p)), u"Stars & Stones");
  EXPECT_EQ(listOf(p, tlm_getBookPropertiesSTDAuthorsCount, tlm_getBookPropertiesSTDAuthorsItem),
            (std::vector<std::u16string>{u"Ivanova Anna Maria \"A.I.\"", u"Petrov Boris"}));
  EXPECT_EQ(listOf(p, tlm_getBookPropertiesSTDGenresCount, tlm_getBookPropertiesSTDGenresItem),
            (std::vector<std::u16string>{u"sf_space", u"adventure"}));
  EXPECT_EQ(listOf(p, tlm_getBookPropertiesSTDSeriesCount, tlm_getBookPropertiesSTDSeriesItem),
            (std::vector<std::u16string>{u"Sky Cycle \u2022 2"}));
  EXPECT_EQ(p->contents, nullptr);
  EXPECT_EQ(p->textLength, 0);
  // Without a request the scan stops with the description, before the
  // binary that holds the cover.
  EXPECT_EQ(p->cover, nullptr);

  p = scan(fixture("fb2_full.fb2"), true);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(isPng(p));
  EXPECT_EQ(str(tlm_getBookPropertiesSTDTitle(p)), u"Stars & Stones");
}

TEST_F(Scan, EveryEncodingOfABookScansAlike) {
  for (const char* name : {"fb2_cp1251.fb2", "fb2_koi8.fb2", "fb2_utf16le.fb2", "fb2_utf16be.fb2"}) {
    const LmBookProperties* p = scan(fixture(name), false);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_EQ(str(tlm_getBookPropertiesSTDTitle(p)),
              u"\u0412\u043E\u0439\u043D\u0430 \u0438 \u043C\u0438\u0440")
        << name;
  }
}

// The packaged formats: their metadata without a cover request, and the
// cover's bytes only when asked for.
TEST_F(Scan, PackagesGiveTheirMetadataAndTheirCoverWhenAsked) {
  using List = std::vector<std::u16string>;
  struct Case {
    const char* fixture;
    std::u16string title;
    List authors, genres;
    bool hasCover;
  } cases[] = {
      // The cover named by a meta element, and by an item's href.
      {"epub2_ncx.epub", u"The Lighthouse Keeper", {u"Ada North", u"Ben South"}, {}, true},
      {"epub3_nav.epub", u"Orchard Songs", {u"Cleo West"}, {}, true},
      {"pandoc2.epub", u"The Quiet Harbour", {u"Mara Lind"}, {}, false},
      // The cover from the package relationships' thumbnail.
      {"fb3_full.fb3",
       u"Winter Garden",
       {u"Petrova Olga Ivanovna", u"Novak Jan"},
       {u"Literary fiction", u"fiction"},
       true},
  };
  for (const Case& c : cases) {
    for (bool wantCover : {false, true}) {
      const LmBookProperties* p = scan(fixture(c.fixture), wantCover);
      ASSERT_NE(p, nullptr) << c.fixture;
      EXPECT_EQ(str(tlm_getBookPropertiesSTDTitle(p)), c.title) << c.fixture;
      EXPECT_EQ(listOf(p, tlm_getBookPropertiesSTDAuthorsCount, tlm_getBookPropertiesSTDAuthorsItem),
                c.authors)
          << c.fixture;
      EXPECT_EQ(listOf(p, tlm_getBookPropertiesSTDGenresCount, tlm_getBookPropertiesSTDGenresItem),
                c.genres)
          << c.fixture;
      EXPECT_EQ(tlm_getBookPropertiesSTDSeriesCount(p), 0) << c.fixture;
      EXPECT_EQ(p->contents, nullptr) << c.fixture;
      EXPECT_EQ(p->textLength, 0) << c.fixture;
      if (wantCover && c.hasCover) {
        EXPECT_TRUE(isPng(p)) << c.fixture;
      } else {
        EXPECT_EQ(p->cover, nullptr) << c.fixture;
      }
    }
  }
}

// The scan reads an EPUB's package as the open does: the main title, the
// creators who are authors, and the cover the package names.
TEST_F(Scan, EpubMetadataAsTheOpenReadsIt) {
  const std::string front = pngOf(0xFF0000FF), meta = pngOf(0xFF00FF00), named = pngOf(0xFFFF0000);
  const std::vector<std::pair<std::string, std::string>> pictures = {
      {"images/front.png", front}, {"images/meta.png", meta}, {"images/cover.png", named}};
  const std::string frontItem =
      "<item id=\"front\" href=\"images/front.png\" media-type=\"image/png\" "
      "properties=\"nav cover-image\"/>";
  const std::string namedItem =
      "<item id=\"named\" href=\"images/cover.png\" media-type=\"image/png\"/>";
  const std::string titles =
      "<dc:title id=\"e\">11th Edition</dc:title><dc:title id=\"m\">The Main</dc:title>"
      "<meta refines=\"#m\" property=\"title-type\">main</meta>"
      "<dc:creator opf:role=\"ill\">Ivan Illustrator</dc:creator>"
      "<dc:creator id=\"a\">Ann Author</dc:creator>"
      "<meta refines=\"#a\" property=\"role\">aut</meta>"
      "<dc:creator id=\"t\">Tom Translator</dc:creator>"
      "<meta refines=\"#t\" property=\"role\">trl</meta>";
  struct Case {
    const char* what;
    std::string metadata, items;
    const std::string* cover;
  } cases[] = {
      {"the cover-image item", titles, namedItem + frontItem, &front},
      {"the cover meta", titles + "<meta name=\"cover\" content=\"m\"/>",
       frontItem + "<item id=\"m\" href=\"images/meta.png\" media-type=\"image/png\"/>", &meta},
      {"a name that says cover", titles, namedItem, &named},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = write("book.epub", lmtest::makeEpub(c.metadata, c.items, pictures));
    for (bool wantCover : {false, true}) {
      const LmBookProperties* p = scan(path, wantCover);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(str(tlm_getBookPropertiesSTDTitle(p)), u"The Main");
      EXPECT_EQ(listOf(p, tlm_getBookPropertiesSTDAuthorsCount, tlm_getBookPropertiesSTDAuthorsItem),
                std::vector<std::u16string>{u"Ann Author"});
      if (wantCover)
        EXPECT_TRUE(coverIs(p, *c.cover));
      else
        EXPECT_EQ(p->cover, nullptr);
    }
  }
}

TEST_F(Scan, HostilePackagesGiveAnEmptyRecordOrNull) {
  for (const char* name : {"epub_hostile.epub", "epub_noopf.epub"})
    for (bool wantCover : {false, true}) {
      const LmBookProperties* p = scan(fixture(name), wantCover);
      if (p) {
        EXPECT_EQ(p->cover, nullptr) << name;
      }
    }
}

TEST_F(Scan, BooksWithoutAScannerAndFilesThatFail) {
  // Formats the scan does not read answer the cleared record.
  for (const char* name : {"html_full.html", "rtf_pandoc.rtf"}) {
    const LmBookProperties* p = scan(fixture(name), true);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_EQ(p->title, nullptr) << name;
    EXPECT_EQ(tlm_getBookPropertiesSTDAuthorsCount(p), 0) << name;
    EXPECT_EQ(p->cover, nullptr) << name;
  }
  // A missing file, a folder and no path at all answer null.
  EXPECT_EQ(scan(fixture("no such book.fb2"), false), nullptr);
  EXPECT_EQ(scan(lmtest::fixturePath("formats"), false), nullptr);
  EXPECT_EQ(tlm_scanMetaData(engine_, nullptr, &request_), nullptr);
}

// Mobipocket and KF8 books: everything from the headers, the cover from
// the record the EXTH header names.
TEST_F(Scan, MobipocketBooksGiveTheirHeadersAndTheirCoverRecord) {
  for (const char* name : {"book.mobi", "book.azw3", "joint.mobi"}) {
    for (bool wantCover : {false, true}) {
      const LmBookProperties* p = scan(lmtest::fixturePath(std::string("palm/") + name), wantCover);
      ASSERT_NE(p, nullptr) << name;
      EXPECT_EQ(str(tlm_getBookPropertiesSTDTitle(p)), u"Palm Test Book") << name;
      EXPECT_EQ(listOf(p, tlm_getBookPropertiesSTDAuthorsCount, tlm_getBookPropertiesSTDAuthorsItem),
                (std::vector<std::u16string>{u"Ann Author", u"Bob Writer"}))
          << name;
      EXPECT_EQ(listOf(p, tlm_getBookPropertiesSTDGenresCount, tlm_getBookPropertiesSTDGenresItem),
                (std::vector<std::u16string>{u"Fiction", u"Tests"}))
          << name;
      EXPECT_EQ(tlm_getBookPropertiesSTDSeriesCount(p), 0) << name;
      EXPECT_EQ(p->textLength, 0) << name;
      if (wantCover) {
        // The book's own picture: a JPEG in the old format, the PNG it was
        // made with in KF8.
        ASSERT_NE(p->cover, nullptr) << name;
        ASSERT_GT(p->coverSize, 3) << name;
        EXPECT_TRUE(isPng(p) || (p->cover[0] == 0xFF && p->cover[1] == 0xD8 && p->cover[2] == 0xFF))
            << name;
      } else {
        EXPECT_EQ(p->cover, nullptr) << name;
      }
    }
  }
  // A book whose headers hold no EXTH metadata: its name only, no cover.
  const LmBookProperties* p = scan(lmtest::fixturePath("palm/huffcdic.mobi"), true);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(str(tlm_getBookPropertiesSTDTitle(p)), u"Huffman Book");
  EXPECT_EQ(tlm_getBookPropertiesSTDAuthorsCount(p), 0);
  EXPECT_EQ(p->cover, nullptr);
}

TEST_F(Scan, CutMobipocketBooksGiveNullOrNoCover) {
  const std::string book = readAll(lmtest::fixturePath("palm/book.mobi"));
  ASSERT_GT(book.size(), 2000u);
  // The database header only, the first records, and half the book: the
  // cover record lies past every cut.
  for (size_t size : {size_t(78), size_t(600), book.size() / 2}) {
    const LmBookProperties* p = scan(write("cut.mobi", book.substr(0, size)), true);
    if (p) {
      EXPECT_EQ(p->cover, nullptr) << size;
    }
  }
}

// Comic archives: ComicInfo.xml's title, writers, genres and series, and
// the first page in natural order as the cover.
TEST_F(Scan, ComicArchivesGiveTheirComicInfoAndFirstPage) {
  const std::string first = pngOf(0xFFE00000u), second = pngOf(0xFF00C000u);
  const std::string info =
      "<?xml version=\"1.0\"?>\n<ComicInfo><Title> Night  Harbour </Title><Series>Harbours</Series>"
      "<Number>3</Number><Writer>Ann Writer, Bob Other</Writer><Penciller>Cy Pen</Penciller>"
      "<Genre>Noir, Drama</Genre><Summary>Words</Summary></ComicInfo>";
  std::vector<lmtest::RarMember> members = {{"pages", "", true},
                                            {"ComicInfo.xml", info},
                                            {"pages\\10.png", second},
                                            {"pages\\2.png", second},
                                            {"pages\\1.png", first}};
  const std::string books[] = {
      write("comic.cbz", lmtest::makeStoredZip({{"ComicInfo.xml", info},
                                                {"10.png", second},
                                                {"2.png", second},
                                                {"1.png", first}})),
      write("comic.cbr", lmtest::makeRar4(members, true)),
  };
  for (const std::string& book : books) {
    for (bool wantCover : {false, true}) {
      const LmBookProperties* p = scan(book, wantCover);
      ASSERT_NE(p, nullptr) << book;
      EXPECT_EQ(str(tlm_getBookPropertiesSTDTitle(p)), u"Night Harbour") << book;
      EXPECT_EQ(listOf(p, tlm_getBookPropertiesSTDAuthorsCount, tlm_getBookPropertiesSTDAuthorsItem),
                (std::vector<std::u16string>{u"Ann Writer", u"Bob Other"}))
          << book;
      EXPECT_EQ(listOf(p, tlm_getBookPropertiesSTDGenresCount, tlm_getBookPropertiesSTDGenresItem),
                (std::vector<std::u16string>{u"Noir", u"Drama"}))
          << book;
      EXPECT_EQ(listOf(p, tlm_getBookPropertiesSTDSeriesCount, tlm_getBookPropertiesSTDSeriesItem),
                (std::vector<std::u16string>{u"Harbours \u2022 3"}))
          << book;
      EXPECT_EQ(p->reflowable, 0) << book;
      if (wantCover) {
        EXPECT_TRUE(coverIs(p, first)) << book;
      } else {
        EXPECT_EQ(p->cover, nullptr) << book;
      }
    }
  }
  // Without metadata: no title, the first page still the cover.
  const LmBookProperties* p =
      scan(write("plain.cbz", lmtest::makeStoredZip({{"b.png", second}, {"a.png", first}})), true);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(tlm_getBookPropertiesSTDTitle(p), nullptr);
  EXPECT_TRUE(coverIs(p, first));
}

// The scan trusts a comic's extension: ".cbz" is a ZIP and ".cbr" may be a
// RAR archive. A comic under the other name answers the cleared record,
// while the open reads it whatever its name.
TEST_F(Scan, ComicsUnderTheOtherArchiveNameAnswerTheClearedRecord) {
  const std::string page = pngOf(0xFFE00000u);
  const std::string zip = lmtest::makeStoredZip({{"1.png", page}, {"2.png", page}});
  const std::string rar = lmtest::makeRar5({{"1.png", page}, {"2.png", page}});
  struct Case {
    const char* name;
    const std::string& bytes;
    bool cover;
  };
  for (const Case& c : {Case{"zip.cbz", zip, true}, Case{"rar.cbr", rar, true},
                        Case{"rar.cbz", rar, false}, Case{"zip.cbr", zip, false}}) {
    const std::string book = write(c.name, c.bytes);
    const LmBookProperties* p = scan(book, true);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(coverIs(p, page), c.cover) << c.name;
    if (!c.cover) {
      EXPECT_EQ(p->cover, nullptr) << c.name;
    }
    ASSERT_TRUE(openFile(book)) << c.name;
    EXPECT_EQ(engine_->book()->formatName, u"COMICS") << c.name;
    EXPECT_EQ(engine_->book()->getFixedPageCount(), 2) << c.name;
    tlm_closeBook(engine_);
  }
}

// ACBF: the book-info's authors (not the document's), the first title,
// genres and sequence; the first binary as the cover.
TEST_F(Scan, AcbfGivesItsBookInfoAndFirstPicture) {
  const std::string cover = pngOf(0xFF0000E0u), page = pngOf(0xFF00C000u);
  const std::string acbf =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<ACBF xmlns=\"http://www.fictionbook-lib.org/xml/acbf/1.0\"><meta-data><book-info>"
      "<author activity=\"Writer\"><first-name>Ann</first-name><last-name>Inker</last-name>"
      "<nickname>Quill</nickname></author>"
      "<author activity=\"Artist\"><first-name>Bo</first-name><last-name>Brush</last-name></author>"
      "<book-title lang=\"en\">Paper Moon</book-title><book-title lang=\"de\">Papiermond</book-title>"
      "<genre match=\"80\">science_fiction</genre><genre>humor</genre>"
      "<sequence title=\"Moons\" volume=\"1\">4</sequence>"
      "<coverpage><image href=\"#c.png\"/></coverpage></book-info>"
      "<document-info><author><first-name>Doc</first-name><last-name>Maker</last-name></author>"
      "</document-info></meta-data><body><page><title><text-area>Ignored</text-area></title>"
      "<image href=\"#p.png\"/></page></body><data>"
      "<binary id=\"c.png\" content-type=\"image/png\">" + lmtest::encodeBase64(cover) +
      "</binary><binary id=\"p.png\" content-type=\"image/png\">" + lmtest::encodeBase64(page) +
      "</binary></data></ACBF>\n";
  const std::string book = write("book.acbf", acbf);
  for (bool wantCover : {false, true}) {
    const LmBookProperties* p = scan(book, wantCover);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(str(tlm_getBookPropertiesSTDTitle(p)), u"Paper Moon");
    EXPECT_EQ(listOf(p, tlm_getBookPropertiesSTDAuthorsCount, tlm_getBookPropertiesSTDAuthorsItem),
              (std::vector<std::u16string>{u"Inker Ann \"Quill\"", u"Brush Bo"}));
    EXPECT_EQ(listOf(p, tlm_getBookPropertiesSTDGenresCount, tlm_getBookPropertiesSTDGenresItem),
              (std::vector<std::u16string>{u"science_fiction", u"humor"}));
    EXPECT_EQ(listOf(p, tlm_getBookPropertiesSTDSeriesCount, tlm_getBookPropertiesSTDSeriesItem),
              (std::vector<std::u16string>{u"Moons \u2022 4"}));
    if (wantCover) {
      EXPECT_TRUE(coverIs(p, cover));
    } else {
      EXPECT_EQ(p->cover, nullptr);
    }
  }
}

TEST_F(Scan, HostileComicsGiveNullOrNoCover) {
  const std::string png = pngOf(0xFFE00000u);
  const std::string zip = lmtest::makeStoredZip({{"1.png", png}, {"2.png", png}});
  const std::string books[] = {
      // An archive cut inside its first picture, and before its directory.
      write("cut.cbz", zip.substr(0, 60)),
      write("nodir.cbz", zip.substr(0, zip.size() - 40)),
      // A RAR member that fails its checksum is never served.
      write("bad.cbr", lmtest::makeRar4({{"1.png", png, false, false, 0, true}})),
      // ACBF binaries without an id, or never closed.
      write("noid.acbf", "<ACBF><body><page><image href=\"#x\"/></page></body>"
                         "<binary>iVBORw0KGgo=</binary></ACBF>"),
      write("open.acbf", "<ACBF><book-info><book-title>T</book-title><genre>g"
                         "<binary id=\"x\">iVBORw0KGgo"),
  };
  for (const std::string& book : books) {
    const LmBookProperties* p = scan(book, true);
    if (p) {
      EXPECT_EQ(p->cover, nullptr) << book;
    }
  }
}

TEST_F(Scan, TheOpenBookNamesItsCover) {
  ASSERT_TRUE(openFile(fixture("fb2_full.fb2")));
  const LmBookProperties* p = tlm_getBookProperties(engine_, false);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(isPng(p));
}

// Scans on one thread while the host pages and searches the open book on
// its own: neither disturbs the other (run under ThreadSanitizer in CI).
TEST_F(Scan, BesideAnOpenBookThatIsPagedAndSearched) {
  ASSERT_TRUE(openFile(fixture("fb2_prose.fb2")));
  ASSERT_NE(show(profile()), nullptr);
  std::atomic<bool> started{false}, done{false};
  std::atomic<int> scans{0}, failures{0};
  std::thread scanner([&] {
    const std::u16string book = lm::fromUtf8(fixture("fb2_full.fb2"));
    started = true;
    // At least one scan, however late the thread is scheduled.
    do {
      LmOpenParams request{};
      request.requestedCodePage = -1;
      request.defaultCodePage = 1251;
      request.wantCover = 1;
      const LmBookProperties* p = tlm_scanMetaData(engine_, book.c_str(), &request);
      if (!p || !isPng(p) || str(tlm_getBookPropertiesSTDTitle(p)) != u"Stars & Stones") ++failures;
    } while (++scans < 200 && !done);
  });
  // The paging begins once the scanner runs, so that the two meet.
  while (!started) std::this_thread::yield();
  for (int turn = 0; turn < 30; ++turn) {
    tlm_gotoPosition(engine_, 1, 0);  // next page
    ASSERT_NE(repaint(), nullptr);
  }
  lmtest::resetRecording();
  ASSERT_EQ(tlm_findText(engine_, u"the"), 0);
  ASSERT_TRUE(lmtest::waitForJobEnd(TLM_JOB_FIND_TEXT));
  EXPECT_GT(tlm_getFindTextResultSTDCount(engine_), 0);
  done = true;
  scanner.join();
  EXPECT_GT(scans.load(), 0);
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
