// The property-modifier (sprm) interpreter of the Word layer: operand
// sizes, the conversion of Word 6 numbers to Word 97 codes, and the effect
// of each modifier the reader uses.
#include <cstring>

#include "containers/LmFilesDOC.h"
#include "containers/LmWordBytes.h"

namespace lm {

namespace {

// Word 97 codes of the Word 6 modifier numbers 0 to 200 (Word 2 numbers
// map into it too).
constexpr uint16_t kWord6Codes[201] = {
    0x0000, 0x0000, 0x4600, 0xC601, 0x2602, 0x2461, 0x2404, 0x2405, 0x2406, 0x2407,
    0x2408, 0x2409, 0xC63E, 0x25FF, 0x240C, 0xC60D, 0x840E, 0x840F, 0x4610, 0x8460,
    0x6412, 0xA413, 0xA414, 0xC615, 0x2416, 0x2417, 0x8418, 0x8419, 0x841A, 0x261B,
    0x461C, 0x461D, 0x461E, 0x461F, 0x4620, 0x4621, 0x4622, 0x2423, 0x4424, 0x4425,
    0x4426, 0x4427, 0x4428, 0x4629, 0x242A, 0x442B, 0x442C, 0xC64D, 0x842E, 0x842F,
    0x2430, 0x2431, 0xC632, 0x2433, 0x2434, 0x2435, 0x2436, 0x2437, 0x2438, 0x0000,
    0x0000, 0x243B, 0x0000, 0x0000, 0x0000, 0x0837, 0x0801, 0x0802, 0xCA03, 0x4804,
    0x6805, 0x0806, 0x4807, 0xEA08, 0xCA09, 0x080A, 0x0000, 0x2A0C, 0x0858, 0x2859,
    0x4A30, 0xCA31, 0xCA32, 0x2A33, 0x0000, 0x0835, 0x0836, 0x0837, 0x0838, 0x0839,
    0x083A, 0x083B, 0x083C, 0x4A3D, 0x2A3E, 0xEA3F, 0x8840, 0x4A41, 0x2A42, 0x4A43,
    0x2A44, 0x2845, 0x2A46, 0xCA47, 0x2A48, 0xCA49, 0xCA4A, 0x484B, 0xCA4C, 0x4A4D,
    0x484E, 0x0000, 0x0000, 0x0000, 0x0000, 0x2A53, 0x0854, 0x0855, 0x0856, 0x2E00,
    0xCE01, 0x4C02, 0x4C03, 0x4C04, 0x4C05, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x3000, 0x3001, 0xD202, 0x0000, 0x0000, 0xF203, 0xF204, 0x3005, 0x3006,
    0x5007, 0x5008, 0x3009, 0x300A, 0x500B, 0x900C, 0x300D, 0x300E, 0xB00F, 0xB010,
    0x3011, 0x3012, 0x3013, 0x3014, 0x500B, 0x9016, 0xB017, 0xB018, 0x3019, 0x301A,
    0x501B, 0x501C, 0x301D, 0x301E, 0xB01F, 0xB020, 0xB021, 0xB022, 0x9023, 0x9024,
    0xB025, 0x5026, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x5400, 0x9601, 0x9602, 0x3403, 0x3404, 0xD613, 0xD606, 0x9407,
    0xD608, 0xD612, 0x740A, 0xD62F, 0x7621, 0x5622, 0x7623, 0x5624, 0x5625, 0xD626,
    0xD62D,
};

// Colours by index, alpha in the top byte. Index 0 is fully 0, which keeps "no colour set" apart
// from the opaque black of index 1.
constexpr uint32_t kColours[17] = {
    0,          0xFF000000, 0xFF0000FF, 0xFF00FFFF, 0xFF00FF00, 0xFFFF00FF,
    0xFFFF0000, 0xFFFFFF00, 0xFFFFFFFF, 0xFF000080, 0xFF008080, 0xFF008000,
    0xFF800080, 0xFF800000, 0xFF808000, 0xFF808080, 0xFFC0C0C0,
};

uint64_t colourOf(uint32_t index) { return index < 17 ? kColours[index] : 0; }

void setBit(uint64_t& word, uint64_t bit, bool on) { word = on ? word | bit : word & ~bit; }

// 0 clears, 1 sets, 0x80 takes the style base's value, 0x81 its opposite.
void toggle(uint64_t& word, uint64_t bit, uint32_t operand, uint64_t base) {
  // Any other operand leaves the bit as it was. If the style is bold, 0x80 gives bold and 0x81
  // plain.
  if (operand == 0) setBit(word, bit, false);
  if (operand == 1) setBit(word, bit, true);
  if (operand == 0x80) setBit(word, bit, (base & bit) != 0);
  if (operand == 0x81) setBit(word, bit, (base & bit) == 0);
}

}  // namespace

// Turns a one-byte modifier number into the code applySprm switches on; 0 means unknown. In
// version 3 applyGrpprl reads two-byte codes directly, so there this serves the short form in
// applyPieceModifier.
uint32_t LmFilesDOC::convertSprm(uint32_t number) const {
  if (version_ == 2) return number <= 200 ? kWord6Codes[number] : 0;
  if (version_ == 1) {
    // Word 2 numbers run through the same table with gaps.
    if (number == 2) return 0x2400;
    if (number == 20) return 0x4412;
    if (number < 52) return kWord6Codes[number];
    // The shifts skip table entries that Word 2 does not number. Number 60 becomes entry 85, which
    // is 0x0835. The highest, 163, becomes 199 and stays inside the table.
    if (number <= 55) return kWord6Codes[number + 12];
    if (number <= 144) return kWord6Codes[number + 25];
    if (number <= 163) return kWord6Codes[number + 36];
    return 0;
  }
  if (version_ == 3) {
    if (number == 12) return 0x260A;
    if (number == 120) return 0x2640;
    return number < 127 ? kWord6Codes[number] : 0;
  }
  return 0;
}

// Bytes to skip after a modifier, including any length bytes of its own. A wrong size would make
// the rest of the list be read out of step.
int32_t LmFilesDOC::operandSize(uint32_t code, const uint8_t* operand, int32_t room) const {
  WordBytes op(operand, room > 0 ? size_t(room) : 0);
  // The top three bits of a code give its operand's size: 0x4A43 has 2 there and takes 2 bytes,
  // 0x6A03 has 3 and takes 4. Only 6 goes on to the variable sizes below.
  switch (code >> 13) {
    case 0: case 1: return 1;
    case 2: case 4: case 5: return 2;
    case 3: return 4;
    case 7: return 3;
    default: break;
  }
  // A length of 255 is too small to be real for this tab list, so the size comes from its counts:
  // 4 bytes per deleted tab and 3 per added one. Two deleted and one added give 1 + 1 + 8 + 1 + 3
  // = 14.
  if (code == 0xC615 && op.u8(0) == 255) {
    const uint32_t deleted = op.u8(1);
    return int32_t(1 + 1 + 4 * deleted + 1 + 3 * op.u8(2 + 4 * deleted));
  }
  if (version_ == 2 && (code == 0xD605 || code == 0xD613)) return 12;
  // These two have a 16-bit length that is one more than the bytes after it, so the whole operand
  // takes 1 + length.
  if (code == 0xD606 || code == 0xD608) return int32_t(1 + op.u16(0));
  return int32_t(1 + op.u8(0));
}

// Applies a list of modifiers in order, so a later one overrides an earlier one. Each step moves
// on by at least the code and one byte, so the loop ends on malformed data too; an operand longer
// than the list simply ends it.
void LmFilesDOC::applyGrpprl(const uint8_t* data, int32_t length) {
  if (!data || length <= 0) return;
  int32_t at = 0;
  if (version_ == 3) {
    while (length - at >= 2) {
      const uint32_t code = data[at] | (data[at + 1] << 8);
      const int32_t room = length - at - 2;
      applySprm(code, data + at + 2, room);
      at += 2 + operandSize(code, data + at + 2, room);
    }
    return;
  }
  while (length - at >= 1) {
    const uint32_t code = convertSprm(data[at]);
    const int32_t room = length - at - 1;
    applySprm(code, data + at + 1, room);
    // An unknown number is taken to have one operand byte, since its size cannot be looked up.
    at += 1 + (code == 0 ? 1 : operandSize(code, data + at + 1, room));
  }
}

// Writes the effect of one modifier into props, or into section for the page and margin codes.
// Codes without a case change nothing, and the caller still skips their operands.
void LmFilesDOC::applySprm(uint32_t code, const uint8_t* operand, int32_t room) {
  if (code == 0) return;
  // Operand bytes past the list read as 0.
  WordBytes op(operand, room > 0 ? size_t(room) : 0);
  const uint32_t b = op.u8(0);
  const uint32_t w = op.u16(0);
  const int32_t sw = static_cast<int16_t>(w);
  uint64_t& bits = props.bits;
  const uint64_t base = styleBase_.bits;
  switch (code) {
    case 0x080A: setBit(bits, kOle2, b != 0); break;
    case 0x0835: toggle(bits, kBold, b, base); break;
    case 0x0836: toggle(bits, kItalic, b, base); break;
    case 0x0837: case 0x2A53: toggle(bits, kStrike, b, base); break;
    case 0x083A: case 0x083B: toggle(bits, kCaps, b, base); break;
    case 0x083C: toggle(bits, kHidden, b, base); break;
    case 0x0855: setField(bits, kSpecialShift, 3, b != 0 ? 1 : 0); break;
    case 0x0856: setBit(bits, kObject, b != 0); break;
    case 0x2403: case 0x2461:
      // Alignment is stored from 1 so that 0 can mean not set: operands 0, 1, 2, 3 become 1, 3, 2,
      // 4. Higher operands are ignored.
      if (b <= 3) setField(bits, kAlignShift, 3, b == 0 ? 1 : b == 1 ? 3 : b == 2 ? 2 : 4);
      break;
    case 0x2405: setBit(bits, kKeepTogether, b != 0); break;
    case 0x2406: setBit(bits, kKeepWithNext, b != 0); break;
    case 0x2407: setBit(bits, kPageBreakBefore, b != 0); break;
    case 0x242A: setBit(bits, kNoHyphenation, b != 0); break;
    case 0x260A: setField(props.listBits, 16, 4, b); break;
    case 0x2640: {
      const int32_t level = static_cast<int8_t>(b);
      // Levels 0 to 8 become headings 1 to 9. Level 9 and negative values mean body text and store
      // 0.
      setField(bits, kHeadingShift, 4, level >= 9 || level < 0 ? 0 : uint64_t(level + 1));
      break;
    }
    case 0x2A0C: setField(props.colours, 32, 32, colourOf(b)); break;
    case 0x2A32: case 0xCA32: bits &= ~(kBold | kItalic | kStrike | kUnderline); break;
    case 0x2A33: {
      const uint64_t plain = kBold | kItalic | kStrike | kUnderline | kSubscript | kSuperscript;
      // Goes back to the style's own values for these bits instead of clearing them.
      bits = (bits & ~plain) | (base & plain);
      break;
    }
    case 0x2A3E: setBit(bits, kUnderline, b != 0); break;
    case 0x2A42: case 0x4A60: props.colours = colourOf(b); break;
    case 0x2A48:
      if (b == 1) bits |= kSuperscript;
      if (b == 2) bits |= kSubscript;
      break;
    case 0x460B:
      if (!listsLoaded_) break;
      // Negative list numbers are folded into 12 bits by adding 0x800 to their size. 0xFFFE is -2
      // and becomes 0x802; the lowest, 0xF802, becomes 4094 and still fits.
      if (w >= 1 && w <= 2046)
        setField(props.listBits, 20, 12, w);
      else if (w >= 0xF802)
        setField(props.listBits, 20, 12, 0x800 + (65536 - w));
      else
        setField(props.listBits, 20, 12, 0);
      break;
    // spacing packs four 16-bit values; this one takes the lowest bits, and the other cases use
    // shifts 16, 32 and 48.
    case 0x4610: case 0x465F: case 0x840F: case 0x845E: setField(props.spacing, 0, 16, w); break;
    case 0x4852: setField(bits, 44, 10, w); break;
    case 0x4A30: applyStyle(int32_t(w)); break;
    case 0x4A43: case 0x4A61: setField(bits, kFontSizeShift, 12, w); break;
    case 0x6870:
      // The operand stores red first, and the result has red above green and blue: bytes 12 34 56
      // 00 in hex give 0x00123456.
      props.colours = (uint64_t(op.u8(3)) << 24) | (op.u8(0) << 16) | (op.u8(1) << 8) | op.u8(2);
      break;
    case 0x6A03:
      setField(bits, kSpecialShift, 3, 1);
      props.pictureLocation = op.i32(0);
      break;
    case 0x680E: props.pictureLocation = op.i32(0); break;
    case 0x840E: case 0x845D: setField(props.spacing, 16, 16, w); break;
    case 0x8411: case 0x8460: setField(props.listBits, 0, 16, w); break;
    case 0x8840: setField(bits, 54, 10, w); break;
    case 0xA413: setField(props.spacing, 32, 16, w); break;
    case 0xA414: setField(props.spacing, 48, 16, w); break;
    case 0xB01F: section.pageWidth = int32_t(w); break;
    // The left and right margins are signed and may be negative; page width and gutter are taken
    // as unsigned.
    case 0xB021: section.leftMargin = sw; break;
    case 0xB022: section.rightMargin = sw; break;
    case 0xB025: section.gutter = int32_t(w); break;
    case 0xCA03:
      // Here the operand begins with its own length, so only a length of 4 is accepted and the
      // location is read from offset 1.
      if (b == 4) {
        setField(bits, kSpecialShift, 3, 1);
        props.pictureLocation = op.i32(1);
      }
      break;
    default: break;
  }
}

}  // namespace lm
