// The Word layer over LibreOffice-made Word 97 documents: the text stream,
// run and paragraph properties, sections, notes, bookmarks and pictures;
// documents built here for piece modifiers and section tables; and
// damaged documents that must fail the open cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compound_builder.h"
#include "container_fixtures.h"
#include "containers/LmFilesDOC.h"
#include "engine/model/memory_files.h"

namespace {

using lm::LmFilesDOC;

std::unique_ptr<LmFilesDOC> openDoc(const std::string& name) {
  auto doc = std::make_unique<LmFilesDOC>();
  const int32_t answer =
      doc->open(u"", lmtest::openDiskFile(lmtest::fixturePath("doc/" + name)).release(), nullptr);
  EXPECT_EQ(answer, 0) << name;
  return answer == 0 ? std::move(doc) : nullptr;
}

std::u16string textOf(LmFilesDOC& doc) {
  const std::string bytes = lmtest::streamOf(doc);
  std::u16string text;
  if (doc.hasExtChars())
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
  else
    for (char c : bytes) text += static_cast<char16_t>(uint8_t(c));
  return text;
}

// The stream position of the first occurrence of a text.
int32_t positionOf(LmFilesDOC& doc, const std::u16string& needle) {
  const size_t at = textOf(doc).find(needle);
  EXPECT_NE(at, std::u16string::npos) << lmtest::narrow(needle);
  return int32_t(doc.hasExtChars() ? 2 * at : at);
}

TEST(WordDocument, DetectionTakesCompoundFilesWithTheDocExtension) {
  auto disk = lmtest::openDiskFile(lmtest::fixturePath("doc/text.doc"));
  EXPECT_EQ(lm::isWordDocument(u"", disk.get(), nullptr, u".doc"), 2);
  EXPECT_EQ(lm::isWordDocument(u"", disk.get(), nullptr, u""), 2);
  EXPECT_EQ(lm::isWordDocument(u"", disk.get(), nullptr, u".txt"), 0);
  auto text = lmtest::openDiskFile(lmtest::fixturePath("doc/text.rtf"));
  EXPECT_EQ(lm::isWordDocument(u"", text.get(), nullptr, u".doc"), 0);
}

TEST(WordDocument, TextStreamHoldsTheStoriesInOrder) {
  auto doc = openDoc("text.doc");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->typeName(), u"doc");
  EXPECT_EQ(doc->version(), 3);
  const std::u16string text = textOf(*doc);
  for (const char* piece : {"Chapter One", "Plain words, bold words, italic words", "Cell one",
                            "Text of the second section."})
    EXPECT_NE(text.find(lmtest::widen(piece)), std::u16string::npos) << piece;
  EXPECT_NE(text.find(lmtest::widen("Съешь же ещё этих мягких французских булок.")),
            std::u16string::npos);
  // A read from the middle of the stream delivers the same bytes.
  const std::string whole = lmtest::streamOf(*doc);
  std::string part(100, '\0');
  const int32_t got = doc->readRaw(34, reinterpret_cast<uint8_t*>(part.data()), 100);
  EXPECT_EQ(got, 100);
  EXPECT_EQ(part, whole.substr(34, 100));
}

