// The Word layer over LibreOffice-made Word 97 documents: the text stream,
// run and paragraph properties, sections, notes, bookmarks and pictures;
// and damaged documents that must fail the open cleanly.
#include <gtest/gtest.h>

#include <memory>
#include <string>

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
