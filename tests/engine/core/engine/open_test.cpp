// Opening books through the exported functions, as a host does: the job's
// events, the book state, the parsed text and the book properties.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "book_host.h"
#include "core/engine/LmEngine.h"
#include "core/base/LmStrings.h"
#include "engine/formats/package_support.h"
#include "model/LmFormat.h"
#include "support/epub_writer.h"
#include "support/fixtures.h"
#include "support/recording_host.h"

namespace {

namespace fs = std::filesystem;

// Writes small books to disk, opens them through tlm_openBook and compares the parsed text, the
// events, the state and the log with what each input should give. The Open fixture owns the
// engine, a folder for the test and the request record; its open method runs one job to its end,
// and bookText then reads the model directly. An engine holds one book at a time, so tests close a
// book before opening the next. Tests that act during an open hold the worker inside a job probe:
// it signals that it has entered and waits until the test releases it.
const char kRussian[] =
    "Все счастливые семьи похожи друг на друга, каждая несчастливая семья несчастлива "
    "по-своему.\nВсё смешалось в доме Облонских. Жена узнала, что муж был в связи с бывшею "
    "в их доме француженкою-гувернанткой, и объявила мужу, что не может жить с ним в одном "
    "доме.\n";

std::string encode(const std::string& utf8, const char* charset) {
  iconv_t converter = iconv_open(charset, "UTF-8");
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << charset;
  // Room for four bytes per input byte plus a little more, so the conversion ends in one call.
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* target = out.data();
  size_t outLeft = out.size();
  iconv(converter, &in, &inLeft, &target, &outLeft);
  iconv_close(converter);
  // iconv lowers outLeft by what it writes, so the difference is the length of the result. For
  // "It" in UTF-16LE the buffer has 24 bytes, 20 stay free and 4 are kept. No byte-order mark is
  // among them, which is why callers that want one add it.
  out.resize(out.size() - outLeft);
  return out;
}

// Gives each test an initialised engine with a recording owner. The request record is a member
// because the worker uses it after tlm_openBook has returned.
class Open : public ::testing::Test {
 protected:
  // Building a string from a null pointer is undefined, so null becomes a visible marker that a
  // failed comparison can print.
  static std::u16string str(const LmWChar* text) { return text ? text : u"<null>"; }
  void SetUp() override {
    lmtest::resetRecording();
    // The process id and the test name keep tests that run in parallel out of each other's
    // folders.
    folder_ = fs::temp_directory_path() /
              ("lumora-open-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    ASSERT_EQ(tlm_createLumcore(&engine_), 0);
    LmInitParams init{};
    init.scale = 1.0;
    init.logCallback = lmtest::recordLog;
    ASSERT_EQ(tlm_initializeLumcore(engine_, &init), 0);
    LmOwner owner = lmtest::recordingOwner();
    ASSERT_EQ(tlm_initializeOwner(engine_, &owner), 0);
  }
  void TearDown() override {
    // Probes set by the tests capture their local variables by reference. The probe is removed
    // first, so that no later job calls into a test that has ended.
    lm::setJobProbe(nullptr);
    // The engine goes before the folder, so the files are deleted when nothing can be reading them
    // any more.
    tlm_freeLumcore(&engine_);
    fs::remove_all(folder_);
  }

  std::u16string write(const std::string& name, const std::string& bytes) {
    fs::path path = folder_ / name;
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the path is handed out. Binary mode keeps line ends as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return lm::fromUtf8(path.string());
  }

  // Opens and waits for the job's end; answers its result.
  int32_t open(const std::u16string& path, int32_t codePage = -1) {
    // Old events must go first: the wait below looks for an end event, and one from an earlier
    // open would satisfy it.
    lmtest::resetRecording();
    request_ = LmOpenParams{};
    request_.requestedCodePage = codePage;
    request_.defaultCodePage = 1251;
    if (tlm_openBook(engine_, path.c_str(), &request_) != 0) return -1;
    EXPECT_TRUE(lmtest::waitForJobEnd(TLM_JOB_OPEN_BOOK));
    auto events = lmtest::events();
    // The last event is the pair of job code and result, so its second half is the answer. A -1
    // stands for an open that was refused or left no events.
    return events.empty() ? -1 : events.back().second;
  }

  // The book's paragraphs joined with line feeds.
  std::u16string bookText() {
    // Reads the engine's model past the exported functions, so it may run only when no job is
    // working on the book.
    lm::LmFormat* book = engine_->book();
    if (!book) return u"<no book>";
    std::u16string text;
    for (int32_t i = 0; i < book->getParagraphCount(); ++i) {
      if (i) text += u'\n';
      text += book->store.getParagraph(i)->text;
    }
    return text;
  }

  fs::path folder_;
  LmEngine* engine_ = nullptr;
  LmOpenParams request_{};
};

// A ZIP of one stored member; `flags` and `method` as its headers give them.
std::string oneMemberZip(const std::string& name, const std::string& data, uint32_t flags,
                         uint32_t method = 0) {
  std::string zip;
  // Little-endian fields of {value, bytes}.
  auto put = [&zip](std::initializer_list<std::pair<uint32_t, int>> fields) {
    // The low byte goes first: 0x04034b50 in four bytes becomes 50 4B 03 04, the "PK" mark of a
    // member header.
    for (const auto& [value, bytes] : fields)
      for (int i = 0; i < bytes; ++i) zip.push_back(static_cast<char>(value >> (8 * i)));
  };
  const auto size = static_cast<uint32_t>(data.size());
  const auto nameLength = static_cast<uint32_t>(name.size());
  // Both size fields hold the data's length, since the data is stored as it is whatever method the
  // header claims. The CRC field stays 0 and the stored case still opens; a reader that compared
  // checksums would need the real value here.
  put({{0x04034b50, 4}, {20, 2}, {flags, 2}, {method, 2}, {0, 4}, {0, 4}, {size, 4}, {size, 4},
       {nameLength, 2}, {0, 2}});
  zip += name + data;
  // The directory starts after the 30 header bytes, the name and the data. For book.txt with 34
  // bytes of text that is 30 + 8 + 34 = 72.
  const auto directory = static_cast<uint32_t>(zip.size());
  put({{0x02014b50, 4}, {20, 2}, {20, 2}, {flags, 2}, {method, 2}, {0, 4}, {0, 4}, {size, 4},
       {size, 4}, {nameLength, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 4}, {0, 4}});
  zip += name;
  // One entry of 46 bytes plus the name, so 54 for book.txt. The end record needs this size and
  // the offset above to lead a reader to the directory.
  const auto directorySize = static_cast<uint32_t>(zip.size()) - directory;
  put({{0x06054b50, 4}, {0, 2}, {0, 2}, {1, 2}, {1, 2}, {directorySize, 4}, {directory, 4},
       {0, 2}});
  return zip;
}

// The array's size includes the closing zero, so subtracting two removes that and the line feed.
const std::u16string kRussianText = lm::fromUtf8(
    std::string(kRussian, sizeof(kRussian) - 2));  // without the last line feed

TEST_F(Open, PlainTextInEveryEncodingWay) {
  struct Case {
    const char* name;
    std::string bytes;
    int32_t codePage;
  };
  const std::string utf8(kRussian);
  // A code page of -1 leaves the choice to the engine, from a byte-order mark or from the bytes.
  // The other rows name one: 1200 is UTF-16LE, and 866 and 1251 are single-byte Cyrillic pages.
  const Case cases[] = {
      {"utf8.txt", utf8, -1},
      {"utf8-bom.txt", "\xEF\xBB\xBF" + utf8, -1},
      {"utf16le-bom.txt", "\xFF\xFE" + encode(utf8, "UTF-16LE"), -1},
      {"utf16be-bom.txt", "\xFE\xFF" + encode(utf8, "UTF-16BE"), -1},
      {"utf16le.txt", encode(utf8, "UTF-16LE"), 1200},
      {"cp1251.txt", encode(utf8, "CP1251"), -1},
      {"koi8r.txt", encode(utf8, "KOI8-R"), -1},
      {"cp866.txt", encode(utf8, "CP866"), 866},
      {"cp1251-named.txt", encode(utf8, "CP1251"), 1251},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(open(write(c.name, c.bytes), c.codePage), TLM_RESULT_DONE);
    EXPECT_EQ(engine_->bookState(), TLM_STATE_READY);
    EXPECT_EQ(lmtest::events(), (std::vector<lmtest::Event>{{1, 0}, {2, 0}, {3, 0}, {10, 0}}));
    EXPECT_EQ(bookText(), kRussianText);
    EXPECT_EQ(request_.flags & 0xFF000000u, 0u);
    // A book left open would make the next case's open answer -1.
    ASSERT_EQ(tlm_closeBook(engine_), 0);
    EXPECT_EQ(engine_->bookState(), TLM_STATE_NO_BOOK);
  }
}

TEST_F(Open, LinesBecomeParagraphs) {
  // What the text shows: a carriage return without a line feed is dropped and does not split the
  // line, the leading tab goes, the double space inside stays, and the empty line adds no
  // paragraph of its own. Five pieces of input thus give three paragraphs.
  ASSERT_EQ(open(write("lines.txt", "one\r\ntwo\r\n\r\n\tthree  four\rfive\n"), 65001), 0);
  EXPECT_EQ(bookText(), u"one\ntwo\nthree  fourfive");
  lm::LmFormat* book = engine_->book();
  ASSERT_EQ(book->getParagraphCount(), 3);
  // An empty line marks the next paragraph with a forced line break.
  EXPECT_NE(book->store.getParagraph(2)->style.paraStyle & lm::kParaLineBreak, 0u);
}

TEST_F(Open, BookPropertiesOfAnOpenBook) {
  std::u16string path = write("props.txt", "Hello, reader.\nA second paragraph.\n");
  ASSERT_EQ(open(path), 0);
  LmBookProperties* book = tlm_getBookProperties(engine_, true);
  ASSERT_NE(book, nullptr);
  // The length given to the host is the model's symbol count, not the file's size in bytes.
  EXPECT_EQ(book->textLength, engine_->book()->getSymbolCount());
  EXPECT_GT(book->textLength, 0);
  EXPECT_EQ(tlm_getBookPropertiesSTDTitle(book), nullptr);
  EXPECT_EQ(tlm_getBookPropertiesSTDAuthorsCount(book), 0);
  EXPECT_EQ(tlm_getBookPropertiesSTDContentCount(book), 0);
  EXPECT_EQ(std::u16string(tlm_getBookPropertiesSTDFullPath(book)), path);
  EXPECT_EQ(book->reflowable, 1);
  EXPECT_TRUE(lmtest::hasLogLine(u"open request ok!", 0));
}

TEST_F(Open, ATextInsideAZipInsideAZip) {
  std::u16string path = lm::fromUtf8(lmtest::fixturePath("open/nested.zip"));
  // U+0001 separates the layers of a path key, and each inner name begins with a backslash. The
  // key reads from the outside in: the file on disk, the archive inside it, then the text.
  path += u'\x0001';
  path += u"\\inner.zip";
  path += u'\x0001';
  path += u"\\book.txt";
  ASSERT_EQ(open(path), TLM_RESULT_DONE);
  EXPECT_EQ(bookText(), u"First line of the nested book.\nSecond line.");
  LmBookProperties* book = tlm_getBookProperties(engine_, false);
  ASSERT_NE(book, nullptr);
  // The path key names the same book again.
  EXPECT_EQ(std::u16string(tlm_getBookPropertiesSTDFullPath(book)), path);
}

// The number in the log line tells the failures apart: 1 when there are no bytes to read, 3 when
// the parser finds nothing to show. The archive and binary tests further down meet 0 and 2.
TEST_F(Open, FailuresReportResultOneWithTheirLogLine) {
  struct Case {
    const char* name;
    std::u16string path;
    const char16_t* logLine;
  };
  // A folder named like a text file shows that the name alone does not make it readable.
  fs::create_directories(folder_ / "a-folder.txt");
  const Case cases[] = {
      {"missing file", lm::fromUtf8((folder_ / "missing.txt").string()), u"open request error (1)!"},
      {"empty file", write("empty.txt", ""), u"open request error (1)!"},
      {"a directory", lm::fromUtf8((folder_ / "a-folder.txt").string()), u"open request error (1)!"},
      {"only control characters", write("controls.txt", "\r\r\x01\x02\n\n"),
       u"open request error (3)!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(open(c.path), TLM_RESULT_FAILED);
    EXPECT_TRUE(lmtest::hasLogLine(c.logLine, 2));
    // A failed open falls back to the state without a book, so the next case opens without a close
    // in between.
    EXPECT_EQ(engine_->bookState(), TLM_STATE_NO_BOOK);
    EXPECT_EQ(engine_->book(), nullptr);
    EXPECT_EQ(lmtest::events(), (std::vector<lmtest::Event>{{1, 0}, {2, 0}, {3, 0}, {10, 1}}));
  }
}

// An EPUB of deflated parts, inflated on threads while its package is
// read: every part is there in spine order, and closing releases them.
TEST_F(Open, AnEpubOfDeflatedPartsOpensWhole) {
  lmtest::ChapteredBook mill = lmtest::chapteredBook(200, [](const std::string& n) {
    std::string body;
    for (int p = 0; p < 16; ++p)
      body += "<p>Chapter " + n + " line " + std::to_string(p) + ", and the river ran past the mill.</p>";
    return "<html><body>" + body + "<p>End " + n + ".</p></body></html>";
  });
  std::vector<std::pair<std::string, std::string>>& members = mill.members;
  // The package file joins the chapters last, because its manifest and spine texts come from the
  // finished book.
  members.push_back({"OPS/book.opf", "<package><manifest>" + mill.manifest + "</manifest><spine>" +
                                         mill.spine + "</spine></package>"});
  const std::u16string path = write("deflated.epub", lmtest::zipBytes(members, true));
  ASSERT_EQ(open(path), TLM_RESULT_DONE);
  const std::u16string text = bookText();
  // The full stop matters: "End 1" would also match inside "End 10." and "End 100.".
  const size_t first = text.find(u"End 1.");
  EXPECT_NE(first, std::u16string::npos);
  EXPECT_LT(first, text.find(u"End 100."));
  // A missing chapter 100 gives npos, which passes the line above but fails here.
  EXPECT_LT(text.find(u"End 100."), text.find(u"End 200."));
  EXPECT_NE(text.find(u"Chapter 200 line 15, and the river ran past the mill."), std::u16string::npos);
  ASSERT_EQ(tlm_closeBook(engine_), 0);
  ASSERT_EQ(open(path), TLM_RESULT_DONE);
  // The second open has to inflate the parts again and arrive at the same text, whatever order the
  // threads finish in.
  EXPECT_EQ(bookText(), text);
}

// A ZIP whose book member cannot be read fails: its own bytes are no book.
TEST_F(Open, AZipWithoutAReadableMemberFails) {
  const std::string text = "A book that would have been read.\n";
  // The same archive with plain header fields opens, so the failures below come from the one thing
  // each case changes.
  ASSERT_EQ(open(write("stored.zip", oneMemberZip("book.txt", text, 0))), TLM_RESULT_DONE);
  EXPECT_EQ(bookText(), u"A book that would have been read.");
  ASSERT_EQ(tlm_closeBook(engine_), 0);
  struct Case {
    const char* name;
    std::string zip;
    const char16_t* reason;
  };
  // The lowest flag bit marks a member as encrypted, the second case claims a method other than
  // stored, and a name ending in a slash is a folder. A null reason means that no further log text
  // is looked for.
  const Case cases[] = {
      {"encrypted.zip", oneMemberZip("book.txt", text, 1), u"encrypted"},
      {"method.zip", oneMemberZip("book.txt", text, 0, 12), nullptr},
      {"folder.zip", oneMemberZip("book/", "", 0), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(open(write(c.name, c.zip)), TLM_RESULT_FAILED);
    EXPECT_EQ(engine_->book(), nullptr);
    EXPECT_TRUE(lmtest::hasLogLine(u"zip archive without a member that can be read", 2));
    EXPECT_TRUE(lmtest::hasLogLine(u"open request error (0)!", 2));
    if (c.reason) {
      bool named = false;
      // The open logs several lines, so the reason is searched for in all of them and not expected
      // at a fixed place.
      for (const auto& line : lmtest::logLines())
        named |= line.first.find(c.reason) != std::u16string::npos;
      EXPECT_TRUE(named);
    }
  }
}

// Bytes that are no text are not shown as text: an archive whose directory
// is lost is a damaged archive, binary data is no book; both say so in the
// log and fail the open.
TEST_F(Open, BinaryDataAndDamagedArchivesFail) {
  const std::string epub = lmtest::makeEpub("<dc:title>Cut</dc:title>", "");
  // Cuts the archive at its first directory entry, so the members stay whole but nothing lists
  // them any more. The mark has to occur in the archive: substr would otherwise keep all of it.
  const std::string cut = epub.substr(0, epub.find("PK\x01\x02"));
  std::string noise(200 * 1024, '\0');
  // A fixed seed makes the same noise on each run. The top byte of each step is used because the
  // low bits of this generator follow short patterns.
  uint32_t seed = 12345;
  for (char& byte : noise) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>(seed >> 24);
  }
  std::string controls;
  // Cycles through the byte values 1 to 8, which stops short of tab and line feed, so the data
  // holds no character that plain text would use.
  for (int i = 0; i < 4000; ++i) controls += static_cast<char>(1 + i % 8);
  struct Case {
    const char* name;
    std::string bytes;
    const char16_t* reason;
    const char16_t* logLine;
  } cases[] = {
      {"cut.epub", cut, u"zip archive damaged: its central directory cannot be found",
       u"open request error (0)!"},
      {"cut-after-prefix.zip", "MZ" + cut, u"zip archive damaged: its central directory cannot be found",
       u"open request error (0)!"},
      {"noise.fb2", noise, u"not a book: the file's first block is binary data",
       u"open request error (2)!"},
      {"noise.txt", noise.substr(0, 3000), u"not a book: the file's first block is binary data",
       u"open request error (2)!"},
      {"controls.txt", controls, u"not a book: the file's first block is binary data",
       u"open request error (2)!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(open(write(c.name, c.bytes)), TLM_RESULT_FAILED);
    EXPECT_EQ(engine_->book(), nullptr);
    EXPECT_TRUE(lmtest::hasLogLine(c.reason, 2));
    EXPECT_TRUE(lmtest::hasLogLine(c.logLine, 2));
  }
  // Read in a code page the host names, the bytes are shown as they are.
  ASSERT_EQ(open(write("noise-named.txt", noise.substr(0, 3000)), 1251), TLM_RESULT_DONE);
}

// Text stays text: UTF-16 without a byte-order mark either way round, in
// any script, and single-byte text with page breaks or padding. (The text
// parser's charset detection may still take a UTF-16 text without a mark
// for another code page: that is the parser's, not the open's, concern.)
TEST_F(Open, TextWithoutMarksStillOpens) {
  const std::string russian(kRussian);
  const std::string latin = "It was the best of times, it was the worst of times.\n";
  const std::string chinese = "\xE4\xB8\x80\xE4\xB8\xAA\xE5\xB9\xBD\xE7\x81\xB5\xEF\xBC\x8C"
                              "\xE5\x85\xB1\xE4\xBA\xA7\xE4\xB8\xBB\xE4\xB9\x89\xE7\x9A\x84"
                              "\xE5\xB9\xBD\xE7\x81\xB5\xE3\x80\x82";
  struct Case {
    const char* name;
    std::string bytes;
    std::string shown;  // UTF-8 of the first paragraph's start, when known
  } cases[] = {
      {"utf16le.txt", encode(russian, "UTF-16LE"), ""},
      {"utf16be.txt", encode(russian, "UTF-16BE"), ""},
      {"latin-utf16le.txt", encode(latin, "UTF-16LE"), "It was the best"},
      {"latin-utf16be.txt", encode(latin, "UTF-16BE"), "It was the best"},
      {"chinese-utf16le.txt", encode(chinese + chinese + chinese, "UTF-16LE"), ""},
      {"chinese-utf16be.txt", encode(chinese + chinese + chinese, "UTF-16BE"), ""},
      {"cp866-pages.txt", encode(russian, "CP866") + "\f" + encode(russian, "CP866"), "Все счастливые"},
      {"padded.txt", latin + std::string(300, '\0'), "It was the best"},
      {"dos-end.txt", latin + "\x1A", "It was the best"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // rfind with position 0 tests for a prefix. Names beginning with cp866 are opened with that
    // page named, the rest with -1.
    const int32_t codePage = std::string(c.name).rfind("cp866", 0) == 0 ? 866 : -1;
    ASSERT_EQ(open(write(c.name, c.bytes), codePage), TLM_RESULT_DONE);
    // An empty string means that only the success of the open is checked, because the detected
    // code page, and so the text, may differ.
    if (!c.shown.empty()) {
      EXPECT_EQ(lm::toUtf8(bookText()).rfind(c.shown, 0), 0u);
    }
    ASSERT_EQ(tlm_closeBook(engine_), 0);
  }
}

TEST_F(Open, StartPositionOutsideTheTextOpensAtZero) {
  std::u16string path = write("start.txt", "abcdef\nghijkl\n");
  // The two lines hold twelve letters at positions 0 to 11, so 12 is the first position past the
  // text; -1 and 1000 lie well outside.
  for (int32_t start : {-1, 12, 1000}) {
    lmtest::resetRecording();
    // The record is filled here and not through the fixture's open, which builds its own and has
    // no way to pass a start.
    request_ = LmOpenParams{};
    request_.requestedCodePage = -1;
    request_.startPosition = start;
    ASSERT_EQ(tlm_openBook(engine_, path.c_str(), &request_), 0);
    ASSERT_TRUE(lmtest::waitForJobEnd(TLM_JOB_OPEN_BOOK));
    EXPECT_EQ(engine_->currentPosition(), 0) << start;
    tlm_closeBook(engine_);
  }
  lmtest::resetRecording();
  // The counter-check: a position inside the text is kept, so the zeros above come from the range
  // test and not from ignoring the field.
  request_.startPosition = 3;
  ASSERT_EQ(tlm_openBook(engine_, path.c_str(), &request_), 0);
  ASSERT_TRUE(lmtest::waitForJobEnd(TLM_JOB_OPEN_BOOK));
  EXPECT_EQ(engine_->currentPosition(), 3);
}

TEST_F(Open, AStartInTheLastWordMovesBackToItsStart) {
  std::u16string path = write("last.txt", "the very last words\n");
  lmtest::resetRecording();
  request_ = LmOpenParams{};
  request_.requestedCodePage = -1;
  request_.startPosition = 17;  // the "d" of "words"
  ASSERT_EQ(tlm_openBook(engine_, path.c_str(), &request_), 0);
  ASSERT_TRUE(lmtest::waitForJobEnd(TLM_JOB_OPEN_BOOK));
  // The page starts at the break before "words" (positions 13 and 14).
  EXPECT_EQ(engine_->currentPosition(), 13);
  LmPageCount count{};
  ASSERT_EQ(tlm_getPageCount(engine_, &count), 0);
  // The range ends at pageEnd - 1, and the answer is the bare word: the break at 13 belongs to the
  // page but adds no space.
  EXPECT_EQ(str(tlm_getTextByPositionSTD(engine_, count.pageStart, count.pageEnd - 1, false)),
            u"words");
}

// The opened-properties text begins with the open's times in milliseconds:
// total, container stage, parse stage.
TEST_F(Open, OpenedPropertiesTimeTheContainerAndParseStages) {
  std::string text;
  // 60000 lines of 41 bytes make about 2.5 MB, enough for the parse time not to round down to
  // zero.
  for (int i = 0; i < 60000; ++i) text += "A line of a long book to time its parse.\n";
  ASSERT_EQ(open(write("timed.txt", text)), 0);
  LmBookProperties* properties = tlm_getBookProperties(engine_, false);
  ASSERT_NE(properties, nullptr);
  const std::string opened = lm::toUtf8(properties->openedProperties->c_str());
  // Start values of -1 cannot pass for times if a number is not read.
  long total = -1, container = -1, parse = -1;
  // Three conversions must succeed; whatever follows the third number is ignored.
  ASSERT_EQ(std::sscanf(opened.c_str(), "%ld/%ld/%ld", &total, &container, &parse), 3) << opened;
  EXPECT_EQ(total, container + parse);
  EXPECT_GE(container, 0);
  EXPECT_GT(parse, 0);  // a parse of 2 MB takes a millisecond or more
  // Ten minutes is far beyond a real open, so this catches a time that was not taken as a
  // difference.
  EXPECT_LT(total, 600000);
}

// A book opened by a relative path is known by its absolute one, so the
// pictures and sheets it names resolve against its own folder.
TEST_F(Open, ARelativePathIsMadeAbsoluteAtOpen) {
  write("relative.txt", "opened by a relative path\n");
  const fs::path before = fs::current_path();
  // The working directory belongs to the whole process. From the parent folder the relative path
  // still has a folder part to resolve.
  fs::current_path(folder_.parent_path());
  const std::u16string relative = lm::fromUtf8((folder_.filename() / "relative.txt").string());
  const int32_t result = open(relative);
  // Restored before the first assertion, so a failure cannot leave later tests in the wrong
  // directory. It also means that a path made absolute after the open would come out wrong.
  fs::current_path(before);
  ASSERT_EQ(result, 0);
  LmBookProperties* properties = tlm_getBookProperties(engine_, false);
  ASSERT_NE(properties, nullptr);
  EXPECT_EQ(str(tlm_getBookPropertiesSTDFullPath(properties)),
            lm::fromUtf8((folder_ / "relative.txt").string()));
}

TEST_F(Open, OpenAndCloseAreRefusedWhileAnOpenRuns) {
  std::promise<void> release;
  std::shared_future<void> latch = release.get_future().share();
  std::promise<void> entered;
  lm::setJobProbe([&](int32_t code) {
    // A promise can be set once; a second job passing through here would throw, so other job codes
    // leave early.
    if (code != TLM_JOB_OPEN_BOOK) return;
    entered.set_value();
    latch.wait();
  });
  std::u16string path = write("held.txt", "held open\n");
  LmOpenParams request{};
  request.requestedCodePage = -1;
  ASSERT_EQ(tlm_openBook(engine_, path.c_str(), &request), 0);
  // Without this wait the calls below could run before the worker has reached the job, and would
  // not test an open in progress.
  entered.get_future().wait();
  EXPECT_EQ(request.busy, 1);
  EXPECT_EQ(tlm_openBook(engine_, path.c_str(), &request), -1);
  EXPECT_EQ(tlm_closeBook(engine_), -1);
  EXPECT_EQ(tlm_getBookProperties(engine_, false), nullptr);
  // Has to come before the wait for the job's end, because the worker stays in the probe until
  // then.
  release.set_value();
  ASSERT_TRUE(lmtest::waitForJobEnd(TLM_JOB_OPEN_BOOK));
  // The close succeeds, so the refused calls did not disturb the open they met.
  EXPECT_EQ(tlm_closeBook(engine_), 0);
}

// A host's first screen size may come while the open runs (the reader's
// first paint after an open from the command line): the size waits for the
// worker, which reads what a new size writes, and is then taken.
TEST_F(Open, AScreenSizeDuringAnOpenWaitsForIt) {
  std::promise<void> release;
  std::shared_future<void> latch = release.get_future().share();
  std::promise<void> entered;
  lm::setJobProbe([&](int32_t) {
    entered.set_value();
    latch.wait();
  });
  std::u16string path = write("sized.txt", "sized while opening\n");
  LmOpenParams request{};
  request.requestedCodePage = -1;
  ASSERT_EQ(tlm_openBook(engine_, path.c_str(), &request), 0);
  entered.get_future().wait();
  // The call below blocks this thread until the worker is done, so another thread has to let the
  // worker go. The short sleep gives the call time to be waiting already.
  std::thread releasing([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release.set_value();
  });
  EXPECT_EQ(tlm_setNewScreenSize(engine_, 600, 400), 0);
  // A busy count of zero right after the return shows that the call waited for the job and did not
  // just queue the size.
  EXPECT_EQ(engine_->job.busyCount.load(), 0);
  EXPECT_EQ(engine_->bookState(), TLM_STATE_READY);
  releasing.join();
  LmPageCount count{};
  EXPECT_EQ(tlm_getPageCount(engine_, &count), 0);
  EXPECT_NE(tlm_getPageBitmap(engine_, 1, 600, 400), nullptr);
}

TEST_F(Open, FreeingDuringAnOpenWaitsForIt) {
  std::promise<void> release;
  std::shared_future<void> latch = release.get_future().share();
  std::promise<void> entered;
  lm::setJobProbe([&](int32_t) {
    entered.set_value();
    latch.wait();
  });
  std::u16string path = write("freed.txt", "freed while opening\n");
  LmOpenParams request{};
  request.requestedCodePage = -1;
  ASSERT_EQ(tlm_openBook(engine_, path.c_str(), &request), 0);
  entered.get_future().wait();
  // Freeing blocks until the job ends, so it runs on its own thread while this one releases the
  // worker.
  std::thread freeing([&] { tlm_freeLumcore(&engine_); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release.set_value();
  // The other thread writes engine_, so it may be read only after the join. TearDown then frees a
  // null engine, which is allowed.
  freeing.join();
  EXPECT_EQ(engine_, nullptr);
  // The worker was finished with the host's record before the free returned, so the host may
  // destroy it.
  EXPECT_EQ(request.busy, 0);
}

// A host repaints on every event, so it paints the wait page while the
// worker opens: painting must leave alone what the worker writes (the book,
// the layout generation), also when the window size remakes the bitmap.
TEST_F(Open, PaintingWhileABookOpens) {
  std::string text;
  // Enough paragraphs to keep the worker busy while the loop below paints several times.
  for (int i = 0; i < 1500; ++i) text += "Paragraph " + std::to_string(i) + " of a book being opened.\n";
  std::u16string path = write("painted.txt", text);
  LmInitParams init{};
  init.scale = 1.0;
  init.logCallback = lmtest::recordLog;
  init.pageCountMode = 2;  // the worker lays pages out too
  ASSERT_EQ(tlm_initializeLumcore(engine_, &init), 0);
  ASSERT_EQ(tlm_setNewScreenSize(engine_, 600, 800), 0);

  std::promise<void> release;
  std::shared_future<void> latch = release.get_future().share();
  std::promise<void> entered;
  lm::setJobProbe([&](int32_t) {
    entered.set_value();
    latch.wait();
  });
  lmtest::resetRecording();
  LmOpenParams request{};
  request.requestedCodePage = -1;
  ASSERT_EQ(tlm_openBook(engine_, path.c_str(), &request), 0);
  entered.get_future().wait();
  // Read while the worker is held in the probe, so a change seen after the paints could come only
  // from painting.
  const int32_t generation = engine_->generation();
  const int32_t sizes[][2] = {{600, 800}, {1500, 1100}, {300, 200}};
  for (const auto& size : sizes) {
    const LmPageBitmap* page = tlm_getPageBitmap(engine_, 1, size[0], size[1]);
    ASSERT_NE(page, nullptr);
    // A position of -1 marks the wait page, which belongs to no place in the text.
    EXPECT_EQ(page->position, -1);
  }
  EXPECT_EQ(engine_->generation(), generation);
  release.set_value();
  // A timeout of zero turns the wait into a poll, so pages are painted for as long as the worker
  // runs, cycling through the three sizes.
  for (int i = 0; !lmtest::waitForJobEnd(TLM_JOB_OPEN_BOOK, std::chrono::milliseconds(0)); ++i) {
    const auto& size = sizes[i % 3];
    tlm_getPageBitmap(engine_, 1 + i % 2, size[0], size[1]);
  }
  EXPECT_EQ(lmtest::events().back(), lmtest::Event(TLM_JOB_OPEN_BOOK, TLM_RESULT_DONE));
  const LmPageBitmap* page = tlm_getPageBitmap(engine_, 1, 600, 800);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->position, 0);
}

TEST_F(Open, DebugDumpWritesTheModelFile) {
  ASSERT_EQ(open(write("dump.txt", "dump me\n")), 0);
  // The prefix is a path without an ending; the engine appends its own, so "book" becomes
  // book_tlmdeb.f.
  std::u16string prefix = lm::fromUtf8((folder_ / "book").string());
  lmtest::resetRecording();
  ASSERT_EQ(tlm_createDebugFile(engine_, prefix.c_str()), 0);
  ASSERT_TRUE(lmtest::waitForJobEnd(TLM_JOB_DEBUG_DUMP));
  EXPECT_EQ(lmtest::events().back(), lmtest::Event(TLM_JOB_DEBUG_DUMP, TLM_RESULT_DONE));
  EXPECT_TRUE(fs::exists(folder_ / "book_tlmdeb.f"));
  EXPECT_EQ(engine_->bookState(), TLM_STATE_READY);
}

}  // namespace

namespace {

TEST_F(Open, DebugDumpWritesEveryContainerLayerAboveTheBottom) {
  std::u16string path = lm::fromUtf8(lmtest::fixturePath("open/nested.zip"));
  path += u"\x0001\\inner.zip\x0001\\book.txt";
  ASSERT_EQ(open(path), TLM_RESULT_DONE);
  std::u16string prefix = lm::fromUtf8((folder_ / "nested").string());
  lmtest::resetRecording();
  ASSERT_EQ(tlm_createDebugFile(engine_, prefix.c_str()), 0);
  // The files are written by the worker, so they can be looked for only after its end event.
  ASSERT_TRUE(lmtest::waitForJobEnd(TLM_JOB_DEBUG_DUMP));
  EXPECT_TRUE(fs::exists(folder_ / "nested_tlmdeb.f"));
  EXPECT_FALSE(fs::exists(folder_ / "nested_tlmdeb.l0"));  // the file itself is not copied
  EXPECT_TRUE(fs::exists(folder_ / "nested_tlmdeb.l1"));   // inner.zip
  std::ifstream book(folder_ / "nested_tlmdeb.l2", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(book)), std::istreambuf_iterator<char>());
  // The layer holds the member's raw bytes, so the last line feed is there, although the
  // paragraphs of the same book do not show it.
  EXPECT_EQ(bytes, "First line of the nested book.\nSecond line.\n");
  EXPECT_FALSE(fs::exists(folder_ / "nested_tlmdeb.l3"));
}

}  // namespace

// The host reads the book's properties, whose cover bytes the engine loads
// for it, before the first page is painted, as a reader does: the cover is
// still measured and drawn (it showed the broken-picture mark).
class CoverPage : public lmtest::BookHost {};

TEST_F(CoverPage, ShowsAfterTheHostReadItsBytes) {
  // The pass without the properties comes first and serves as the comparison: if it fails too, the
  // fault is in drawing the cover and not in the order of calls.
  for (const bool readProperties : {false, true}) {
    // Nothing is open on the first pass, so the answer is ignored; on the second this makes room
    // for the next open.
    tlm_closeBook(engine_);
    ASSERT_TRUE(openFile(lmtest::fixturePath("formats/fb2_full.fb2"))) << readProperties;
    if (readProperties) {
      const LmBookProperties* properties = tlm_getBookProperties(engine_, false);
      ASSERT_NE(properties, nullptr);
      EXPECT_GT(properties->coverSize, 0);
    }
    ASSERT_EQ(tlm_setNewScreenSize(engine_, 600, 800), 0);
    const LmPageBitmap* page = tlm_getPageBitmap(engine_, 1, 600, 800);
    ASSERT_NE(page, nullptr);
    // The cover is one red pixel, drawn across the page.
    int64_t red = 0;
    for (int32_t y = 0; y < page->height; ++y)
      for (int32_t x = 0; x < page->width; ++x) {
        // Four bytes to a pixel, blue first, and rows stride bytes apart. Widening to 64 bits
        // keeps the row offset from overflowing.
        const uint8_t* bgr = page->pixels + int64_t{y} * page->stride + x * 4;
        // The limits leave room for slight colour changes where the pixel is scaled up, but
        // exclude white paper and black text.
        red += bgr[2] > 200 && bgr[1] < 60 && bgr[0] < 60;
      }
    // A quarter of the page is 120000 pixels, far more than a small mark drawn in place of the
    // picture could fill.
    EXPECT_GT(red, 600 * 800 / 4) << (readProperties ? "after reading the properties" : "alone");
  }
}
