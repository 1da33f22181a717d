// The property-modifier interpreter of the Word layer on byte strings:
// operand sizes, toggles against the style base, colours, the Word 6
// number conversion, list and picture modifiers.
#include <gtest/gtest.h>

#include <vector>

#include "containers/LmFilesDOC.h"

namespace lm {

// Byte strings go through the private parts of LmFilesDOC by way of static forwarders, and the
// tests then read the outcome from the public props. A test sets the version, style base or list
// flag first, because these decide how the bytes that follow are read or whether they count. props
// is kept between apply calls on one document, so later checks in a test build on earlier ones.
struct LmFilesDOCTesting {
  static void setVersion(LmFilesDOC& doc, int32_t version) { doc.version_ = version; }
  static void setListsLoaded(LmFilesDOC& doc) { doc.listsLoaded_ = true; }
  static void setBase(LmFilesDOC& doc, uint64_t bits) { doc.styleBase_.bits = bits; }
  static void apply(LmFilesDOC& doc, const std::vector<uint8_t>& grpprl) {
    doc.applyGrpprl(grpprl.data(), int32_t(grpprl.size()));
  }
  // The bytes after the code are passed too, since for some codes the size is found from the
  // operand itself.
  static int32_t operandSize(LmFilesDOC& doc, uint32_t code, const std::vector<uint8_t>& operand) {
    return doc.operandSize(code, operand.data(), int32_t(operand.size()));
  }
  static uint32_t convert(LmFilesDOC& doc, uint32_t number) { return doc.convertSprm(number); }
};

}  // namespace lm