TEST(WordDocument, RunPropertiesFollowTheFormatting) {
  auto doc = openDoc("text.doc");
  ASSERT_TRUE(doc);
  struct Case {
    const char* text;
    uint64_t set;
    uint64_t clear;
  } cases[] = {
      {"bold words", LmFilesDOC::kBold, LmFilesDOC::kItalic},
      {"italic words", LmFilesDOC::kItalic, LmFilesDOC::kBold},
      {"underlined words", LmFilesDOC::kUnderline, LmFilesDOC::kBold},
      {"Plain words", 0, LmFilesDOC::kBold | LmFilesDOC::kItalic | LmFilesDOC::kUnderline},
  };
  for (const Case& c : cases) {
    const int32_t at = positionOf(*doc, lmtest::widen(c.text));
    doc->propertiesAt(at);
    EXPECT_EQ(doc->props.bits & c.set, c.set) << c.text;
    EXPECT_EQ(doc->props.bits & c.clear, 0u) << c.text;
    EXPECT_LE(doc->props.start, at) << c.text;
    EXPECT_GT(doc->props.end, at) << c.text;
  }
  auto field = [&](const char* text, int shift, int width) {
    doc->propertiesAt(positionOf(*doc, lmtest::widen(text)));
    return int32_t((doc->props.bits >> shift) & ((1u << width) - 1));
  };
  EXPECT_EQ(field("Chapter One", LmFilesDOC::kHeadingShift, 4), 1);
  EXPECT_TRUE(doc->props.bits & LmFilesDOC::kParagraphStart);
  EXPECT_EQ(field("Second Section", LmFilesDOC::kHeadingShift, 4), 2);
  EXPECT_EQ(field("Plain words", LmFilesDOC::kHeadingShift, 4), 0);
  EXPECT_EQ(field("A centred line", LmFilesDOC::kAlignShift, 3), 3);
  EXPECT_EQ(field("A right line", LmFilesDOC::kAlignShift, 3), 2);
  EXPECT_EQ(field("Twelve point", LmFilesDOC::kFontSizeShift, 12), 24);
  // Mid-paragraph runs do not start a paragraph.
  doc->propertiesAt(positionOf(*doc, u"bold words"));
  EXPECT_FALSE(doc->props.bits & LmFilesDOC::kParagraphStart);
  // The numbered items are a list with a first-line indent.
  doc->propertiesAt(positionOf(*doc, u"First numbered item"));
  EXPECT_NE(LmFilesDOC::listOverrideIndex(doc->props), 0);
  EXPECT_EQ(LmFilesDOC::listLevel(doc->props), 0);
  EXPECT_EQ((doc->props.listBits >> 32) & 0xFF, 0u);      // decimal
  EXPECT_EQ((doc->props.listBits >> 40) & 0x7FFF, 1u);    // from 1
}

TEST(WordDocument, SectionsAndStories) {
  auto doc = openDoc("text.doc");
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->sectionAt(positionOf(*doc, u"Chapter One")), 0);
  EXPECT_EQ(doc->section.kind, 0);
  const int32_t firstEnd = doc->section.end;
  EXPECT_GT(doc->section.pageWidth, 0);
  ASSERT_EQ(doc->sectionAt(positionOf(*doc, u"Text of the second section")), 0);
  EXPECT_EQ(doc->section.kind, 0);
  EXPECT_EQ(doc->section.start, firstEnd);
  // Past the last story: another subdocument, ending the stream.
  ASSERT_EQ(doc->sectionAt(doc->getSize() + 10), 0);
  EXPECT_EQ(doc->section.kind, -1);
}

TEST(WordDocument, NotesAndBookmarks) {
  auto doc = openDoc("notes.doc");
  ASSERT_TRUE(doc);
  const std::u16string text = textOf(*doc);
  // The footnote reference: kind 2, note 1.
  const size_t reference = text.find(char16_t(2));
  ASSERT_NE(reference, std::u16string::npos);
  doc->propertiesAt(int32_t(2 * reference));
  EXPECT_EQ(LmFilesDOC::charBits23to25(doc->props), 2);
  EXPECT_EQ(doc->props.noteIndex, 1);
  const size_t endnoteRef = text.find(char16_t(2), reference + 1);
  ASSERT_NE(endnoteRef, std::u16string::npos);
  doc->propertiesAt(int32_t(2 * endnoteRef));
  EXPECT_EQ(LmFilesDOC::charBits23to25(doc->props), 4);

  const int32_t footnote = positionOf(*doc, u"The footnote text");
  ASSERT_EQ(doc->sectionAt(footnote), 0);
  EXPECT_EQ(doc->section.kind, 3);
  doc->propertiesAt(doc->section.start);
  EXPECT_EQ(LmFilesDOC::charBits23to25(doc->props), 3);
  EXPECT_EQ(doc->props.noteIndex, 1);
  ASSERT_EQ(doc->sectionAt(positionOf(*doc, u"The endnote text")), 0);
  EXPECT_EQ(doc->section.kind, 5);

  ASSERT_EQ(doc->bookmarks.count(u"target"), 1u);
  EXPECT_EQ(2 * doc->bookmarks[u"target"], positionOf(*doc, u"Target paragraph"));
}

