/*
 * Each public function passes its own code page's table to lookUp, which picks a row by lead byte
 * and a column by trail byte.
 */
#include "formats/LmDoubleByteCodePages.h"

#include "generated/LmDoubleByteTables.h"

namespace lm {

namespace {

inline char16_t lookUp(const DoubleByteTable& table, unsigned lead, unsigned trail) {
  const unsigned row = table.rowOfLead[lead & 0xFF];
  const unsigned column = (trail & 0xFF) - kDoubleByteTrailFirst;  // wraps below 0x40
  // Row numbers start at 1, so 0 marks a lead byte without a row.
  if (row == 0 || column >= kDoubleByteTrailCount) return 0;
  return table.rows[row - 1][column];
}

}  // namespace

char16_t cp932ToUnicode(unsigned lead, unsigned trail) { return lookUp(kDoubleByte932, lead, trail); }
char16_t cp936ToUnicode(unsigned lead, unsigned trail) { return lookUp(kDoubleByte936, lead, trail); }
char16_t cp949ToUnicode(unsigned lead, unsigned trail) { return lookUp(kDoubleByte949, lead, trail); }
char16_t cp950ToUnicode(unsigned lead, unsigned trail) { return lookUp(kDoubleByte950, lead, trail); }

}  // namespace lm