namespace {

using lm::LmFilesDOC;
using T = lm::LmFilesDOCTesting;

// Operands 0 and 1 set the bit outright; 0x80 copies the style base and 0x81 inverts it, so bold
// over a bold base comes out plain.
TEST(WordSprm, TogglesWorkAgainstTheStyleBase) {
  struct Case {
    uint8_t operand;
    bool baseBold;
    bool bold;
  } cases[] = {{0, true, false}, {1, false, true}, {0x80, true, true}, {0x80, false, false},
               {0x81, true, false}, {0x81, false, true}};
  for (const Case& c : cases) {
    // A fresh document for each case keeps one case's bold bit from reaching the next.
    LmFilesDOC doc;
    T::setBase(doc, c.baseBold ? LmFilesDOC::kBold : 0);
    T::apply(doc, {0x35, 0x08, c.operand});
    EXPECT_EQ((doc.props.bits & LmFilesDOC::kBold) != 0, c.bold) << int(c.operand);
  }
}

TEST(WordSprm, OperandSizesKeepTheNextModifierInStep) {
  LmFilesDOC doc;
  // sprmPChgTabs with two deleted and three added tabs: 1 + 1 + 8 + 1 + 9
  // bytes; sprmCFItalic follows.
  std::vector<uint8_t> grpprl = {0x15, 0xC6, 255, 2, 0, 0, 0, 0, 0, 0, 0, 0, 3,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x36, 0x08, 1};
  T::apply(doc, grpprl);
  EXPECT_TRUE(doc.props.bits & LmFilesDOC::kItalic);
  EXPECT_EQ(T::operandSize(doc, 0xC615, {255, 2, 0, 0, 0, 0, 0, 0, 0, 0, 3}), 20);
  EXPECT_EQ(T::operandSize(doc, 0x0835, {1}), 1);
  EXPECT_EQ(T::operandSize(doc, 0x4A43, {24, 0}), 2);
  EXPECT_EQ(T::operandSize(doc, 0x6870, {0, 0, 0, 0}), 4);
  // Two-byte length: the value 5 gives 6 bytes in all. The one-byte length below counts itself on
  // top, so 4 gives 5.
  EXPECT_EQ(T::operandSize(doc, 0xD606, {5, 0}), 6);
  EXPECT_EQ(T::operandSize(doc, 0xCA03, {4}), 5);
  // A truncated list ends without reading past it.
  T::apply(doc, {0x43, 0x4A});
}

TEST(WordSprm, ColoursAndSizes) {
  LmFilesDOC doc;
  T::apply(doc, {0x70, 0x68, 0x80, 0x40, 0xC0, 0x00});
  // The first operand byte lands highest of the three: 80 40 C0 reads as 0x8040C0, with a zero top
  // byte. Palette colours carry FF there instead.
  EXPECT_EQ(doc.props.colours, 0x008040C0u);
  T::apply(doc, {0x42, 0x2A, 13});
  EXPECT_EQ(doc.props.colours, 0xFF800000u);
  T::apply(doc, {0x42, 0x2A, 12, 0x0C, 0x2A, 7});
  // Text colour fills the low 32 bits and the second modifier's colour the high 32, so neither
  // disturbs the other.
  EXPECT_EQ(doc.props.colours, 0xFFFFFF00FF800080ull);
  T::apply(doc, {0x43, 0x4A, 24, 0});
  EXPECT_EQ((doc.props.bits >> LmFilesDOC::kFontSizeShift) & 0xFFF, 24u);
  T::apply(doc, {0x07, 0x24, 1});
  EXPECT_TRUE(doc.props.bits & LmFilesDOC::kPageBreakBefore);
}

TEST(WordSprm, ListAndPictureModifiers) {
  LmFilesDOC doc;
  T::apply(doc, {0x0B, 0x46, 3, 0});  // no list buffer: ignored
  EXPECT_EQ(LmFilesDOC::listOverrideIndex(doc.props), 0);
  T::setListsLoaded(doc);
  T::apply(doc, {0x0B, 0x46, 0xFF, 0xFF, 0x0A, 0x26, 2});
  // Operand 0xFFFF is not kept as it stands; it reads back as 0x801.
  EXPECT_EQ(LmFilesDOC::listOverrideIndex(doc.props), 0x801);
  EXPECT_EQ(LmFilesDOC::listLevel(doc.props), 2);
  T::apply(doc, {0x03, 0x6A, 0x10, 0x20, 0, 0});
  EXPECT_EQ(LmFilesDOC::charBits23to25(doc.props), 1);
  EXPECT_EQ(doc.props.pictureLocation, 0x2010);
  T::apply(doc, {0x40, 0x26, 0});
  // The level is stored one higher, so 0 becomes 1, while 9 clears the field to 0.
  EXPECT_EQ((doc.props.bits >> LmFilesDOC::kHeadingShift) & 0xF, 1u);
  T::apply(doc, {0x40, 0x26, 9});
  EXPECT_EQ((doc.props.bits >> LmFilesDOC::kHeadingShift) & 0xF, 0u);
}

TEST(WordSprm, Word6NumbersConvertToWord97Codes) {
  LmFilesDOC doc;
  // Under this version a modifier is a one-byte number, not a two-byte code; numbers with no
  // counterpart convert to 0.
  T::setVersion(doc, 2);
  EXPECT_EQ(T::convert(doc, 5), 0x2461u);
  EXPECT_EQ(T::convert(doc, 85), 0x0835u);
  EXPECT_EQ(T::convert(doc, 164), 0xB01Fu);
  EXPECT_EQ(T::convert(doc, 200), 0xD62Du);
  EXPECT_EQ(T::convert(doc, 201), 0u);
  // Modifier 5 with operand 1: centred.
  T::apply(doc, {5, 1});
  EXPECT_EQ((doc.props.bits >> LmFilesDOC::kAlignShift) & 7, 3u);
  // An unknown number is stepped over with a one-byte operand.
  T::apply(doc, {59, 0, 85, 1});
  // Bold shows that the skip landed exactly on number 85.
  EXPECT_TRUE(doc.props.bits & LmFilesDOC::kBold);
  T::setVersion(doc, 3);
  EXPECT_EQ(T::convert(doc, 12), 0x260Au);
  EXPECT_EQ(T::convert(doc, 120), 0x2640u);
  EXPECT_EQ(T::convert(doc, 127), 0u);
}

TEST(WordSprm, Word2NumbersConvertWithTheirGaps) {
  LmFilesDOC doc;
  T::setVersion(doc, 1);
  struct Case {
    uint32_t number;
    // A code of 0 marks a gap; the numbers on both sides of it must still map correctly, as 51 and
    // 53 do around 52.
    uint32_t code;
  } cases[] = {
      {2, 0x2400},   {5, 0x2461},   {20, 0x4412},  {51, 0x2431},  {52, 0x0000},
      {53, 0x0837},  {55, 0x0802},  {56, 0xCA31},  {60, 0x0835},  {144, 0x9024},
      {145, 0x0000}, {146, 0x5400}, {148, 0x9602}, {163, 0xD626}, {164, 0x0000},
  };
  for (const Case& c : cases) EXPECT_EQ(T::convert(doc, c.number), c.code) << c.number;
  // Bold by its Word 2 number; 2 (the style code) takes one byte.
  T::apply(doc, {2, 7, 60, 1});
  EXPECT_TRUE(doc.props.bits & LmFilesDOC::kBold);
  T::setVersion(doc, 0);
  // The same number that meant bold under version 1 has no conversion under version 0.
  EXPECT_EQ(T::convert(doc, 60), 0u);
}

}  // namespace