TEST(WordDocument, InlinePictureIsServedAsAMember) {
  auto doc = openDoc("picture.doc");
  ASSERT_TRUE(doc);
  const std::u16string text = textOf(*doc);
  const size_t mark = text.find(char16_t(1));
  ASSERT_NE(mark, std::u16string::npos);
  const int32_t at = int32_t(doc->hasExtChars() ? 2 * mark : mark);
  doc->propertiesAt(at);
  ASSERT_EQ(LmFilesDOC::charBits23to25(doc->props), 1);
  lm::LmOneImage image;
  image.name = u"1_" + lmtest::widen(std::to_string(doc->props.start)) + u"_" +
               lmtest::widen(std::to_string(doc->props.pictureLocation)) + u"_" +
               lmtest::widen(std::to_string(doc->props.bits & 0x3FFFFFF));
  ASSERT_TRUE(doc->findPicture(image));
  EXPECT_EQ(image.encoding, lm::kImageMember);
  const int32_t member = doc->findMember(image.name);
  ASSERT_GE(member, 0);
  const int32_t size = doc->memberSize(member);
  std::string bytes(size_t(size), '\0');
  ASSERT_TRUE(doc->readMember(member, 0, reinterpret_cast<uint8_t*>(bytes.data()), 0, size));
  EXPECT_EQ(bytes, lmtest::readBytes(lmtest::fixturePath("doc/picture.png")));
  EXPECT_FALSE(doc->readMember(member, 10, reinterpret_cast<uint8_t*>(bytes.data()), 0, 4));

  for (const char16_t* bad : {u"1_2_3", u"2_0_0_0", u"1_0_0_0_0", u"x_0_0_0", u"1_0_0_16384"}) {
    lm::LmOneImage other;
    other.name = bad;
    EXPECT_FALSE(doc->findPicture(other)) << lmtest::narrow(bad);
  }
}

// A Word 97 document built in memory: the FIB, 8-bit text after it, and
// tables in the 1Table stream, each at the FIB offset of its (fc, lcb).
std::string wordDocument(const std::string& text,
                         const std::vector<std::pair<size_t, std::string>>& tables) {
  std::string fib(0x400, '\0');
  auto put16 = [&](size_t at, uint32_t v) { lmtest::CompoundBuilder::putLe16(fib, at, v); };
  auto put32 = [&](size_t at, int32_t v) { lmtest::CompoundBuilder::putLe32(fib, at, v); };
  put16(0, 0xA5EC);
  put16(2, 0xC1);
  put16(0x0A, 0x0200);  // the tables are in 1Table
  put32(0x18, 0x400);
  put32(0x1C, int32_t(0x400 + text.size()));
  put32(0x4C, int32_t(text.size()));
  std::string table;
  for (const auto& [offset, bytes] : tables) {
    put32(offset, int32_t(table.size()));
    put32(offset + 4, int32_t(bytes.size()));
    table += bytes;
  }
  std::string word = fib + text;
  word.resize(std::max<size_t>(word.size(), 4096), '\0');
  table.resize(std::max<size_t>(table.size(), 4096), '\0');
  lmtest::CompoundBuilder builder;
  builder.add(u"WordDocument", word);
  builder.add(u"1Table", table);
  return builder.build();
}

std::string le(int64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
  return out;
}

constexpr size_t kFibClx = 0x1A2;
constexpr size_t kFibPlcfSed = 0xCA;

// A piece table of the given pieces (end cp, modifier) over text stored in
// order after the FIB, behind the given property modifiers.
std::string clx(const std::string& modifiers, const std::vector<std::pair<int32_t, uint16_t>>& pieces) {
  std::string plc = le(0, 4), descriptors;
  int32_t start = 0;
  for (const auto& [end, prm] : pieces) {
    plc += le(end, 4);
    descriptors += le(0, 2) + le(0x400 + start, 4) + le(prm, 2);
    start = end;
  }
  plc += descriptors;
  return modifiers + '\x02' + le(int64_t(plc.size()), 4) + plc;
}

std::unique_ptr<LmFilesDOC> openBytes(const std::string& bytes) {
  auto doc = std::make_unique<LmFilesDOC>();
  if (doc->open(u"", new lmtest::MemoryFiles(bytes), nullptr) != 0) return nullptr;
  return doc;
}

// A piece's modifier names a CLX entry by its index: the one named applies,
// whatever its place, and an index past the entries applies none.
TEST(WordDocument, PieceModifiersApplyTheEntryTheirIndexNames) {
  const std::string text = "Plain run. Bold run. Italic run. Other run.\r";
  const std::string italic = "\x01" + le(3, 2) + le(0x0836, 2) + '\x01';
  const std::string bold = "\x01" + le(3, 2) + le(0x0835, 2) + '\x01';
  auto indexed = [](uint16_t index) { return uint16_t((index << 1) | 1); };
  const auto doc = openBytes(wordDocument(
      text, {{kFibClx, clx(italic + bold, {{11, 0}, {21, indexed(1)}, {33, indexed(0)},
                                           {int32_t(text.size()), indexed(7)}})}}));
  ASSERT_TRUE(doc);
  struct Case {
    const char* run;
    uint64_t set;
  } cases[] = {{"Plain run", 0},
               {"Bold run", LmFilesDOC::kBold},
               {"Italic run", LmFilesDOC::kItalic},
               {"Other run", 0}};
  for (const Case& c : cases) {
    doc->propertiesAt(int32_t(text.find(c.run)));
    EXPECT_EQ(doc->props.bits & (LmFilesDOC::kBold | LmFilesDOC::kItalic), c.set) << c.run;
  }
}

