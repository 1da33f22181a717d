// The MOBI index reader on hand-built INDX records: limits, counts, CNCX
// labels, the tag decoding and the table of contents built from them.
#include <gtest/gtest.h>

#include "containers/LmFilesMOBI.h"
#include "palm_support.h"

namespace {

using namespace lmtest;
using namespace palmbook;
using lm::LmFilesMOBI;

// Offset (tag 1), label (3), level (4) and fragment (6, two values).
const std::vector<Tag> kNcxTags{{1, 1, 0x01, 0}, {3, 1, 0x02, 0}, {4, 1, 0x04, 0},
                                {6, 2, 0x08, 0}, {0, 0, 0, 1}};

struct NcxEntry {
  std::string label;
  int32_t offset = -1, cncx = -1, level = -1, fragment = -1, fragmentOffset = 0;
};

std::string encode(const NcxEntry& e) {
  uint8_t control = 0;
  std::string values;
  if (e.offset >= 0) control |= 0x01, values += forward(uint32_t(e.offset));
  if (e.cncx >= 0) control |= 0x02, values += forward(uint32_t(e.cncx));
  if (e.level >= 0) control |= 0x04, values += forward(uint32_t(e.level));
  if (e.fragment >= 0)
    control |= 0x08, values += forward(uint32_t(e.fragment)) + forward(uint32_t(e.fragmentOffset));
  return indxEntry(e.label, std::string(1, char(control)) + values);
}

std::vector<std::string> ncx(const std::vector<std::vector<NcxEntry>>& records, uint32_t total,
                             uint32_t cncx = 0) {
  std::vector<std::string> out{indxHeader(kNcxTags, 1, uint32_t(records.size()), total, cncx)};
  for (const auto& entries : records) {
    std::vector<std::string> encoded;
    for (const NcxEntry& e : entries) encoded.push_back(encode(e));
    out.push_back(indxData(encoded));
  }
  return out;
}

std::unique_ptr<LmFilesMOBI> openIndexed(const IndexedBook& b) {
  return openLayerBytes<LmFilesMOBI>(indexedBook(b));
}

std::vector<std::u16string> labels(LmFilesMOBI& layer) {
  std::vector<std::u16string> out;
  if (auto* toc = layer.tableOfContents())
    for (const lm::MOBITOC& e : *toc) out.push_back(e.label);
  return out;
}

TEST(MobiIndex, EntriesOfARecordAreLimited) {
  for (uint32_t count : {5000u, 5001u}) {
    std::vector<std::string> entries(count, indxEntry("", std::string(1, '\0')));
    IndexedBook b;
    b.ncx = {indxHeader(kNcxTags, 1, 1, count), indxData(entries)};
    auto layer = openIndexed(b);
    ASSERT_EQ(layer->tableOfContents() != nullptr, count == 5000) << count;
    if (count == 5000) {
      EXPECT_EQ(layer->tableOfContents()->size(), 5000u);
    }
  }
}

TEST(MobiIndex, CountsMustAgree) {
  IndexedBook b;
  b.ncx = ncx({{{"a", 1}, {"b", 2}}, {{"c", 3}, {"d", 4}}}, 3);
  EXPECT_EQ(openIndexed(b)->tableOfContents(), nullptr);
  b.ncx = ncx({{{"a", 1}, {"b", 2}}, {{"c", 3}, {"d", 4}}}, 5);
  EXPECT_EQ(openIndexed(b)->tableOfContents(), nullptr);
  b.ncx = ncx({{{"a", 1}, {"b", 2}}, {{"c", 3}, {"d", 4}}}, 4);
  EXPECT_EQ(labels(*openIndexed(b)), (std::vector<std::u16string>{u"a", u"b", u"c", u"d"}));
  // Data records claimed past the end of the database.
  b.ncx = ncx({{{"a", 1}}}, 1);
  b.ncx[0] = indxHeader(kNcxTags, 1, 40, 1);
  EXPECT_EQ(openIndexed(b)->tableOfContents(), nullptr);
}

TEST(MobiIndex, LabelsComeFromCncxRecords) {
  IndexedBook b;
  b.ncx = ncx({{{"own", 10, 65541}, {"self", 20, 1 << 20}, {"short", 30, 40}}}, 3, 2);
  const std::string first = std::string(40, 'x') + forward(2000);
  b.cncx = {first, "01234" + forward(6) + "Second" + forward(3) + "abc"};
  auto layer = openIndexed(b);
  // 65541: record 1 of the labels, offset 5. Part 16 does not exist; a
  // length of 1024 or more is refused.
  EXPECT_EQ(labels(*layer), (std::vector<std::u16string>{u"Second", u"self", u"short"}));
}

TEST(MobiIndex, LabelsFromSeveralCncxRecordsInAnyOrder) {
  // Three label records stated, two present. Entries go back and forth
  // between them, across two data records, at offsets inside each.
  const int32_t second = 1 << 16;
  const std::string first = forward(3) + "One" + forward(5) + "Three";
  const std::string other = "zz" + forward(3) + "Two" + forward(4) + "Four";
  IndexedBook b;
  b.ncx = ncx({{{"e0", 10, 0},
                {"e1", 20, second | 2},
                {"e2", 30, 4},
                {"e3", 40, second | 6},
                {"e4", 50, second}},
               {{"e5", 60, second | 2},
                {"e6", 70, 2 * second},
                {"e7", 80, 3 * second},
                {"e8", 90, second | int32_t(other.size())},
                {"e9", 100, 0},
                {"e10", 110, 9}}},
              11, 3);
  b.cncx = {first, other};
  // e4: "zz" reads as a length of 1024 or more; e6: its record is missing;
  // e7: past the stated records; e8: at the record's end; e10: a length
  // past the record's end.
  EXPECT_EQ(labels(*openIndexed(b)),
            (std::vector<std::u16string>{u"One", u"Two", u"Three", u"Four", u"e4", u"Two", u"e6",
                                         u"e7", u"e8", u"One", u"e10"}));
}

TEST(MobiIndex, TagsGivePositionsAndLevels) {
  IndexedBook b;
  b.ncx = ncx({{{"late", 500, -1, 2}, {"early", 100}, {"none"}}}, 3);
  auto layer = openIndexed(b);
  const std::vector<lm::MOBITOC>& toc = *layer->tableOfContents();
  ASSERT_EQ(toc.size(), 3u);
  EXPECT_EQ(toc[0].label, u"none");
  EXPECT_EQ(toc[0].position, 15);
  EXPECT_EQ(toc[1].position, 116);
  EXPECT_EQ(toc[1].level, 0);
  EXPECT_EQ(toc[2].position, 516);
  EXPECT_EQ(toc[2].level, 2);
}

TEST(MobiIndex, FragmentPositions) {
  const std::vector<Tag> fragmentTags{{2, 1, 0x01, 0}, {0, 0, 0, 1}};
  IndexedBook b;
  b.fragments = {indxHeader(fragmentTags, 1, 1, 2),
                 indxData({indxEntry("1234", "\x01\x81"), indxEntry("2000", "\x01\x82")})};
  b.ncx = ncx({{{"frag", 5, -1, -1, 1, 7}, {"none", -1, -1, -1, 9, 0}}}, 2);
  auto layer = openIndexed(b);
  EXPECT_EQ(layer->fragmentPosition(0, 0), 1250);
  EXPECT_EQ(layer->fragmentPosition(1, 3), 2019);
  EXPECT_EQ(layer->fragmentPosition(2, 0), -1);
  const std::vector<lm::MOBITOC>& toc = *layer->tableOfContents();
  EXPECT_EQ(toc[0].position, 15);  // fragment 9 does not exist
  EXPECT_EQ(toc[1].position, 2023);
  EXPECT_EQ(toc[1].fragmentNumber, 1);
  EXPECT_EQ(toc[1].fragmentOffset, 7);
}

TEST(MobiIndex, EndFlagsMoveToTheNextControlByte) {
  // Two control bytes, each with its own tags: tag 3 is read from the
  // second. An end flag after the last definition changes nothing.
  for (bool trailingEnd : {false, true}) {
    std::vector<Tag> tags{{1, 1, 0x01, 0}, {0, 0, 0, 1}, {3, 1, 0x01, 0}, {4, 1, 0x02, 0}};
    if (trailingEnd) tags.push_back({0, 0, 0, 1});
    IndexedBook b;
    b.ncx = {indxHeader(tags, 2, 1, 1), indxData({indxEntry("e", std::string("\x01\x03", 2) +
                                                                   forward(84) + forward(0) +
                                                                   forward(3))})};
    b.cncx = {forward(5) + "Label"};
    b.ncx[0] = indxHeader(tags, 2, 1, 1, 1);
    auto layer = openIndexed(b);
    ASSERT_NE(layer->tableOfContents(), nullptr) << trailingEnd;
    const lm::MOBITOC& entry = (*layer->tableOfContents())[0];
    EXPECT_EQ(entry.position, 100) << trailingEnd;
    EXPECT_EQ(entry.label, u"Label") << trailingEnd;
    EXPECT_EQ(entry.level, 3) << trailingEnd;
  }
}

TEST(MobiIndex, ValuesPerTagAreBounded) {
  // Mask 0x03 fully set: a byte count, then numbers up to it, at most 100.
  const std::vector<Tag> tags{{1, 1, 0x03, 0}, {0, 0, 0, 1}};
  std::string values;
  for (int i = 0; i < 300; ++i) values += forward(7);
  IndexedBook b;
  b.ncx = {indxHeader(tags, 1, 1, 1), indxData({indxEntry("e", "\x03" + forward(300) + values)})};
  auto layer = openLayerBytes<LmFilesMOBI>(indexedBook(b));
  lm::MOBIIndex index;
  ASSERT_TRUE(layer->readIndex(index, 2));
  ASSERT_EQ(index.entries.size(), 1u);
  EXPECT_EQ(index.entries[0].tags[0].values.size(), 100u);
  EXPECT_EQ(lm::findTagValue(index.entries[0], 1, 99), 7);
  EXPECT_EQ(lm::findTagValue(index.entries[0], 1, 100), -1);
  EXPECT_EQ(lm::findTagValue(index.entries[0], 2, 0), -1);
}

TEST(MobiIndex, EntriesKeepOnlyTheTagsTheyCarry) {
  // 255 definitions; each entry carries tag 1 only, the others absent (mask
  // 0x02) or present without a byte left for their values (mask 0x01).
  for (uint8_t otherMask : {uint8_t(0x02), uint8_t(0x01)}) {
    std::vector<Tag> tags{{1, 1, 0x01, 0}};
    for (int t = 2; t <= 255; ++t) tags.push_back({uint8_t(t), 1, otherMask, 0});
    const int count = 2000;
    std::vector<std::string> entries;
    for (int i = 0; i < count; ++i) entries.push_back(indxEntry("e", "\x01" + forward(7)));
    IndexedBook b;
    b.ncx = {indxHeader(tags, 1, 1, count), indxData(entries)};
    auto layer = openLayerBytes<LmFilesMOBI>(indexedBook(b));
    lm::MOBIIndex index;
    ASSERT_TRUE(layer->readIndex(index, 2));
    ASSERT_EQ(index.entries.size(), size_t(count));
    size_t slots = 0;
    for (const lm::MOBIIndexEntry& entry : index.entries) slots += entry.tags.capacity();
    EXPECT_EQ(slots, size_t(count)) << int(otherMask);
    EXPECT_EQ(lm::findTagValue(index.entries[0], 1, 0), 7);
    EXPECT_EQ(lm::findTagValue(index.entries[0], 2, 0), -1);
  }
}

TEST(MobiIndex, AnEmptyTagHidesLaterTagsOfItsNumber) {
  // Tag 1 twice: the first has no values, so the second is never found.
  const std::vector<Tag> tags{{1, 0, 0x01, 0}, {1, 1, 0x01, 0}, {4, 1, 0x01, 0}};
  IndexedBook b;
  b.ncx = {indxHeader(tags, 1, 1, 1), indxData({indxEntry("e", "\x01" + forward(5) + forward(6))})};
  auto layer = openLayerBytes<LmFilesMOBI>(indexedBook(b));
  lm::MOBIIndex index;
  ASSERT_TRUE(layer->readIndex(index, 2));
  EXPECT_EQ(lm::findTagValue(index.entries[0], 1, 0), -1);
  EXPECT_EQ(lm::findTagValue(index.entries[0], 4, 0), 6);
}

TEST(MobiIndex, BrokenRecordsFailTheIndex) {
  const std::string good = indxData({encode({"a", 1})});
  std::vector<std::string> broken;
  std::string label = good;
  label[good.find('a') - 1] = 100;  // label longer than the entry
  broken.push_back(label);
  std::string idxt = good;
  idxt.resize(idxt.size() - 1);  // the IDXT offsets cut short
  broken.push_back(idxt);
  std::string magic = good;
  magic[0] = 'X';
  broken.push_back(magic);
  std::string ligt = good;
  put32(ligt, 48, 6);
  broken.push_back(ligt);
  for (const std::string& data : broken) {
    IndexedBook b;
    b.ncx = {indxHeader(kNcxTags, 1, 1, 1), data};
    EXPECT_EQ(openIndexed(b)->tableOfContents(), nullptr);
  }
  IndexedBook b;
  b.ncx = {indxHeader(kNcxTags, 1, 1, 1), good};
  EXPECT_NE(openIndexed(b)->tableOfContents(), nullptr);
}

}  // namespace
