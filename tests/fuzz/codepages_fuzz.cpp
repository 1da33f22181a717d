// Feeds arbitrary bytes to the code-page decoders in a page chosen by the
// first byte: every call must stay inside the buffer, move forward, and agree
// with the other decoders of the same page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/LmDoubleByteCodePages.h"
#include "model/LmCharsetDetect.h"
#include "model/LmCharsetNames.h"
#include "model/LmCodePages.h"

namespace {

// Each table is filled on the first request for its page and kept for later inputs, with an empty
// vector meaning not yet built. Any page other than 932, 936 or 949 lands in slot 3, so callers
// must pass only the four double-byte pages.
const std::vector<uint32_t>& tableFor(int32_t codePage) {
  static std::vector<uint32_t> tables[4];
  const int index = codePage == 932 ? 0 : codePage == 936 ? 1 : codePage == 949 ? 2 : 3;
  if (tables[index].empty()) {
    tables[index].resize(lm::kDoubleByteTableSize);
    lm::fillDoubleByteTable(codePage, tables[index].data());
  }
  return tables[index];
}

// Aborts instead of using assert, so a failed check still stops the run when NDEBUG is defined.
void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  constexpr size_t kPages = std::size(lm::kSupportedCodePages);
  // Remainders below kPages index the supported list; the two left over select -1 and 4321.
  const size_t choice = data[0] % (kPages + 2);
  const int32_t codePage = choice < kPages ? lm::kSupportedCodePages[choice]
                           : choice == kPages ? -1 : 4321;
  // An exact-size copy, so that any read past the end is caught.
  const std::vector<uint8_t> bytes(data + 1, data + size);
  const uint8_t* begin = bytes.data();
  const uint8_t* end = begin + bytes.size();

  std::u16string text;
  // decodeChar moves p itself, so a call that consumed nothing would loop here forever; the check
  // stops that first.
  for (const uint8_t* p = begin; p < end;) {
    const uint8_t* before = p;
    text.push_back(lm::decodeChar(codePage, p, end));
    check(p > before && p <= end && p - before <= 6);
  }

  if (codePage != -1) {
    // The first call only measures. The count includes one unit after the text, so three decoded
    // units give 4, and the comparison below drops that last unit.
    const int32_t count = lm::decodeBuffer(codePage, begin, bytes.size());
    check(count == static_cast<int32_t>(text.size() + 1));
    std::vector<char16_t> out(static_cast<size_t>(count));
    check(lm::decodeBuffer(codePage, begin, bytes.size(), out.data(), out.size()) == count);
    check(std::u16string(out.data(), out.size() - 1) == text);
  } else {
    const int32_t count = lm::decodeBuffer(codePage, begin, bytes.size());
    check(count >= 1 && static_cast<size_t>(count) <= bytes.size() + 1);
  }

  if (codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950) {
    const uint32_t* table = tableFor(codePage).data();
    size_t i = 0;
    for (const uint8_t* p = begin; p < end; ++i) {
      check(lm::decodeCharWithTable(codePage, p, end, table) == text[i]);
    }
    // Pairs are taken at even offsets whether or not they form a valid character; an odd last byte
    // is left out.
    for (size_t j = 0; j + 1 < bytes.size(); j += 2) {
      const char16_t c = codePage == 932   ? lm::cp932ToUnicode(bytes[j], bytes[j + 1])
                         : codePage == 936 ? lm::cp936ToUnicode(bytes[j], bytes[j + 1])
                         : codePage == 949 ? lm::cp949ToUnicode(bytes[j], bytes[j + 1])
                                           : lm::cp950ToUnicode(bytes[j], bytes[j + 1]);
      check(c < 0xE400 || c > 0xE7FF);
    }
  }

  // Stored paragraph text uses units such as 0xE401 and 0xEC64 as in-band style codes, so a
  // decoded character in these ranges would be read as formatting.
  for (char16_t c : text) check((c < 0xE400 || c > 0xE7FF) && (c < 0xEC00 || c > 0xEFFF));

  // The helpers that read book-given names.
  bool failed = false;
  lm::urlDecode(text, failed);
  std::u16string utf8Text;
  lm::decodeUtf8(begin, bytes.size(), &utf8Text);
  // The string supplies the terminating zero that the byte vector lacks.
  const std::string zeroTerminated(bytes.begin(), bytes.end());
  lm::charsetToCodePage(zeroTerminated.c_str(), (data[0] & 1) != 0);
  lm::isUtf8Sample(begin, bytes.size());
  if (bytes.size() <= 4096) lm::detectCharsetCodePage(begin, bytes.size());
  return 0;
}