// Sections are found by a search, and a section table whose starts go back
// gives the sections a scan from the first would: the one before the first
// later start past the position.
TEST(WordDocument, SectionStartsThatGoBackFindTheSectionsAScanWould) {
  const std::string text(100, 'x');
  std::string plc;
  for (int32_t cp : {0, 40, 20, 60, 80, 100}) plc += le(cp, 4);
  for (int i = 0; i < 5; ++i) plc += le(0, 2) + le(-1, 4) + le(0, 2) + le(-1, 4);
  const auto doc = openBytes(
      wordDocument(text, {{kFibClx, clx("", {{100, 0}})}, {kFibPlcfSed, plc}}));
  ASSERT_TRUE(doc);
  struct Case {
    int32_t cp, start, end;
  } cases[] = {{10, 0, 40}, {30, 0, 40}, {45, 20, 60}, {65, 60, 80}, {85, 80, 100}};
  for (const Case& c : cases) {
    ASSERT_EQ(doc->sectionAt(c.cp), 0) << c.cp;
    EXPECT_EQ(doc->section.kind, 0) << c.cp;
    EXPECT_EQ(doc->section.start, c.start) << c.cp;
    EXPECT_EQ(doc->section.end, c.end) << c.cp;
  }
}

TEST(WordDocument, DamagedDocumentsFailTheOpen) {
  lmtest::LogRecorder log;
  const std::string good = lmtest::readBytes(lmtest::fixturePath("doc/text.doc"));
  auto opens = [](const std::string& bytes) {
    LmFilesDOC doc;
    return doc.open(u"", new lmtest::MemoryFiles(bytes), nullptr) == 0;
  };
  EXPECT_TRUE(opens(good));
  // Not a Word document: a compound file without a WordDocument stream.
  lmtest::CompoundBuilder other;
  other.add(u"Book", std::string(5000, 'a'));
  EXPECT_FALSE(opens(other.build()));
  // Every truncation fails or opens, never crashes.
  for (size_t cut : {size_t(600), good.size() / 2, good.size() - 512}) opens(good.substr(0, cut));
}

}  // namespace

namespace {

// A floating picture's BLIP whose instance says it has two identifiers: its
// picture bytes start 16 bytes later than with one. The fixture's BLIP is
// patched in place, so the "second identifier" is the PNG's first 16 bytes.
TEST(WordDocument, FloatingPictureWithTwoIdentifiers) {
  std::string bytes = lmtest::readBytes(lmtest::fixturePath("doc/floating.doc"));
  const std::string png = lmtest::readBytes(lmtest::fixturePath("doc/floating.png"));
  const size_t picture = bytes.find(png.substr(0, 16));
  ASSERT_NE(picture, std::string::npos);
  const size_t blip = picture - 25;
  ASSERT_EQ(uint8_t(bytes[blip + 3]), 0xF0);
  ASSERT_EQ(uint8_t(bytes[blip + 2]), 0x1E);  // a PNG BLIP
  bytes[blip] = char(uint8_t(bytes[blip]) | 0x10);

  LmFilesDOC doc;
  ASSERT_EQ(doc.open(u"", new lmtest::MemoryFiles(bytes), nullptr), 0);
  const std::u16string text = textOf(doc);
  const size_t anchor = text.find(char16_t(8));
  ASSERT_NE(anchor, std::u16string::npos);
  doc.propertiesAt(int32_t(2 * anchor));
  lm::LmOneImage image;
  image.name = u"8_" + lmtest::widen(std::to_string(doc.props.start)) + u"_0_" +
               lmtest::widen(std::to_string(doc.props.bits & 0x3FFFFFF));
  ASSERT_TRUE(doc.findPicture(image));
  const int32_t member = doc.findMember(image.name);
  std::string served(size_t(doc.memberSize(member)), '\0');
  ASSERT_TRUE(doc.readMember(member, 0, reinterpret_cast<uint8_t*>(served.data()), 0,
                             int32_t(served.size())));
  EXPECT_EQ(served, png.substr(16));
}

}  // namespace
