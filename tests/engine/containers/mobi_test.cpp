// The MOBI and KF8 layer: calibre-made books checked against mobitool, the
// header and EXTH rules on hand-built books, members, flows and bad input.
#include <gtest/gtest.h>

#include "containers/LmFilesMOBI.h"
#include "core/base/LmCharTable.h"
#include "core/base/LmStrings.h"
#include "model/LmCodePages.h"
#include "palm_support.h"

namespace {

using namespace lmtest;
using namespace palmbook;
using lm::LmFilesMOBI;

// The layer is returned even when open fails, so the expectation on the answer is what reports a
// bad fixture; callers use the layer without checking it.
std::unique_ptr<LmFilesMOBI> openFixture(const std::string& name) {
  int32_t answer = -1;
  auto layer = openOver<LmFilesMOBI>(fileLayer(palmFixture(name)), &answer);
  EXPECT_EQ(answer, 0);
  return layer;
}

std::string utf8(const std::u16string& text) {
  std::string out;
  lm::utf8EncodeString(text, out);
  return out;
}

TEST(MobiLayer, FixturesKindsAndMetadata) {
  struct Case {
    const char* file;
    const char16_t* kind;
    const char16_t* name;
  } cases[] = {{"book.mobi", u"mobicomp6", u"\\Palm Test Book.mobi"},
               {"joint.mobi", u"mobicomp6", u"\\Palm Test Book.mobi"},
               {"book.azw3", u"mobicomp8", u"\\Palm Test Book.mobi"},
               {"huffcdic.mobi", u"mobihigh6", u"\\Huffman Book.mobi"}};
  for (const Case& c : cases) {
    auto layer = openFixture(c.file);
    EXPECT_EQ(layer->typeName(), c.kind) << c.file;
    EXPECT_EQ(layer->name(), c.name) << c.file;
    EXPECT_EQ(layer->codePage(), 65001) << c.file;
  }
  auto book = openFixture("book.mobi");
  EXPECT_EQ(book->fullName(), u"Palm Test Book");
  EXPECT_EQ(book->authors(), (std::vector<std::u16string>{u"Ann Author", u"Bob Writer"}));
  EXPECT_EQ(book->subjects(), (std::vector<std::u16string>{u"Fiction", u"Tests"}));
  auto huff = openFixture("huffcdic.mobi");
  EXPECT_EQ(huff->coverIndex(), -1);
  EXPECT_TRUE(huff->authors().empty());
}

TEST(MobiLayer, StreamsEqualWhatMobitoolDecodes) {
  if (!haveMobitool()) GTEST_SKIP() << "mobitool (libmobi-tools) is not installed";
  for (const char* file : {"book.mobi", "huffcdic.mobi"}) {
    const std::string rawml = mobitoolRawml(palmFixture(file));
    ASSERT_FALSE(rawml.empty()) << file;
    EXPECT_EQ(streamOf(*openFixture(file)), rawml) << file;
  }
  // A joint book is read as its old-format half.
  EXPECT_EQ(streamOf(*openFixture("joint.mobi")), mobitoolRawml(palmFixture("joint.mobi"), "-7"));
  // KF8: the stream is flow 0; the other flows follow it in mobitool's text.
  auto kf8 = openFixture("book.azw3");
  const std::string rawml = mobitoolRawml(palmFixture("book.azw3"));
  const std::string stream = streamOf(*kf8);
  ASSERT_LT(stream.size(), rawml.size());
  EXPECT_EQ(rawml.substr(0, stream.size()), stream);
  ASSERT_GE(kf8->flowCount(), 2);
  // Walks mobitool's text with a running offset: each flow must start where the one before it
  // ended, and the last must end at the end of the text, so a gap, an overlap or a missing flow
  // fails. Re-encoding gives back a flow's byte length only while it has no multi-byte characters,
  // since flowText pads those with spaces (see KF8Flows).
  size_t at = stream.size();
  for (int32_t n = 1; n < kf8->flowCount(); ++n) {
    const std::string flow = utf8(kf8->flowText(n));
    EXPECT_EQ(rawml.substr(at, flow.size()), flow) << n;
    at += flow.size();
  }
  EXPECT_EQ(at, rawml.size());
}

// What a metadata scan opens: the headers, the first text record and the
// image members, nothing of the rest of the text.
TEST(MobiLayer, HeadersOnlyForAScan) {
  // The first two have more than one text record.
  for (const char* file : {"book.azw3", "huffcdic.mobi", "book.mobi"}) {
    auto full = openFixture(file);
    auto layer = std::make_unique<LmFilesMOBI>();
    // Must come before open, which is where the layer decides how much text to decode.
    layer->setHeadersOnly();
    ASSERT_EQ(layer->open(u"book", fileLayer(palmFixture(file)), nullptr), 0) << file;
    EXPECT_GT(layer->getSize(), 0) << file;
    // book.mobi is left out because one text record is all it has, so its scan need not be shorter
    // than the full stream.
    if (std::string(file) != "book.mobi") {
      EXPECT_LT(layer->getSize(), full->getSize()) << file;
    }
    // The scan's stream must be an exact prefix of the full one, not merely shorter.
    EXPECT_EQ(streamOf(*layer), streamOf(*full).substr(0, size_t(layer->getSize()))) << file;
    EXPECT_EQ(layer->fullName(), full->fullName()) << file;
    EXPECT_EQ(layer->authors(), full->authors()) << file;
    EXPECT_EQ(layer->subjects(), full->subjects()) << file;
    EXPECT_EQ(layer->coverIndex(), full->coverIndex()) << file;
    // The cover index doubles as a member name once written in decimal, so the image must stay
    // readable although most of the text was skipped.
    if (full->coverIndex() >= 0) {
      const std::u16string cover = lm::int64ToWide(full->coverIndex());
      EXPECT_EQ(memberOf(*layer, cover), memberOf(*full, cover)) << file;
    }
    EXPECT_EQ(layer->tableOfContents(), nullptr) << file;
  }
}

TEST(MobiLayer, ImagesAndFlowsAreMembers) {
  for (const char* file : {"book.mobi", "book.azw3"}) {
    auto layer = openFixture(file);
    ASSERT_GE(layer->coverIndex(), 0) << file;
    // Images are named by their number counted from 0. The rfind calls with position 0 are prefix
    // tests for the PNG and JPEG signatures.
    for (int32_t n = 0; n < 2; ++n) {
      const std::string image = memberOf(*layer, lm::int64ToWide(n));
      EXPECT_TRUE(image.rfind("\x89PNG", 0) == 0 || image.rfind("\xFF\xD8", 0) == 0)
          << file << " image " << n;
    }
    EXPECT_EQ(memberOf(*layer, u"999"), "<none>");
  }
  auto kf8 = openFixture("book.azw3");
  const std::u16string css = kf8->flowText(1);
  ASSERT_FALSE(css.empty());
  // A flow is found by its kindle:flow address, and the part from '?' on does not hinder the
  // match. The member holds UTF-16 code units, low byte first, hence twice as many bytes as
  // flowText has units.
  const std::string member = memberOf(*kf8, u"kindle:flow:0001?mime=text/css");
  ASSERT_EQ(member.size(), 2 * css.size());
  for (size_t i = 0; i < css.size(); ++i)
    EXPECT_EQ(char16_t(uint8_t(member[2 * i]) | uint8_t(member[2 * i + 1]) << 8), css[i]);
  // Flow 0 is the stream itself and is not offered as a member; an old-format book has no flows at
  // all.
  EXPECT_EQ(memberOf(*kf8, u"kindle:flow:0000"), "<none>");
  EXPECT_TRUE(openFixture("book.mobi")->flowText(1).empty());
}

TEST(MobiLayer, TableOfContentsPointsAtTheHeadings) {
  for (const char* file : {"book.mobi", "book.azw3"}) {
    auto layer = openFixture(file);
    const std::string stream = streamOf(*layer);
    std::vector<lm::MOBITOC>* toc = layer->tableOfContents();
    ASSERT_NE(toc, nullptr) << file;
    std::vector<std::u16string> labels;
    // Starting below any valid position lets the first entry pass; after that positions may repeat
    // but not fall, so entries stay in reading order.
    int32_t last = -1;
    for (const lm::MOBITOC& entry : *toc) {
      labels.push_back(entry.label);
      EXPECT_GE(entry.position, last);
      last = entry.position;
      // The search begins 16 bytes before the entry's position, and the label must start fewer
      // than 120 bytes from there. A position under 16 would wrap to a huge start and find
      // nothing, so the assertion rejects that too.
      const size_t heading = stream.find(utf8(entry.label), size_t(entry.position - 16));
      ASSERT_NE(heading, std::string::npos) << file << " " << narrow(entry.label);
      EXPECT_LT(heading - size_t(entry.position - 16), 120u) << file << " " << narrow(entry.label);
    }
    EXPECT_EQ(labels, (std::vector<std::u16string>{u"Chapter One", u"Chapter Two",
                                                   u"Section Two One", u"Section Two Two",
                                                   u"Notes"}))
        << file;
    // calibre writes the old format's contents flat.
    const bool kf8 = layer->formatVersion() >= 8;
    // Entry 2 is "Section Two One", which sits one level below "Chapter Two" in KF8 only.
    EXPECT_EQ((*toc)[0].level, 0);
    EXPECT_EQ((*toc)[2].level, kf8 ? 1 : 0);
  }
}

TEST(MobiLayer, FragmentLinksLandOnTheirTargets) {
  auto kf8 = openFixture("book.azw3");
  const std::string stream = streamOf(*kf8);
  const std::string link = "kindle:pos:fid:";
  int checked = 0;
  for (size_t at = stream.find(link); at != std::string::npos; at = stream.find(link, at + 1)) {
    // The link prefix is 15 characters long. Four base-32 digits of the fragment number follow,
    // then five characters of separator, so the ten digits of the offset start at 15 + 4 + 5 = 24.
    const auto fragment = lm::parseBase32(lm::fromAscii(stream.substr(at + 15, 4).c_str()));
    const auto offset = lm::parseBase32(lm::fromAscii(stream.substr(at + 24, 10).c_str()));
    const int32_t position = kf8->fragmentPosition(int32_t(fragment), int32_t(offset));
    // Stops the test before the subtraction of 16 below could go negative.
    ASSERT_GE(position, 16);
    // Fragments follow their skeleton's 16-byte "</body>\n</html>\n", which
    // the 16 step over: the target is the element itself.
    if (offset == 0) {
      EXPECT_EQ(stream.substr(size_t(position) - 16, 16), "</body>\n</html>\n");
    }
    EXPECT_EQ(stream[size_t(position)], '<') << stream.substr(size_t(position), 40);
    ++checked;
  }
  // Guards against a pass without any work: a stream in which no link was found would skip the
  // loop entirely.
  EXPECT_GE(checked, 3);
  EXPECT_EQ(kf8->fragmentPosition(-1, 0), -1);
  EXPECT_EQ(kf8->fragmentPosition(100000, 0), -1);
}

// ---- hand-built books -----------------------------------------------------------

std::string book(MobiFields f, const std::string& text = "<p>x</p>",
                 std::vector<std::string> more = {}) {
  // The stated length is overwritten with the real one, so a test that needs a wrong length must
  // build its records itself. The header is record 0 and the text record 1, which makes the first
  // entry of more record 2; the record numbers put into the fields count on this.
  f.textLength = uint32_t(text.size());
  std::vector<std::string> records{mobiRecord0(f), text};
  records.insert(records.end(), more.begin(), more.end());
  return database("BOOKMOBI", records);
}

TEST(MobiLayer, ExthRules) {
  MobiFields f;
  // Records 2 and 3 are the images. The expected cover 0 is what 129 gives, its embed number 0001
  // counting from 1; the two-byte 201 spells 1 and must not win.
  f.firstImage = 2;
  f.lastContent = 3;
  f.exth = exthRecord(100, "Ann One; Bob Two") + exthRecord(105, ";lead") +
           exthRecord(201, std::string("\0\1", 2)) + exthRecord(129, "kindle:embed:0001?mime=x");
  f.exthCount = 4;
  auto layer = openLayerBytes<LmFilesMOBI>(book(f, "<p>x</p>", {"img", "img"}));
  EXPECT_EQ(layer->authors(), (std::vector<std::u16string>{u"Ann One", u"Bob Two"}));
  EXPECT_EQ(layer->subjects(), (std::vector<std::u16string>{u";lead"}));
  EXPECT_EQ(layer->coverIndex(), 0);
  EXPECT_TRUE(layer->name().empty());

  // 201 with four bytes, beyond the last image record: no cover.
  f.exth = exthRecord(201, be32(5));
  f.exthCount = 1;
  EXPECT_EQ(openLayerBytes<LmFilesMOBI>(book(f))->coverIndex(), -1);
  // Image 1 is record 2 + 1 = 3, which is still in range. The range comes from the header fields:
  // this book is built without any image records, yet the index is accepted.
  f.exth = exthRecord(201, be32(1));
  EXPECT_EQ(openLayerBytes<LmFilesMOBI>(book(f))->coverIndex(), 1);
  // A record claiming more bytes than the header holds ends the walk.
  f.exth = exthRecord(100, "Ann") + be32(100) + be32(0x7FFFFFFF) + "tail";
  f.exthCount = 2;
  EXPECT_EQ(openLayerBytes<LmFilesMOBI>(book(f))->authors(), std::vector<std::u16string>{u"Ann"});
}

// Authors (100) and subjects (105) split at ';', each part trimmed; a ';'
// right after another ends the split and stays in the last part.
TEST(MobiLayer, ExthNamesSplitAtSemicolons) {
  // Two traces: in "a;;b ; c" the first ';' closes "a", the next follows at once, so the rest
  // stays whole as ";b ; c". In "a; ;b" the space keeps the semicolons apart, giving an empty name
  // between them. A ';' at the very end adds no name, but one followed by a space adds an empty
  // one.
  struct Case {
    const char* text;
    std::vector<std::u16string> names;
  } cases[] = {
      {"Ann One; Bob Two", {u"Ann One", u"Bob Two"}},
      {" a ; b ;", {u"a", u"b"}},
      {"a;b;c;", {u"a", u"b", u"c"}},
      {"a; ;b", {u"a", u"", u"b"}},
      {"a; ; ", {u"a", u"", u""}},
      {"a;;b ; c", {u"a", u";b ; c"}},
      {"a; ;;b;c", {u"a", u"", u";b;c"}},
      {";lead;x", {u";lead;x"}},
      {"\t a\r\n;\nb\t", {u"a", u"b"}},
      {"   ", {u""}},
      {"solo", {u"solo"}},
  };
  for (const Case& c : cases) {
    MobiFields f;
    f.exth = exthRecord(100, c.text) + exthRecord(105, c.text);
    f.exthCount = 2;
    auto layer = openLayerBytes<LmFilesMOBI>(book(f));
    EXPECT_EQ(layer->authors(), c.names) << c.text;
    EXPECT_EQ(layer->subjects(), c.names) << c.text;
  }
  // Records of one type add to the names before them.
  MobiFields f;
  // Each record is split on its own: the ';' leading the second record stays in its name, and the
  // one ending the third adds nothing.
  f.exth = exthRecord(100, "a;b") + exthRecord(100, ";c") + exthRecord(100, "d;");
  f.exthCount = 3;
  EXPECT_EQ(openLayerBytes<LmFilesMOBI>(book(f))->authors(),
            (std::vector<std::u16string>{u"a", u"b", u";c", u"d"}));
}

TEST(MobiLayer, EncodingsAndNames) {
  // Only 65001 is taken as stated; the other values tried here all fall back to 1252.
  for (auto [stated, used] : {std::pair{1251u, 1252}, {65002u, 1252}, {65001u, 65001}, {1252u, 1252}}) {
    MobiFields f;
    f.encoding = stated;
    EXPECT_EQ(openLayerBytes<LmFilesMOBI>(book(f))->codePage(), used) << stated;
  }
  MobiFields named;
  named.encoding = 1252;
  named.fullName = "Caf\xE9";
  // The title's byte E9 is decoded with the book's code page, and name() wraps the result in a
  // backslash and ".mobi".
  auto layer = openLayerBytes<LmFilesMOBI>(book(named));
  EXPECT_EQ(layer->fullName(), u"Caf\u00E9");
  EXPECT_EQ(layer->name(), u"\\Caf\u00E9.mobi");
  // Without the MOBI magic: the Palm header alone.
  std::string plain = book(MobiFields{});
  // The search starts at 78, past the Palm header, because the creator field at 64 also reads
  // "MOBI" and would otherwise be the one replaced.
  plain.replace(plain.find("MOBI", 78), 4, "XXXX");
  auto bare = openLayerBytes<LmFilesMOBI>(plain);
  EXPECT_EQ(bare->codePage(), 65001);
  EXPECT_EQ(bare->typeName(), u"mobihigh");
  EXPECT_EQ(streamOf(*bare), "<p>x</p>");
}

TEST(MobiLayer, ImageNames) {
  MobiFields f;
  f.firstImage = 40;
  f.lastContent = 50;
  std::vector<std::string> more(50, "");
  // Each record's text states its own record number: more[0] is record 2, so "5" must give record
  // 40 + 5 = 45.
  for (size_t i = 0; i < more.size(); ++i) more[i] = "image " + std::to_string(i + 2);
  auto layer = openLayerBytes<LmFilesMOBI>(book(f, "<p>x</p>", more));
  EXPECT_EQ(memberOf(*layer, u"5"), "image 45");
  // An index belongs to the spelling of a name: asking again for "5" gives the same index, while
  // "05" gets another one that reads the same record.
  const int32_t first = layer->findMember(u"5");
  EXPECT_EQ(layer->findMember(u"5"), first);
  EXPECT_NE(layer->findMember(u"05"), first);
  EXPECT_EQ(memberOf(*layer, u"05"), "image 45");
  EXPECT_EQ(layer->findMember(u"5a"), -1);
  EXPECT_EQ(layer->findMember(u""), -1);
  // Record 40 + 11 = 51 exists in this book, so it is lastContent that refuses it and not the
  // record count.
  EXPECT_EQ(layer->findMember(u"11"), -1);  // past the last image record
  EXPECT_EQ(layer->findMember(u"99999999999999999999"), -1);
  // A first image of 0 means the book has no images, whatever records it holds.
  f.firstImage = 0;
  EXPECT_EQ(openLayerBytes<LmFilesMOBI>(book(f, "<p>x</p>", more))->findMember(u"2"), -1);
  EXPECT_FALSE(layer->readMember(first, 1, nullptr, 0, 0));
  EXPECT_FALSE(layer->readMember(99, 0, nullptr, 0, 0));
}

// Builds a flow table record: 12 is the size of the magic, this word and the count together, so it
// points at the start/end pairs that follow.
std::string fdst(const std::vector<std::pair<uint32_t, uint32_t>>& sections) {
  std::string r = "FDST" + be32(12) + be32(uint32_t(sections.size()));
  for (auto [start, end] : sections) r += be32(start) + be32(end);
  return r;
}

TEST(MobiLayer, KF8Flows) {
  const std::string text = "<p>main</p>body{}caf\xC3\xA9";
  MobiFields f;
  f.version = 8;
  f.headerLength = 240;
  // Record 2 is the empty one that ends the text and record 3 is the flow table. The text is 22
  // bytes: 11 of markup, 6 of "body{}" and 5 of "café", whose last letter takes two bytes.
  f.firstNonBook = 2;
  f.fdst = 3;
  f.fdstCount = 3;
  auto layer = openLayerBytes<LmFilesMOBI>(book(f, text, {"", fdst({{0, 11}, {11, 17}, {17, 22}})}));
  EXPECT_EQ(streamOf(*layer), "<p>main</p>");
  EXPECT_EQ(layer->flowText(1), u"body{}");
  EXPECT_EQ(layer->flowText(2), u"caf\u00E9 ");  // padded to its bytes
  EXPECT_TRUE(layer->flowText(0).empty());
  EXPECT_TRUE(layer->flowText(3).empty());
  EXPECT_EQ(layer->findMember(u"kindle:flow:0001?mime=text/css"), 0);
  EXPECT_EQ(layer->findMember(u"kindle:flow:0003"), -1);
  EXPECT_EQ(layer->findMember(u"kindle:flow:0000"), -1);
  EXPECT_EQ(memberOf(*layer, u"kindle:flow:2"), std::string("c\0a\0f\0\xE9\0 \0", 10));

  // Sections that fall or leave the text give empty flows; a count that
  // differs from the header gives none.
  auto wild = openLayerBytes<LmFilesMOBI>(book(f, text, {"", fdst({{0, 11}, {11, 5}, {5, 900}})}));
  // Section 1 ends at 5 before it starts at 11, and section 2 ends at 900 in a text of 22 bytes.
  EXPECT_TRUE(wild->flowText(1).empty());
  EXPECT_TRUE(wild->flowText(2).empty());
  f.fdstCount = 2;
  auto other = openLayerBytes<LmFilesMOBI>(book(f, text, {"", fdst({{0, 11}, {11, 17}, {17, 22}})}));
  // The header says 2 and the table 3, so the table is dropped whole and the stream keeps all 22
  // bytes instead of stopping after flow 0.
  EXPECT_EQ(other->flowCount(), 0);
  EXPECT_EQ(other->getSize(), int32_t(text.size()));
}

TEST(MobiLayer, TextLengthKeepsTheLastByte) {
  // PalmDOC records with trailing entries, and a stated length shorter than
  // what the records decode to.
  MobiFields f;
  f.compression = 2;
  f.extraFlags = 2;
  f.firstNonBook = 3;
  f.textRecords = 2;
  // With these flags a record ends in one trailing entry whose last byte holds its size in the low
  // seven bits: 82 removes two bytes, 81 just itself. That leaves 6 + 5 = 11 bytes of text, one
  // more than the stated 10.
  std::vector<std::string> records{"", std::string("hello ") + "\x01\x82", "world\x81"};
  f.textLength = 10;
  // Filled in last, since the header bytes are made from the fields as they stand at this call.
  records[0] = mobiRecord0(f);
  auto layer = openLayerBytes<LmFilesMOBI>(database("BOOKMOBI", records));
  EXPECT_EQ(streamOf(*layer), "hello worl");
}

TEST(MobiLayer, TruncatedFixturesFailCleanly) {
  for (const char* file : {"book.mobi", "book.azw3", "huffcdic.mobi", "joint.mobi"}) {
    const std::string whole = readBytes(palmFixture(file));
    // The + 1 keeps the step above zero and the number of cuts at 97 or fewer, starting with an
    // empty file.
    for (size_t cut = 0; cut < whole.size(); cut += whole.size() / 97 + 1) {
      // The answer of open is not looked at: a layer that failed to open must also survive the
      // reads below. Apart from the length of the contents, the test asks only that these calls
      // return.
      auto layer = openLayerBytes<LmFilesMOBI>(whole.substr(0, cut));
      streamOf(*layer);
      for (int32_t n = 0; n < 3; ++n) memberOf(*layer, lm::int64ToWide(n));
      memberOf(*layer, u"kindle:flow:1");
      if (auto* toc = layer->tableOfContents()) {
        EXPECT_LE(toc->size(), 5u);
      }
    }
  }
}

}  // namespace
