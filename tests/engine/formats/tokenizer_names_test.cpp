// The entity table, name hashes and the tag record's attribute store.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/base/LmCharTable.h"
#include "core/base/LmStrings.h"
#include "formats/LmEntityTable.h"
#include "formats/LmFormatFB2.h"
#include "formats/LmFormatHTML.h"
#include "formats/LmFormatMOBI.h"
#include "formats/LmXMLTag.h"

namespace {

using lm::hashTagName;

TEST(EntityTable, HoldsTheHtml4NamesAndApos) {
  EXPECT_EQ(lm::htmlEntityMap.size(), lm::kEntityCount);
  // A unit of 0 means the name is not found. Names are matched with their case, so Aring and aring
  // are two characters and AMP is none.
  struct Case {
    const char16_t* name;
    char16_t unit;
  } cases[] = {
      {u"amp", u'&'},      {u"lt", u'<'},          {u"gt", u'>'},        {u"quot", u'"'},
      {u"apos", u'\''},    {u"nbsp", 0xA0},        {u"frac12", 0xBD},    {u"euro", 0x20AC},
      {u"thetasym", 0x3D1}, {u"Aring", 0xC5},      {u"aring", 0xE5},     {u"hearts", 0x2665},
      {u"zwnj", 0x200C},   {u"lang", 0x2329},      {u"AMP", 0},          {u"foo", 0},
      {u"", 0},
  };
  // The length stands in for the name in the message, since standard streams do not print char16_t
  // strings.
  for (const Case& c : cases) EXPECT_EQ(lm::lookupEntity(c.name), c.unit) << std::u16string(c.name).size();
}

TEST(EntityTable, ClearAndBuildAgain) {
  // The table is shared by the whole program, so this test has to leave it built for those that
  // run after it.
  lm::clearEntityTable();
  EXPECT_EQ(lm::lookupEntity(u"amp"), 0);
  lm::buildEntityTable();
  // Building twice must change nothing; the size check below would show entries added again.
  lm::buildEntityTable();
  EXPECT_EQ(lm::htmlEntityMap.size(), lm::kEntityCount);
  EXPECT_EQ(lm::lookupEntity(u"amp"), u'&');
}

TEST(NameHash, PrefixAndAsciiCaseDoNotMatter) {
  EXPECT_EQ(hashTagName(u"p"), 112u);
  // Each step multiplies the hash by 31 and adds the next unit in lower case: 'b' is 98 and 'r' is
  // 114, so "br" gives 3152. A colon discards what came before it, which is why xlink:href and
  // l:href both equal href.
  EXPECT_EQ(hashTagName(u"br"), 98u * 31 + 114);
  EXPECT_EQ(hashTagName(u"xlink:href"), hashTagName(u"href"));
  EXPECT_EQ(hashTagName(u"l:href"), hashTagName(u"HREF"));
  EXPECT_EQ(hashTagName(u"FictionBook"), hashTagName(u"fictionbook"));
  // Above ASCII only the low seven bits are folded: Cyrillic capital and
  // small letters differ.
  EXPECT_NE(hashTagName(u"\u042F"), hashTagName(u"\u044F"));
  // U+042F splits into 0x0400 and the low bits 0x2F, a slash, which has no other case. In U+044F
  // the low bits are 0x4F, 'O', and fold to 'o', so the two letters end up apart.
  EXPECT_EQ(hashTagName(u"\u042F"), 0x0400u + u'/');
}

// The tag record hashes a name unit by unit through its own table, while the parsers compare with
// hashTagName. If the two disagreed, no tag would be recognised.
TEST(NameHash, TagRecordTableAgreesWithConstantHashes) {
  lm::LmXMLTag tag;
  for (char16_t u = 0; u < 128; ++u) EXPECT_EQ(tag.lower[u], lm::asciiLower(u)) << int(u);
  tag.beginTag(0);
  for (char16_t u : std::u16string(u"Table")) tag.hashName(u);
  EXPECT_EQ(tag.nameHash, hashTagName(u"table"));
}

// Follows the order a tag's attribute is stored in: start, name, value, store. The end offset lies
// one past the value and assumes one source position per unit, so "first" at 30 ends at 35.
void storeValue(lm::LmXMLTag& tag, const char16_t* name, std::u16string_view value, int32_t start) {
  tag.startAttribute();
  for (const char16_t* p = name; *p; ++p) tag.hashAttribute(*p);
  tag.valueStart = start;
  tag.appendValue(value);
  tag.storeAttribute(start + static_cast<int32_t>(value.size()));
}

TEST(TagRecord, AttributesAreFoundByHashAndReused) {
  lm::LmXMLTag tag;
  tag.beginTag(10);
  storeValue(tag, u"id", u"", 20);
  storeValue(tag, u"ID", u"first", 30);
  storeValue(tag, u"id", u"second", 40);
  ASSERT_NE(tag.findAttribute(hashTagName(u"id")), nullptr);
  // The empty id is passed over and the third one never reached; the offsets below must belong to
  // that same record.
  EXPECT_EQ(*tag.findAttribute(hashTagName(u"id")), u"first");  // first non-empty value
  EXPECT_EQ(tag.attributeValueStart(hashTagName(u"id")), 30);
  EXPECT_EQ(tag.attributeValueEnd(hashTagName(u"id")), 35);
  EXPECT_EQ(tag.findAttribute(hashTagName(u"src")), nullptr);
  EXPECT_EQ(tag.attributeValueStart(hashTagName(u"src")), -1);

  // The next tag starts with no attributes; the records are reused.
  tag.beginTag(50);
  EXPECT_EQ(tag.attributeCount(), 0);
  EXPECT_EQ(tag.findAttribute(hashTagName(u"id")), nullptr);
  storeValue(tag, u"src", u"x", 60);
  // Still three, though this tag has one attribute: old records stay in params, so
  // attributeCount() and not its size says how many are valid.
  EXPECT_EQ(tag.params.size(), 3u);
  EXPECT_EQ(*tag.findAttribute(hashTagName(u"src")), u"x");
}

TEST(TagRecord, ValueIsCutAtItsCapacity) {
  lm::LmXMLTag tag;
  tag.beginTag(0);
  storeValue(tag, u"title", std::u16string(5000, u'x'), 0);
  // The rest of a longer value is dropped, but the attribute itself is kept.
  EXPECT_EQ(tag.findAttribute(hashTagName(u"title"))->size(), 4096u);
}

TEST(TagRecord, ClassListComesFromTheFirstClassAttribute) {
  lm::LmXMLTag tag;
  tag.beginTag(0);
  storeValue(tag, u"class", u"a  B\tc", 0);
  storeValue(tag, u"class", u"later", 0);
  ASSERT_EQ(tag.classes.count, 2);  // the empty word between the blanks is not kept
  EXPECT_EQ(tag.classes.hashes[0], lm::hashClassName(u"a"));
  // Only the blank separates words and case is kept, so "B\tc" is one class. The tab gets here
  // because storeValue skips the tokenizer, which turns tabs in values into blanks.
  EXPECT_EQ(tag.classes.hashes[1], lm::hashClassName(u"B\tc"));

  tag.beginTag(0);
  storeValue(tag, u"class", u"1 2 3 4 5 6 7 8 9 10", 0);
  // The list holds eight classes; the ninth and tenth words are dropped.
  ASSERT_EQ(tag.classes.count, 8);
  EXPECT_EQ(tag.classes.hashes[7], lm::hashClassName(u"8"));
}

// Each parser compares element and attribute names only by their hashes,
// so two different names it compares must never share one. Every parser
// lists its names here.
TEST(NameHash, EachParsersNamesHaveDistinctHashes) {
  const std::map<std::string, std::vector<std::u16string_view>> parsers = {
      {"base HTML", lm::LmFormatBaseHTML::comparedNames()},
      {"HTML", lm::LmFormatHTML::comparedNames()},
      {"FB2", lm::LmFormatFB2::comparedNames()},
      {"MOBI", lm::LmFormatMOBI::comparedNames()},
  };
  for (const auto& [parser, names] : parsers) {
    // A new map for each parser: different parsers may share a hash, as they never compare each
    // other's names.
    std::map<uint32_t, std::u16string> seen;
    // A name listed twice would collide with itself, so repeats are removed first. Names that
    // differ only in prefix or ASCII case remain and are reported.
    const std::set<std::u16string> distinct(names.begin(), names.end());
    for (const std::u16string& name : distinct) {
      // When the hash is taken, emplace keeps the earlier entry and returns it, so the message can
      // give both names.
      auto [it, added] = seen.emplace(hashTagName(name), name);
      EXPECT_TRUE(added) << parser << ": " << lm::toUtf8(name) << " and " << lm::toUtf8(it->second);
    }
  }
}

}  // namespace
