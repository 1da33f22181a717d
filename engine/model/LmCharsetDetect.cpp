/*
 * Answers two questions about a byte sample: whether it reads as UTF-8, and which code page
 * uchardet takes it for. The UTF-8 check is a small state machine that keeps its open sequence and
 * verdict in the object between pieces, so pieces must be added in reading order. The detector
 * answers with a charset name, which is turned into a page through a short local table first and
 * the charset-name map after it.
 */
#include "model/LmCharsetDetect.h"

#include <uchardet/uchardet.h>

#include <string>

#include "core/base/LmLog.h"
#include "core/base/LmStrings.h"
#include "formats/LmByteBlocks.h"
#include "model/LmCharsetNames.h"

namespace lm {

namespace {

struct DetectorName {
  std::string_view name;
  int32_t codePage;
};

// Detector answers for supported pages that the name map misses or maps to
// another page. EUC-KR and TIS-620 are subsets of 949 and 874.
constexpr DetectorName kDetectorNames[] = {
    {"IBM855", 855},  {"IBM866", 866},      {"MAC-CYRILLIC", 10007},
    {"UHC", 949},     {"EUC-KR", 949},      {"TIS-620", 874},
    {"UTF-16LE", 1200}, {"UTF-16BE", 1201},
};

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Number of continuation bytes a lead byte announces, or -1 for a byte that
// cannot start a character.
int continuationCount(uint8_t b) {
  if (b < 0x80) return 0;
  if ((b & 0xE0) == 0xC0) return 1;
  if ((b & 0xF0) == 0xE0) return 2;
  if ((b & 0xF8) == 0xF0) return 3;
  if ((b & 0xFC) == 0xF8) return 4;
  if ((b & 0xFE) == 0xFC) return 5;
  // Left are 0x80 to 0xBF, 0xFE and 0xFF.
  return -1;
}

}  // namespace

bool isUtf8Sample(const uint8_t* sample, size_t length) {
  if (!sample) return false;
  Utf8SampleCheck check;
  check.add(sample, length);
  return check.isUtf8();
}

void Utf8SampleCheck::add(const uint8_t* piece, size_t length) {
  size_t i = 0;
  // Skipping ends with the first byte that is no continuation byte. Later pieces must not skip:
  // with E2 in one piece and 82 AC in the next, the last two bytes are still due.
  if (!begun_) {
    while (i < length && (piece[i] & 0xC0) == 0x80) ++i;
    begun_ = i < length;
  }
  for (; i < length && !broken_; ++i) {
    // Eight ASCII bytes at once between characters.
    while (expected_ == 0 && length - i >= 8 && (loadEight(piece + i) & kHighBits) == 0) i += 8;
    if (i == length) break;
    const uint8_t b = piece[i];
    if (expected_ > 0) {
      broken_ = (b & 0xC0) != 0x80;
      --expected_;
      continue;
    }
    expected_ = continuationCount(b);
    broken_ = expected_ < 0;
    if (b >= 0x80) nonAscii_ = true;
  }
}

int32_t detectorNameToCodePage(std::string_view name, const uint8_t* sample, size_t length) {
  // The table goes first because the map finds names inside longer ones: MAC-CYRILLIC would match
  // cyrillic there and give 28595 instead of 10007.
  for (const DetectorName& known : kDetectorNames) {
    if (equalsIgnoringAsciiCase(name, known.name)) return known.codePage;
  }
  if (equalsIgnoringAsciiCase(name, "UTF-16")) {
    if (sample && length >= 2 && sample[0] == 0xFF && sample[1] == 0xFE) return 1200;
    if (sample && length >= 2 && sample[0] == 0xFE && sample[1] == 0xFF) return 1201;
    return -1;
  }
  if (name.empty()) return -1;
  return charsetToCodePage(fromAscii(name), false);
}

int32_t detectCharsetCodePage(const uint8_t* sample, size_t length) {
  if (!sample || length == 0) return -1;
  uchardet_t detector = uchardet_new();
  if (!detector) {
    logText(u"Charset detector could not be created", kLogError);
    return -1;
  }
  int32_t codePage = -1;
  if (uchardet_handle_data(detector, reinterpret_cast<const char*>(sample), length) == 0) {
    uchardet_data_end(detector);
    const char* charset = uchardet_get_charset(detector);
    // The name belongs to the detector, so it is turned into a page before uchardet_delete.
    if (charset) codePage = detectorNameToCodePage(charset, sample, length);
  }
  uchardet_delete(detector);
  return codePage;
}

}  // namespace lm
